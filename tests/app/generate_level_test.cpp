// `pebbleshot generate-level` as a designer runs it on a copy of the shipped assets: drafts of
// many seeds, difficulties and finales pass check-data, the same arguments give the same
// bytes, the difficulty moves the knobs it names, the bot wins a draft, and a draft that
// would not pass changes nothing.
#include <algorithm>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "app/level_draft.h"
#include "support/edited_assets.h"
#include "support/pebbleshot_run.h"

namespace {

using nlohmann::json;
using pb::app::DraftFinale;
using pb::app::GenerateLevelOptions;
using pb::test::EditedAssets;
using Ran = pb::test::ProgramRun;

Ran pebbleshot(const std::string& args) { return pb::test::runPebbleshot(args); }

// Options for calling the drafter in-process. No command line is parsed here, so seedGiven is set
// by hand next to the seed. The assets come from the source tree, not from an edited copy.
GenerateLevelOptions draftOf(uint64_t seed, int difficulty, DraftFinale finale = DraftFinale::Random) {
    GenerateLevelOptions o;
    o.name = "Draft";
    o.seed = seed;
    o.seedGiven = true;
    o.difficulty = difficulty;
    o.finale = finale;
    o.assetsDir = std::string(PB_SOURCE_DIR) + "/assets";
    return o;
}

// Draws a draft and parses it. An empty text means the drafter failed, and `why` then says what
// went wrong. The expectation does not stop the test, but parsing an empty text throws, so a
// failed draw never reaches read().
json drawn(const GenerateLevelOptions& o) {
    std::string why;
    const std::string text = pb::app::drawLevelDraft(o, why);
    EXPECT_FALSE(text.empty()) << why;
    return json::parse(text);
}

// What a designer reads off a draft: its zones with their stops and targets, and the thresholds.
struct Target {
    std::string prefab;
    double z;
    // Stays at -1 when the scene sets no moveSpeed on this target.
    double speed = -1;
};
struct Zone {
    double stop;
    std::vector<Target> targets;
};
struct Reading {
    std::vector<Zone> zones;
    int stars[3] = {0, 0, 0};
    std::string finale;
};

// Finds the values a placed prefab overrides on one component. The first matching override wins,
// and null means there is none. The pointer leads into `o`, so it is good only while that document
// lives; a matching override must have a "set" key, because [] on a const json does not create
// one.
const json* setOf(const json& o, const std::string& component) {
    if (!o.contains("overrides")) return nullptr;
    for (const json& ov : o["overrides"])
        if (ov.value("component", "") == component) return &ov["set"];
    return nullptr;
}

// Walks the top-level objects and their components and gathers what the tests compare. Keys that
// may be absent go through value() or contains(); those read with plain [] have to be in the
// scene.
Reading read(const json& doc) {
    Reading r;
    for (const json& o : doc["objects"]) {
        for (const json& c : o.value("components", json::array())) {
            const std::string type = c.value("type", "");
            if (type == "LevelObjectives") {
                r.stars[0] = c["firstObjectiveCount"];
                r.stars[1] = c["secondObjectiveCount"];
                r.stars[2] = c["thirdObjectiveCount"];
            }
            // The first flag that is true decides, so a scene with only isGlassEnding set reads as
            // "glass". With no flag set, this component alone cannot tell a gallery from dummies.
            if (type == "EndingRoadManager")
                r.finale = c.value("isChickenEnding", false)   ? "chicken"
                           : c.value("isGlassEnding", false)    ? "glass"
                           : c.value("isRouletteEnding", false) ? "roulette"
                           : c.value("isNoEnding", false)       ? "none"
                                                                : "gallery or dummies";
            if (type != "Zone") continue;
            // The order of a zone's children matters: the first is the stop and the second holds
            // the targets. Only the z of each position is kept, since depth is measured along it.
            Zone z{o["children"][0]["position"][2].get<double>(), {}};
            for (const json& t : o["children"][1]["children"]) {
                if (!t.contains("prefab")) continue;  // a perch
                Target target{t["prefab"], t["position"][2].get<double>()};
                if (const json* s = setOf(t, "BirdAttacking")) target.speed = (*s)["moveSpeed"];
                // A hunter's override may set other values and leave out moveSpeed, so the key is
                // checked first. The attacking bird's override is read without that check and must
                // carry it.
                if (const json* s = setOf(t, "Thehunter"); s && s->contains("moveSpeed")) target.speed = (*s)["moveSpeed"];
                z.targets.push_back(target);
            }
            r.zones.push_back(z);
        }
    }
    return r;
}

// Tells threats from other targets by prefab name alone. A new kind of attacker has to be added
// here, or it would lower the measured threat share and be held to the near depth limit.
bool isThreat(const std::string& prefab) {
    return prefab == "bird_attacking" || prefab == "hunter" || prefab == "hunter_walking";
}

TEST(GenerateLevel, DraftsOfManySeedsDifficultiesAndFinalesPassCheckData) {
    struct Case {
        const char* name;
        int seed;
        int difficulty;
        const char* finale;
        const char* plays;  // the finale flag the scene sets
    };
    // The last column is searched for as plain text in the scene file. Road and chest share one
    // flag, and a random finale can only be checked for the manager component, because the test
    // does not fix which one is drawn.
    const Case cases[] = {
        {"Road1", 1, 1, "road", "isChickenEnding"},       {"Chest2", 2, 2, "chest", "isChickenEnding"},
        {"Glass3", 3, 3, "glass", "isGlassEnding"},       {"Roulette4", 4, 4, "roulette", "isRouletteEnding"},
        {"Gallery5", 5, 5, "gallery", "showGallery"},     {"Dummies6", 6, 6, "dummies", "dummy_platform"},
        {"None7", 7, 7, "none", "isNoEnding"},            {"Random8", 8, 8, "random", "EndingRoadManager"},
        {"Road9", 90, 9, "road", "isChickenEnding"},      {"Dummies10", 1000, 10, "dummies", "dummy_platform"},
        {"Glass10", 77, 10, "glass", "isGlassEnding"},    {"Random1", 123456789, 1, "random", "EndingRoadManager"},
    };
    // All twelve drafts go into this one copy, so their names must differ: a name already in the
    // build list is refused. The single check-data run at the end then judges them together.
    EditedAssets assets("generate-level");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ran made = pebbleshot(std::string("generate-level ") + c.name + " --seed " + std::to_string(c.seed) +
                              " --difficulty " + std::to_string(c.difficulty) + " --finale " + c.finale +
                              " --assets " + assets.path());
        ASSERT_EQ(made.status, 0) << made.output;
        const std::string text = EditedAssets::read(assets.sceneFile(c.name));
        EXPECT_NE(text.find(c.plays), std::string::npos);
        // Laid out like the shipped scenes, with numbers as a designer writes them.
        EXPECT_EQ(text.rfind("{\n \"objects\": [\n  {\n", 0), 0u);
        // Catches values such as 0.30000000000000004. A plain 10000 would trip it too, so scene
        // numbers have to stay clear of four zeros in a row.
        EXPECT_EQ(text.find("0000"), std::string::npos) << "a number with float noise";
    }
    Ran checked = pebbleshot("check-data --assets " + assets.path());
    EXPECT_EQ(checked.status, 0) << checked.output;
}

TEST(GenerateLevel, TheSameArgumentsGiveTheSameBytes) {
    // Two copies are needed, because a second run in the same one would be refused for the name
    // already being listed.
    EditedAssets a("generate-same-a"), b("generate-same-b");
    const std::string args = "generate-level Orchard --seed 42 --difficulty 6 --finale random --assets ";
    ASSERT_EQ(pebbleshot(args + a.path()).status, 0);
    ASSERT_EQ(pebbleshot(args + b.path()).status, 0);
    const std::string first = EditedAssets::read(a.sceneFile("Orchard"));
    EXPECT_EQ(first, EditedAssets::read(b.sceneFile("Orchard")));
    EXPECT_EQ(EditedAssets::read(a.dir() / "game.json"), EditedAssets::read(b.dir() / "game.json"));
    // Another seed, difficulty or finale is another level.
    std::string why;
    // This draft is named "Draft" while the command wrote "Orchard", so equal bytes also show that
    // the scene text does not depend on the name.
    const std::string same = pb::app::drawLevelDraft(draftOf(42, 6), why);
    EXPECT_EQ(same, first) << "the command writes what the drafter draws";
    EXPECT_NE(pb::app::drawLevelDraft(draftOf(43, 6), why), first);
    EXPECT_NE(pb::app::drawLevelDraft(draftOf(42, 7), why), first);
    EXPECT_NE(pb::app::drawLevelDraft(draftOf(42, 6, DraftFinale::Gallery), why), first);
}

TEST(GenerateLevel, DifficultyOneAndTenDifferAsTheKnobsSay) {
    const pb::app::DraftKnobs easy = pb::app::draftKnobs(1), hard = pb::app::draftKnobs(10);
    // The comparisons below mean something only if the knobs themselves differ, so the test stops
    // here if they do not.
    ASSERT_LT(easy.zones, hard.zones);
    ASSERT_LT(easy.maxTargets, hard.maxTargets);
    ASSERT_EQ(easy.threatShare, 0.0);
    // Keyed by difficulty. The entries start at zero and collect sums over the seeds, which are
    // divided into averages after the seed loop.
    std::map<int, double> threatShare, depth, speed, third;
    for (int d : {1, 10}) {
        const pb::app::DraftKnobs k = pb::app::draftKnobs(d);
        int targets = 0, threats = 0, speeds = 0, heads = 0;
        for (uint64_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE("difficulty " + std::to_string(d) + ", seed " + std::to_string(seed));
            const Reading r = read(drawn(draftOf(seed, d)));
            ASSERT_EQ(int(r.zones.size()), k.zones);
            for (const Zone& z : r.zones) {
                EXPECT_GE(int(z.targets.size()), k.minTargets);
                EXPECT_LE(int(z.targets.size()), k.maxTargets);
                for (const Target& t : z.targets) {
                    ++targets;
                    threats += isThreat(t.prefab);
                    // Eggs are left out of the count that the third star's threshold is measured
                    // against.
                    heads += t.prefab != "bird_egg";
                    // Attackers and walkers are pulled in toward the player, never pushed out.
                    EXPECT_LE(t.z - z.stop, k.farDepth + 1e-6) << t.prefab;
                    if (!isThreat(t.prefab)) {
                        EXPECT_GE(t.z - z.stop, k.nearDepth - 1e-6) << t.prefab;
                    }
                    depth[d] += t.z - z.stop;
                    if (t.prefab == "bird_attacking") {
                        EXPECT_NEAR(t.speed, k.attackSpeed, 0.21);
                        speed[d] += t.speed, ++speeds;
                    }
                }
            }
            EXPECT_LT(r.stars[0], r.stars[1]);
            EXPECT_LT(r.stars[1], r.stars[2]);
            third[d] += r.stars[2];
        }
        // Without the cast this would be integer division and give 0 for any share below one. With
        // it, 30 threats among 100 targets give 0.3, which clears the 0.25 asked for below.
        threatShare[d] = double(threats) / targets;
        depth[d] /= targets;
        // Difficulty 1 should have no attackers, so there may be nothing to divide by.
        if (speeds) speed[d] /= speeds;
        // Summed thresholds over summed heads: 90 asked for among 120 gives 0.75.
        third[d] /= heads;
    }
    EXPECT_EQ(threatShare[1], 0.0) << "no attackers or hunters at difficulty 1";
    EXPECT_GT(threatShare[10], 0.25);
    EXPECT_GT(depth[10], depth[1] + 2) << "the hard zones stand farther off";
    EXPECT_GT(hard.attackSpeed, easy.attackSpeed + 2.0);
    EXPECT_GT(speed[10], 4.2) << "attackers fly fast at difficulty 10";
    EXPECT_GT(third[10], third[1]) << "the third star asks for more of the targets";
}

TEST(GenerateLevel, TheBotWinsADraftedLevel) {
    EditedAssets assets("generate-play");
    Ran made = pebbleshot("generate-level Meadow --seed 5 --difficulty 6 --finale road --assets " + assets.path());
    ASSERT_EQ(made.status, 0) << made.output;
    const Reading r = read(assets.scene("Meadow"));
    // The level number it prints: the draft sits just before the bonus level.
    const size_t at = made.output.find("pebbleshot --level ");
    ASSERT_NE(at, std::string::npos) << made.output;
    // 19 is the length of the text searched for, trailing space included. atoi stops at the first
    // character that is not a digit, so whatever follows the number is dropped.
    const std::string level = std::to_string(std::atoi(made.output.c_str() + at + 19));
    const std::string trace = (assets.dir() / "run.jsonl").string();
    // The player data and the trace both go inside the scratch copy, so the run does not depend on
    // settings stored elsewhere.
    Ran played = pebbleshot("--headless --autoplay --levels 1 --bot miss=0.1,video=0,bonus=0 --level " + level + " --assets " +
                            assets.path() + " --data-dir " + (assets.dir() / "data").string() + " --trace " + trace);
    ASSERT_EQ(played.status, 0) << played.output;
    const std::string lines = EditedAssets::read(trace);
    EXPECT_NE(lines.find("\"event\":\"level_start\",\"level\":1,\"scene\":\"Meadow\""), std::string::npos);
    EXPECT_NE(lines.find("\"event\":\"finale\",\"kind\":\"chicken\""), std::string::npos);
    EXPECT_NE(lines.find("\"event\":\"level_won\""), std::string::npos) << played.output;
    // The zone count comes from the drafted scene itself, and names count from Zone1, so a draft
    // with three zones needs Zone1 to Zone3 cleared.
    for (size_t z = 1; z <= r.zones.size(); ++z)
        EXPECT_NE(lines.find("\"zone_cleared\",\"zone\":\"Zone" + std::to_string(z) + "\""), std::string::npos) << z;
}

TEST(GenerateLevel, RefusesBadArgumentsAndADraftThatWouldNotPassChangingNothing) {
    struct Case {
        const char* args;
        int status;
        const char* says;
    };
    // Status 2 answers a malformed command line. Status 1 answers a well-formed one whose name or
    // draft is refused, and only then must the output also say that nothing was changed.
    const Case cases[] = {
        {"generate-level Meadow", 2, "needs --seed N"},
        {"generate-level Meadow --seed 1 --difficulty 0", 2, "from 1 to 10"},
        {"generate-level Meadow --seed 1 --difficulty 11", 2, "from 1 to 10"},
        {"generate-level Meadow --seed x1", 2, "--seed needs a whole number"},
        {"generate-level Meadow --seed 1 --seed 2", 2, "given twice"},
        {"generate-level Meadow --seed 1 --finale castle", 2, "--finale takes road, chest"},
        {"generate-level --seed 1", 2, "needs the NAME"},
        {"generate-level ../Meadow --seed 1", 1, "is not a scene name"},
        {"generate-level Level03 --seed 1", 1, "already in the build list"},
        // The copy has lost the glass run the glass finale is built from: no draw builds.
        {"generate-level Meadow --seed 1 --finale glass", 1, "glass_run.json: cannot read the file"},
    };
    EditedAssets assets("generate-bad");
    // Removed before the snapshots below are taken. Only the glass case depends on this file being
    // gone; the others are refused for their own reasons.
    std::filesystem::remove(assets.dir() / "prefabs" / "glass_run.json");
    // One snapshot serves all the cases, since none of them may alter the copy. A case that did
    // would also make the later ones fail.
    const std::string list = EditedAssets::read(assets.dir() / "game.json");
    const std::string loading = EditedAssets::read(assets.sceneFile("Loading"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Ran r = pebbleshot(std::string(c.args) + " --assets " + assets.path());
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        if (c.status == 1) {
            EXPECT_NE(r.output.find("nothing was changed"), std::string::npos) << r.output;
        }
        EXPECT_EQ(EditedAssets::read(assets.dir() / "game.json"), list);
        EXPECT_EQ(EditedAssets::read(assets.sceneFile("Loading")), loading);
        EXPECT_FALSE(std::filesystem::exists(assets.sceneFile("Meadow")));
    }
}

}  // namespace
