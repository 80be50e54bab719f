/*
 * Drives the player through the level: a repeating routine records the stop markers and targets,
 * the fixed step uses that record to ease the walker's speed and to test for the path's end, and
 * the late step turns the sling. The character does not set its own position here; it writes the
 * speed of a walker that stays disabled until the first tap. hasWon is the latch between walking
 * and finale, and nothing here clears it. The last block registers, during static initialisation,
 * the answers that other systems get about the player through the signals.
 */
#include "traversal/character_movement.h"

#include <limits>

#include "ending/ending_road.h"
#include "ending/gallery.h"
#include "enemies/bird.h"
#include "enemies/bird_behaviour.h"
#include "enemies/hunter.h"
#include "game/signals.h"
#include "platform/camera.h"
#include "platform/tween.h"
#include "platform/world.h"
#include "props/triggered_props.h"
#include "sling/fever_mode.h"
#include "sling/moves.h"
#include "sling/sling_controller.h"
#include "traversal/bezier_walker_for_player.h"
#include "traversal/level_progress_manager.h"

namespace pb {

Ref<CharacterMovement> CharacterMovement::instance;

namespace {
// How often the markers are searched for, in game time.
constexpr float kTrackingInterval = 0.1f;
// The walker's position from which the path counts as walked.
constexpr float kPathEnd = 0.99f;
// Where the first tap puts the walker on its path.
constexpr float kFirstTapPosition = 0.025f;
// Where the look-at point goes with no target in the scene: straight ahead.
constexpr Vec3 kLookAhead{0, 0, 20};

// The walkers that can carry the character; each keeps its speed in its own field.
float* speedField(SplineWalker* w) {
    // A missing walker and a walker of any other type both give null; walkerSpeed then reads 0 and
    // setWalkerSpeed does nothing.
    if (!w) return nullptr;
    if (w->type().isA(typeOf<SplineSpeedWalker>().id)) return &static_cast<SplineSpeedWalker*>(w)->speed;
    if (w->type().isA(typeOf<BezierWalkerForPlayer>().id)) return &static_cast<BezierWalkerForPlayer*>(w)->speed;
    return nullptr;
}
}  // namespace

void CharacterMovement::fields(FieldVisitor& v) {
    v.field("moveSpeed", moveSpeed);
    v.field("distanceToStop", distanceToStop);
    v.field("lookAtTransform", lookAtTransform);
    v.field("confetti", confetti);
    v.field("deathFx", deathFx);
    v.field("bezierWalker", bezierWalker);
    v.field("targetBirdPosition", targetBirdPosition);
    v.field("targetWayPointPosition", targetWayPointPosition);
    v.field("birdtemp", birdtemp);
    v.field("wayPointsTemp", wayPointsTemp);
    v.field("hasWon", hasWon);
    v.field("isAfterFirstTap", isAfterFirstTap);
    v.field("isStopped", isStopped);
    v.field("canMove", canMove);
    v.field("hasDynamicCamera", hasDynamicCamera);
    v.field("cameraStaticFOV", cameraStaticFOV);
    v.field("cameraStaticPosition", cameraStaticPosition);
    v.field("slingAndCam", slingAndCam);
    v.field("minCharacterToClosestWaypointZDistanceForCameraToFollowBirds",
            minCharacterToClosestWaypointZDistanceForCameraToFollowBirds);
    v.field("cameraTargetOffsetXMultiplier", cameraTargetOffsetXMultiplier);
    v.field("lerpForceWhenFollowBird", lerpForceWhenFollowBird);
    v.field("lerpForceWhenLookingForward", lerpForceWhenLookingForward);
    v.field("sphereMeshTemplate", sphereMeshTemplate);
    v.op("startTheMovement", &CharacterMovement::startTheMovement);
    v.op("pauseMoving", &CharacterMovement::pauseMoving);
    v.op("unPauseMoving", &CharacterMovement::unPauseMoving);
    v.op("onDeathEffect", &CharacterMovement::onDeathEffect);
}

void CharacterMovement::awake() {
    instance = this;
    // The walker stays off until startTheMovement enables it, so the character waits at its
    // starting place.
    if (SplineWalker* w = bezierWalker.get()) w->setEnabled(false);

    myTransform = &gameObject();
    if (GameObject* t = sphereMeshTemplate.get()) {
        GameObject* sphere = world().instantiate(*t);
        sphere->setActive(true);
        debugSphere = sphere;
    }

    // The camera is set up whether or not it turns later.
    if (Camera* cam = Camera::main(world())) {
        cam->fieldOfView = cameraStaticFOV;
        if (GameObject* p = cameraStaticPosition.get())
            cam->transform().setLocalPosition(p->transform().localPosition());
    }
}

void CharacterMovement::start() {
    // Clears whatever speed the walker carries, so that the first tap eases up from a standstill
    // instead of starting at full pace.
    setWalkerSpeed(0.0f);
    if (LevelProgressManager* progress = LevelProgressManager::instance.get())
        progress->startTheProgress(bezierWalker.get(), &gameObject());
    startRoutine(delayedTrackingOfBirds());
}

Routine CharacterMovement::delayedTrackingOfBirds() {
    for (;;) {
        // Both searches come before the wait, so the lists are filled on the routine's first step
        // and not one interval later.
        FindClosestEnemy();
        FindClosestWaypoints();
        co_await wait(kTrackingInterval);
    }
}

void CharacterMovement::startTheMovement() {
    SplineWalker* w = bezierWalker.get();
    if (w) {
        // The position is set before the walker is enabled, so its first move already starts from
        // there. Every call does this again: a second one during the walk would put the character
        // back at 0.025 of the path.
        w->setNormalizedT(kFirstTapPosition);
        w->setEnabled(true);
    }
    // Until this is set, moveThePlayer can brake but does not speed the walker up.
    isAfterFirstTap = true;
}

void CharacterMovement::onDeathEffect() {
    if (GameObject* fx = deathFx.get()) fx->setActive(true);
}

void CharacterMovement::FindClosestEnemy() {
    std::vector<EnemyToLookAt*> found = world().findObjectsOfType<EnemyToLookAt>();
    // The list takes every marker found, before the living check below, so checkFortotalBirdLeft
    // counts markers present in the scene and not only living ones.
    birdtemp.assign(found.begin(), found.end());
    const Vec3 here = transform().position();
    float best = std::numeric_limits<float>::infinity();
    for (EnemyToLookAt* marker : found) {
        if (!marker->checkIFIsAlive()) continue;
        const Vec3 p = marker->transform().position();
        // Squared distances sort the same way as real ones and save the root. On a tie the marker
        // found first is kept.
        const float d = (p - here).sqrLength();
        if (d < best) {
            best = d;
            targetBirdPosition = p;
            closestEnemyTransform = &marker->gameObject();
        }
    }
}

// Chooses by straight-line distance, while moveThePlayer measures only depth to the marker chosen.
// With no marker left, the last position stays stored, which is why users of it also check that
// wayPointsTemp is not empty.
void CharacterMovement::FindClosestWaypoints() {
    std::vector<AimableObject*> found = world().findObjectsOfType<AimableObject>();
    wayPointsTemp.assign(found.begin(), found.end());
    const Vec3 here = transform().position();
    float best = std::numeric_limits<float>::infinity();
    for (AimableObject* marker : found) {
        const Vec3 p = marker->transform().position();
        const float d = (p - here).sqrLength();
        if (d < best) {
            best = d;
            targetWayPointPosition = p;
            closestWaypoint = marker;
        }
    }
}

void CharacterMovement::fixedUpdate() {
    if (GameObject* look = lookAtTransform.get())
        look->transform().setPosition(!birdtemp.empty() ? targetBirdPosition : transform().position() + kLookAhead);
    moveThePlayer();
    if (!hasWon) onCompletingThePath();
}

void CharacterMovement::moveThePlayer() {
    const float dz = targetWayPointPosition.z - transform().position().z;
    // The share of the gap to the goal speed closed in this step. With a fixed step of 0.02 s it
    // is 0.02 * 4 = 0.08, so braking from 5 gives 4.6, then 4.232. The clamp keeps a step longer
    // than 0.25 s from overshooting the goal.
    const float f = clamp01(world().time().fixedDeltaTime * kBrakeRate);
    const float speed = walkerSpeed();
    // Depth only and one-sided: a marker behind the character holds it too.
    if ((dz <= distanceToStop && !wayPointsTemp.empty()) || !canMove) {
        // Set as soon as braking begins, so isStoppedAtPoint answers true while the walker is
        // still rolling out its remaining speed.
        isStopped = true;
        setWalkerSpeed(speed + (0.0f - speed) * f);
    } else if (isAfterFirstTap) {
        // With no hold and no first tap yet, neither branch runs, and both the flag and the speed
        // keep their values.
        isStopped = false;
        setWalkerSpeed(speed + (moveSpeed - speed) * f);
    }
}

void CharacterMovement::onCompletingThePath() {
    SplineWalker* w = bezierWalker.get();
    if (!w || w->normalizedT() < kPathEnd || hasWon) return;

    // Set before any signal or call below, so a listener that leads back here returns at the guard
    // and the hand-over runs once. From this point targetsClearedBeforeWin also answers false.
    hasWon = true;
    if (GameObject* c = confetti.get()) c->setActive(true);
    // The fixed step goes on calling moveThePlayer after the win, which still writes the speed, so
    // the walker itself has to be switched off.
    w->setEnabled(false);

    // Face along the path's direction, keeping the tilt.
    tweenRotate(gameObject(), {transform().eulerAngles().x, 0, 0}, 0.5f);

    // Hand the level over to its finale and the final shot. Each is reached through its
    // instance: the fever hides its own object once its meter fills, and a search of the
    // scene would miss it there.
    game::signals().pathEnd.raise();
    if (EndingRoadManager* road = EndingRoadManager::instance.get()) road->spawnNewPlatform();
    if (EndingGallery* gallery = EndingGallery::instance.get()) gallery->openTheDoor();
    if (BonusShotsUi* bonus = BonusShotsUi::instance.get()) bonus->startTheBonusMode();
    if (FeverMode* fever = FeverMode::instance.get()) fever->endFeverMode("path_end");
    // EndingMovement is looked up on this same object, so it takes over the character that the
    // walker has just let go.
    if (EndingMovement* run = getComponent<EndingMovement>()) run->startMovement();
    if (SlingController* sling = SlingController::instance.get()) {
        // Lifts a pause that may still be in force from the walk; otherwise the final shot could
        // not be taken.
        sling->isInputPaused = false;
        sling->isFinalShot = true;
    }
    if (PowerShotUi* power = PowerShotUi::instance.get()) power->enableTheBar();
    // A level without a finale is won at its path's end.
    EndingRoadManager* road = EndingRoadManager::instance.get();
    // With no road manager in the game, no win is raised here.
    if (road && road->isNoEnding) {
        game::signals().win.raise(1.0f, "path_end");
        game::signals().coinsEarned.raise(50);
    }
}

float CharacterMovement::walkerSpeed() const {
    const float* s = speedField(bezierWalker.get());
    return s ? *s : 0.0f;
}

void CharacterMovement::setWalkerSpeed(float speed) {
    if (float* s = speedField(bezierWalker.get())) *s = speed;
}

void CharacterMovement::lateUpdate() {
    if (hasDynamicCamera) UpdateSlingRotation();
}

bool CharacterMovement::shouldRefocus(GameObject& g) const {
    GameObject* focus = currentFocusedEnemyTransform.get();
    if (!focus) return true;
    // Its target has died and the marker has removed itself.
    if (!focus->getComponent<EnemyToLookAt>()) return true;
    // Dangers take the focus at once: a bird coming at the player, or a hunter.
    if (const BirdAttacking* attack = g.getComponentInChildren<BirdAttacking>())
        if (attack->hasAttackPlayer) return true;
    // The hunter has to sit on `g` itself and still have a marker below it; once the marker is
    // gone, it no longer pulls the focus.
    if (g.getComponent<Thehunter>() && g.getComponentInChildren<EnemyToLookAt>()) return true;
    return false;
}

void CharacterMovement::traceFocus(const GameObject& marker) {
    // Named as the hits name the target: a bird or hunter by its level name, else the
    // object that takes the stone.
    std::string_view target = marker.name();
    // The first match below decides the kind. A marker under none of the four types keeps its own
    // name and is reported as "bird".
    const char* kind = "bird";
    if (const TheBird* bird = marker.getComponentInParent<TheBird>()) {
        target = bird->traceName();
    } else if (const Thehunter* hunter = marker.getComponentInParent<Thehunter>()) {
        target = hunter->traceName();
        kind = "hunter";
    } else if (const EggHitDetection* egg = marker.getComponentInParent<EggHitDetection>()) {
        target = egg->gameObject().name();
        kind = "egg";
    } else if (const ButtonTrigger* button = marker.getComponentInParent<ButtonTrigger>()) {
        target = button->gameObject().name();
        kind = "button";
    }
    world().trace().event("focus").field("target", target).field("kind", kind);
}

void CharacterMovement::UpdateSlingRotation() {
    // Focus choice: sticky, unless the focus has gone or the nearest is a danger.
    if (GameObject* closest = closestEnemyTransform.get()) {
        // The target's root is expected two levels above its marker. A marker with fewer ancestors
        // gives a null `g` and cannot take the focus.
        GameObject* parent = closest->transform().parent();
        GameObject* g = parent ? parent->transform().parent() : nullptr;
        // Comparing with the current focus keeps a danger that stays nearest from being traced
        // again on every frame.
        if (g && shouldRefocus(*g) && currentFocusedEnemyTransform.get() != closest) {
            currentFocusedEnemyTransform = closest;
            traceFocus(*closest);
        }
    }

    GameObject* focus = currentFocusedEnemyTransform.get();
    AimableObject* waypoint = closestWaypoint.get();
    if (focus && waypoint) {
        const Vec3 here = transform().position();
        Vec3 aim = focus->transform().position();
        // Shrinks the sideways part so the sling turns less than the target's full bearing: with
        // the character at x = 0, a target at x = 8 and a multiplier of 0.25, the aim is at x = 2.
        aim.x = here.x + (aim.x - here.x) * cameraTargetOffsetXMultiplier;
        cameraTargetPosition = aim;
        if (GameObject* sphere = debugSphere.get()) sphere->transform().setPosition(aim);
        const float dz = waypoint->transform().position().z - here.z;
        // Targets draw the view only near a stop marker. The depth is signed, so a marker already
        // passed counts as near too.
        if (!wayPointsTemp.empty() && dz <= minCharacterToClosestWaypointZDistanceForCameraToFollowBirds) {
            Vec3 dir = aim - here;
            const float len = dir.length();
            dir = len > 1e-5f ? dir / len : Vec3{};
            // The field is a divisor, so a larger value turns more slowly: 30 closes 1/30 of the
            // angle per call, and the forward default of 10 closes 1/10.
            UpdateSlingForward(dir, 1.0f / lerpForceWhenFollowBird);
            return;
        }
    }
    UpdateSlingForward(transform().forward(), 1.0f / lerpForceWhenLookingForward);
}

void CharacterMovement::UpdateSlingForward(Vec3 targetForward, float lerpForce) {
    GameObject* sling = slingAndCam.get();
    if (!sling) return;
    // The height is dropped after the blend, so the sling keeps level and only its heading follows
    // a target above or below.
    Vec3 forward = slerp(sling->transform().forward(), targetForward, lerpForce);
    forward.y = 0.0f;
    // Straight up or down has no heading to keep.
    if (forward.sqrLength() < 1e-12f) return;
    sling->transform().setRotation(Quat::lookRotation(forward));
}

namespace {
// The walking character answers where the player is and which targets are left.
[[maybe_unused]] const bool kCharacterAnswers = [] {
    // The constant exists only to run this lambda once. Each answer looks up the character when
    // asked, so registering before one exists does no harm.
    game::Signals& s = game::signals();
    s.playerPosition.answer([]() -> std::optional<Vec3> {
        const CharacterMovement* player = CharacterMovement::instance.get();
        if (!player) return std::nullopt;
        return player->transform().position();
    });
    s.playerStopped.answer([] {
        const CharacterMovement* player = CharacterMovement::instance.get();
        return player && player->isStoppedAtPoint();
    });
    s.targetsLeft.answer([] {
        const CharacterMovement* character = CharacterMovement::instance.get();
        // With no character the count is 0, the same answer as when no target is left.
        return character ? character->checkFortotalBirdLeft() : 0;
    });
    s.pathCharacter.answer([](World& world) -> Component* { return world.findObjectOfType<CharacterMovement>(); });
    s.targetsClearedBeforeWin.answer([](const Component& c) {
        // The cast is unchecked: the caller must pass a CharacterMovement, such as the component
        // that pathCharacter returns.
        const auto& character = static_cast<const CharacterMovement&>(c);
        return character.checkFortotalBirdLeft() == 0 && !character.hasWon;
    });
    return true;
}();
}  // namespace

}  // namespace pb
