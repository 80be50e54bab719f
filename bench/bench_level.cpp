// A real level as the game runs it headless: the shipped assets, the bot playing through
// taps, no drawing.
//
//   level_frame_us_mean, _p99, _max   one frame's logic, physics and animation of level 1
//   level_frame_us_max_all_levels     the worst frame of every shipped level played by the
//                                     bot (the ten levels, then the bonus level), in the
//                                     thread's CPU time: on a shared machine one frame's wall
//                                     time is mostly whether another program took the core
//                                     (PB_BENCH_WORST=1 prints each new worst frame and when)
//   headless_speed_x                  game seconds per wall second over a whole bot level
//   rss_mb                            resident memory after the level
//   stress_400_ms, stress_400_ratio   a level with 400 props tumbling: one physics tick, and
//                                     that tick over bare Bullet's step of the same bodies
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include "app/session.h"
#include "figures.h"
#include "platform/collider.h"
#include "platform/rigidbody.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double residentMb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

double threadCpuUs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
}

pb::app::Options levelOptions(const fs::path& data) {
    pb::app::Options o;
    o.headless = true;
    o.autoplay = true;
    o.levels = 1;
    o.assetsDir = std::string(PB_SOURCE_DIR) + "/assets";
    o.dataDir = data.string();
    o.bot.bonus = 0;
    o.bot.video = 0;
    o.bot.miss = 0.1;
    return o;
}

// One whole bot level from a fresh install: frame times of the level scene itself.
void BM_BotLevel(benchmark::State& state) {
    std::vector<double> frames;
    double game = 0, wall = 0;
    for (auto _ : state) {
        const fs::path data = fs::temp_directory_path() / ("pb-bench-level-" + std::to_string(::getpid()));
        fs::remove_all(data);
        {
            pb::app::Session session(levelOptions(data), nullptr);
            if (!session.start()) {
                state.SkipWithError("the shipped game did not start");
                return;
            }
            pb::World& world = session.world();
            const auto start = Clock::now();
            const double game0 = world.time().time;
            // A level that never ends would be a fault of its own: stop at 10 minutes of play.
            // Frames of play only: not the loading scene, not the frame that builds the level, not
            // the one after it that starts every component.
            std::string before = world.scenes().activeSceneName();
            int settled = 0;
            while (!session.finished() && world.time().realtime < 600) {
                session.beforeFrame();
                const auto t0 = Clock::now();
                world.frame(1.0 / 60.0);
                const double us = seconds(Clock::now() - t0) * 1e6;
                const std::string now = world.scenes().activeSceneName();
                settled = now == before ? settled + 1 : 0;
                before = now;
                if (now != "Loading" && settled >= 2) frames.push_back(us);
            }
            wall += seconds(Clock::now() - start);
            game += world.time().time - game0;
            pb::bench::figure("rss_mb", residentMb(), "MB");
        }
        fs::remove_all(data);
    }
    if (frames.empty()) return;
    std::sort(frames.begin(), frames.end());
    double sum = 0;
    for (double f : frames) sum += f;
    pb::bench::figure("level_frame_us_mean", sum / double(frames.size()), "us");
    pb::bench::figure("level_frame_us_p99", frames[size_t(double(frames.size() - 1) * 0.99)], "us");
    pb::bench::figure("level_frame_us_max", frames.back(), "us");
    pb::bench::figure("headless_speed_x", game / wall, "x");
    state.counters["frames"] = double(frames.size());
}
BENCHMARK(BM_BotLevel)->Iterations(3)->Unit(benchmark::kMillisecond);

// Plays `levels` levels from a fresh install and keeps the worst frame of play of each
// level scene, by name.
void playLevels(int levels, double bonus, std::map<std::string, double>& worst) {
    const fs::path data = fs::temp_directory_path() / ("pb-bench-all-" + std::to_string(::getpid()));
    fs::remove_all(data);
    {
        pb::app::Options o = levelOptions(data);
        o.levels = levels;
        o.bot.bonus = bonus;
        pb::app::Session session(o, nullptr);
        if (!session.start()) return;
        pb::World& world = session.world();
        std::string before = world.scenes().activeSceneName();
        int settled = 0;
        while (!session.finished() && world.time().realtime < 3600) {
            session.beforeFrame();
            const double t0 = threadCpuUs();
            world.frame(1.0 / 60.0);
            const double us = threadCpuUs() - t0;
            const std::string now = world.scenes().activeSceneName();
            settled = now == before ? settled + 1 : 0;
            before = now;
            // As above: the scene loads and the frame that starts a scene's components do not count.
            if (now != "Loading" && settled >= 2) {
                if (us > worst[now] && std::getenv("PB_BENCH_WORST"))
                    std::fprintf(stderr, "worst %s %.0f us at t=%.3f\n", now.c_str(), us, world.time().time);
                worst[now] = std::max(worst[now], us);
            }
        }
    }
    fs::remove_all(data);
}

// Every shipped level, each with its own worst frame: the bonus level is offered after level 4
// and, taken, stands in for level 5.
// Other programs only ever add to a frame: each level's worst frame is the least of its
// worst frames over the runs.
void BM_AllLevels(benchmark::State& state) {
    std::map<std::string, double> worst;
    bool first = true;
    for (auto _ : state) {
        std::map<std::string, double> run;
        playLevels(10, 0.0, run);
        playLevels(5, 1.0, run);
        for (const auto& [scene, us] : run)
            worst[scene] = first ? us : std::min(worst.count(scene) ? worst[scene] : us, us);
        first = false;
    }
    if (worst.empty()) {
        state.SkipWithError("no level was played");
        return;
    }
    double max = 0;
    for (const auto& [scene, us] : worst) {
        state.counters[scene] = us;
        max = std::max(max, us);
    }
    pb::bench::figure("level_frame_us_max_all_levels", max, "us");
}
BENCHMARK(BM_AllLevels)->Iterations(3)->Unit(benchmark::kMillisecond);

constexpr int kProps = 400;
constexpr float kDt = 0.02f;
// Past level 1's last stop, on open ground, so the pile meets the ground and itself only,
// as in the bare world.
constexpr float kPileZ = 62.0f;

pb::Vec3 propPosition(int i) {
    const int x = i % 10, z = (i / 10) % 10, y = i / 100;
    return {(float(x) - 4.5f) * 0.9f, 2.0f + float(y) * 0.9f, kPileZ + (float(z) - 4.5f) * 0.9f};
}

// The same 400 boxes in a bare Bullet world with the layer's settings.
struct BareProps {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape floorShape{btVector3(50, 0.5f, 50)};
    btBoxShape box{btVector3(0.3f, 0.3f, 0.3f)};
    btCollisionObject floor;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    BareProps() {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.setLatencyMotionStateInterpolation(false);
        // The layer's defaults: friction 0.6 on every collider (Bullet multiplies the two
        // sides' values, the layer gives each its square root), angular drag 0.05.
        const float friction = std::sqrt(0.6f);
        floor.setFriction(friction);
        floor.setCollisionShape(&floorShape);
        floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, kPileZ)));
        world.addCollisionObject(&floor);
        btVector3 inertia;
        box.calculateLocalInertia(1.0f, inertia);
        for (int i = 0; i < kProps; ++i) {
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &box, inertia);
            const pb::Vec3 p = propPosition(i);
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            bodies.push_back(std::make_unique<btRigidBody>(info));
            bodies.back()->setSleepingThresholds(0.1f, 0.1f);
            bodies.back()->setFriction(friction);
            bodies.back()->setDamping(0.0f, 1.0f - std::exp(-0.05f));
            world.addRigidBody(bodies.back().get());
        }
    }
    ~BareProps() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeCollisionObject(&floor);
    }
};

// Level 1 with 400 props dropped into it, ticked while they tumble.
void BM_Stress400(benchmark::State& state) {
    double layer = 0, bare = 0;
    long ticks = 0;
    for (auto _ : state) {
        const fs::path data = fs::temp_directory_path() / ("pb-bench-stress-" + std::to_string(::getpid()));
        fs::remove_all(data);
        pb::app::Options o = levelOptions(data);
        o.autoplay = false;
        pb::app::Session session(o, nullptr);
        if (!session.start()) {
            state.SkipWithError("the shipped game did not start");
            return;
        }
        pb::World& world = session.world();
        while (world.scenes().activeSceneName() == "Loading" && world.time().realtime < 5) world.frame(1.0 / 60.0);
        for (int i = 0; i < kProps; ++i) {
            pb::GameObject* prop = world.createObject("StressProp");
            prop->transform().setPosition(propPosition(i));
            prop->addComponent<pb::BoxCollider>()->setSize({0.6f, 0.6f, 0.6f});
            prop->addComponent<pb::Rigidbody>();
        }
        BareProps bareWorld;
        world.frame(kDt);  // the props join the simulation
        bareWorld.world.stepSimulation(kDt, 0, kDt);
        // Forty ticks while the pile falls and settles; the two worlds take turns.
        for (int i = 0; i < 40; ++i) {
            auto t0 = Clock::now();
            world.frame(kDt);
            layer += seconds(Clock::now() - t0);
            t0 = Clock::now();
            bareWorld.world.stepSimulation(kDt, 0, kDt);
            bare += seconds(Clock::now() - t0);
            ++ticks;
        }
        fs::remove_all(data);
    }
    if (ticks == 0) return;
    pb::bench::figure("stress_400_ms", layer / double(ticks) * 1e3, "ms");
    pb::bench::figure("stress_400_ratio", layer / bare, "x");
}
BENCHMARK(BM_Stress400)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

PB_BENCH_MAIN()
