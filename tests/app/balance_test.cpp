// `pebbleshot balance` as a designer runs it: its figures are those of the runs it names
// (each run played again by hand with its seed gives the same result), the same arguments
// give the same numbers whatever the number of jobs, a run that fails is reported with the
// command that repeats it and never stops the others, and the page has its plots (or says
// plainly that they were skipped).
#include "app/balance.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/cli.h"
#include "support/edited_assets.h"
#include "support/pebbleshot_run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pb::test::EditedAssets;

// A file that is missing or cannot be opened reads as an empty string, so the caller's own
// expectation fails and no exception is thrown here.
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// With exceptions turned off, text that does not parse gives a discarded value. It is no object,
// which is why the tests assert is_object() before they look anything up in a report.
json readJson(const fs::path& p) { return json::parse(slurp(p), nullptr, false); }

// The pointer leads into `report`, which must outlive it and must hold "rows". Null means that no
// row has this level and skill.
const json* rowOf(const json& report, int level, const std::string& skill) {
    for (const json& r : report["rows"])
        if (r["level"] == level && r["skill"] == skill) return &r;
    return nullptr;
}

// One run played by hand as the tool plays it: the outcome, time, shots and headshot kills.
struct Played {
    // These defaults stand when the trace holds no matching event: a run without a "stars" line
    // has 0 stars, and one without a "loss_signal" has an empty cause.
    bool won = false;
    double seconds = 0;
    int shots = 0, headshots = 0, stars = 0;
    std::string lossCause;
};
// Plays one level headless with the bot, its bonus and video chances at 0 and at most 900 seconds,
// then rebuilds the outcome from the trace. The options have to match those the balance tool gives
// its own runs, or the same seed would lead to another game and the comparison would mean nothing.
Played playByHand(int level, const std::string& skill, uint64_t seed) {
    const fs::path dir = pb::test::freshTempPath("balance-hand");
    fs::create_directories(dir);
    pb::test::runPebbleshot("--headless --autoplay --level " + std::to_string(level) +
                            " --levels 1 --seconds 900 --bot skill=" + skill + ",bonus=0,video=0 --seed " +
                            std::to_string(seed) + " --data-dir " + (dir / "data").string() + " --trace " +
                            (dir / "t.jsonl").string());
    Played p;
    std::istringstream in(slurp(dir / "t.jsonl"));
    for (std::string line; std::getline(in, line);) {
        const json j = json::parse(line, nullptr, false);
        const std::string e = j.value("event", "");
        // The commas make one statement of the three assignments, so all of them depend on the
        // `if`. Unlike the other two values, "shots" has no default: a bot_level line has to carry
        // it.
        if (e == "bot_level") p.won = j.value("won", false), p.seconds = j.value("seconds", 0.0), p.shots = j["shots"];
        if (e == "kill" && j.value("headshot", false)) ++p.headshots;
        if (e == "stars") p.stars = j.value("count", 0);
        // Only the first loss signal that names a source counts; later ones leave the cause as it
        // is.
        if (e == "loss_signal" && p.lossCause.empty()) p.lossCause = j.value("source", "");
    }
    fs::remove_all(dir);
    return p;
}

TEST(Balance, FiguresAreThoseOfItsRunsAndTheSameArgumentsGiveTheSameNumbers) {
    const fs::path out = pb::test::freshTempPath("balance-out"), again = pb::test::freshTempPath("balance-again");
    // Two levels, two skills and two runs make the 8 runs of the progress line and, with one row
    // per level and skill, the 4 rows of the report.
    const std::string args = "balance --levels 2-3 --runs 2 --skills sharp,careless";
    pb::test::ProgramRun r = pb::test::runPebbleshot(args + " --jobs 4 --out " + out.string());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("balance [###"), std::string::npos) << "the progress counts the runs\n" << r.output;
    EXPECT_NE(r.output.find("8/8 runs, 0s left"), std::string::npos) << r.output;
    const json report = readJson(out / "balance.json");
    ASSERT_TRUE(report.is_object()) << slurp(out / "balance.json");
    ASSERT_EQ(report["rows"].size(), 4u);
    EXPECT_TRUE(report["failures"].empty()) << report["failures"].dump();

    // Each row is the runs it stands for, each played again with its seed.
    for (int level : {2, 3})
        for (int s : {0, 2}) {
            // Here `s` indexes the program's whole list of skill names, and 1 is passed over
            // because that skill was not asked for. The seed goes by the place in the --skills
            // argument instead, so `s` 2 becomes `listed` 1 below.
            const std::string skill = pb::app::kBotSkillNames[s];
            SCOPED_TRACE(std::to_string(level) + " " + skill);
            const json* row = rowOf(report, level, skill);
            ASSERT_NE(row, nullptr);
            // The tool numbers the skills as listed: sharp 0, careless 1.
            const int listed = s == 0 ? 0 : 1;
            const Played a = playByHand(level, skill, pb::app::balanceSeed(level, listed, 0));
            const Played b = playByHand(level, skill, pb::app::balanceSeed(level, listed, 1));
            EXPECT_EQ((*row)["runs"], 2);
            EXPECT_EQ((*row)["wins"], int(a.won) + int(b.won));
            // The rate of two runs is 0, 0.5 or 1, each exact in a double, so it is compared
            // without leeway. The averages that follow get 0.01, which accepts a figure rounded to
            // two decimals.
            EXPECT_DOUBLE_EQ((*row)["win_rate"].get<double>(), (int(a.won) + int(b.won)) / 2.0);
            EXPECT_NEAR((*row)["shots"].get<double>(), (a.shots + b.shots) / 2.0, 0.01);
            EXPECT_NEAR((*row)["headshots"].get<double>(), (a.headshots + b.headshots) / 2.0, 0.01);
            // The times are compared only when both runs were won, so that each figure rests on
            // two values. Their median is then their mean, and the 90th percentile lies nine
            // tenths of the way from the faster to the slower: wins at 40 s and 60 s give 50 and
            // 58.
            if (a.won && b.won) {
                EXPECT_NEAR((*row)["median_win_s"].get<double>(), (a.seconds + b.seconds) / 2, 0.01);
                EXPECT_NEAR((*row)["p90_win_s"].get<double>(),
                            std::min(a.seconds, b.seconds) + 0.9 * std::fabs(a.seconds - b.seconds), 0.01);
                EXPECT_NEAR((*row)["stars"].get<double>(), (a.stars + b.stars) / 2.0, 0.01);
            }
            std::map<std::string, int> causes;
            for (const Played* p : {&a, &b})
                if (!p->won) causes[p->lossCause == "moves" ? "out_of_stones" : p->lossCause] += 1;
            // Indexing the map yields 0 for a cause that neither hand-played run had, so the
            // report may list a cause with a zero count but not with a higher one.
            for (const auto& [cause, n] : (*row)["losses"].items()) EXPECT_EQ(n.get<int>(), causes[cause]) << cause;
            // Level03's attackers are there, each flying in a share of the runs.
            if (level == 3) {
                ASSERT_TRUE((*row)["attackers_flew"].contains("Raider")) << (*row).dump();
                for (const auto& [name, share] : (*row)["attackers_flew"].items())
                    EXPECT_TRUE(share >= 0.0 && share <= 1.0) << name;
            }
        }
    // The CSV holds the same rows.
    std::istringstream csv(slurp(out / "balance.csv"));
    std::string header, line;
    std::getline(csv, header);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // "begins with". The line checks below use the same test.
    EXPECT_EQ(header.rfind("level,scene,skill,runs,wins,win_rate,loss_bird,", 0), 0u) << header;
    int lines = 0;
    while (std::getline(csv, line)) {
        ++lines;
        // Line n of the CSV is held against row n - 1 of the JSON, so both files must list the
        // rows in the same order. The literal 2 in the expected text is the number of runs.
        const json& row = report["rows"][size_t(lines - 1)];
        EXPECT_EQ(line.rfind(std::to_string(row["level"].get<int>()) + "," + row["scene"].get<std::string>() + "," +
                                 row["skill"].get<std::string>() + ",2," + std::to_string(row["wins"].get<int>()) + ",",
                             0),
                  0u)
            << line;
    }
    EXPECT_EQ(lines, 4);

    r = pb::test::runPebbleshot(args + " --jobs 1 --out " + again.string());
    ASSERT_EQ(r.status, 0) << r.output;
    // Compared byte for byte, after 4 jobs and after 1. Neither file may therefore hold anything
    // that varies between the two calls, such as the job count, the output folder or the time
    // taken.
    EXPECT_EQ(slurp(out / "balance.json"), slurp(again / "balance.json"));
    EXPECT_EQ(slurp(out / "balance.csv"), slurp(again / "balance.csv"));

    // The page with its plots, beside it: it opens from disk.
    if (pb::test::runCommand("/usr/bin/python3 -c 'import matplotlib'").status == 0) {
        EXPECT_NE(r.output.find("report.html with its plots"), std::string::npos) << r.output;
        const std::string page = slurp(again / "report.html");
        for (const char* png : {"win_rate.png", "time_to_win.png", "stars.png", "losses.png"}) {
            EXPECT_NE(page.find(std::string("src='") + png + "'"), std::string::npos) << png;
            // The size rules out an empty or barely begun picture; what the plot shows is not
            // examined.
            EXPECT_GT(fs::file_size(again / png), 1000u) << png;
        }
        EXPECT_EQ(page.find("http"), std::string::npos) << "nothing on the page comes from the network";
    }
    fs::remove_all(out);
    fs::remove_all(again);
}

TEST(Balance, ARunThatFailsIsNamedWithItsSeedAndCommandAndTheOthersGoOn) {
    EditedAssets assets("balance-broken");
    // The array is never closed, so the scene fails to parse and each run of Level02 ends while
    // loading, whatever its seed.
    assets.writeSceneText("Level02", "{\"objects\": [");
    const fs::path out = pb::test::freshTempPath("balance-broken-out");
    // A stand-in plotting library that is not there: the figures still come, the plots are
    // said to be skipped.
    const fs::path fake = pb::test::freshTempPath("balance-no-plots");
    fs::create_directories(fake / "matplotlib");
    std::ofstream(fake / "matplotlib" / "__init__.py") << "raise ImportError('no matplotlib here')\n";
    // Python searches PYTHONPATH before its installed packages, so the folder made above hides a
    // real matplotlib and its ImportError reaches the report script on any machine.
    pb::test::ProgramRun r = pb::test::runPebbleshot(
        "balance --levels 1-2 --runs 2 --skills average --jobs 2 --assets " + assets.path() + " --out " + out.string(),
        "PYTHONPATH=" + fake.string() + " ");
    // Failed runs are findings of the tool, not a failure of it: it exits with 0 although half of
    // its four runs crashed.
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("2 of 4 runs crashed or hung"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("plots skipped: Python's matplotlib is missing"), std::string::npos) << r.output;
    const json report = readJson(out / "balance.json");
    ASSERT_TRUE(report.is_object());
    ASSERT_EQ(report["failures"].size(), 2u) << report["failures"].dump();
    for (int run : {0, 1}) {
        const json& f = report["failures"][size_t(run)];
        EXPECT_EQ(f["scene"], "Level02");
        EXPECT_EQ(f["kind"], "crash");
        // The skill index is 0 because "average" is the only skill listed, whatever its place
        // among the program's names. Entry `run` must carry the seed of that run, so failures have
        // to come in run order even with two jobs at once.
        EXPECT_EQ(f["seed"], pb::app::balanceSeed(2, 0, run));
        EXPECT_NE(f["what"].get<std::string>().find("exited with status 1"), std::string::npos) << f.dump();
        EXPECT_NE(f["what"].get<std::string>().find("Level02.json"), std::string::npos) << "the fault itself";
        EXPECT_NE(r.output.find(f["command"].get<std::string>()), std::string::npos);
    }
    // The command repeats the failure.
    const std::string command = report["failures"][0]["command"];
    EXPECT_NE(command.find("--seed " + std::to_string(pb::app::balanceSeed(2, 0, 0))), std::string::npos);
    // Run from the output folder and with its temporary files sent there, so the final clean-up
    // takes those along. The command must also work from a folder other than the one the tool was
    // started in.
    pb::test::ProgramRun again =
        pb::test::runCommand("cd " + out.string() + " && TMPDIR=" + out.string() + " " + command);
    EXPECT_EQ(again.status, 1) << command << "\n" << again.output;
    EXPECT_NE(again.output.find("Level02.json"), std::string::npos) << again.output;
    // The level that loads is still played and counted.
    const json* level1 = rowOf(report, 1, "average");
    ASSERT_NE(level1, nullptr);
    EXPECT_EQ((*level1)["runs"], 2);
    EXPECT_EQ((*level1)["crashed"], 0);
    // This rests on the average bot winning Level01 with both of these seeds; a change to the
    // level, the bot or the seeding that loses one of them shows up here.
    EXPECT_EQ((*level1)["wins"], 2);
    const json* level2 = rowOf(report, 2, "average");
    ASSERT_NE(level2, nullptr);
    EXPECT_EQ((*level2)["crashed"], 2);
    EXPECT_EQ((*level2)["wins"], 0);
    EXPECT_TRUE(fs::exists(out / "balance.csv"));
    const std::string page = slurp(out / "report.html");
    EXPECT_NE(page.find("Plots skipped"), std::string::npos);
    EXPECT_NE(page.find(command.substr(0, 40)), std::string::npos) << "the page names the failed run";
    fs::remove_all(out);
    fs::remove_all(fake);
}

// A run that never ends is killed after its timeout and reported as hung: Level01 with a bird
// no stone can kill, among a heap of crates that keeps every frame busy.
TEST(Balance, ARunThatHangsIsKilledAfterItsTimeoutAndReported) {
    EditedAssets assets("balance-hang");
    assets.editScene("Level01", [](json& d) {
        (*EditedAssets::find(d["objects"], "Robin"))["overrides"] =
            json::parse(R"([{"path": "Bird", "component": "TheBird", "set": {"totalHealth": 1000000}}])");
        // Stacks the crates 10 wide, 10 deep and 15 high, 0.6 apart. Crate 1234 is column 4, depth
        // 3, layer 12, which puts it at x -0.6, y 7.7, z 61.8.
        for (int i = 0; i < 1500; ++i)
            d["objects"].push_back(
                {{"prefab", "crate"},
                 {"name", "Heap" + std::to_string(i)},
                 {"position", {(i % 10) * 0.6 - 3, 0.5 + (i / 100) * 0.6, 60 + (i / 10 % 10) * 0.6}}});
    });
    const fs::path out = pb::test::freshTempPath("balance-hang-out");
    pb::test::ProgramRun r =
        pb::test::runPebbleshot("balance --levels 1-1 --runs 1 --skills sharp --timeout 2 --assets " + assets.path() +
                                " --out " + out.string());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("1 of 1 runs crashed or hung"), std::string::npos) << r.output;
    const json report = readJson(out / "balance.json");
    ASSERT_TRUE(report.is_object());
    ASSERT_EQ(report["failures"].size(), 1u);
    const json& f = report["failures"][0];
    EXPECT_EQ(f["kind"], "hang");
    EXPECT_EQ(f["seed"], pb::app::balanceSeed(1, 0, 0));
    // Killed on a machine of any speed long before the level could end on its own; should it
    // end first, it is undecided or stuck, which is a hang too.
    const std::string what = f["what"];
    EXPECT_TRUE(what.find("killed after 2s") != std::string::npos || what.find("stuck") != std::string::npos ||
                what.find("neither won nor lost") != std::string::npos)
        << what;
    // A hang has its own column in the row, apart from the "crashed" one that the broken scene
    // fills.
    EXPECT_EQ((*rowOf(report, 1, "sharp"))["hung"], 1);
    fs::remove_all(out);
}

TEST(Balance, RefusesBadArguments) {
    // Each pair holds the arguments and a piece of the message they must bring. Some pieces stop
    // short of the full text, so wording after them can change without breaking the test.
    const std::pair<const char*, const char*> cases[] = {
        {"--levels 3-1", "--levels needs a level or a range of levels A-B with 1 <= A <= B"},
        {"--levels x", "--levels needs a level or a range"},
        {"--runs 0", "--runs needs a number of runs from 1 to 999"},
        {"--skills sharp,expert", "--skills needs a list of sharp, average and careless, each once"},
        {"--skills sharp,sharp", "--skills needs a list of sharp, average and careless, each once"},
        {"--jobs 0", "--jobs needs a number of runs at a time from 1 to 256"},
        {"--runs 2 --runs 3", "--runs is given twice"},
        {"--out ''", "--out needs a folder, not an empty name"},
        {"--frobnicate 1", "balance takes --levels A-B"},
    };
    for (const auto& [args, message] : cases) {
        pb::test::ProgramRun r = pb::test::runPebbleshot(std::string("balance ") + args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.output.find(message), std::string::npos) << args << "\n" << r.output;
    }
    const fs::path out = pb::test::freshTempPath("balance-range");
    // The range is well formed, so it passes the check on A and B and is refused only against the
    // build list. The expected text stops before the number of levels, which lets levels be added
    // freely.
    pb::test::ProgramRun r = pb::test::runPebbleshot("balance --levels 1-99999 --out " + out.string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("--levels 1-99999: the build list holds levels 1 to "), std::string::npos) << r.output;
    // The refusal has to come before the output folder is created, so a mistyped range leaves
    // nothing behind.
    EXPECT_FALSE(fs::exists(out));
    fs::remove_all(out);
}

}  // namespace
