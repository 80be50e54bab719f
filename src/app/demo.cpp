/*
 * Gives the demo scenes their motion, tap response and scene changes. The spinner and the tapper
 * work from their per-frame update, while the bobber and the director start a routine that waits
 * between steps. The components share no state with one another, and registerDemoTypes adds all
 * four to the type registry.
 */
#include "app/demo.h"

#include <cmath>

#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/rigidbody.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/ui_system.h"
#include "platform/world.h"

namespace pb::app {

void DemoSpinner::update() { transform().rotate(degreesPerSecond * world().time().deltaTime); }

void DemoBobber::start() { startRoutine(bob()); }

// Each offset is added to the position held when the routine began, so offsets do not pile up.
// With height 0.5 and period 1, t = 0.25 gives a sine of 1 and a place 0.5 above base; a period of
// 0 or less holds the object still.
Routine DemoBobber::bob() {
    Vec3 base = transform().localPosition();
    for (;;) {
        float t = float(world().time().time);
        float phase = period > 0 ? std::sin(t / period * 2.0f * std::numbers::pi_v<float>) : 0.0f;
        transform().setLocalPosition(base + Vec3{0, height * phase, 0});
        co_await nextFrame();
    }
}

void DemoDirector::awake() {
    StoredSettings& s = world().settings();
    s.setInt("DemoSceneVisits", s.getInt("DemoSceneVisits") + 1);
}

void DemoDirector::start() {
    if (!nextScene.empty()) startRoutine(run());
}

Routine DemoDirector::run() {
    co_await wait(seconds);
    LoadNext();
}

// Tests the name again because this is also exposed as an operation, which does not pass through
// start().
void DemoDirector::LoadNext() {
    if (nextScene.empty()) return;
    world().scenes().loadAsync(std::string_view(nextScene));
}

void DemoTapper::update() {
    Input& input = world().system<Input>();
    if (!input.mouseButtonDown()) return;
    // Taps on the interface belong to the interface.
    if (world().system<UiSystem>().isPointerOverWidget()) return;
    Camera* cam = Camera::main(world());
    if (!cam) return;
    RaycastHit hit;
    if (!world().system<PhysicsWorld>().raycast(*cam, input.mousePosition(), hit)) return;
    Rigidbody* body = hit.rigidbody();
    if (!body || body->isKinematic()) return;
    Vec3 dir = (hit.point - cam->transform().position()).normalized();
    // The lift is added after normalizing, so a level ray pushes with about 1.17 * push, or 7.0 at
    // the default 6.
    body->addForceAtPosition((dir + Vec3{0, 0.6f, 0}) * push, hit.point, ForceMode::Impulse);
    ShakeSettings shake;
    shake.strength = {0.15f, 0.15f, 0.15f};
    tweenShakeScale(body->gameObject(), 0.3f, shake);
    ++hits_;
    if (Text* t = counter.get()) t->text = "Knocks: " + std::to_string(hits_);
    world().trace().event("demo_knock").field("object", body->gameObject().name());
}

void registerDemoTypes(TypeRegistry& r) {
    r.add<DemoTapper>();
    r.add<DemoSpinner>();
    r.add<DemoBobber>();
    r.add<DemoDirector>();
}

}  // namespace pb::app
