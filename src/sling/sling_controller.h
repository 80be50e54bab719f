// The sling: taps become shots. A tap on the playfield that passes the input gate starts
// the sling's shooting animation and fixes the aim point with a ray from the aiming
// camera; at the release moment of the animation the sling throws a stone from its pouch
// toward that point, and the shot is charged to the bonus shots, the fever bullets, the
// shot budget and the power bar. The sling also holds the input pause, the final shot of
// the ending road and the fever look (electric effect and the fever sky).
#pragma once

#include <string>

#include "feedback/audio_manager.h"
#include "platform/anim.h"
#include "platform/camera.h"
#include "platform/component.h"

namespace pb {

class CharacterMovement;
class Environment;

// The two colours of a sky gradient, as a scene's Environment draws it.
struct SkyColors {
    Color top{0.33f, 0.62f, 0.95f, 1.0f};
    Color bottom{0.78f, 0.9f, 1.0f, 1.0f};
    void fields(FieldVisitor& v) {
        v.field("top", top);
        v.field("bottom", bottom);
    }
};

// What the last aim ray hit: its point is the aim point (the world origin before any hit).
struct AimHit {
    Vec3 point{};
    std::string object;
    void fields(FieldVisitor& v) {
        v.field("point", point);
        v.field("object", object);
    }
};

class SlingController : public Component {
    PB_COMPONENT(SlingController, Component)
public:
    static Ref<SlingController> instance;

    Ref<Animator> myAnimator;
    Ref<GameObject> stoneTemplate;
    Ref<GameObject> stoneTemplatePowerShot;
    Ref<GameObject> electricFx;
    // The pouch: stones leave from its world position.
    Ref<GameObject> lether;
    float stoneSpeed = 0.0f;
    Ref<Camera> rayCastCam;
    SkyColors feverModeSkyBox{{0.42f, 0.12f, 0.62f, 1.0f}, {0.95f, 0.45f, 0.85f, 1.0f}};
    AimHit lastHit;
    bool isInputPaused = false;
    bool isFinalShot = false;
    // Heard when a tap on the playfield is refused while the level plays (the sling still
    // reloading, or resting between the last zone and the ending road), so the player knows
    // the tap was taken and why nothing flew.
    Ref<PlayAudioClip> dryFireCue;
    SkyColors originalSky;

    void fields(FieldVisitor& v) override;
    void checkData(std::vector<DataError>& errors) override;
    void awake() override;
    void start() override;
    void update() override;
    void fixedUpdate() override;

    bool canEvenTakeInput();
    void postTakingInput();
    void castTheRay();
    // Called by the shooting clip at its release moment.
    void spawnTheStone();
    void pauseTheInput() { isInputPaused = true; }
    void unPauseTheInput() { isInputPaused = false; }
    void readyForLastShot() { isFinalShot = true; }
    void switchElectricEffect(bool isOn);

private:
    void dryFire();
    GameObject* spawnFrom(GameObject* templ, Vec3 at);
    static void throwStone(GameObject& stone, Vec3 impulse);
    Environment* environment();

    Ref<CharacterMovement> characterMovement_;
};

// Keeps its object turned along the world depth axis toward a target, at most
// `FollowSpeed` degrees per second.
class SlingClamper : public Component {
    PB_COMPONENT(SlingClamper, Component)
public:
    Ref<GameObject> target;
    float FollowSpeed = 60.0f;

    void fields(FieldVisitor& v) override;
    void update() override;
};

}  // namespace pb
