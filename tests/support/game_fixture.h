// What the game's tests start from: a world on the virtual clock with every game type, its
// trace kept as lines and read by event, and the things those tests make again and again
// (a stone, a contact as the physics step delivers it, the shipped animator controllers).
//
//     pb::test::GameFixture f(1, pb::test::shippedAssets());
//     f.load(R"({"objects": [{"prefab": "bird", "position": [0, 0.45, 6]}]})");
//     pb::test::throwStone(f.world(), {.at = {0, 0.8f, 4}, .velocity = {0, 0, 25}});
//     f.runGame(0.3);
//     EXPECT_EQ(f.events("kill").size(), 1u);
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/anim.h"
#include "platform/anim_controller.h"
#include "platform/collider.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/rigidbody.h"
#include "platform/trace.h"
#include "platform/world.h"
#include "sling/the_stone.h"
#include "support/world_fixture.h"

namespace pb {
void registerGameTypes(TypeRegistry& registry);
}

namespace pb::test {

// A win or loss signal as the core loop wrote it to the trace.
struct Signal {
    double t = 0;
    float delay = 0;
    std::string source;
};

// A world's trace kept in memory, one string per line. The lines are shared with the
// world's sink, so the world and its keeper may go in either order.
class TraceLines {
public:
    void attach(World& world) {
        world.trace().setSink([lines = lines_](const std::string& line) { lines->push_back(line); });
    }
    const std::vector<std::string>& lines() const { return *lines_; }
    void clear() { lines_->clear(); }

    // The lines of one event, in the order written.
    std::vector<std::string> events(std::string_view event) const {
        std::vector<std::string> out;
        const std::string key = "\"event\":\"" + std::string(event) + "\"";
        for (const std::string& l : *lines_)
            if (l.find(key) != std::string::npos) out.push_back(l);
        return out;
    }
    // The win or loss signals (`win_signal`, `loss_signal`) the core loop acted on; those it
    // ignored are left out.
    std::vector<Signal> acted(std::string_view event) const {
        std::vector<Signal> out;
        for (const std::string& l : events(event)) {
            nlohmann::json j = nlohmann::json::parse(l, nullptr, false);
            if (!j.is_object() || j.value("ignored", false)) continue;
            out.push_back({j.value("t", 0.0), j.value("delay", 0.0f), j.value("source", std::string())});
        }
        return out;
    }
    // The source and delay of the win the core loop acted on ("" and -1 without one).
    std::string winSource() const {
        const std::vector<Signal> wins = acted("win_signal");
        return wins.empty() ? std::string() : wins.front().source;
    }
    float winDelay() const {
        const std::vector<Signal> wins = acted("win_signal");
        return wins.empty() ? -1.0f : wins.front().delay;
    }

private:
    std::shared_ptr<std::vector<std::string>> lines_ = std::make_shared<std::vector<std::string>>();
};

// A stone as the tests throw it: a ball on the stones' layer flying straight (no gravity),
// swept so that it cannot pass through a thin target between two steps. With `asStone` it
// also carries the stone's own component, which counts its contacts.
struct StoneThrow {
    Vec3 at{};
    Vec3 velocity{};
    float radius = 0.15f;
    std::optional<float> mass{};  // the body's own default without
    bool swept = true;
    bool asStone = false;
    std::string name = "Stone";
};
inline GameObject* throwStone(World& world, const StoneThrow& s) {
    GameObject* o = world.createObject(s.name);
    o->setLayer(kStoneLayer);
    o->transform().setPosition(s.at);
    o->addComponent<SphereCollider>()->setRadius(s.radius);
    Rigidbody* rb = o->addComponent<Rigidbody>();
    if (s.mass) rb->setMass(*s.mass);
    rb->setUseGravity(false);
    if (s.swept) rb->setCollisionDetection(CollisionDetection::Continuous);
    rb->setVelocity(s.velocity);
    if (s.asStone) o->addComponent<TheStone>()->rb = rb;
    return o;
}

// A contact as the physics step would deliver it to the object touched by `other`, for
// tests that must hold a threshold exactly or touch without a body in flight.
inline Collision contactWith(GameObject* other, Vec3 relativeVelocity = {}) {
    Collision c;
    c.gameObject = other;
    c.rigidbody = other ? other->getComponent<Rigidbody>() : nullptr;
    c.collider = other ? other->getComponent<Collider>() : nullptr;
    c.relativeVelocity = relativeVelocity;
    return c;
}

// Loads shipped animator controllers (assets/animations/NAME.json) into the world under
// their names, as the game does when a prefab names them.
inline void addShippedControllers(World& world, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        std::vector<DataError> errors;
        auto ctrl = loadAnimatorController(shippedAssets(), name, errors);
        for (const DataError& e : errors) ADD_FAILURE() << e.text();
        EXPECT_TRUE(ctrl) << name;
        world.system<AnimationSystem>().addController(name, ctrl);
    }
}

// A world with the engine's and the game's types and its trace kept as lines. `assetsDir`
// (the shipped one, or a test copy) lets scene text instantiate prefabs.
class GameFixture : public WorldFixture {
public:
    explicit GameFixture(uint64_t seed = 1, std::string assetsDir = {}) : WorldFixture(seed, std::move(assetsDir)) {
        registerGameTypes(types());
        trace_.attach(world());
    }

    const std::vector<std::string>& trace() const { return trace_.lines(); }
    std::vector<std::string> events(std::string_view event) const { return trace_.events(event); }
    const TraceLines& traceLines() const { return trace_; }
    void clearTrace() { trace_.clear(); }

private:
    TraceLines trace_;
};

}  // namespace pb::test
