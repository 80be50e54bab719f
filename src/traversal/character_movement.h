// The player character: starts its walk on the first tap, glides to a halt while a stop
// marker lies close ahead and back to walking speed when none holds it, keeps the nearest
// living target, runs the path-end hand-over once, and turns the sling and the camera.
#pragma once

#include <vector>

#include "game/markers.h"
#include "platform/component.h"
#include "platform/spline_walker.h"

namespace pb {

class CharacterMovement : public Component {
    PB_COMPONENT(CharacterMovement, Component)
public:
    static Ref<CharacterMovement> instance;
    // How quickly the walker's speed eases toward its goal (per second of game time): a
    // character at full speed rolls on moveSpeed / kBrakeRate past the point where it stops.
    static constexpr float kBrakeRate = 4.0f;

    float moveSpeed = 0.0f;
    float distanceToStop = 0.0f;
    Ref<GameObject> lookAtTransform;
    Ref<GameObject> confetti;
    Ref<GameObject> deathFx;
    Ref<SplineWalker> bezierWalker;
    Vec3 targetBirdPosition{};
    Vec3 targetWayPointPosition{};
    std::vector<Ref<EnemyToLookAt>> birdtemp;
    std::vector<Ref<AimableObject>> wayPointsTemp;
    bool hasWon = false;
    bool isAfterFirstTap = false;
    bool isStopped = false;
    bool canMove = true;
    bool hasDynamicCamera = true;
    float cameraStaticFOV = 70.0f;
    Ref<GameObject> cameraStaticPosition;
    Ref<GameObject> slingAndCam;
    float minCharacterToClosestWaypointZDistanceForCameraToFollowBirds = 6.0f;
    float cameraTargetOffsetXMultiplier = 0.25f;
    float lerpForceWhenFollowBird = 30.0f;
    float lerpForceWhenLookingForward = 10.0f;
    Ref<GameObject> myTransform;
    Ref<AimableObject> closestWaypoint;
    Ref<GameObject> closestEnemyTransform;
    Ref<GameObject> currentFocusedEnemyTransform;
    Vec3 cameraTargetPosition{};
    Ref<GameObject> sphereMeshTemplate;
    Ref<GameObject> debugSphere;

    void fields(FieldVisitor& v) override;
    void awake() override;
    void start() override;
    void fixedUpdate() override;
    void lateUpdate() override;

    void startTheMovement();
    void pauseMoving() { canMove = false; }
    void unPauseMoving() { canMove = true; }
    bool isStoppedAtPoint() const { return isStopped; }
    bool checkIfHasWon() const { return hasWon; }
    int checkFortotalBirdLeft() const { return int(birdtemp.size()); }
    void onDeathEffect();
    void FindClosestEnemy();
    void FindClosestWaypoints();
    void moveThePlayer();
    void onCompletingThePath();

    // The walker's speed along the path (0 when there is no walker).
    float walkerSpeed() const;

private:
    Routine delayedTrackingOfBirds();
    void setWalkerSpeed(float speed);
    void UpdateSlingRotation();
    // Whether the nearest target, under `g`, takes the focus from the current one.
    bool shouldRefocus(GameObject& g) const;
    void traceFocus(const GameObject& marker);
    void UpdateSlingForward(Vec3 targetForward, float lerpForce);
};

}  // namespace pb
