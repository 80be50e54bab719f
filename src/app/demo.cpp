#include "app/demo.h"

#include <cmath>

#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/world.h"

namespace pb::app {

void DemoSpinner::update() { transform().rotate(degreesPerSecond * world().time().deltaTime); }

void DemoBobber::start() { startRoutine(bob()); }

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

void DemoDirector::LoadNext() {
    if (nextScene.empty()) return;
    world().scenes().loadAsync(std::string_view(nextScene));
}

void registerDemoTypes(TypeRegistry& r) {
    r.add<DemoSpinner>();
    r.add<DemoBobber>();
    r.add<DemoDirector>();
}

}  // namespace pb::app
