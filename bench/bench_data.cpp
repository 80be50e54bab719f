// Loading design data: a scene of 2,000 objects built from prefabs.
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "app/session.h"
#include "figures.h"
#include "platform/data.h"
#include "platform/world.h"

namespace {

namespace fs = std::filesystem;

// Writes a scene of `count` prefab instances (each a 3-object tree with components and an
// override) into a temporary assets folder.
fs::path makeAssets(int count) {
    // The process id keeps two benchmark runs at the same time from writing into each other's
    // folder.
    fs::path dir = fs::temp_directory_path() / ("pb-bench-data-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    fs::create_directories(dir / "prefabs");
    // The stream is a temporary, so it closes and flushes at the end of this statement.
    std::ofstream(dir / "prefabs/prop.json") << R"({"root": {"name": "Prop",
        "components": [{"type": "DemoSpinner", "degreesPerSecond": [0, 30, 0]}],
        "children": [{"name": "Arm", "position": [0.5, 0, 0], "components": [{"type": "DemoBobber", "height": 0.2}]},
                     {"name": "Tip", "position": [1, 0, 0]}]}})";
    std::ofstream scene(dir / "scenes/Big.json");
    scene << "{\"objects\": [\n";
    int made = 0;
    // The count is of objects, not instances: each instance adds 3, and the loop ends once made
    // reaches count. For 2000 that is 667 instances and 2001 objects.
    for (int i = 0; made < count; ++i) {
        if (i) scene << ",\n";
        // Instances stand in rows of 50: i = 120 gives x = 20 and z = 2. The override's period
        // cycles through 1, 2 and 3.
        scene << R"({"prefab": "prop", "id": "p)" << i << R"(", "position": [)" << (i % 50) << ", 0, " << (i / 50)
              << R"(], "overrides": [{"path": "Arm", "component": "DemoBobber", "set": {"period": )" << (1 + i % 3)
              << "}}]}";
        made += 3;
    }
    scene << "\n]}\n";
    return dir;
}

void BM_SceneLoad(benchmark::State& state) {
    fs::path dir = makeAssets(2000);
    pb::WorldConfig cfg;
    cfg.registry = &pb::app::gameRegistry();
    pb::World world(cfg);
    double totalMs = 0;
    int loads = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The loader is built inside the timed span, so each iteration pays for a new one, while
        // the world is reused.
        pb::DataLoader loader(world, dir.string());
        std::vector<pb::DataError> errors;
        bool ok = loader.loadScene("Big", errors);
        auto end = std::chrono::steady_clock::now();
        if (!ok) state.SkipWithError("scene failed to load");
        totalMs += std::chrono::duration<double, std::milli>(end - start).count();
        ++loads;
        // Clearing the scene and the zero-length frame after it stay outside both timers, and the
        // next load begins after them.
        state.PauseTiming();
        world.destroySceneObjects();
        world.frame(0);
        state.ResumeTiming();
    }
    // Written by hand to match what makeAssets(2000) produces; changing that argument means
    // changing this too.
    state.counters["objects"] = 2001;
    pb::bench::figure("scene_load_ms", totalMs / loads, "ms");
    fs::remove_all(dir);
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond);

}  // namespace

PB_BENCH_MAIN()
