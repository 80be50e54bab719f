// Registers this folder's component types with design data.
#include "platform/registry.h"

namespace pb {

void registerFlowTypes(TypeRegistry& /*registry*/) {
    // Each component of this folder is added here as it arrives: r.add<Type>();
}

}  // namespace pb
