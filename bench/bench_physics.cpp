// The physics layer against bare Bullet on the same scene: 2,000 boxes and spheres dropped
// onto a floor and onto each other, with contact callbacks on (each body has a listener).
// Each run builds the scene fresh and times the same 150 steps (3 s: the fall and the pile)
// through the layer and in a bare Bullet world with the same settings, taking turns.
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include "figures.h"
#include "platform/camera.h"
#include "platform/collider.h"
#include "platform/physics.h"
#include "platform/rigidbody.h"
#include "platform/world.h"

namespace {

constexpr int kBodies = 2000;
constexpr int kSteps = 150;
constexpr int kChunk = 5;
constexpr float kDt = 0.02f;
constexpr float kBox = 0.6f;     // box size
constexpr float kRadius = 0.3f;  // sphere radius

struct Piece {
    pb::Vec3 position;
    bool box;
};

// A 20 x 20 grid, five layers high, every other layer shifted so that pieces land on
// each other and tumble.
std::vector<Piece> layout() {
    std::vector<Piece> out;
    for (int i = 0; i < kBodies; ++i) {
        const int x = i % 20, z = (i / 20) % 20, y = i / 400;
        const float shift = (y % 2) ? 0.35f : 0.0f;
        out.push_back({{(float(x) - 9.5f) * 1.1f + shift, 1.0f + float(y) * 1.1f, (float(z) - 9.5f) * 1.1f + shift},
                       (i + y) % 2 == 0});
    }
    return out;
}

// The settings the layer gives its bodies, repeated here by hand.
const float kFriction = std::sqrt(0.6f);  // the layer stores square roots (geometric-mean mixing)
constexpr float kSleep = 0.1f;
const float kAngularDamping = 1.0f - std::exp(-0.05f);

struct BareWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape floorShape{btVector3(30, 0.5f, 30)};
    btCollisionObject floor;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    BareWorld() {
        world.setGravity(btVector3(0, -9.81f, 0));
        floor.setCollisionShape(&floorShape);
        floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        floor.setFriction(kFriction);
        world.addCollisionObject(&floor);
        floor.forceActivationState(ISLAND_SLEEPING);
        for (const Piece& p : layout()) {
            std::unique_ptr<btCollisionShape> shape;
            if (p.box)
                shape = std::make_unique<btBoxShape>(btVector3(kBox / 2, kBox / 2, kBox / 2));
            else
                shape = std::make_unique<btSphereShape>(kRadius);
            btVector3 inertia;
            shape->calculateLocalInertia(1.0f, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shape.get(), inertia);
            info.m_startWorldTransform.setOrigin(btVector3(p.position.x, p.position.y, p.position.z));
            auto body = std::make_unique<btRigidBody>(info);
            body->setFriction(kFriction);
            body->setDamping(0, kAngularDamping);
            body->setSleepingThresholds(kSleep, kSleep);
            world.addRigidBody(body.get());
            shapes.push_back(std::move(shape));
            bodies.push_back(std::move(body));
        }
    }
    ~BareWorld() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeCollisionObject(&floor);
    }
};

class ContactCounter : public pb::Component {
    PB_COMPONENT(ContactCounter, pb::Component)
public:
    static inline long enters = 0;
    void onCollisionEnter(const pb::Collision& c) override {
        if (c.collider) ++enters;
    }
};

struct LayerScene {
    pb::World world;
    pb::PhysicsWorld& physics = world.system<pb::PhysicsWorld>();
    pb::Camera* camera = nullptr;

    LayerScene() {
        pb::GameObject* floor = world.createObject("Floor");
        floor->transform().setPosition({0, -0.5f, 0});
        floor->addComponent<pb::BoxCollider>()->setSize({60, 1, 60});
        for (const Piece& p : layout()) {
            pb::GameObject* o = world.createObject(p.box ? "Box" : "Ball");
            o->transform().setPosition(p.position);
            if (p.box)
                o->addComponent<pb::BoxCollider>()->setSize({kBox, kBox, kBox});
            else
                o->addComponent<pb::SphereCollider>()->setRadius(kRadius);
            o->addComponent<pb::Rigidbody>();
            o->addComponent<ContactCounter>();
        }
        pb::GameObject* eye = world.createObject("Camera");
        eye->transform().setPosition({0, 9, -26});
        eye->transform().lookAt({0, 1, 0});
        camera = eye->addComponent<pb::Camera>();
        physics.overlapSphere({0, -100, 0}, 0.1f);  // brings everything into the simulation
    }
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_PileStep(benchmark::State& state) {
    double bareTotal = 0, layerTotal = 0, drift = 0;
    long runs = 0;
    ContactCounter::enters = 0;
    for (auto _ : state) {
        BareWorld bare;
        LayerScene scene;
        // The two worlds take turns, a few steps at a time, so that both see the same load
        // on the machine; which goes first alternates.
        double layerRun = 0;
        for (int done = 0; done < kSteps; done += kChunk) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool layerTurn = (turn == 0) == ((done / kChunk) % 2 == 1);
                const auto t0 = std::chrono::steady_clock::now();
                for (int i = 0; i < kChunk; ++i) {
                    if (layerTurn)
                        scene.world.frame(kDt);
                    else
                        bare.world.stepSimulation(kDt, 0, kDt);
                }
                const double t = seconds(std::chrono::steady_clock::now() - t0);
                if (layerTurn)
                    layerRun += t;
                else
                    bareTotal += t;
            }
        }
        layerTotal += layerRun;
        state.SetIterationTime(layerRun / kSteps);

        // Both worlds ran the same simulation: the largest distance between a body's
        // end positions in the two (0 when they match exactly).
        const auto bodies = scene.world.findObjectsOfType<pb::Rigidbody>();
        for (size_t i = 0; i < bodies.size() && i < bare.bodies.size(); ++i) {
            const btVector3& o = bare.bodies[i]->getWorldTransform().getOrigin();
            drift = std::max(drift, double(pb::distance(bodies[i]->position(), {o.x(), o.y(), o.z()})));
        }
        ++runs;
    }
    state.counters["max_position_difference"] = drift;
    const double bareUs = bareTotal / double(runs * kSteps) * 1e6;
    const double layerUs = layerTotal / double(runs * kSteps) * 1e6;
    state.counters["bare_us_per_step"] = bareUs;
    state.counters["layer_us_per_step"] = layerUs;
    state.counters["enters_per_run"] = double(ContactCounter::enters) / double(runs);
    pb::bench::figure("physics_overhead_ratio", layerUs / bareUs, "x");
    pb::bench::figure("physics_step_us_per_body", layerUs / kBodies, "us");
}
BENCHMARK(BM_PileStep)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// A tap: a ray from the camera through a screen point into the settled pile.
void BM_ScreenRay(benchmark::State& state) {
    LayerScene scene;
    for (int i = 0; i < kSteps; ++i) scene.world.frame(kDt);
    const pb::Screen& screen = scene.world.system<pb::Screen>();
    std::vector<pb::Vec2> points;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            points.push_back(
                {float(screen.width) * (0.1f + 0.1f * float(x)), float(screen.height) * (0.3f + 0.05f * float(y))});
    size_t i = 0, hits = 0;
    pb::RaycastHit hit;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        hits += scene.physics.raycast(*scene.camera, points[i++ % points.size()], hit);
        benchmark::DoNotOptimize(hit);
    }
    const double us = seconds(std::chrono::steady_clock::now() - t0) / double(state.iterations()) * 1e6;
    state.counters["hit_share"] = double(hits) / double(state.iterations());
    // The last (longest) run of this function sets the figure.
    pb::bench::figure("raycast_us", us, "us");
}
BENCHMARK(BM_ScreenRay);

}  // namespace

PB_BENCH_MAIN()
