// Registers this folder's component types with design data.
#include "ending/dummies.h"
#include "ending/ending_road.h"
#include "ending/finale_prompt.h"
#include "ending/finale_targets.h"
#include "ending/gallery.h"
#include "platform/registry.h"

namespace pb {

void registerEndingTypes(TypeRegistry& r) {
    registerEndingRoadTypes(r);
    registerFinaleTargetTypes(r);
    registerFinalePromptTypes(r);
    registerGalleryTypes(r);
    registerDummyTypes(r);
}

}  // namespace pb
