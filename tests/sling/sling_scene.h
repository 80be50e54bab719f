// A small level for the shot tests: the main camera, the sling prefab with its stones, the
// shot counters and the fever on an interface, a wall of marked targets, the core loop and
// a character that stands still.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ending/ending_road.h"
#include "feedback/haptic_manager.h"
#include "flow/core_loop_ui.h"
#include "game/markers.h"
#include "platform/anim.h"
#include "platform/anim_controller.h"
#include "platform/camera.h"
#include "platform/collider.h"
#include "platform/haptics.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/rigidbody.h"
#include "platform/settings.h"
#include "platform/trace.h"
#include "platform/ui.h"
#include "sling/fever_mode.h"
#include "sling/moves.h"
#include "sling/sling_controller.h"
#include "sling/the_stone.h"
#include "support/game_fixture.h"
#include "traversal/character_movement.h"

namespace pb::test {

// Assembles a scene as JSON text, loads it into a fixture's world and hands the tests pointers to
// the parts they drive and check. The constructor does the whole setup in order: controller,
// vibration setting and haptic recorder first, then the load, then the lookups, then the move
// budget and two frames. After that a test clicks at screen or world points, steps the clock, and
// reads the stones, the recorded haptics and the trace. The fixture owns the world, so the
// pointers are useful only while the scene lives.
inline std::string sourceAssets() { return shippedAssets(); }

// Interface pieces shared by the scenes: moves, bonus shots, fever meter and button,
// power bar, and a blocking panel.
inline constexpr const char* kSlingHud = R"(
    {"name": "Interface", "components": [{"type": "Canvas"}], "children": [
      {"name": "Moves", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "anchoredPosition": [150, -150], "sizeDelta": [200, 100]},
                                       {"type": "Text", "text": "?"},
                                       {"type": "MovesUiManager", "movesText": "."}]},
      {"name": "Bonus", "active": true, "components": [{"type": "RectTransform", "anchoredPosition": [0, 600], "sizeDelta": [400, 100]},
                                       {"type": "Text"},
                                       {"type": "TweenAnimation", "id": "Bounce", "kind": "scale", "endValue": [1.2, 1.2, 1], "duration": 0.2, "autoPlay": false},
                                       {"type": "BonusShotsUi", "countTxt": ".", "holderObject": "/Interface/BonusHolder"}]},
      {"name": "BonusHolder", "active": false, "components": [{"type": "RectTransform", "sizeDelta": [10, 10]}]},
      {"name": "Fever", "components": [{"type": "RectTransform", "sizeDelta": [10, 10]},
                                       {"type": "FeverMode", "mainButton": "/Interface/FeverButton", "slider": "Meter", "counterTxt": "/Interface/FeverCounter",
                                        "feverBullets": 3, "flashImage": "/Interface/FeverButton"}],
       "children": [{"name": "Meter", "components": [{"type": "RectTransform", "sizeDelta": [300, 40]}, {"type": "Image", "fillMethod": "horizontal"}, {"type": "Slider", "fillImage": "."}]}]},
      {"name": "FeverButton", "components": [{"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0], "anchoredPosition": [-150, 150], "sizeDelta": [200, 200]},
                                       {"type": "Image", "color": "#ffffff"},
                                       {"type": "TweenAnimation", "id": "Haptic", "kind": "scale", "endValue": [1.1, 1.1, 1], "duration": 0.3, "loops": -1, "loopType": "yoyo", "autoPlay": false},
                                       {"type": "Button", "interactable": false, "onClick": [{"target": "/Interface/Fever", "op": "onClickingFeverButton"}]}]},
      {"name": "FeverCounter", "active": false, "components": [{"type": "RectTransform", "sizeDelta": [200, 80]}, {"type": "Text", "text": "X3"}]},
      {"name": "Blocker", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [150, 150], "sizeDelta": [200, 200]},
                                       {"type": "Image", "blocksPointer": true}]},
      {"name": "Power", "components": [{"type": "RectTransform", "sizeDelta": [10, 10]},
                                       {"type": "PowerShotUi", "holder": "/Interface/PowerHolder", "indicator": "/Interface/PowerHolder", "slider": "/Interface/PowerHolder/Bar", "handIndicator": "/Interface/PowerHolder/Hand"}]},
      {"name": "PowerHolder", "active": false, "components": [{"type": "RectTransform", "sizeDelta": [400, 60]}],
       "children": [{"name": "Bar", "components": [{"type": "RectTransform", "sizeDelta": [400, 60]}, {"type": "Image", "fillMethod": "horizontal"}, {"type": "Slider", "fillImage": "."}]},
                    {"name": "Hand", "active": false, "components": [{"type": "RectTransform", "sizeDelta": [80, 80]}, {"type": "Image"}]}]}
    ]})";

// The main parts are found through static instances, each of which refers to one object, so keep
// only one scene alive at a time.
struct SlingScene {
    // The assets folder is needed because the scene text names the `sling` prefab instead of
    // spelling it out.
    GameFixture f{1, sourceAssets()};
    SlingController* sling = nullptr;
    MovesUiManager* moves = nullptr;
    FeverMode* fever = nullptr;
    BonusShotsUi* bonus = nullptr;
    PowerShotUi* power = nullptr;
    CoreLoopUi* core = nullptr;
    CharacterMovement* character = nullptr;
    RecordingHaptics* haptics = nullptr;
    Camera* camera = nullptr;
    // Entry i is the object named "Target" plus i. These are raw pointers, not Refs, so an entry
    // does not turn null when its target is destroyed.
    std::vector<GameObject*> targets;

    // `targets` boxes in a row 12 units ahead; `extra` adds scene objects (JSON).
    explicit SlingScene(int moveBudget = 5, int targetCount = 1, std::string extra = "") {
        // Registered before the load, so the controller is already there when the sling prefab is
        // created. A file that fails to load is reported as a test failure.
        addShippedControllers(f.world(), {"Sling"});
        f.world().settings().setInt("VIBRATION", 1);
        // The recorder is in place before the load, so pulses from the very first frame on also
        // end up in `played`.
        haptics = &f.world().system<Haptics>().record();

        // The text is joined from pieces and the commas must fit: this one ends with a comma, the
        // interface text has none at either end, and each later object brings its own in front.
        // With no targets and no extra the list is still valid JSON.
        std::string objects = R"({"objects": [
          {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1.6, -3], "components": [{"type": "Camera", "fieldOfView": 60}]},
          {"name": "Environment", "components": [{"type": "Environment", "skyTop": "#3d8be8", "skyBottom": "#d9eeff", "blendSeconds": 0}]},
          {"name": "Core", "components": [{"type": "CoreLoopUi", "commonLevel": "."}, {"type": "HapticManager"}]},
          {"name": "Player", "components": [{"type": "CharacterMovement"}]},
          {"prefab": "sling", "name": "Sling", "position": [0, 1.2, -2.2]},)";
        objects += kSlingHud;
        for (int i = 0; i < targetCount; ++i) {
            // Five columns from x = -3.2 to 3.2, filled left to right, then a new row 1.4 higher.
            // Target 7 has column 2 and row 1, so it stands at x = 0, y = 2.2. A lone target is at
            // x = -3.2, not in the middle.
            const float x = float(i % 5) * 1.6f - 3.2f, y = 0.8f + float(i / 5) * 1.4f;
            objects += ",\n{\"name\": \"Target" + std::to_string(i) + "\", \"position\": [" + std::to_string(x) + ", " +
                       std::to_string(y) +
                       ", 12], \"components\": [{\"type\": \"BoxCollider\", \"size\": [0.8, 0.8, 0.8]}, {\"type\": "
                       "\"EnemyToLookAt\"}]}";
        }
        // Spliced in as it is: one or more whole objects separated by commas, with no comma at the
        // start or end.
        if (!extra.empty()) objects += ",\n" + extra;
        objects += "]}";
        f.load(objects);
        // Read before any frame has run, so each component must have set its instance during the
        // load.
        sling = SlingController::instance.get();
        moves = MovesUiManager::instance.get();
        fever = FeverMode::instance.get();
        bonus = BonusShotsUi::instance.get();
        power = PowerShotUi::instance.get();
        core = CoreLoopUi::instance.get();
        character = CharacterMovement::instance.get();
        camera = Camera::main(f.world());
        for (int i = 0; i < targetCount; ++i) targets.push_back(f.world().find("Target" + std::to_string(i)));
        // A fatal assertion cannot be used in a constructor, so a missing part is recorded as a
        // failure without stopping here.
        EXPECT_TRUE(sling && moves && fever && bonus && power && core && character && camera);
        moves->increaseTheMovesCount(moveBudget);
        f.frames(2);  // the character has found its markers
    }

    Input& input() { return f.world().system<Input>(); }
    // Drops the depth, so a point behind the camera is not told apart from one in front.
    Vec2 screenOf(Vec3 world) const {
        Vec3 p = camera->worldToScreenPoint(world);
        return {p.x, p.y};
    }
    // A mouse click at a screen point, pressed in one frame and released in the next.
    void click(Vec2 at) {
        input().pushMouseDown(at);
        // The press gets a frame of its own before the release is queued; the second frame handles
        // the release, so its effects can be checked on return.
        f.frame();
        input().pushMouseUp(at);
        f.frame();
    }
    // Projected once, before the press, so both halves of the click use the same point even if the
    // camera moves between them.
    void clickAt(Vec3 world) { click(screenOf(world)); }
    // Waits for the sling to be back at rest (the shot animation over).
    void settle() {
        // Stops after 120 frames without reporting a failure. If the sling has not yet left Idle,
        // the loop ends at once and only the single frame below passes.
        for (int i = 0; i < 120 && !sling->myAnimator->isInState("Idle"); ++i) f.frame();
        f.frame();
    }
    // Searched anew at each call. A stone that has already hit something still counts until it is
    // removed, so fetch the list again after running frames.
    std::vector<TheStone*> stones() { return f.world().findObjectsOfType<TheStone>(); }
    // Stones in flight (not the templates, which are inactive).
    size_t stoneCount() { return stones().size(); }
    // Every target's marker goes (the zone is cleared); the character notices within 0.1 s.
    void clearMarkers() {
        // Reaches markers added through `extra` too, not only those on the numbered targets.
        for (EnemyToLookAt* m : f.world().findObjectsOfType<EnemyToLookAt>()) m->setIFAliveOrDead(false);
        // Longer than the 0.1 s interval, so a check falls inside the wait wherever the interval
        // stood.
        f.runGame(0.15);
    }
    // The win or loss signals the core loop acted on.
    std::vector<Signal> signals(std::string_view name) { return f.traceLines().acted(name); }
    // Gives the raw lines, including signals the core loop ignored, which `signals` leaves out.
    std::vector<std::string> events(std::string_view name) { return f.events(name); }
};

}  // namespace pb::test
