// Scene list and loading: by index or name, at once or in a later frame, single mode with
// objects kept across loads, and a broken scene that leaves the current one in place.
#include "platform/scene.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/world.h"

namespace pb {
namespace {

namespace fs = std::filesystem;

// Each test builds a SceneFixture, which writes a small asset tree into a temporary directory,
// registers the platform types and Marker, and opens a World that has read its build list. The
// tests then call the world's SceneManager and compare its answers with what World::find,
// objectCount and the handles report. The order of names in game.json fixes the build indexes:
// Loading is 0, Level01 is 1 and Broken is 2. Frames are stepped by hand, so a test can look at
// the world both before and after the frame that finishes a load.
class Marker : public Component {
    PB_COMPONENT(Marker, Component)
public:
    int destroyed = 0;
    std::string label;
    void fields(FieldVisitor& v) override { v.field("label", label); }
};

struct SceneFixture {
    fs::path dir;
    // Declared before world, so it is built first and destroyed last: the world's config holds a
    // pointer to it.
    TypeRegistry registry;
    std::unique_ptr<World> world;
    SceneFixture() {
        static int n = 0;
        // The process id separates test processes running at the same time, and the counter
        // separates fixtures within one process.
        dir = fs::temp_directory_path() / ("pb-scenes-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "prefabs");
        write("game.json", R"({"scenes": ["Loading", "Level01", "Broken"]})");
        write("scenes/Loading.json",
              R"({"objects": [{"name": "commonLevel", "keep": true}, {"name": "LoadingOnly"}]})");
        write("scenes/Level01.json",
              R"({"objects": [{"name": "Player", "components": [{"type": "Marker", "label": "p"}]}]})");
        // This is valid JSON, so the load has to fail on the content, a component type the fixture
        // never adds, and not on parsing.
        write("scenes/Broken.json", R"({"objects": [{"components": [{"type": "Nope"}]}]})");
        registerPlatformTypes(registry);
        registry.add<Marker>();
        WorldConfig cfg;
        cfg.registry = &registry;
        cfg.assetsDir = dir.string();
        world = std::make_unique<World>(cfg);
        EXPECT_TRUE(world->scenes().loadBuildList(dir.string(), nullptr));
    }
    ~SceneFixture() {
        // The world goes before its assets directory is removed from under it.
        world.reset();
        fs::remove_all(dir);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // anything reads it. The folder must already exist, as ofstream creates none.
    void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
};

TEST(Scenes, LoadByIndexAndNameReplacesAllButKeptObjects) {
    SceneFixture f;
    SceneManager& s = f.world->scenes();
    EXPECT_EQ(s.sceneCount(), 3);
    EXPECT_EQ(s.buildIndexOf("Level01"), 1);
    ASSERT_TRUE(s.load(0));
    EXPECT_EQ(s.activeSceneName(), "Loading");
    EXPECT_EQ(s.activeSceneIndex(), 0);
    // Handles are taken before the second load, because a raw pointer could not be asked
    // afterwards whether its object is gone.
    Ref<GameObject> common(f.world->find("commonLevel"));
    Ref<GameObject> loadingOnly(f.world->find("LoadingOnly"));
    f.world->frame(1.0 / 60);
    ASSERT_TRUE(s.load("Level01"));
    EXPECT_EQ(s.activeSceneName(), "Level01");
    EXPECT_TRUE(common);
    EXPECT_FALSE(loadingOnly);  // gone at once through its handle
    EXPECT_NE(f.world->find("Player"), nullptr);
    f.world->frame(1.0 / 60);
    // The two are the kept commonLevel and the new Player; LoadingOnly has left the count by the
    // end of this frame.
    EXPECT_EQ(f.world->objectCount(), 2u);
}

TEST(Scenes, AsyncLoadFinishesInALaterFrame) {
    SceneFixture f;
    ASSERT_TRUE(f.world->scenes().load(0));
    auto op = f.world->scenes().loadAsync("Level01");
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(f.world->find("Player"), nullptr);
    f.world->frame(1.0 / 60);
    EXPECT_TRUE(op->isDone());
    EXPECT_FALSE(op->failed());
    EXPECT_NE(f.world->find("Player"), nullptr);
    EXPECT_EQ(f.world->scenes().activeSceneName(), "Level01");
}

TEST(Scenes, BrokenOrUnknownSceneKeepsTheCurrentOne) {
    SceneFixture f;
    ASSERT_TRUE(f.world->scenes().load("Level01"));
    EXPECT_FALSE(f.world->scenes().load("Broken"));
    EXPECT_FALSE(f.world->scenes().lastErrors().empty());
    EXPECT_TRUE(f.world->scenes().takeFailure());
    // The last build index is 2, so 7 names no scene.
    EXPECT_FALSE(f.world->scenes().load(7));
    EXPECT_FALSE(f.world->scenes().load("Nowhere"));
    f.world->frame(1.0 / 60);
    EXPECT_EQ(f.world->scenes().activeSceneName(), "Level01");
    EXPECT_NE(f.world->find("Player"), nullptr);
    auto op = f.world->scenes().loadAsync("Broken");
    f.world->frame(1.0 / 60);
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(op->failed());
}

TEST(Scenes, LoadIsAFlushPointAndTracesTheLoad) {
    SceneFixture f;
    fs::path data = f.dir / "data";
    WorldConfig cfg;
    cfg.registry = &f.registry;
    cfg.assetsDir = f.dir.string();
    cfg.dataDir = data.string();
    // A second world is needed because the fixture's own has no dataDir.
    World w(cfg);
    std::vector<std::string> lines;
    w.trace().setSink([&](const std::string& l) { lines.push_back(l); });
    ASSERT_TRUE(w.scenes().loadBuildList(f.dir.string(), nullptr));
    w.settings().setInt("COINS", 3);
    EXPECT_EQ(w.settings().pendingWrites(), 1u);
    // No frame runs between the setting and this check, so the load alone must empty the pending
    // writes.
    ASSERT_TRUE(w.scenes().load(1));
    EXPECT_EQ(w.settings().pendingWrites(), 0u);
    // Exactly two lines also shows that reading the build list, done after the sink was set,
    // traces nothing.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], R"({"t":0.0000,"event":"setting","key":"COINS","value":"3"})");
    EXPECT_EQ(lines[1], R"({"t":0.0000,"event":"scene_load","scene":"Level01","index":1})");
}

}  // namespace
}  // namespace pb
