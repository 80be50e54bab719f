// A lost level retried in the real window: the death card comes up with the MREC in the
// middle of the screen, and a click on RETRY, where it is drawn, reaches the button (not the
// ad) and plays the level again with the MREC gone.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string run(const std::string& cmd, int& status) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int st = pclose(p);
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// The shipped assets with level 3 reduced to its zones of attacking birds: one tap and a wait
// lose it. The interface is the shipped one.
fs::path attackFirstAssets(const fs::path& work) {
    const fs::path dir = work / "assets";
    fs::copy(fs::path(PB_SOURCE_DIR) / "assets", dir, fs::copy_options::recursive);
    std::ifstream in(dir / "scenes/Level03.json");
    json level = json::parse(in);
    auto& objects = level["objects"];
    for (auto it = objects.begin(); it != objects.end();) {
        const std::string d = it->dump();
        if (it->contains("components") && d.find("\"Zone\"") != std::string::npos &&
            d.find("bird_attacking") == std::string::npos)
            it = objects.erase(it);
        else
            ++it;
    }
    std::ofstream(dir / "scenes/Level03.json") << level.dump(1);
    return dir;
}

TEST(Window, ALostLevelWithTheMrecShowingIsRetriedByAClickOnRetry) {
    if (!onPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    ASSERT_TRUE(onPath("xdotool")) << "xdotool is needed to click (Debian package xdotool)";

    fs::path work = fs::path(PB_E2E_WORK) / "death_retry";
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path assets = attackFirstAssets(work);
    int status = 0;
    std::string log = run(std::string("xvfb-run -a -s \"-screen 0 1080x1920x24 -nolisten tcp\" ") + PB_E2E_DIR +
                              "/death_retry.sh " + PB_GAME + " " + assets.string() + " " + work.string(),
                          status);
    ASSERT_EQ(status, 0) << log;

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
    fs::remove_all(assets);
}

}  // namespace
