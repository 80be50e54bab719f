/*
 * Moves its own transform along a spline each frame and carries the character along as its child.
 * Each update turns speed and frame time into a signed distance and passes a copy of the walk
 * state to the shared spline step, then stores what comes back. An arrival goes out through
 * raisePathCompleted to the data bindings and the code listeners.
 */
#include "traversal/bezier_walker_for_player.h"

#include "platform/world.h"
#include "traversal/character_movement.h"

namespace pb {

void BezierWalkerForPlayer::fields(FieldVisitor& v) {
    v.field("spline", spline_);
    v.field("travelMode", travelMode, kTravelModeNames);
    v.field("character", character);
    v.field("speed", speed);
    v.field("m_normalizedT", m_normalizedT);
    v.field("rotationLerpModifier", rotationLerpModifier);
    v.field("lookForward", lookForward);
    v.field("lookAt", lookAt, kWalkerLookAtNames);
    v.field("isGoingForward", isGoingForward);
    v.field("onPathCompleted", onPathCompleted);
    v.op("onCompletion", &BezierWalkerForPlayer::onCompletion);
}

void BezierWalkerForPlayer::start() {
    CharacterMovement* player = world().findObjectOfType<CharacterMovement>();
    if (!player) return;
    // Replaces any character set in design data; onCompletion looks the player up through it.
    character = &player->gameObject();
    // The walker stands where the character was placed and carries it from there.
    transform().setPosition(player->transform().position());
    // Parenting comes after the move; the other way round, moving the walker would shift the
    // character with it.
    player->transform().setParent(&gameObject(), true);
}

void BezierWalkerForPlayer::update() { Execute(world().time().deltaTime); }

void BezierWalkerForPlayer::Execute(float deltaTime) {
    BezierSpline* s = spline_.get();
    if (!s) return;
    float distance = speed * deltaTime;
    // At speed 5 and a frame of 0.02 s the distance is 0.1, or -0.1 when going back.
    if (!isGoingForward) distance = -distance;
    WalkState st{m_normalizedT, isGoingForward, onPathCompletedCalledAt1, onPathCompletedCalledAt0};
    const bool arrived = walkSplineStep(transform(), *s, st, distance, MovingForward(), travelMode, lookAt,
                                        rotationLerpModifier * deltaTime);
    m_normalizedT = st.t;
    isGoingForward = st.goingForward;
    onPathCompletedCalledAt1 = st.atEnd1;
    onPathCompletedCalledAt0 = st.atEnd0;
    // Raised after the state is written back, so a listener that reads the position gets this
    // frame's value.
    if (arrived) raisePathCompleted();
}

void BezierWalkerForPlayer::onCompletion() {
    GameObject* c = character.get();
    if (!c) return;
    if (CharacterMovement* player = c->getComponent<CharacterMovement>()) player->onCompletingThePath();
}

void BezierWalkerForPlayer::raisePathCompleted() { raiseArrival(*this, onPathCompleted, listeners_); }

}  // namespace pb
