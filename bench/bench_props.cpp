// A chain of 100 explosive barrels set off by one stone: every barrel throws its
// neighbours, each goes off as it is thrown, with slow motion asked for at every blast.
// Times the whole chain frame by frame on the virtual clock and keeps the worst frame.
#include <algorithm>
#include <chrono>

#include <benchmark/benchmark.h>

#include "figures.h"
#include "platform/collider.h"
#include "platform/physics.h"
#include "platform/rigidbody.h"
#include "platform/world.h"
#include "props/explosives.h"
#include "props/slow_motion.h"
#include "props/stone_contact.h"

namespace {

// Each iteration builds a fresh world, because a run uses up its barrels and leaves the stone
// displaced. Only the frame calls are on the clock, so building and tearing down the world stay
// out of both the reported time and the figures.
constexpr int kBarrels = 100;
// Serves as the barrels' own layer and, as a bit, as their layerMask. The two must stay the same
// number for the mask to name the layer the neighbours are on.
constexpr int kBarrelLayer = 8;

void build(pb::World& w) {
    w.createObject("SlowMotion")->addComponent<pb::SlowMotionController>();
    w.createObject("SlowMoManager")->addComponent<pb::SlowMoManager>();
    pb::GameObject* ground = w.createObject("Ground");
    ground->transform().setPosition({0, -0.5f, 0});
    ground->addComponent<pb::BoxCollider>()->setSize({200, 1, 200});
    // Ten columns 1.4 apart, with rows growing along z: barrel 37 stands at x 9.8, z 4.2. Boxes
    // 0.8 wide leave gaps of 0.6, and a centre height of 0.5 rests them on the ground's top at y
    // 0.
    for (int i = 0; i < kBarrels; ++i) {
        pb::GameObject* o = w.createObject("Barrel");
        o->setLayer(kBarrelLayer);
        o->transform().setPosition({float(i % 10) * 1.4f, 0.5f, float(i / 10) * 1.4f});
        o->addComponent<pb::BoxCollider>()->setSize({0.8f, 1.0f, 0.8f});
        o->addComponent<pb::Rigidbody>();
        auto* b = o->addComponent<pb::BarrelExplosive>();
        b->power = 800.0f;
        b->layerMask = int(pb::layerBit(kBarrelLayer));
    }
    pb::GameObject* stone = w.createObject("Stone");
    stone->setLayer(pb::kStoneLayer);
    stone->transform().setPosition({0, 0.5f, -4});
    stone->addComponent<pb::SphereCollider>()->setRadius(0.15f);
    auto* rb = stone->addComponent<pb::Rigidbody>();
    rb->setMass(0.2f);
    // Without gravity the stone keeps the height of the barrels' centres on its way to the first
    // one, at x 0, z 0.
    rb->setUseGravity(false);
    rb->setCollisionDetection(pb::CollisionDetection::Continuous);
    rb->setVelocity({0, 0, 20});
}

void BM_BarrelChain(benchmark::State& state) {
    double worstMs = 0, totalMs = 0;
    size_t left = 0;
    for (auto _ : state) {
        pb::World w;
        build(w);
        double runMs = 0;
        for (int f = 0; f < 60 * 12; ++f) {
            const auto t0 = std::chrono::steady_clock::now();
            w.frame(1.0 / 60.0);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            // Kept across all iterations, unlike runMs, which starts again with each world.
            worstMs = std::max(worstMs, ms);
            runMs += ms;
        }
        // Overwritten by each iteration, so the counter and the figure describe the last run
        // alone.
        left = w.findObjectsOfType<pb::BarrelExplosive>().size();
        totalMs += runMs;
        state.SetIterationTime(runMs / 1000.0);
    }
    state.counters["barrels_left"] = double(left);
    pb::bench::figure("props_chain100_worst_frame_ms", worstMs, "ms");
    pb::bench::figure("props_chain100_run_ms", totalMs / double(state.iterations()), "ms");
    pb::bench::figure("props_chain100_barrels_left", double(left), "barrels");
}
BENCHMARK(BM_BarrelChain)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

PB_BENCH_MAIN()
