// Component types of the game, known to design data by name. Each subsystem folder
// registers its own types in its types.cpp.
#include "platform/registry.h"

namespace pb {

void registerFlowTypes(TypeRegistry& registry);
void registerTraversalTypes(TypeRegistry& registry);
void registerSlingTypes(TypeRegistry& registry);
void registerEnemiesTypes(TypeRegistry& registry);
void registerPropsTypes(TypeRegistry& registry);
void registerEndingTypes(TypeRegistry& registry);
void registerFeedbackTypes(TypeRegistry& registry);
void registerServicesTypes(TypeRegistry& registry);

void registerGameTypes(TypeRegistry& registry) {
    registerFlowTypes(registry);
    registerTraversalTypes(registry);
    registerSlingTypes(registry);
    registerEnemiesTypes(registry);
    registerPropsTypes(registry);
    registerEndingTypes(registry);
    registerFeedbackTypes(registry);
    registerServicesTypes(registry);
}

}  // namespace pb
