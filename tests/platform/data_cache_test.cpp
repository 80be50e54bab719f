// Scene loads reuse the parse of a file whose bytes have not changed: an edit saved between
// two loads, however soon, is what the second load builds, and a file that turned bad is
// refused as it would be with nothing kept.
#include "platform/data_cache.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/data.h"
#include "platform/world.h"
#include "support/world_fixture.h"

namespace pb {
namespace {

namespace fs = std::filesystem;

struct Assets : test::ScratchAssets {
    Assets() : ScratchAssets("data-cache") {
        write("scenes/S.json", R"({"objects": [{"name": "Ground"}, {"prefab": "crate"}]})");
        write("prefabs/crate.json", R"({"root": {"name": "CrateA"}})");
    }
    // Loads the scene; the names of the root objects it made, or the errors.
    std::string load() {
        world->destroySceneObjects();
        world->frame(1.0 / 60.0);
        DataLoader loader(*world, dir.string());
        std::vector<DataError> errors;
        std::string out;
        if (!loader.loadScene("S", errors)) {
            for (const DataError& e : errors) out += "error: " + e.text() + "\n";
            return out;
        }
        for (GameObject* r : world->roots()) out += r->name() + " ";
        return out;
    }
};

TEST(DataCache, EveryLoadBuildsTheFilesAsTheyAreNow) {
    struct Case {
        const char* what;
        std::function<void(Assets&)> change;
        std::string expected;  // found in what the second load gives
    };
    const std::vector<Case> cases = {
        {"a prefab edited to the same length at once",
         [](Assets& a) { a.write("prefabs/crate.json", R"({"root": {"name": "CrateB"}})"); }, "Ground CrateB "},
        {"the scene edited",
         [](Assets& a) { a.write("scenes/S.json", R"({"objects": [{"name": "Water"}, {"prefab": "crate"}]})"); },
         "Water CrateA "},
        {"a prefab broken", [](Assets& a) { a.write("prefabs/crate.json", R"({"root": {"name": "CrateA"})"); },
         "error: "},
        {"a prefab turned into a link out of the folder",
         [](Assets& a) {
             const fs::path outside = a.dir.parent_path() / (a.dir.filename().string() + "-outside.json");
             a.write("../" + outside.filename().string(), R"({"root": {"name": "CrateA"}})");
             fs::remove(a.dir / "prefabs/crate.json");
             fs::create_symlink(outside, a.dir / "prefabs/crate.json");
         },
         "found a link that leads out of it"},
        {"nothing changed", [](Assets&) {}, "Ground CrateA "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Assets a;
        ASSERT_EQ(a.load(), "Ground CrateA ");
        const size_t hits = jsonFileCacheStats().hits;
        c.change(a);
        const std::string second = a.load();
        EXPECT_NE(second.find(c.expected), std::string::npos) << second;
        if (c.expected == "Ground CrateA ") {
            EXPECT_GE(jsonFileCacheStats().hits, hits + 2) << "both parses kept";
        }
        fs::remove(a.dir.parent_path() / (a.dir.filename().string() + "-outside.json"));
    }
}

}  // namespace
}  // namespace pb
