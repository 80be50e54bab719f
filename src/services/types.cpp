// Registers this folder's component types with design data.
#include "platform/registry.h"
#include "services/ads_manager.h"
#include "services/analytics_integration.h"
#include "services/mrec_panels.h"

namespace pb {

void registerServicesTypes(TypeRegistry& r) {
    r.add<AdsManager>();
    r.add<AnalyticsIntegration>();
    r.add<MrecPanel>();
    r.add<MrecCover>();
}

}  // namespace pb
