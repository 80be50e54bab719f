// The character's marker refresh (every 0.1 s of game time) in a crowded level: 300 target
// markers and 30 stops among 5000 plain scene objects, and the whole per-frame cost of a
// walking character that turns its sling toward the focus.
#include <chrono>

#include <benchmark/benchmark.h>

#include "figures.h"
#include "game/markers.h"
#include "platform/spline.h"
#include "platform/spline_walker.h"
#include "platform/world.h"
#include "traversal/character_movement.h"

namespace {

// The same level serves both benchmarks. One runs whole frames with the character walking, and the
// other calls the two searches directly, without frames between them, to get their cost alone.
// Both report manual time, so building the level is not counted.
constexpr int kTargets = 300;
constexpr int kStops = 30;
constexpr int kClutter = 5000;

// Returns the character ready to walk but standing still; the caller runs a frame and then calls
// startTheMovement if it wants it moving.
pb::CharacterMovement* build(pb::World& w) {
    for (int i = 0; i < kClutter; ++i)
        w.createObject("Rock")->transform().setPosition({float(i % 50), 0, float(i / 50)});
    // Each marker sits two levels below its bird, and only the bird is given a position. Bird 10
    // stands at x 0, z 13, and the last one at z 157.5, just short of the path's end at 160.
    for (int i = 0; i < kTargets; ++i) {
        pb::GameObject* bird = w.createObject("Bird");
        bird->transform().setPosition({float(i % 7) - 3.0f, 2.0f, 8.0f + float(i) * 0.5f});
        pb::GameObject* body = w.createObject("Body", bird);
        w.createObject("Marker", body)->addComponent<pb::EnemyToLookAt>();
    }
    for (int i = 0; i < kStops; ++i) w.createObject("Stop")->transform().setPosition({0, 0, 6.0f + float(i) * 5.0f});
    // Stops were made without a parent, so they are among the roots and can be picked out by name
    // there.
    for (pb::GameObject* root : w.roots())
        if (root->name() == "Stop") root->addComponent<pb::AimableObject>();

    pb::GameObject* path = w.createObject("Path");
    auto* spline = path->addComponent<pb::BezierSpline>();
    // Both ends and both handles lie on the z axis, so the path is a straight line through the
    // stops, which stand from z 6 to z 151.
    spline->points = {{{0, 0, 0}, {}, {0, 0, 50}, false, {}}, {{0, 0, 160}, {0, 0, -50}, {}, false, {}}};
    pb::GameObject* player = w.createObject("Player");
    auto* walker = player->addComponent<pb::SplineSpeedWalker>();
    walker->setSpline(spline);
    pb::GameObject* sling = w.createObject("SlingAndCam", player);
    auto* c = player->addComponent<pb::CharacterMovement>();
    c->bezierWalker = walker;
    c->slingAndCam = sling;
    c->moveSpeed = 5.0f;
    c->distanceToStop = 3.0f;
    return c;
}

void BM_WalkingFrame(benchmark::State& state) {
    double totalMs = 0;
    int frames = 0;
    for (auto _ : state) {
        pb::World w;
        pb::CharacterMovement* c = build(w);
        // An untimed first frame keeps any start-up work of the 5000-odd objects out of the
        // walking figure.
        w.frame(1.0 / 60.0);
        c->startTheMovement();
        double runMs = 0;
        for (int f = 0; f < 600; ++f) {
            // Stops clear themselves as the character reaches them, so it keeps walking.
            if (c->isStoppedAtPoint())
                if (pb::AimableObject* stop = c->closestWaypoint.get()) w.destroy(&stop->gameObject());
            // Started after the reached stop is handed to destroy, so that call is not counted as
            // part of the frame.
            const auto t0 = std::chrono::steady_clock::now();
            w.frame(1.0 / 60.0);
            runMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        }
        frames += 600;
        totalMs += runMs;
        state.SetIterationTime(runMs / 1000.0);
    }
    // Milliseconds over all runs become microseconds per frame: 90 ms over 1800 frames would give
    // 50.
    pb::bench::figure("traversal_walk_frame_us", totalMs * 1000.0 / double(frames), "us");
    state.counters["frames"] = double(frames);
}
BENCHMARK(BM_WalkingFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RefreshFigure(benchmark::State& state) {
    pb::World w;
    pb::CharacterMovement* c = build(w);
    w.frame(1.0 / 60.0);
    // Repeats within one iteration, averaged so that a single search pair is not lost in the
    // clock's resolution.
    const int n = 2000;
    double us = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            c->FindClosestEnemy();
            c->FindClosestWaypoints();
        }
        us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / n;
        // Turns the average for one pair back into seconds for the whole batch: 50 us times 2000
        // is 0.1 s.
        state.SetIterationTime(us * n / 1e6);
    }
    // Read after the searches as a check on the level, to be compared with kTargets and kStops.
    state.counters["targets_found"] = double(c->checkFortotalBirdLeft());
    state.counters["stops_found"] = double(c->wayPointsTemp.size());
    pb::bench::figure("traversal_refresh_300_targets_us", us, "us");
}
BENCHMARK(BM_RefreshFigure)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

PB_BENCH_MAIN()
