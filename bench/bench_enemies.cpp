// A crowded zone: 40 birds flying their loops with floating health bars, 20 hunters walking
// at the sling and 10 perched birds, all from the real prefabs, for 10 s of game time.
// Times each frame on the virtual clock (the worst one and the mean) and the interface
// draw list that places every floating bar.
#include <algorithm>
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include "enemies/bird.h"
#include "enemies/hunter.h"
#include "figures.h"
#include "platform/data.h"
#include "platform/registry.h"
#include "platform/ui_system.h"
#include "platform/world.h"

namespace pb {
// Builds a crowded scene as JSON text, loads it into a new world for each iteration and steps it
// 600 frames. The frame and the draw list that follows it are timed separately, and only frame
// time is reported to the benchmark as the iteration's time. Worst and mean figures gather over
// all iterations, so they are written once, after the loop.
void registerGameTypes(TypeRegistry& registry);
}

namespace {

const std::string kAssets = std::string(PB_SOURCE_DIR) + "/assets";

// The three fixed objects come first without a leading comma, so each object added by the loops
// can begin with one. The ground box is 0.2 high and centred at -0.1, which puts its top at y = 0,
// where the hunters stand.
std::string crowd() {
    std::string objs =
        R"({"name": "Main Camera", "tag": "MainCamera", "position": [0, 2.7, -4], "rotation": [12, 0, 0], "components": [{"type": "Camera"}]},
      {"name": "Sling", "components": [{"type": "SlingController"}]},
      {"name": "Ground", "components": [{"type": "BoxCollider", "size": [80, 0.2, 120], "center": [0, -0.1, 40]}]})";
    // Eight birds share each height, and depth cycles separately through five values. Bird 13 gets
    // x = 3, y = 2.8 and z = 17.
    for (int i = 0; i < 40; ++i)
        objs += R"(, {"prefab": "bird_spline", "position": [)" + std::to_string((i % 8) * 2.0f - 7) + ", " +
                std::to_string(2 + (i / 8) * 0.8f) + ", " + std::to_string(8 + (i % 5) * 3) + "]}";
    // Two rows of ten: the integer division i / 10 picks the row, at z = 14 or 18.
    for (int i = 0; i < 20; ++i)
        objs += R"(, {"prefab": "hunter_walking", "position": [)" + std::to_string((i % 10) * 1.6f - 8) + ", 0, " +
                std::to_string(14 + (i / 10) * 4) + "]}";
    for (int i = 0; i < 10; ++i)
        objs += R"(, {"prefab": "bird", "position": [)" + std::to_string(i * 1.5f - 7) + ", 0.45, 6]}";
    return R"({"objects": [)" + objs + "]}";
}

void BM_EnemyCrowd(benchmark::State& state) {
    // Each world's config points at this registry, so it is declared outside the loop and outlives
    // them.
    pb::TypeRegistry types;
    pb::registerPlatformTypes(types);
    pb::registerGameTypes(types);
    double worstMs = 0, frameSumMs = 0, drawSumMs = 0;
    long frames = 0, draws = 0;
    size_t widgets = 0;
    for (auto _ : state) {
        pb::WorldConfig config;
        config.registry = &types;
        config.assetsDir = kAssets;
        pb::World w(config);
        pb::DataLoader loader(w, kAssets);
        std::vector<pb::DataError> errors;
        if (!loader.loadSceneText(crowd(), "crowd.json", errors)) {
            state.SkipWithError(errors.empty() ? "crowd failed to load" : errors.front().text().c_str());
            return;
        }
        double runMs = 0;
        for (int f = 0; f < 60 * 10; ++f) {
            const auto t0 = std::chrono::steady_clock::now();
            // The first frame after loading is timed like the rest, so it can be the worst one.
            w.frame(1.0 / 60.0);
            const auto t1 = std::chrono::steady_clock::now();
            // Runs after t1, so the draw list's cost does not enter the frame figures. The widget
            // count kept is the last frame's.
            widgets = w.system<pb::UiSystem>().drawList().size();
            const auto t2 = std::chrono::steady_clock::now();
            const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
            worstMs = std::max(worstMs, ms);
            runMs += ms;
            drawSumMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
            ++frames;
            ++draws;
        }
        frameSumMs += runMs;
        // Manual time is in seconds, hence the division; loading the scene is left out of it.
        state.SetIterationTime(runMs / 1000.0);
    }
    state.counters["widgets"] = double(widgets);
    pb::bench::figure("enemies_crowd70_worst_frame_ms", worstMs, "ms");
    pb::bench::figure("enemies_crowd70_mean_frame_ms", frames ? frameSumMs / double(frames) : 0.0, "ms");
    pb::bench::figure("enemies_crowd70_draw_list_ms", draws ? drawSumMs / double(draws) : 0.0, "ms");
}
BENCHMARK(BM_EnemyCrowd)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

PB_BENCH_MAIN()
