// The ranking screen and the sound effects: building a board of 120 rows at a win (made
// then, or ahead by the level), one frame of its climb (the list's layout, the counter and
// the scroll tween), the draw list of the masked board, and synthesizing every effect at
// start-up.
#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "feedback/result_ui.h"
#include "figures.h"
#include "platform/data.h"
#include "platform/desktop/synth.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "platform/ui_system.h"
#include "platform/world.h"

namespace pb {
// Each ranking benchmark builds its own Board, a world with the shipped ranking prefab under a
// canvas, and drives it through ShowResult and World::frame. The synthesis benchmark needs no
// world and works straight from the clip parameters. Every benchmark keeps its own clock beside
// the library's, so the printed figures are averages over that clock and the iteration count, with
// the setup left out.
void registerGameTypes(TypeRegistry& registry);
}

namespace {

using Clock = std::chrono::steady_clock;
const std::string kAssets = std::string(PB_SOURCE_DIR) + "/assets";

// The world's config points at types, so types is declared first: members are destroyed in reverse
// order, and the registry outlives the world.
struct Board {
    pb::TypeRegistry types;
    std::unique_ptr<pb::World> world;
    pb::ResultUI* screen = nullptr;

    // Both sets of types are registered before the prefab is instantiated, since its components
    // are looked up in the registry the world was given.
    Board() {
        pb::registerPlatformTypes(types);
        pb::registerGameTypes(types);
        pb::WorldConfig config;
        config.assetsDir = kAssets;
        config.registry = &types;
        world = std::make_unique<pb::World>(config);
        pb::GameObject* canvas = world->createObject("Interface");
        canvas->addComponent<pb::Canvas>();
        pb::DataLoader loader(*world, kAssets);
        std::vector<pb::DataError> errors;
        pb::GameObject* o = loader.instantiatePrefab("ranking_screen", canvas, errors);
        screen = o ? o->getComponent<pb::ResultUI>() : nullptr;
        // Covers both failures, a prefab that gave no object and one without a ResultUI at its
        // root, so the benchmarks can use screen without checking it.
        if (!screen) throw std::runtime_error("the ranking screen prefab did not load");
    }
};

// Calls no prepareRows, so the cost of making the rows falls inside the measured time. Each
// iteration is one showing plus one frame.
void BM_RankingShow(benchmark::State& state) {
    Board board;
    auto t0 = Clock::now();
    for (auto _ : state) {
        board.screen->ShowResult(3);
        board.world->frame(1.0 / 60.0);  // the old rows go at the end of the frame
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / double(state.iterations());
    pb::bench::figure("ranking_show_ms", ms, "ms");
}
BENCHMARK(BM_RankingShow);

// The same showing when the level made the rows ahead (the making is not counted).
void BM_RankingShowPrepared(benchmark::State& state) {
    Board board;
    // PauseTiming stops only the library's timer, so the figure adds up its own intervals around
    // the showing and its frame.
    Clock::duration spent{};
    for (auto _ : state) {
        state.PauseTiming();
        board.screen->prepareRows();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        board.screen->ShowResult(3);
        board.world->frame(1.0 / 60.0);
        spent += Clock::now() - t0;
    }
    pb::bench::figure("ranking_show_prepared_ms",
                      std::chrono::duration<double, std::milli>(spent).count() / double(state.iterations()), "ms");
}
BENCHMARK(BM_RankingShowPrepared);

void BM_RankingClimbFrame(benchmark::State& state) {
    Board board;
    board.screen->ShowResult(3);
    // 160 frames at 1/60 s are about 2.7 s of game time, run before anything is measured.
    for (int i = 0; i < 160; ++i) board.world->frame(1.0 / 60.0);  // into the climb
    int frames = 0;
    Clock::duration spent{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        board.world->frame(1.0 / 60.0);
        spent += Clock::now() - t0;
        // After 150 measured frames the board is shown again and run forward another 160
        // unmeasured ones. The samples therefore come from frames 161 to 310 after a showing,
        // however many iterations the library asks for.
        if (++frames == 150) {  // keep it climbing
            state.PauseTiming();
            board.screen->ShowResult(3);
            for (int i = 0; i < 160; ++i) board.world->frame(1.0 / 60.0);
            frames = 0;
            state.ResumeTiming();
        }
    }
    double us = std::chrono::duration<double, std::micro>(spent).count() / double(state.iterations());
    pb::bench::figure("ranking_climb_frame_us", us, "us");
}
BENCHMARK(BM_RankingClimbFrame);

void BM_RankingDrawList(benchmark::State& state) {
    Board board;
    board.screen->ShowResult(3);
    // The loop below runs no frames, so every drawList call works on the same moment of the
    // screen, 200 frames after the showing.
    for (int i = 0; i < 200; ++i) board.world->frame(1.0 / 60.0);
    pb::UiSystem& ui = board.world->system<pb::UiSystem>();
    size_t n = 0;
    auto t0 = Clock::now();
    for (auto _ : state) {
        n = ui.drawList().size();
        benchmark::DoNotOptimize(n);
    }
    double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / double(state.iterations());
    pb::bench::figure("ranking_draw_list_us", us, "us");
    state.counters["widgets_drawn"] = double(n);
}
BENCHMARK(BM_RankingDrawList);

// The parameters are read from sounds.json once, before the clock starts, so file reading and
// parsing are not in the figure.
void BM_SynthesizeAllClips(benchmark::State& state) {
    std::vector<pb::DataError> errors;
    auto clips = pb::desktop::loadClipParams(kAssets + "/sounds.json", errors);
    size_t samples = 0;
    auto t0 = Clock::now();
    for (auto _ : state) {
        // Reset on each pass, so the counter gives the samples of one full set of clips and not a
        // sum that grows with the iterations.
        samples = 0;
        for (const auto& [name, params] : clips)
            samples += pb::desktop::synthesize(params, 48000, pb::desktop::clipSeed(name)).size();
        benchmark::DoNotOptimize(samples);
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / double(state.iterations());
    pb::bench::figure("sounds_synthesize_all_ms", ms, "ms");
    state.counters["samples"] = double(samples);
}
BENCHMARK(BM_SynthesizeAllClips);

}  // namespace

PB_BENCH_MAIN()
