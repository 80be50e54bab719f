// A lost level retried in the real window: the death card comes up with the MREC in the
// middle of the screen, and a click on RETRY, where it is drawn, reaches the button (not the
// ad) and plays the level again with the MREC gone.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/edited_assets.h"
#include "support/pebbleshot_run.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using pb::test::onPath;

TEST(Window, ALostLevelWithTheMrecShowingIsRetriedByAClickOnRetry) {
    if (!onPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    ASSERT_TRUE(onPath("xdotool")) << "xdotool is needed to click (Debian package xdotool)";

    fs::path work = fs::path(PB_E2E_WORK) / "death_retry";
    fs::remove_all(work);
    fs::create_directories(work);
    // The shipped assets with level 3 reduced to its zones of attacking birds.
    pb::test::EditedAssets assets("death-retry-assets");
    assets.editScene("Level03", pb::test::keepOnlyAttackingZones);
    const pb::test::ProgramRun r =
        pb::test::runCommand(std::string("xvfb-run -a -s \"-screen 0 1080x1920x24 -nolisten tcp\" ") + PB_E2E_DIR +
                             "/death_retry.sh " + PB_GAME + " " + assets.path() + " " + work.string());
    const std::string& log = r.output;
    ASSERT_EQ(r.status, 0) << log;

    std::vector<json> lines;
    std::ifstream trace(work / "trace.jsonl");
    for (std::string line; std::getline(trace, line);) lines.push_back(json::parse(line, nullptr, false));
    auto find = [&](size_t from, auto pred) {
        for (size_t i = from; i < lines.size(); ++i)
            if (pred(lines[i])) return i;
        return lines.size();
    };
    auto is = [](const char* event) { return [event](const json& l) { return l.value("event", "") == event; }; };
    const size_t lost = find(0, is("level_lost"));
    ASSERT_LT(lost, lines.size()) << log;
    const size_t mrec = find(lost, [](const json& l) {
        return l.value("event", "") == "panel" && l.value("name", "") == "ad_mrec" && l.value("shown", false);
    });
    ASSERT_LT(mrec, lines.size()) << "no MREC over the death card\n" << log;
    // The click after it lands on RETRY: the tap, the button's click, the MREC hidden at once.
    const size_t tap = find(mrec, is("tap"));
    ASSERT_LT(tap, lines.size()) << log;
    const size_t click = find(tap, is("click"));
    ASSERT_LT(click, lines.size()) << "the click on RETRY reached no button\n" << log;
    EXPECT_EQ(lines[click].value("button", ""), "Retry") << lines[click].dump();
    const size_t hidden = find(click, [](const json& l) {
        return l.value("event", "") == "panel" && l.value("name", "") == "ad_mrec" && !l.value("shown", true);
    });
    const size_t again = find(click, is("level_start"));
    ASSERT_LT(again, lines.size()) << log;
    EXPECT_LT(hidden, again) << "the MREC stayed into the retried level";
    EXPECT_EQ(lines[again].value("scene", ""), "Level03");
}

}  // namespace
