#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

// stb_image itself is compiled into the engine (platform/pictures.cpp).
#include <stb/stb_image.h>

#include "platform/desktop/font.h"
#include "platform/desktop/screenshot.h"

namespace pb::desktop {
namespace {

struct FontTest : ::testing::Test {
    static Font& font() {
        static Font f;
        static bool loaded = [] {
            std::string error;
            bool ok = f.loadFirst(Font::searchFolders(""), &error);
            EXPECT_TRUE(ok) << error;
            return ok;
        }();
        (void)loaded;
        return f;
    }
};

TEST_F(FontTest, LinesGrowWithTextAndSizeAndKern) {
    Font& f = font();
    EXPECT_EQ(f.measure("", 40), 0.0f);
    float w1 = f.measure("W", 40), w2 = f.measure("WW", 40);
    EXPECT_GT(w1, 10.0f);
    EXPECT_NEAR(w2, 2 * w1, 0.5f);
    EXPECT_NEAR(f.measure("W", 80), 2 * w1, 0.01f);
    // DejaVu pulls "AV" together.
    EXPECT_LT(f.measure("AV", 40), f.measure("A", 40) + f.measure("V", 40) - 0.5f);
    EXPECT_NEAR(f.ascent(40) + f.descent(40), 40.0f, 1e-3f);
    ASSERT_TRUE(f.hasBold());
    EXPECT_GT(f.measure("Wide", 40, true), f.measure("Wide", 40) + 1.0f);
}

TEST_F(FontTest, QuadsSitOnTheBaselineInAYUpSpace) {
    Font& f = font();
    std::vector<Font::Quad> quads;
    float advance = f.layout("Tg x", 40, 100, 500, &quads);
    ASSERT_EQ(quads.size(), 3u);  // the space draws nothing but moves the pen
    const Font::Quad& t = quads[0];
    const Font::Quad& g = quads[1];
    EXPECT_GE(t.x0, 99.0f);
    EXPECT_NEAR(t.y0, 500.0f, 1.0f);  // T stands on the baseline
    EXPECT_GT(t.y1, 520.0f);          // and rises above it
    EXPECT_LT(g.y0, 495.0f);          // g hangs below it
    EXPECT_GT(quads[2].x0, g.x1);     // x comes after the space
    EXPECT_NEAR(advance, f.measure("Tg x", 40), 1e-4f);
    // Texture coordinates: the bottom of the glyph samples the atlas row further down.
    EXPECT_GT(t.t0, t.t1);
    EXPECT_LT(t.s0, t.s1);
}

TEST_F(FontTest, UnknownCharactersShowAsQuestionMarks) {
    Font& f = font();
    EXPECT_EQ(f.measure("\xE2\x82\xAC", 40), f.measure("?", 40));  // the euro sign is not baked
    EXPECT_EQ(f.measure("\xC3\xA9", 40), f.measure("\xC3\xA9", 40));
    EXPECT_NE(f.measure("\xC3\xA9", 40), f.measure("?", 40));  // e acute is
}

TEST(FontLoading, MissingFontNamesThePackage) {
    Font f;
    std::string error;
    EXPECT_FALSE(f.loadFirst({"/nonexistent/a", "/nonexistent/b"}, &error));
    EXPECT_NE(error.find("fonts-dejavu-core"), std::string::npos) << error;
    EXPECT_NE(error.find("/nonexistent/b/DejaVuSans.ttf"), std::string::npos) << error;
    EXPECT_EQ(f.measure("abc", 40), 0.0f);

    auto bad = std::filesystem::temp_directory_path() / "pb_not_a_font.ttf";
    std::ofstream(bad) << "this is not a font file";
    EXPECT_FALSE(f.load(bad.string(), "", &error));
    EXPECT_NE(error.find("not a TrueType font"), std::string::npos) << error;
    std::filesystem::remove(bad);
}

TEST(Utf8, DecodesAndReplacesMalformedBytes) {
    struct Case {
        std::string text;
        std::vector<uint32_t> want;
    } cases[] = {
        {"Az", {'A', 'z'}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC!", {0x20AC, '!'}},
        {"\xF0\x9F\x90\xA6", {0x1F426}},
        {"\xC3", {0xFFFD}},                    // cut short at the end
        {"\xE2\x41\x42", {0xFFFD, 'A', 'B'}},  // a continuation byte missing
        {"\x80x", {0xFFFD, 'x'}},              // a stray continuation byte
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> got;
        for (size_t i = 0; i < c.text.size();) got.push_back(nextCodepoint(c.text, i));
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST(Screenshot, WritesTopDownOpaquePngOrSaysWhy) {
    auto dir = std::filesystem::temp_directory_path() / "pb_shot_test";
    std::filesystem::create_directories(dir);
    std::string path = (dir / "shot.png").string();
    // Two rows, bottom row first: red at the bottom, half-transparent blue on top.
    std::vector<uint8_t> px = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 128, 0, 0, 255, 128};
    std::string error;
    ASSERT_TRUE(writePng(path, 2, 2, px, &error)) << error;
    int w, h, n;
    unsigned char* img = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(img[2], 255);  // first row of the file is the top: blue
    EXPECT_EQ(img[3], 255);  // made opaque
    EXPECT_EQ(img[8], 255);  // second row: red
    stbi_image_free(img);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    EXPECT_FALSE(writePng((dir / "no/such/dir/shot.png").string(), 2, 2, px, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
    EXPECT_FALSE(writePng(path, 4, 4, px, &error));  // fewer pixels than the size says
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pb::desktop
