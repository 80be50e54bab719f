// Cost of the animation stage: a flock of birds flapping (four rotation tracks and one
// event each), stepped as one frame's animation stage.
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include "figures.h"
#include "platform/anim.h"
#include "platform/world.h"

namespace {

// Builds a flock in one world, lets a full frame run first, then times repeated direct calls to
// the animation system's animate, so other systems stay out of the figure. Each bird carries a
// Flapper and an Animator playing the Flap controller parsed from kFlap. The track paths in that
// text and the child objects made in the benchmark have to agree by name and nesting, and the
// event's op has to match the name Flapper registers in fields.
class Flapper : public pb::Component {
    PB_COMPONENT(Flapper, pb::Component)
    int flaps = 0;
    void flap() { ++flaps; }
    void fields(pb::FieldVisitor& v) override { v.op("flap", &Flapper::flap); }
};

// isFlying starts true and nothing here changes it, so the condition for leaving Flying does not
// come true and the flock keeps flapping. At 1/60 s a step, the 0.5 s loop takes 30 steps, with
// the flap event halfway at 0.25 s.
const char* kFlap = R"({
  "bools": {"isFlying": true},
  "states": [
    {"name": "Flying", "loop": true, "length": 0.5,
     "tracks": [
       {"path": "Body/WingL", "property": "rotation", "curve": "smooth",
        "keys": [{"time": 0, "value": [0, 0, 40]}, {"time": 0.25, "value": [0, 0, -30]}, {"time": 0.5, "value": [0, 0, 40]}]},
       {"path": "Body/WingR", "property": "rotation", "curve": "smooth",
        "keys": [{"time": 0, "value": [0, 0, -40]}, {"time": 0.25, "value": [0, 0, 30]}, {"time": 0.5, "value": [0, 0, -40]}]},
       {"path": "Body", "property": "position",
        "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 0.25, "value": [0, 0.1, 0]}, {"time": 0.5, "value": [0, 0, 0]}]},
       {"path": "Body/Head", "property": "rotation",
        "keys": [{"time": 0, "value": [5, 0, 0]}, {"time": 0.5, "value": [-5, 0, 0]}]}],
     "events": [{"time": 0.25, "op": "flap"}],
     "transitions": [{"to": "Idle", "when": ["!isFlying"], "duration": 0.2}]},
    {"name": "Idle", "loop": true, "length": 1, "transitions": [{"to": "Flying", "when": ["isFlying"]}]}
  ]})";

void BM_AnimateFlock(benchmark::State& state) {
    const int birds = int(state.range(0));
    pb::World w;
    std::vector<pb::DataError> errors;
    w.system<pb::AnimationSystem>().addController("Flap", pb::parseAnimatorController(kFlap, "Flap.json", errors));
    for (int i = 0; i < birds; ++i) {
        pb::GameObject* bird = w.createObject("Bird");
        // WingL, WingR and Head hang under Body, not under the bird, which is what makes paths
        // such as Body/WingL lead to them.
        pb::GameObject* body = w.createObject("Body", bird);
        w.createObject("WingL", body);
        w.createObject("WingR", body);
        w.createObject("Head", body);
        bird->addComponent<Flapper>();
        bird->addComponent<pb::Animator>()->setController("Flap");
    }
    w.frame(1.0 / 60.0);  // binds
    auto& anim = w.system<pb::AnimationSystem>();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) anim.animate(1.0f / 60.0f, 1.0f / 60.0f);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Skipping the figure when no iteration ran avoids dividing by zero.
    if (state.iterations() > 0)
        pb::bench::figure("animators_" + std::to_string(birds) + "_ms", seconds * 1000.0 / double(state.iterations()),
                          "ms");
    state.SetItemsProcessed(state.iterations() * birds);
}

}  // namespace

BENCHMARK(BM_AnimateFlock)->Arg(300)->Unit(benchmark::kMicrosecond);

PB_BENCH_MAIN()
