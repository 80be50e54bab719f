// A world on the virtual clock for tests: built from code or from JSON scene text, run for
// a span of game or real time, with an event log that test components write to.
//
//     pb::test::WorldFixture f;
//     f.types().add<Probe>();                 // before loading data that names Probe
//     f.load(R"({"objects": [{"name": "A", "components": [{"type": "Probe"}]}]})");
//     f.runGame(2.0);                         // two seconds of game time
//     EXPECT_EQ(f.log().lines(), (std::vector<std::string>{...}));
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/component.h"
#include "platform/data.h"
#include "platform/registry.h"
#include "platform/world.h"

namespace pb::test {

inline constexpr double kFrame = 1.0 / 60.0;

// The shipped assets folder.
inline std::string shippedAssets() { return std::string(PB_SOURCE_DIR) + "/assets"; }

// A path in the temporary folder that no other test of this run or other process uses,
// removed if an earlier run left it: "pb-TAG-PID-N".
inline std::filesystem::path freshTempPath(const std::string& tag) {
    static std::atomic<int> n{0};
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("pb-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(p);
    return p;
}

// Lines written by test components, each prefixed with the frame it was written in (the
// world's frame count: 0 before the first frame, k between frame k and frame k + 1).
// With `stages` on it also writes a line per engine stage, to pin the frame order.
class EventLog final : public WorldSystem {
public:
    using WorldSystem::WorldSystem;

    void add(std::string_view who, std::string_view what) {
        lines_.push_back(std::to_string(world().time().frameCount) + " " + std::string(who) + "." + std::string(what));
    }
    const std::vector<std::string>& lines() const { return lines_; }
    std::vector<std::string> take() { return std::exchange(lines_, {}); }
    void clear() { lines_.clear(); }
    bool stages = false;

    void fixedStep(float) override { stage("fixedStep"); }
    void input() override { stage("input"); }
    void animate(float, float) override { stage("animate"); }
    void tween(float, float) override { stage("tween"); }
    void endFrame() override { stage("endFrame"); }
    void render() override { stage("render"); }

private:
    void stage(std::string_view name) {
        if (stages) add("world", name);
    }
    std::vector<std::string> lines_;
};

// An assets folder of the test's own (scenes/ and prefabs/, removed afterwards) and a world
// that reads it, with the engine's types and those `addTypes` registers.
struct ScratchAssets {
    explicit ScratchAssets(const std::string& tag, const std::function<void(TypeRegistry&)>& addTypes = {})
        : dir(freshTempPath(tag)) {
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "prefabs");
        registerPlatformTypes(registry);
        if (addTypes) addTypes(registry);
        WorldConfig cfg;
        cfg.registry = &registry;
        cfg.assetsDir = dir.string();
        world = std::make_unique<World>(cfg);
    }
    ScratchAssets(const ScratchAssets&) = delete;
    ScratchAssets& operator=(const ScratchAssets&) = delete;
    ~ScratchAssets() {
        world.reset();
        std::filesystem::remove_all(dir);
    }
    // Writes a file under the folder, e.g. write("scenes/S.json", "{...}").
    void write(const std::string& rel, const std::string& text) const { std::ofstream(dir / rel) << text; }

    std::filesystem::path dir;
    TypeRegistry registry;
    std::unique_ptr<World> world;
};

class WorldFixture {
public:
    // `assetsDir` holds scenes/ and prefabs/ for data that instantiates prefabs.
    explicit WorldFixture(uint64_t seed = 1, std::string assetsDir = {}) : assetsDir_(std::move(assetsDir)) {
        registerPlatformTypes(types_);
        WorldConfig config;
        config.seed = seed;
        config.registry = &types_;
        // Prefabs name animation controllers and text assets of the same folder.
        config.assetsDir = assetsDir_;
        world_ = std::make_unique<World>(config);
    }

    World& world() { return *world_; }
    // Types named by data; add test types before loading text that names them.
    TypeRegistry& types() { return types_; }
    EventLog& log() { return world_->system<EventLog>(); }

    // A root object (or a child of `parent`) carrying one component of type T.
    template <class T>
    T* make(std::string name, GameObject* parent = nullptr) {
        return world_->createObject(std::move(name), parent)->addComponent<T>();
    }

    // Builds the objects of a JSON scene text and returns its roots; any data error fails
    // the calling test with the full message.
    std::vector<GameObject*> load(std::string_view json, std::string_view file = "test.json") {
        DataLoader loader(*world_, assetsDir_);
        std::vector<DataError> errors;
        std::vector<GameObject*> roots;
        if (!loader.loadSceneText(json, file, errors, &roots)) {
            for (const DataError& e : errors) ADD_FAILURE() << e.text();
            if (errors.empty()) ADD_FAILURE() << "loading " << file << " failed without an error";
        }
        return roots;
    }

    // One frame of `dt` real seconds on the virtual clock.
    void frame(double dt = kFrame) { world_->frame(dt); }
    void frames(int n, double dt = kFrame) {
        for (int i = 0; i < n; ++i) world_->frame(dt);
    }
    // Runs frames until `seconds` of real time have passed.
    void runReal(double seconds, double dt = kFrame) { world_->runFor(seconds, dt); }
    // Runs frames until `seconds` more of game time have passed; returns the frames run.
    // Game time does not move at time scale 0, so that fails the test instead of spinning.
    int runGame(double seconds, double dt = kFrame) {
        if (world_->time().timeScale <= 0.0f) {
            ADD_FAILURE() << "runGame at time scale 0 would never end";
            return 0;
        }
        const double end = world_->time().time + seconds - 1e-9;
        int n = 0;
        while (world_->time().time < end && !world_->quitRequested()) {
            world_->frame(dt);
            ++n;
        }
        return n;
    }
    // Runs frames until `done()` holds or `maxSeconds` of real time pass. Returns the real
    // time (since start) of the frame in which it first held, or a negative value.
    template <class Pred>
    double runUntil(Pred done, double maxSeconds, double dt = kFrame) {
        const double end = world_->time().realtime + maxSeconds - 1e-9;
        while (world_->time().realtime < end) {
            world_->frame(dt);
            if (done()) return world_->time().realtime;
        }
        return -1.0;
    }

private:
    std::string assetsDir_;
    TypeRegistry types_;
    std::unique_ptr<World> world_;
};

// A component that writes its callbacks to the world's EventLog under its object's name.
// `onUpdate` lets a test act from inside the update stage (creating or destroying things
// mid-frame).
class Probe : public Component {
    PB_COMPONENT(Probe, Component)

    void awake() override { note("awake"); }
    void onEnable() override { note("onEnable"); }
    void start() override { note("start"); }
    void update() override {
        note("update");
        if (onUpdate) onUpdate(*this);
    }
    void lateUpdate() override { note("lateUpdate"); }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }

    void note(std::string_view what) { world().system<EventLog>().add(gameObject().name(), what); }
    std::function<void(Probe&)> onUpdate;
};

}  // namespace pb::test
