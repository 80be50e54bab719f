#include "sling/sling_controller.h"

#include "game/signals.h"
#include "platform/data.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/rigidbody.h"
#include "platform/ui_system.h"
#include "platform/world.h"
#include "sling/fever_mode.h"
#include "sling/moves.h"
#include "sling/the_stone.h"

namespace pb {

Ref<SlingController> SlingController::instance;

void SlingController::fields(FieldVisitor& v) {
    v.field("myAnimator", myAnimator);
    v.field("stoneTemplate", stoneTemplate);
    v.field("stoneTemplatePowerShot", stoneTemplatePowerShot);
    v.field("electricFx", electricFx);
    v.field("lether", lether);
    v.field("stoneSpeed", stoneSpeed);
    v.field("rayCastCam", rayCastCam);
    v.field("feverModeSkyBox", feverModeSkyBox);
    v.field("lastHit", lastHit);
    v.field("isInputPaused", isInputPaused);
    v.field("isFinalShot", isFinalShot);
    v.field("originalSky", originalSky);
    v.field("dryFireCue", dryFireCue);
    v.op("postTakingInput", &SlingController::postTakingInput);
    v.op("castTheRay", &SlingController::castTheRay);
    v.op("spawnTheStone", &SlingController::spawnTheStone);
    v.op("pauseTheInput", &SlingController::pauseTheInput);
    v.op("unPauseTheInput", &SlingController::unPauseTheInput);
    v.op("readyForLastShot", &SlingController::readyForLastShot);
    v.op("switchElectricEffect", &SlingController::switchElectricEffect);
}

void SlingController::checkData(std::vector<DataError>& errors) {
    // A stone without a body could not be thrown: catch it when the level loads.
    auto needsBody = [&](const Ref<GameObject>& t, const char* field) {
        if (const GameObject* o = t.get(); o && !o->getComponent<Rigidbody>())
            errors.push_back(
                {"", field, "expected a stone template with a Rigidbody, found \"" + o->name() + "\" without one"});
    };
    needsBody(stoneTemplate, "stoneTemplate");
    needsBody(stoneTemplatePowerShot, "stoneTemplatePowerShot");
}

void SlingController::awake() { instance = this; }

void SlingController::start() {
    characterMovement_ = Ref<Component>(game::signals().pathCharacter.ask(world()));
    world().setTargetFrameRate(60);
    if (Environment* env = environment()) originalSky = {env->skyTop, env->skyBottom};
    // Touches are read as touches: an emulated mouse press would fire the same tap twice.
    world().system<Input>().setSimulateMouseWithTouches(false);
}

bool SlingController::canEvenTakeInput() {
    Animator* anim = myAnimator.get();
    if (!anim || !anim->isInState("Idle")) return false;
    if (game::signals().levelLost.ask()) return false;
    if (game::signals().levelWon.ask()) return false;
    MovesUiManager* moves = MovesUiManager::instance.get();
    if (!moves || moves->returnTheAvailableMoves() <= 0) return false;
    return !isInputPaused;
}

void SlingController::update() {
    Input& input = world().system<Input>();
    UiSystem& ui = world().system<UiSystem>();
    // Taps on the interface (the fever button, settings) belong to the interface.
    const bool mouseTap = input.mouseButtonDown() && !ui.isPointerOverWidget();
    bool touchTap = false;
    if (input.touchCount() > 0) {
        const Touch& first = input.touch(0);
        touchTap = first.phase == TouchPhase::Began && !ui.isPointerOverWidget(first.fingerId);
    }
    if (!mouseTap && !touchTap) return;
    if (canEvenTakeInput())
        postTakingInput();
    else
        dryFire();
}

void SlingController::dryFire() {
    // Only a tap refused while the level is still being played: after a win or a loss, or
    // with no stone left, the screen says why and the sling stays quiet.
    if (game::signals().levelLost.ask() || game::signals().levelWon.ask()) return;
    MovesUiManager* moves = MovesUiManager::instance.get();
    if (!moves || moves->returnTheAvailableMoves() <= 0) return;
    if (PlayAudioClip* cue = dryFireCue.get()) cue->playTheClip();
}

void SlingController::postTakingInput() {
    if (Animator* anim = myAnimator.get()) anim->setTrigger("Shoot");
    castTheRay();
    game::signals().shot.raise();
}

void SlingController::castTheRay() {
    // A sling placed without its own aiming camera aims through the main one.
    Camera* cam = rayCastCam ? rayCastCam.get() : Camera::main(world());
    if (!cam) return;
    RaycastHit hit;
    // A tap on the empty sky keeps the previous aim point.
    if (!world().system<PhysicsWorld>().raycast(*cam, world().system<Input>().mousePosition(), hit)) return;
    // Stored as a fixed world point: if the object hit moves before the release, the stone still
    // flies to where it was tapped.
    lastHit.point = hit.point;
    lastHit.object = hit.gameObject() ? hit.gameObject()->name() : std::string();
}

void SlingController::fixedUpdate() {
    // Once the last target marker has gone, the sling rests until the ending road.
    const Component* character = characterMovement_.get();
    if (character && game::signals().targetsClearedBeforeWin.ask(*character)) isInputPaused = true;
}

GameObject* SlingController::spawnFrom(GameObject* templ, Vec3 at) {
    if (!templ) return nullptr;
    GameObject* stone = world().instantiate(*templ, at, Quat::identity());
    // The copy is switched on explicitly, so the template itself can be kept inactive in the
    // scene.
    stone->setActive(true);
    return stone;
}

// Prefers the body the stone names in rb and falls back to one on the stone's own object. As an
// impulse, the resulting speed is divided by the body's mass.
void SlingController::throwStone(GameObject& stone, Vec3 impulse) {
    Rigidbody* body = nullptr;
    if (TheStone* s = stone.getComponent<TheStone>()) body = s->rb.get();
    if (!body) body = stone.getComponent<Rigidbody>();
    if (body) body->addForce(impulse, ForceMode::Impulse);
}

void SlingController::spawnTheStone() {
    World& w = world();
    const Vec3 pouch = lether ? lether->transform().position() : transform().position();
    const Vec3 aim = lastHit.point;
    auto toward = [&](GameObject& stone) {
        Vec3 d = aim - stone.transform().position();
        const float len = d.length();
        d = len > 1e-5f ? d / len : Vec3{};
        throwStone(stone, d * stoneSpeed);
    };
    const game::EndingKind ending = game::signals().ending.ask();
    const bool finalShot = isFinalShot;
    const bool feverShot = FeverMode::running();
    bool countBonus = true;
    if (isFinalShot) {
        isFinalShot = false;
        // The final shot keeps its template's look.
        if (ending.chicken) {
            countBonus = false;  // the chicken finale's tap throws nothing
        } else if (ending.glass) {
            if (GameObject* stone = spawnFrom(stoneTemplatePowerShot.get(), pouch)) {
                throwStone(*stone, Vec3{0, 0, 1} * (stoneSpeed * 0.5f));
                game::signals().followShot.raise(*stone);
            }
        } else if (GameObject* stone = spawnFrom(stoneTemplate.get(), pouch)) {
            toward(*stone);
        }
    } else if (GameObject* stone = spawnFrom(stoneTemplate.get(), pouch)) {
        if (TheStone* s = stone->getComponent<TheStone>()) s->setTheTypeOfTheStone();
        toward(*stone);
    }
    if (countBonus && game::signals().ending.ask().roulette)
        if (BonusShotsUi* bonus = BonusShotsUi::instance.get()) bonus->decreaseTheMoves();
    if (FeverMode* fever = FeverMode::instance.get()) fever->decreaseBullets();
    // Fever shots are free, except the one that spent the last bullet: the fever is over
    // by now, so it pays.
    if (!FeverMode::running())
        if (MovesUiManager* moves = MovesUiManager::instance.get()) moves->decreaseTheMoves();
    if (PowerShotUi* power = PowerShotUi::instance.get()) power->onGettingFirstTap();
    const int left = MovesUiManager::instance ? MovesUiManager::instance->availableMoves : 0;
    w.trace().event("shot").field("moves", left).field("fever", feverShot).field("final", finalShot);
}

Environment* SlingController::environment() { return world().findObjectOfType<Environment>(); }

void SlingController::switchElectricEffect(bool isOn) {
    // Switched before the Environment lookup, so the effect still works in a scene without one.
    if (GameObject* fx = electricFx.get()) fx->setActive(isOn);
    Environment* env = environment();
    if (!env) return;
    if (isOn) {
        // The fever colours are copied in before the alternate sky is enabled, so it does not
        // appear with stale ones.
        env->alternateTop = feverModeSkyBox.top;
        env->alternateBottom = feverModeSkyBox.bottom;
        env->useAlternateSky(true);
    } else {
        env->setSky(originalSky.top, originalSky.bottom);
        env->useAlternateSky(false);
    }
}

void SlingClamper::fields(FieldVisitor& v) {
    v.field("target", target);
    v.field("FollowSpeed", FollowSpeed);
}

void SlingClamper::update() {
    const GameObject* t = target.get();
    if (!t) return;
    // Only the sign of the z difference matters; sideways and vertical offsets are ignored, and a
    // difference of 0 counts as ahead.
    const float dz = t->transform().position().z - transform().position().z;
    // Straight ahead along world z when the target lies ahead, straight back when behind.
    const Quat goal = Quat::lookRotation(Vec3{0, 0, dz < 0 ? -1.0f : 1.0f});
    // Scaling by deltaTime keeps the turn independent of the frame rate. At 60 degrees per second
    // and 60 frames per second that is 1 degree a frame, so a half turn takes 3 s.
    transform().setRotation(rotateTowards(transform().rotation(), goal, FollowSpeed * world().time().deltaTime));
}

}  // namespace pb
