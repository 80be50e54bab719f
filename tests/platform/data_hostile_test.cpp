// Design data a broken editor, a bad merge or a hostile file might produce: every case is a
// precise data error (file, JSON path, what was found), never a crash, a hang or a read
// without end.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/data.h"
#include "platform/json_data.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "support/world_fixture.h"

namespace pb {
namespace {

namespace fs = std::filesystem;

// Gives the scenes in these tests one field of each kind they break: an integer, a float, a vector
// and a scene name. Scenes refer to it by the type name "Probe".
class Probe : public Component {
    PB_COMPONENT(Probe, Component)
public:
    int count = 0;
    float speed = 0;
    Vec3 offset;
    std::string next;
    // The names given here are the JSON keys, and they end the paths in the errors, as in
    // /objects/0/components/0/speed. Going through sceneField is what gets next compared with the
    // build list; a plain field would take any string.
    void fields(FieldVisitor& v) override {
        v.field("count", count);
        v.field("speed", speed);
        v.field("offset", offset);
        v.sceneField("next", next);
    }
};

struct Assets : test::ScratchAssets {
    Assets() : ScratchAssets("hostile", [](TypeRegistry& r) { r.add<Probe>(); }) {}
    // Errors of loading scenes/<name>.json, as text.
    std::string loadScene(const std::string& name) {
        // For scenes that must be refused only, as a load that succeeds is itself recorded as a
        // failure. Each error takes one line, so callers count newlines to count errors.
        DataLoader loader(*world, dir.string());
        std::vector<DataError> errors;
        EXPECT_FALSE(loader.loadScene(name, errors));
        std::string all;
        for (const DataError& e : errors) all += e.text() + "\n";
        return all;
    }
};

// Wraps inner in depth pairs: nested("[", "]", 2, "1") gives "[[1]]".
std::string nested(const std::string& open, const std::string& close, size_t depth, const std::string& inner) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s += open;
    s += inner;
    for (size_t i = 0; i < depth; ++i) s += close;
    return s;
}

// Every step adds two JSON levels, an object and its children array. At a limit of 200 levels the
// parse has to stop about a hundred children down, long before the 9,000 asked for here.
std::string deepChildren(size_t depth) {
    std::string s = R"({"objects": [)";
    for (size_t i = 0; i < depth; ++i) s += R"({"name": "n", "children": [)";
    s += R"({"name": "leaf"})";
    for (size_t i = 0; i < depth; ++i) s += "]}";
    return s + "]}";
}

TEST(DataHostile, BrokenScenesGiveOnePreciseErrorEach) {
    struct Case {
        const char* what;
        std::string scene;
        std::vector<std::string> expected;  // parts of the message
    };
    // The numbers sit just past different bounds. 1e309 is too big for a double, while 1e39 fits a
    // double but not a float, whose largest value is about 3.4e38. So 3.4e38 itself is finite and
    // only the limit of 1000000 refuses it. 4294967297 is 2^32 + 1: cut to 32 bits it would become
    // 1, a valid layer, so the range must be checked before the value is narrowed.
    const std::vector<Case> cases = {
        {"number beyond a double",
         R"({"objects": [{"name": "A", "position": [0, 1e309, 0]}]})",
         {"S.json", "invalid JSON", "number overflow", "1e309"}},
        {"arrays nested 47,000 deep in a field",
         R"({"objects": [{"components": [{"type": "Probe", "offset": )" + nested("[", "]", 47000, "1") + "}]}]}",
         {"S.json: 1:", "nested at most 200 levels deep"}},
        {"children nested 9,000 deep", deepChildren(9000), {"S.json: 1:", "nested at most 200 levels deep"}},
        {"float beyond a float",
         R"({"objects": [{"components": [{"type": "Probe", "speed": 1e39}]}]})",
         {"/objects/0/components/0/speed", "expected a finite number, found a number (1e+39)"}},
        {"string inside a vector",
         R"({"objects": [{"components": [{"type": "Probe", "offset": [0, 1, "Infinity"]}]}]})",
         {"/objects/0/components/0/offset/2", "element 2", "found a string (\"Infinity\")"}},
        {"position beyond a float",
         R"({"objects": [{"position": [0, 1e39, 0]}]})",
         {"/objects/0/position/1", "expected a finite number as element 1", "1e+39"}},
        {"scale beyond a float", R"({"objects": [{"scale": 1e39}]})", {"/objects/0/scale", "expected a finite number"}},
        {"integer beyond an int",
         R"({"objects": [{"components": [{"type": "Probe", "count": 1e12}]}]})",
         {"/objects/0/components/0/count", "an integer from -2147483648 to 2147483647"}},
        {"layer beyond an int",
         R"({"objects": [{"layer": 4294967297}]})",
         {"/objects/0/layer", "expected a layer 0..31"}},
        {"scene name the build list lacks",
         R"({"objects": [{"components": [{"type": "Probe", "next": "Levl2"}]}]})",
         {"/objects/0/components/0/next", "expected a scene of the build list (\"S\", \"Level2\")", "\"Levl2\""}},
        {"body of no size",
         R"({"objects": [{"scale": [1, 0, 1], "components": [{"type": "Rigidbody"}]}]})",
         {"/objects/0/components/0", "scale must be above 0 on every axis"}},
        {"negative shadow",
         R"({"objects": [{"components": [{"type": "BlobShadow", "radius": -1}]}]})",
         {"/objects/0/components/0/radius", "BlobShadow: radius must be 0 or more"}},
        {"position near the float's end",
         R"({"objects": [{"position": [0, 3.4e38, 0]}]})",
         {"/objects/0/position/1", "expected a number from -1000000 to 1000000 as element 1"}},
        {"a field near the float's end",
         R"({"objects": [{"components": [{"type": "Probe", "speed": -3e38}]}]})",
         {"/objects/0/components/0/speed", "expected a number from -1000000 to 1000000"}},
        {"a key given twice",
         R"({"objects": [{"components": [{"type": "Probe", "count": 1, "count": 2}]}]})",
         {"S.json: /objects/0/components/0/count", "expected each key once in an object"}},
        {"a NUL in a name",
         R"({"objects": [{"name": "Bird\u0000Head"}]})",
         {"/objects/0/name", "expected a name without control characters"}},
    };
    for (const Case& c : cases) {
        Assets a;
        // The misspelt scene name case expects both of these names, in this order, in its message.
        // A change to the list has to be made there too.
        a.write("game.json", R"({"scenes": ["S", "Level2"]})");
        std::vector<DataError> listErrors;
        ASSERT_TRUE(a.world->scenes().loadBuildList(a.dir.string(), &listErrors));
        a.write("scenes/S.json", c.scene);
        std::string all = a.loadScene("S");
        // One fault must give one error, with no follow-up complaints about the same spot. The
        // parts are then looked for in that single line.
        EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1) << c.what << ":\n" << all;
        for (const std::string& part : c.expected)
            EXPECT_NE(all.find(part), std::string::npos) << c.what << ": " << part << " in\n" << all;
        a.world->frame(0);
        // A refused scene must leave nothing behind, including objects that came before the faulty
        // value.
        EXPECT_EQ(a.world->objectCount(), 0u) << c.what;
    }
}

TEST(DataHostile, SpecialAndOversizedFilesAreRefusedWithoutReading) {
    Assets a;
    // These loads run in the test process itself, without the child and alarm used for the other
    // file checks, so a loader that opened this pipe would block the whole run.
    ASSERT_EQ(::mkfifo((a.dir / "scenes/Pipe.json").c_str(), 0600), 0);
    // This link also leads out of the assets folder, yet the expected message is about the device.
    // The kind of file is therefore what gets reported when both rules are broken.
    fs::create_symlink("/dev/zero", a.dir / "scenes/Endless.json");
    fs::create_directories(a.dir / "scenes/Folder.json");
    {
        std::ofstream big(a.dir / "scenes/Big.json");
        big << R"({"objects": [])";
    }
    // One byte over is the smallest size that is refused. The message gives whole megabytes, which
    // is why its expected text reads "at most 2 MB, found 2 MB".
    fs::resize_file(a.dir / "scenes/Big.json", kMaxDataFileBytes + 1);  // sparse: no real disk use
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Pipe", "expected a regular file, found a pipe"},
        {"Endless", "expected a regular file, found a device"},
        {"Folder", "expected a regular file, found a folder"},
        {"Big", "expected a file of at most 2 MB, found 2 MB"},
        {"Missing", "cannot read the file"},
    };
    for (const auto& [name, expected] : cases) {
        std::string all = a.loadScene(name);
        EXPECT_NE(all.find(name + ".json: " + expected), std::string::npos) << all;
    }
}

// A file with errors without end is reported in bounded form: the first 100 errors, then how
// many more, and past a thousand the walk through the file stops.
TEST(DataHostile, ErrorsPerFileAreCappedAndTheWalkStops) {
    // Joins n copies with commas, so many(3, "0") gives "0,0,0" without a trailing comma that
    // would spoil the JSON.
    const auto many = [](size_t n, const std::string& item) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + item;
        return s;
    };
    struct Case {
        const char* what;
        std::string scene;
        // Left empty when the errors stay below the cap and no closing line is due.
        std::string last;  // the closing line
    };
    const std::string longType(70000, 'W');
    // The first case has 150 errors: 100 are shown and 50 counted. In the second the walk stops at
    // a thousand, so 100 are shown and "at least 900" remain. Both large scenes must stay under
    // the 2 MB file limit, or they would be refused unread: half a million zeros with commas take
    // about 1 MB, and twenty names of 70,000 letters about 1.4 MB.
    const Case cases[] = {
        {"a hundred and fifty broken fields",
         R"({"objects": [{"components": [)" + many(150, R"({"type": "Probe", "count": "x"})") + "]}]}",
         "S.json: and 50 more errors"},
        {"half a million zeros as children", R"({"objects": [{"children": [)" + many(500000, "0") + "]}]}",
         "S.json: and at least 900 more errors; the check of this file stopped there"},
        {"type names longer than any type", R"({"objects": [{"components": [)" +
                                                many(20, R"({"type": ")" + longType + R"("})") + "]}]}",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Assets a;
        a.write("scenes/S.json", c.scene);
        const std::string all = a.loadScene("S");
        const size_t lines = size_t(std::count(all.begin(), all.end(), '\n'));
        if (c.last.empty()) {
            EXPECT_EQ(lines, 20u);
            // A name this long gets no suggestion, so it need not be compared letter by letter
            // with the known types.
            EXPECT_EQ(all.find("did you mean"), std::string::npos);
        } else {
            // The hundred errors shown plus the closing line make 101.
            EXPECT_EQ(lines, kMaxErrorsShownPerFile + 1);
            // The newline added to the search text makes the closing line end exactly there. A
            // failure prints just the tail, since the full text can be long.
            EXPECT_NE(all.find(c.last + "\n"), std::string::npos) << all.substr(all.size() - 300);
        }
    }
    // A near miss still gets its hint.
    Assets a;
    // "Prob" is one letter short of "Probe", which shows that the missing hint above comes from
    // the length of the name and not from hints being gone.
    a.write("scenes/S.json", R"({"objects": [{"components": [{"type": "Prob"}]}]})");
    EXPECT_NE(a.loadScene("S").find("(did you mean \"Probe\"?)"), std::string::npos);
}

TEST(DataHostile, PrefabChainsAreLimitedAndEachPrefabIsBuiltOnce) {
    Assets a;
    // p0 holds p1 holds p2 ... ; the last holds nothing.
    const int links = 200;
    for (int i = 0; i < links; ++i) {
        // Every prefab but the last holds the next one, so p0 has p1 as its child and p199 has
        // none. That makes 200 links, well past the limit of 32.
        std::string inner = i + 1 < links ? R"(, "children": [{"prefab": "p)" + std::to_string(i + 1) + R"("}])" : "";
        a.write("prefabs/p" + std::to_string(i) + ".json",
                R"({"root": {"name": "L)" + std::to_string(i) + "\"" + inner + "}}");
    }
    DataLoader loader(*a.world, a.dir.string());
    std::vector<DataError> errors;
    // Within the limit a chain builds whole.
    EXPECT_TRUE(loader.checkPrefab("p" + std::to_string(links - int(kMaxPrefabDepth)), errors));
    // The chain just checked runs from p168 to p199, exactly 32 prefabs, so it sits on the limit.
    // The list must be empty here as well because the next check adds to the same one.
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(loader.prefabBuilt("p" + std::to_string(links - 1)));
    // Beyond it, one error that names where the chain starts.
    EXPECT_FALSE(loader.checkPrefab("p0", errors));
    // Counting from p0, p31 is the 32nd prefab and p32 the first one too deep. The refusal is
    // reported once, not again by every prefab on the way back up.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text().find(
                  "expected prefabs nested at most 32 deep, found \"p32\" inside a chain that starts at \"p0\""),
              std::string::npos)
        << errors[0].text();
    EXPECT_TRUE(loader.prefabBuilt("p31"));
    // Lies past the point where the walk from p0 stopped, and before p168 where the first chain
    // began, so neither check had reason to build it. p31, the last within the limit, was built
    // although the chain as a whole was refused.
    EXPECT_FALSE(loader.prefabBuilt("p100"));
}

TEST(DataHostile, BuildListRefusesWhatTheGameCannotLoad) {
    // Entries are counted from 0 and every list starts with a good one, so the path must point at
    // the entry at fault. For a repeated name that is the second appearance, /scenes/2.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"scenes": ["Start", "../../outside"]})",
         "/scenes/1: expected a scene name of letters, digits, _ - and spaces"},
        {R"({"scenes": ["Start", "Level1", "Start"]})",
         "/scenes/2: expected each scene once in the build list, found \"Start\" again"},
        {R"({"scenes": ["Start", 7]})", "/scenes/1: expected a scene name"},
    };
    for (const auto& [list, expected] : cases) {
        Assets a;
        a.write("game.json", list);
        std::vector<DataError> errors;
        EXPECT_FALSE(a.world->scenes().loadBuildList(a.dir.string(), &errors)) << list;
        ASSERT_EQ(errors.size(), 1u) << list;
        EXPECT_NE(errors[0].text().find("game.json: " + expected), std::string::npos) << errors[0].text();
    }
}

TEST(DataHostile, ParsingNeverLetsALibraryExceptionOut) {
    // Inputs that make the JSON library throw something other than a syntax error.
    for (const char* text : {"1e309", "[-1e400]", "{\"a\": 1e99999}", "\"\\ud800\"", "[1,2", "\xff\xfe"}) {
        std::vector<DataError> errors;
        // The parse call sits inside both macros, so an exception is recorded as a failure for
        // this text and the loop goes on to the next. The inputs include half of a surrogate pair
        // and bytes that are not UTF-8, besides numbers too large for a double.
        EXPECT_NO_THROW(EXPECT_EQ(parseJsonText(text, "x.json", errors), nullptr) << text);
        ASSERT_EQ(errors.size(), 1u) << text;
        // The text never came from disk, so the file in the error can only be the name passed in.
        EXPECT_EQ(errors[0].file, "x.json");
    }
}

}  // namespace
}  // namespace pb
