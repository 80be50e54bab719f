// Costs of the engine core that every frame pays: update dispatch, scene-wide searches by
// type, and waking waiting routines.
//
// Figures:
//   update_dispatch_ns   per update call, 10,000 components updating (whole frames timed)
//   find_by_type_us      findObjectsOfType among 10,000 objects of which 10 match;
//                        the _objects / _matches variants show what the cost grows with
//   routine_wake_ns      per wake, 100,000 routines waiting at once (whole frames timed)
#include <chrono>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "figures.h"
#include "platform/component.h"
#include "platform/world.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrame = 1.0 / 60.0;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

class Ticker : public pb::Component {
    PB_COMPONENT(Ticker, pb::Component)
    void update() override { ++ticks; }
    uint64_t ticks = 0;
};

class Bystander : public pb::Component {
    PB_COMPONENT(Bystander, pb::Component)
};

class Wanted : public pb::Component {
    PB_COMPONENT(Wanted, pb::Component)
};

class Sleeper : public pb::Component {
    PB_COMPONENT(Sleeper, pb::Component)
    // The first wait sets the phase: routines started together would otherwise wake in
    // step, only in frames whose number their period (in frames) divides.
    pb::Routine napLoop(double phase, double seconds, uint64_t* wakes) {
        co_await pb::wait(phase);
        for (;;) {
            co_await pb::wait(seconds);
            ++*wakes;
        }
    }
};

// Whole frames of a world where 10,000 components update; the frame's own fixed cost is
// included, so the figure is an upper bound of the dispatch alone.
void BM_UpdateDispatch(benchmark::State& state) {
    const int count = int(state.range(0));
    pb::World world;
    for (int i = 0; i < count; ++i) world.createObject("Ticker")->addComponent<Ticker>();
    world.frame(kFrame);  // start every component

    int64_t frames = 0;
    const auto t0 = Clock::now();
    for (auto _ : state) {
        world.frame(kFrame);
        ++frames;
    }
    const double seconds = secondsSince(t0);
    const double perCall = seconds * 1e9 / double(frames * count);
    state.counters["ns_per_update"] = perCall;
    state.SetItemsProcessed(frames * count);
    if (count == 10000) pb::bench::figure("update_dispatch_ns", perCall, "ns");
}
BENCHMARK(BM_UpdateDispatch)->Arg(1000)->Arg(10000);

// A scene of `objects` objects of which `matches` carry the searched type (spread evenly);
// the rest carry another type.
void BM_FindByType(benchmark::State& state) {
    const int objects = int(state.range(0));
    const int matches = int(state.range(1));
    pb::World world;
    const int every = objects / matches;
    for (int i = 0; i < objects; ++i) {
        pb::GameObject* o = world.createObject("Object");
        if (i % every == 0 && i / every < matches)
            o->addComponent<Wanted>();
        else
            o->addComponent<Bystander>();
    }
    world.frame(kFrame);
    if (world.findObjectsOfType<Wanted>().size() != size_t(matches)) {
        state.SkipWithError("wrong number of matches");
        return;
    }

    int64_t searches = 0;
    const auto t0 = Clock::now();
    for (auto _ : state) {
        auto found = world.findObjectsOfType<Wanted>();
        benchmark::DoNotOptimize(found.data());
        ++searches;
    }
    const double us = secondsSince(t0) * 1e6 / double(searches);
    state.counters["us_per_search"] = us;
    if (objects == 10000 && matches == 10) pb::bench::figure("find_by_type_us", us, "us");
    if (objects == 100000 && matches == 10) pb::bench::figure("find_by_type_us_100000_objects", us, "us");
    if (objects == 10000 && matches == 1000) pb::bench::figure("find_by_type_us_1000_matches", us, "us");
}
BENCHMARK(BM_FindByType)
    ->Args({1000, 10})
    ->Args({10000, 10})
    ->Args({100000, 10})
    ->Args({10000, 100})
    ->Args({10000, 1000});

// 100,000 routines in endless loops of waits between 0.5 and 1.5 s of game time, so about
// 1,700 wake in each 1/60 s frame while the rest wait.
void BM_RoutineWake(benchmark::State& state) {
    const int routines = int(state.range(0));
    constexpr int kPerOwner = 1000;
    pb::WorldConfig config;
    config.seed = 9;
    pb::World world(config);
    uint64_t wakes = 0;
    Sleeper* owner = nullptr;
    for (int i = 0; i < routines; ++i) {
        if (i % kPerOwner == 0) owner = world.createObject("Sleepers")->addComponent<Sleeper>();
        const double phase = world.random().range(0.0f, 1.0f);
        owner->startRoutine(owner->napLoop(phase, world.random().range(0.5f, 1.5f), &wakes));
    }
    world.runFor(2.0);  // past the first round of waits, into a steady spread
    if (world.scheduler().waitingCount() != size_t(routines)) {
        state.SkipWithError("routines were lost");
        return;
    }

    const uint64_t wakes0 = wakes;
    const auto t0 = Clock::now();
    for (auto _ : state) world.frame(kFrame);
    const double seconds = secondsSince(t0);
    const uint64_t woken = wakes - wakes0;
    if (woken == 0) {
        state.SkipWithError("nothing woke");
        return;
    }
    const double perWake = seconds * 1e9 / double(woken);
    state.counters["ns_per_wake"] = perWake;
    state.counters["wakes_per_frame"] = double(woken) / double(state.iterations());
    state.SetItemsProcessed(int64_t(woken));
    if (routines == 100000) pb::bench::figure("routine_wake_ns", perWake, "ns");
}
BENCHMARK(BM_RoutineWake)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

PB_BENCH_MAIN()
