// One tap in the real window: the click lands on the interface button at the canvas point
// under the mouse, the button swaps the sky, and the screenshot shows the drawn scene.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

// stb_image itself is compiled into the engine (platform/pictures.cpp).
#include <stb_image.h>

#include "support/pebbleshot_run.h"

namespace {

namespace fs = std::filesystem;

using pb::test::onPath;

TEST(Window, ClickReachesTheButtonAndTheFrameIsDrawn) {
    if (!onPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    ASSERT_TRUE(onPath("xdotool")) << "xdotool is needed to click (Debian package xdotool)";

    fs::path work = fs::path(PB_E2E_WORK) / "window_tap";
    fs::remove_all(work);
    fs::create_directories(work);
    const pb::test::ProgramRun r =
        pb::test::runCommand(std::string("xvfb-run -a -s \"-screen 0 1080x1920x24 -nolisten tcp\" ") + PB_E2E_DIR +
                             "/window_tap.sh " + PB_GAME + " " + PB_E2E_DIR + "/assets " + work.string());
    const std::string& log = r.output;
    ASSERT_EQ(r.status, 0) << log;

    std::ifstream trace(work / "trace.jsonl");
    std::string line, pointer;
    bool clicked = false, shot = false;
    for (; std::getline(trace, line);) {
        if (line.find(R"("event":"pointer")") != std::string::npos && pointer.empty()) pointer = line;
        clicked |= line.find(R"("event":"click","button":"SkyButton")") != std::string::npos;
        shot |= line.find(R"("event":"screenshot")") != std::string::npos;
    }
    // The window is 540 x 960 showing the 1080 x 1920 canvas: pixel (270, 720) from the
    // top-left is canvas point (540, 480) from the bottom-left.
    EXPECT_NE(pointer.find(R"("canvasX":540,"canvasY":480)"), std::string::npos) << pointer << "\n" << log;
    EXPECT_TRUE(clicked) << log;
    EXPECT_TRUE(shot) << log;

    int w = 0, h = 0, n = 0;
    unsigned char* img = stbi_load((work / "shot.png").c_str(), &w, &h, &n, 3);
    ASSERT_NE(img, nullptr) << log;
    EXPECT_EQ(w, 540);
    EXPECT_EQ(h, 960);
    std::set<int> colours;
    for (int i = 0; i < w * h; ++i) colours.insert(img[i * 3] << 16 | img[i * 3 + 1] << 8 | img[i * 3 + 2]);
    EXPECT_GT(colours.size(), 100u) << "a blank or flat frame";
    // The click swapped the sky: its top is the alternate purple (#7a2aa8), not the blue.
    const unsigned char* top = img + (size_t(2) * w + 270) * 3;
    EXPECT_NEAR(top[0], 0x7a, 6);
    EXPECT_NEAR(top[1], 0x2a, 6);
    EXPECT_NEAR(top[2], 0xa8, 6);
    // And the button is drawn where it was clicked.
    const unsigned char* button = img + (size_t(720) * w + 150) * 3;
    EXPECT_NEAR(button[0], 0xf0, 3);
    EXPECT_NEAR(button[1], 0xad, 3);
    EXPECT_NEAR(button[2], 0x4e, 3);
    stbi_image_free(img);
}

// A picture of a moment: with --after, the screenshot's --at counts from the first trace
// line holding the text, so the frame shows what that moment changed (the swapped sky).
TEST(Window, AScreenshotAfterATraceLineShowsThatMoment) {
    if (!onPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    ASSERT_TRUE(onPath("xdotool")) << "xdotool is needed to click (Debian package xdotool)";

    fs::path work = fs::path(PB_E2E_WORK) / "window_moment";
    fs::remove_all(work);
    fs::create_directories(work);
    const pb::test::ProgramRun r = pb::test::runCommand(
        std::string("xvfb-run -a -s \"-screen 0 1080x1920x24 -nolisten tcp\" ") + PB_E2E_DIR + "/window_tap.sh " +
        PB_GAME + " " + PB_E2E_DIR + "/assets " + work.string() + " --after '\"button\":\"SkyButton\"' --at 0.2");
    const std::string& log = r.output;
    ASSERT_EQ(r.status, 0) << log;
    std::ifstream trace(work / "trace.jsonl");
    int clickAt = -1, shotAt = -1, n = 0;
    for (std::string line; std::getline(trace, line); ++n) {
        if (clickAt < 0 && line.find(R"("button":"SkyButton")") != std::string::npos) clickAt = n;
        if (line.find(R"("event":"screenshot")") != std::string::npos) shotAt = n;
    }
    ASSERT_GE(clickAt, 0) << log;
    EXPECT_GT(shotAt, clickAt) << log;
    int w = 0, h = 0, c = 0;
    unsigned char* img = stbi_load((work / "shot.png").c_str(), &w, &h, &c, 3);
    ASSERT_NE(img, nullptr) << log;
    const unsigned char* top = img + (size_t(2) * w + 270) * 3;
    EXPECT_NEAR(top[0], 0x7a, 6) << "the sky before the click";
    EXPECT_NEAR(top[2], 0xa8, 6);
    stbi_image_free(img);
}

}  // namespace
