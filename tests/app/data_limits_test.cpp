// Design data that parses but means nothing to the world (a coordinate near the float's end)
// or that fans out without bound through prefabs: each is one precise error at load, never
// a crash when the level plays or a load that eats the memory.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/session.h"
#include "platform/data.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "support/world_fixture.h"

namespace pb {
namespace {

namespace fs = std::filesystem;

// Breaks design data on purpose and checks what the loader reports. One route edits the text of a
// shipped level and loads it against the shipped assets; the other writes small generated files
// into a scratch folder and loads the scene "Fan" from there. On both routes the load must return
// false, and the error texts are joined with a newline after each. The limit tests then look for
// the exact message as a substring and count newlines to prove there was one error and no more.
// The last test uses both routes and checks which files the message names.
const std::string kAssets = std::string(PB_SOURCE_DIR) + "/assets";

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Changes the first match and no later one. If `from` is absent, the expectation fails and the
// text comes back unchanged, because std::string::replace throws when its position is npos.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Errors of loading `text` as the shipped scene `file`, one per line.
std::string loadShippedSceneText(const std::string& text, const std::string& file) {
    WorldConfig cfg;
    cfg.registry = &app::gameRegistry();
    cfg.assetsDir = kAssets;
    World w(cfg);
    w.scenes().loadBuildList(kAssets, nullptr);
    DataLoader loader(w, kAssets);
    std::vector<DataError> errors;
    // The refusal is checked here for every caller, so this helper suits broken text alone: a
    // scene that loads would fail the test.
    EXPECT_FALSE(loader.loadSceneText(text, file, errors));
    // The newline after each error is what lets callers count errors with std::count.
    std::string all;
    for (const DataError& e : errors) all += e.text() + "\n";
    return all;
}

TEST(DataLimits, NumbersNoWorldCanUseAreDataErrorsInTheShippedLevels) {
    const std::string level = slurp(kAssets + "/scenes/Level01.json");
    struct Case {
        const char* what;
        std::string from, to;
        const char* expected;
    };
    // `from` must match Level01.json character for character, spacing included, so reformatting
    // that file breaks these cases. 3.4e38 still fits in a float, whose largest value is about
    // 3.4028e38, so the range check has to reject it. The number edited is the third of its array,
    // hence the path ending in /2; in the second case it is the second, hence /1.
    const Case cases[] = {
        {"a path point near the float's end", "[0.8, 0, 20]", "[0.8, 0, 3.4e38]",
         "Level01.json: /objects/3/overrides/0/set/points/1/position/2: expected a number from -1000000 to 1000000 as "
         "element 2"},
        {"a placement far out", "{\"path\": \"Character\", \"position\": [0, 0, 1.5]}",
         "{\"path\": \"Character\", \"position\": [0, -2e30, 1.5]}",
         "Level01.json: /objects/3/overrides/1/position/1: expected a number from -1000000 to 1000000"},
    };
    for (const Case& c : cases) {
        const std::string all = loadShippedSceneText(replaced(level, c.from, c.to), "Level01.json");
        EXPECT_NE(all.find(c.expected), std::string::npos) << c.what << ":\n" << all;
        // One bad number must give one line, with no follow-up errors from code that went on with
        // the value.
        EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1) << c.what << ":\n" << all;
    }
}

struct Assets : test::ScratchAssets {
    Assets() : ScratchAssets("limits") {}
};

TEST(DataLimits, DataThatFansOutWithoutBoundStopsAtTheObjectLimit) {
    struct Case {
        const char* what;
        // Writes the case's files into the folder it is given; it has to run before the scene is
        // loaded.
        std::function<void(Assets&)> make;
        std::string expected;
    };
    const std::string limit = std::to_string(kMaxObjectsPerLoad);
    const Case cases[] = {
        {"ten tiny prefabs, each ten of the next",
         [](Assets& a) {
             // Files p0 to p8 hold ten references each to the next, so ten tiny files describe 10
             // x 10 x ... = 1,000,000,000 copies of p9. The loader has to stop while expanding,
             // since counting afterwards would already have used the memory. The expected text
             // breaks off after p3, which leaves the rest of the chain open.
             for (int i = 0; i < 9; ++i) {
                 std::string kids;
                 for (int k = 0; k < 10; ++k)
                     kids += std::string(k ? ", " : "") + "{\"prefab\": \"p" + std::to_string(i + 1) + "\"}";
                 a.write("prefabs/p" + std::to_string(i) + ".json", "{\"root\": {\"children\": [" + kids + "]}}");
             }
             // The leaf that ends the chain; without it p8 would name a missing file and the load
             // could fail for that reason instead.
             a.write("prefabs/p9.json", R"({"root": {}})");
             a.write("scenes/Fan.json", R"({"objects": [{"prefab": "p0"}]})");
         },
         "expected at most " + limit + " objects in one load, found more (inside prefabs p0 > p1 > p2 > p3"},
        {"a hundred thousand instances in one level",
         [](Assets& a) {
             a.write("prefabs/dot.json", R"({"root": {}})");
             std::string objs;
             // Each instance adds one object, and indices start at 0, so the entry named in the
             // error equals the limit: with a limit of 10, entries 0 to 9 would fit and entry 10
             // would be the first too many.
             for (int i = 0; i < 100000; ++i) objs += std::string(i ? "," : "") + R"({"prefab": "dot"})";
             a.write("scenes/Fan.json", "{\"objects\": [" + objs + "]}");
         },
         "Fan.json: /objects/" + limit + ": expected at most " + limit + " objects in one load, found more"},
        {"twenty thousand colliders on one object, through a prefab used twice",
         [](Assets& a) {
             // One wall has 10000 components and the scene uses it twice, 20000 in all. The
             // expected error sits at component 0, which would be the first in a count per object,
             // so the count has to run across the whole load.
             std::string comps;
             for (int i = 0; i < 10000; ++i) comps += std::string(i ? "," : "") + R"({"type": "BoxCollider"})";
             a.write("prefabs/wall.json", "{\"root\": {\"components\": [" + comps + "]}}");
             a.write("scenes/Fan.json", R"({"objects": [{"prefab": "wall"}, {"prefab": "wall"}]})");
         },
         "wall.json: /root/components/0: expected at most " + std::to_string(kMaxComponentsPerLoad) +
             " components in one load, found more"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, because the cases share the name scenes/Fan.json and the
        // object count below must start from an empty world.
        Assets a;
        c.make(a);
        DataLoader loader(*a.world, a.dir.string());
        std::vector<DataError> errors;
        EXPECT_FALSE(loader.loadScene("Fan", errors)) << c.what;
        std::string all;
        for (const DataError& e : errors) all += e.text() + "\n";
        // The cut at 2000 characters keeps a failure readable if the loader reports thousands of
        // errors.
        EXPECT_NE(all.find(c.expected), std::string::npos) << c.what << ":\n" << all.substr(0, 2000);
        EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1) << c.what << ":\n" << all.substr(0, 2000);
        // After a refused load the world must still step, and nothing built before the limit was
        // reached may remain in it.
        a.world->frame(0);
        EXPECT_EQ(a.world->objectCount(), 0u) << c.what;
    }
}

// An error names the file a designer must open: a value a level sets on a prefab instance is
// the level's error (with the prefab's place beside it), and a file a prefab names that
// cannot be read says which prefab names it.
TEST(DataLimits, ErrorsNameTheFileThatSetOrNamedTheBrokenValue) {
    // -2 is an ordinary number, so the range check lets it through and the collider's own rule
    // rejects it. That rule judges the whole size, so the path ends at /size and not at /size/1.
    const std::string scene =
        R"({"objects": [{"prefab": "glass_pane", "overrides": [{"component": "BoxCollider", "set": {"size": [1, -2, 1]}}]}]})";
    const std::string all = loadShippedSceneText(scene, "Level99.json");
    EXPECT_NE(
        all.find("Level99.json: /objects/0/overrides/0/set/size: BoxCollider: size must be finite and not negative"),
        std::string::npos)
        << all;
    EXPECT_NE(all.find("(a field of " + kAssets + "/prefabs/glass_pane.json at /root/components/1)"), std::string::npos)
        << all;

    // No file is written for the controller "Nowhere", so the prefab parses but what it names
    // cannot be read.
    Assets a;
    a.write("prefabs/bird.json", R"({"root": {"components": [{"type": "Animator", "controller": "Nowhere"}]}})");
    a.write("scenes/Fan.json", R"({"objects": [{"prefab": "bird"}]})");
    DataLoader loader(*a.world, a.dir.string());
    std::vector<DataError> errors;
    EXPECT_FALSE(loader.loadScene("Fan", errors));
    std::string said;
    for (const DataError& e : errors) said += e.text() + "\n";
    EXPECT_NE(said.find("Nowhere.json"), std::string::npos) << said;
    EXPECT_NE(said.find("(named by " + (a.dir / "prefabs/bird.json").string() + " at /root/components/0)"),
              std::string::npos)
        << said;
}

}  // namespace
}  // namespace pb
