/*
 * Compares the walker's speed with a threshold on update and writes the animator's walking flag
 * only for the first comparison and whenever the answer changes.
 */
#include "traversal/walk_cycle.h"

#include "traversal/character_movement.h"

namespace pb {

namespace {
constexpr std::string_view kWalkingFlag = "isWalking";
}

void WalkCycle::update() {
    Animator* a = animator.get();
    CharacterMovement* movement = getComponent<CharacterMovement>();
    if (!a || !movement) return;
    const bool walking = movement->walkerSpeed() > walkingSpeed;
    if (set_ && walking == walking_) return;
    walking_ = walking;
    set_ = true;
    a->setBool(kWalkingFlag, walking);
}

}  // namespace pb
