/*
 * Moves two kinds of coin and pays each into the stored total, with a clink on arrival. In both, a
 * routine waits out the delay and sets a flag, and update does the moving once that flag is set.
 * They differ in when they pay: the interface coin as its wait ends, the world coin only when its
 * shrinking is done.
 */
#include "feedback/coins.h"

#include "feedback/audio_manager.h"
#include "feedback/sound_clips.h"
#include "game/stored_keys.h"
#include "platform/camera.h"
#include "platform/collider.h"
#include "platform/rigidbody.h"
#include "platform/settings.h"
#include "platform/ui_system.h"
#include "platform/world.h"

namespace pb {

namespace {
void addCoin(World& world) {
    StoredSettings& store = world.settings();
    store.setInt(keys::coins, store.getInt(keys::coins) + 1);
}

// A coin arriving clinks; a stream of them clinks at the cool-down's pace, not once a coin.
void clink() {
    if (AudioManager* audio = AudioManager::instance.get()) audio->playCooledDownSound(std::string(kClipCoin));
}
}  // namespace

// --- CoinMovingUi ---

void CoinMovingUi::fields(FieldVisitor& v) {
    v.field("toTarget", toTarget);
    v.field("speed", speed);
    v.field("delay", delay);
    v.field("canMove", canMove);
    v.field("isDead", isDead);
}

void CoinMovingUi::onEnable() { startRoutine(countThenFly()); }

Routine CoinMovingUi::countThenFly() {
    co_await wait(delay);
    // The coin is the player's from here, whether or not it reaches the counter.
    addCoin(world());
    canMove = true;
}

void CoinMovingUi::update() {
    GameObject* target = toTarget.get();
    // Without a target the coin stays where it is, yet it is still paid, since the routine does
    // not depend on this method.
    if (!target) return;
    UiSystem& ui = world().system<UiSystem>();
    Vec2 at, goal;
    if (!ui.canvasPosition(gameObject(), at) || !ui.canvasPosition(*target, goal)) return;
    bool landed = false;
    if (canMove) {
        const Vec2 d = goal - at;
        const float step = speed * world().time().deltaTime;
        // A step that covers the remaining way snaps to the goal. At 1500 units per second and a
        // 0.02 s frame the step is 30, so a coin 20 away lands. A distance of zero lands too, so
        // the division below never sees it.
        landed = d.length() <= step;
        at = landed ? goal : at + d * (step / d.length());
        ui.setCanvasPosition(gameObject(), at);
    }
    // Landing by the move counts as arriving even where canvas units round the position
    // read back a hair off the counter's.
    const Vec2 left = goal - at;
    if ((landed || left.x * left.x + left.y * left.y < 1e-10f) && !isDead) {
        // Set before the removal so that a further update cannot clink or destroy twice.
        isDead = true;
        clink();
        world().destroy(&gameObject());
    }
}

// --- CoinMovement ---

void CoinMovement::fields(FieldVisitor& v) {
    v.field("waitingTime", waitingTime);
    v.field("readyToMove", readyToMove);
}

void CoinMovement::start() {
    if (Rigidbody* body = getComponent<Rigidbody>()) body->addForce({0, 650, 0}, ForceMode::Force);
    // A missing parent is how update tells that the coin has not been attached to the camera yet.
    transform().setParent(nullptr);
    startRoutine(waitThenFly());
}

Routine CoinMovement::waitThenFly() {
    co_await wait(waitingTime);
    readyToMove = true;
}

void CoinMovement::update() {
    transform().rotate({0, 15, 0}, true);
    if (!readyToMove) return;
    if (!transform().parent()) {
        if (Camera* camera = Camera::main(world())) transform().setParent(&camera->gameObject());
        // Physics is switched off for the flight, or forces and contacts would fight the positions
        // set below.
        if (Rigidbody* body = getComponent<Rigidbody>()) body->setIsKinematic(true);
        if (Collider* collider = getComponent<Collider>()) collider->setEnabled(false);
    }
    const float dt = world().time().deltaTime;
    transform().setLocalPosition(smoothDamp(transform().localPosition(), kCameraSpot, positionVelocity_, 0.5f, dt));
    transform().setLocalScale(smoothDamp(transform().localScale(), kFinalScale, scaleVelocity_, 0.5f, dt));
    // Smoothing only creeps up on its target, so within 0.01 counts as finished. Switching the
    // object off then ends the updates, which keeps the coin from paying again.
    if ((transform().localScale() - kFinalScale).length() <= 0.01f) {
        addCoin(world());
        clink();
        gameObject().setActive(false);
    }
}

}  // namespace pb
