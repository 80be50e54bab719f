#include "traversal/bezier_walker_for_player.h"

#include <array>
#include <string_view>

#include "platform/world.h"
#include "traversal/character_movement.h"

namespace pb {

namespace {
// Refinement steps of the walk along the curve.
constexpr int kWalkAccuracy = 3;
constexpr std::array<std::string_view, 3> kTravelModes = {"once", "loop", "pingPong"};
constexpr std::array<std::string_view, 3> kLookAts = {"none", "forward", "splineRotation"};
}  // namespace

void BezierWalkerForPlayer::fields(FieldVisitor& v) {
    v.field("spline", spline_);
    v.field("travelMode", travelMode, kTravelModes);
    v.field("character", character);
    v.field("speed", speed);
    v.field("m_normalizedT", m_normalizedT);
    v.field("rotationLerpModifier", rotationLerpModifier);
    v.field("lookForward", lookForward);
    v.field("lookAt", lookAt, kLookAts);
    v.field("isGoingForward", isGoingForward);
    v.field("onPathCompleted", onPathCompleted);
    v.op("onCompletion", &BezierWalkerForPlayer::onCompletion);
}

void BezierWalkerForPlayer::start() {
    CharacterMovement* player = world().findObjectOfType<CharacterMovement>();
    if (!player) return;
    character = &player->gameObject();
    // The walker stands where the character was placed and carries it from there.
    transform().setPosition(player->transform().position());
    player->transform().setParent(&gameObject(), true);
}

void BezierWalkerForPlayer::update() { Execute(world().time().deltaTime); }

void BezierWalkerForPlayer::Execute(float deltaTime) {
    BezierSpline* s = spline_.get();
    if (!s) return;
    float distance = speed * deltaTime;
    if (!isGoingForward) distance = -distance;
    transform().setPosition(s->moveAlong(m_normalizedT, distance, kWalkAccuracy));

    const bool m = MovingForward();
    const float r = rotationLerpModifier * deltaTime;
    if (lookAt == WalkerLookAt::Forward) {
        Vec3 dir = s->getTangent(m_normalizedT);
        if (!m) dir = -dir;
        if (dir.sqrLength() > 0.0f) transform().setRotation(lerp(transform().rotation(), Quat::lookRotation(dir), r));
    } else if (lookAt == WalkerLookAt::SplineRotation) {
        transform().setRotation(lerp(transform().rotation(), s->getRotation(m_normalizedT), r));
    }

    if (m) {
        if (m_normalizedT >= 1.0f) {
            switch (travelMode) {
                case TravelMode::Once: m_normalizedT = 1.0f; break;
                case TravelMode::Loop: m_normalizedT -= 1.0f; break;
                case TravelMode::PingPong:
                    m_normalizedT = 2.0f - m_normalizedT;
                    isGoingForward = !isGoingForward;
                    break;
            }
            if (!onPathCompletedCalledAt1) {
                onPathCompletedCalledAt1 = true;
                raisePathCompleted();
            }
        } else {
            onPathCompletedCalledAt1 = false;
        }
    } else {
        if (m_normalizedT <= 0.0f) {
            switch (travelMode) {
                case TravelMode::Once: m_normalizedT = 0.0f; break;
                case TravelMode::Loop: m_normalizedT += 1.0f; break;
                case TravelMode::PingPong:
                    m_normalizedT = -m_normalizedT;
                    isGoingForward = !isGoingForward;
                    break;
            }
            if (!onPathCompletedCalledAt0) {
                onPathCompletedCalledAt0 = true;
                raisePathCompleted();
            }
        } else {
            onPathCompletedCalledAt0 = false;
        }
    }
}

void BezierWalkerForPlayer::onCompletion() {
    GameObject* c = character.get();
    if (!c) return;
    if (CharacterMovement* player = c->getComponent<CharacterMovement>()) player->onCompletingThePath();
}

void BezierWalkerForPlayer::raisePathCompleted() {
    Ref<BezierWalkerForPlayer> self(this);
    for (const Binding& b : onPathCompleted) {
        b.call();
        if (!self) return;
    }
    std::vector<std::function<void()>> calls = listeners_;
    for (auto& fn : calls) {
        if (!self) return;
        fn();
    }
}

}  // namespace pb
