// Coins that fly to the coin counter and add to the stored coin total ("COINS").
#pragma once

#include "platform/component.h"
#include "platform/math.h"

namespace pb {

// An interface coin copied by the payout: after `delay` it counts (before it has moved) and
// then flies straight to `toTarget`, where it removes itself.
class CoinMovingUi : public Component {
    PB_COMPONENT(CoinMovingUi, Component)
public:
    Ref<GameObject> toTarget;
    float speed = 1500.0f;  // canvas units per second
    float delay = 0.0f;
    bool canMove = false;
    bool isDead = false;

    void fields(FieldVisitor& v) override;
    void onEnable() override;
    void update() override;

private:
    Routine countThenFly();
};

// A world coin: it jumps up, spins, and after `waitingTime` flies into the corner of the
// camera, shrinking; it counts when it has shrunk to its final size.
class CoinMovement : public Component {
    PB_COMPONENT(CoinMovement, Component)
public:
    float waitingTime = 1.4f;
    bool readyToMove = false;

    // Where the coin settles in the camera's space, and its size there.
    static constexpr Vec3 kCameraSpot{0.8700427f, 1.9f, 2.931708f};
    static constexpr Vec3 kFinalScale{0.5f, 0.5f, 0.5f};

    void fields(FieldVisitor& v) override;
    void start() override;
    void update() override;

private:
    Routine waitThenFly();
    Vec3 positionVelocity_{};
    Vec3 scaleVelocity_{};
};

}  // namespace pb
