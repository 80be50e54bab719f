// Registers this folder's component types with design data.
#include "platform/registry.h"
#include "services/ads_manager.h"
#include "services/analytics_integration.h"

namespace pb {

void registerServicesTypes(TypeRegistry& r) {
    r.add<AdsManager>();
    r.add<AnalyticsIntegration>();
}

}  // namespace pb
