/*
 * Copies the walker's path position to the slider on each fixed step, once startTheProgress has
 * been called, as CharacterMovement does in its start.
 */
#include "traversal/level_progress_manager.h"

namespace pb {

Ref<LevelProgressManager> LevelProgressManager::instance;

void LevelProgressManager::startTheProgress(SplineWalker* walker, GameObject* /*character*/) {
    if (canStarTheProgress) return;
    // Takes the place of a walker set in design data.
    bezierWalker = walker;
    canStarTheProgress = true;
}

void LevelProgressManager::fixedUpdate() {
    if (!canStarTheProgress) return;
    SplineWalker* w = bezierWalker.get();
    Slider* s = slider.get();
    if (w && s) s->setValue(w->normalizedT());
}

}  // namespace pb
