// Cost of the tween stage with many tweens running, and of one arc-length step along a
// spline (what every walker does each frame).
#include <chrono>

#include <benchmark/benchmark.h>

#include "figures.h"
#include "platform/spline.h"
#include "platform/tween.h"
#include "platform/world.h"

namespace {

using Clock = std::chrono::steady_clock;

// 10,000 tweens of the kinds the game uses, each on its own object, all endless so that
// every frame measured has all of them running.
void BM_Tweens10000(benchmark::State& state) {
    pb::World world;
    for (int i = 0; i < 10000; ++i) {
        pb::GameObject* o = world.createObject("Tweened");
        pb::Tween t;
        switch (i % 5) {
            case 0: t = pb::tweenMove(*o, {float(i % 7), 2, 3}, 1.0f); break;
            case 1: t = pb::tweenRotate(*o, {0, 90, 0}, 0.8f); break;
            case 2: t = pb::tweenScale(*o, 1.2f, 0.4f).setEase(pb::Ease::InOutSine); break;
            case 3: t = pb::tweenShakePosition(*o, 0.5f, {{0.5f, 0.5f, 0.0f}, 10, 90.0f, true}); break;
            case 4: t = pb::tweenMoveX(*o, 5.0f, 1.2f).setEase(pb::Ease::Linear); break;
        }
        t.setLoops(-1, pb::LoopType::Yoyo);
    }
    world.frame(1.0 / 60.0);  // start values are read in the first frame
    double total = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        auto begin = Clock::now();
        world.frame(1.0 / 60.0);
        total += std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        ++frames;
    }
    if (world.system<pb::TweenManager>().activeCount() != 10000) state.SkipWithError("tweens were lost");
    pb::bench::figure("tweens_10000_ms", total / double(frames), "ms");
}
BENCHMARK(BM_Tweens10000)->Unit(benchmark::kMillisecond);

// A 20-point curved path; each call moves a walker's frame worth of distance.
void BM_SplineMoveAlong(benchmark::State& state) {
    pb::World world;
    auto* spline = world.createObject("Path")->addComponent<pb::BezierSpline>();
    for (int i = 0; i < 20; ++i) {
        pb::BezierPoint p;
        p.position = {float(i % 2 == 0 ? -3 : 3), float(i % 3), float(i) * 5.0f};
        p.autoHandles = true;
        spline->points.push_back(p);
    }
    const float step = 6.0f / 60.0f;  // walking speed 6 units/s at 60 frames/s
    float t = 0.0f;
    int64_t calls = 0;
    auto begin = Clock::now();
    for (auto _ : state) {
        pb::Vec3 p = spline->moveAlong(t, step, 3);
        benchmark::DoNotOptimize(p);
        if (t >= 1.0f) t = 0.0f;
        ++calls;
    }
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
    pb::bench::figure("spline_move_along_ns", ns / double(calls), "ns");
}
BENCHMARK(BM_SplineMoveAlong);

}  // namespace

PB_BENCH_MAIN()
