// The OpenGL renderer drawing into an offscreen window (SDL's offscreen driver, Mesa's
// software rasteriser), in both GL 3.3 core and GLES 3.0 contexts. Checks read the pixels.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/camera.h"
#include "platform/desktop/font.h"
#include "platform/desktop/gl_renderer.h"
#include "platform/desktop/gl_window.h"
#include "platform/render.h"
#include "platform/render_scene.h"
#include "platform/text3d.h"
#include "platform/world.h"
#include "support/game_fixture.h"

namespace pb::desktop {
namespace {

struct Rgb {
    int r, g, b;
};

class RendererTest : public ::testing::TestWithParam<bool> {
protected:
    static constexpr int kW = 270, kH = 480;

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        std::string error;
        ASSERT_TRUE(font.loadFirst(Font::searchFolders(""), &error)) << error;
        WindowConfig config;
        config.width = kW;
        config.height = kH;
        config.hidden = true;
        config.gles = GetParam();
        ASSERT_TRUE(window.open(config, &error)) << error;
        ASSERT_TRUE(renderer.init(font, window.gles(), &error)) << error;
        window.drawableSize(dw, dh);
        ASSERT_EQ(dw, kW);

        GameObject* cam = world.createObject("Main Camera");
        cam->setTag("MainCamera");
        camera = cam->addComponent<Camera>();
        camera->background = {0, 0, 0, 1};
        world.system<Screen>().width = kW;
        world.system<Screen>().height = kH;
        // Straight light along +z (away from the camera): faces toward the camera are fully lit.
        GameObject* sun = world.createObject("Sun");
        light = sun->addComponent<Light>();
        light->ambient = {0, 0, 0, 1};
        light->color = {1, 1, 1, 1};
    }
    void TearDown() override {
        window.close();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    MeshRenderer* mesh(Shape shape, Vec3 position, Color color, Vec3 scale = {1, 1, 1}) {
        GameObject* o = world.createObject("mesh");
        o->transform().setPosition(position);
        o->transform().setLocalScale(scale);
        auto* r = o->addComponent<MeshRenderer>();
        r->shape = shape;
        r->color = color;
        return r;
    }

    // Draws the world (and an optional canvas of kW x kH units) and reads the frame back.
    void draw(const CanvasDrawList* canvas = nullptr) { drawWorld(world, canvas); }
    void drawWorld(World& source, const CanvasDrawList* canvas = nullptr) {
        gatherRenderScene(source, scene);
        renderer.beginFrame(dw, dh, {0, 0, dw, dh});
        renderer.drawScene(scene);
        renderer.drawWorldText(scene);
        if (canvas) renderer.drawCanvas(*canvas, float(kW), float(kH));
        renderer.readPixels(pixels);
        renderer.endFrame();
        window.swap();
    }
    // Pixel at (x, y) counted from the top-left, as in the screenshot.
    Rgb at(int x, int yFromTop) const {
        size_t i = (size_t(dh - 1 - yFromTop) * size_t(dw) + size_t(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }

    Font font;
    GlWindow window;
    GlRenderer renderer;
    int dw = 0, dh = 0;
    World world;
    Camera* camera = nullptr;
    Light* light = nullptr;
    RenderScene scene;
    std::vector<uint8_t> pixels;
};

#define EXPECT_RGB_NEAR(got, r_, g_, b_, tol)   \
    do {                                        \
        Rgb g_v = (got);                        \
        EXPECT_NEAR(g_v.r, r_, tol) << "red";   \
        EXPECT_NEAR(g_v.g, g_, tol) << "green"; \
        EXPECT_NEAR(g_v.b, b_, tol) << "blue";  \
    } while (0)

TEST_P(RendererTest, SkyGradientBehindALitBox) {
    auto* env = world.createObject("Env")->addComponent<Environment>();
    env->fog = false;
    env->setSky({0, 0, 1, 1}, {1, 1, 1, 1});
    mesh(Shape::Box, {0, 0, 5}, {1, 0, 0, 1});
    draw();
    EXPECT_RGB_NEAR(at(kW / 2, kH / 2), 255, 0, 0, 3);      // the box's face, lit head-on
    EXPECT_RGB_NEAR(at(kW / 2, 0), 0, 0, 255, 3);           // sky top
    EXPECT_RGB_NEAR(at(kW / 2, kH - 1), 255, 255, 255, 3);  // sky bottom
    Rgb mid = at(5, kH / 2);
    EXPECT_NEAR(mid.r, 128, 4);
    EXPECT_NEAR(mid.b, 255, 3);
}

TEST_P(RendererTest, LightAndAmbientShadeTheFaces) {
    // Light from the upper left: of a box turned 45 degrees, the face turned toward the light
    // is brighter than the other; ambient alone lights a face turned away.
    light->transform().setEulerAngles({0, 90, 0});  // shining along +x
    light->ambient = {0.2f, 0.2f, 0.2f, 1};
    MeshRenderer* box = mesh(Shape::Box, {0, 0, 4}, {1, 1, 1, 1});
    box->transform().setEulerAngles({0, 45, 0});
    draw();
    Rgb left = at(kW / 2 - 20, kH / 2), right = at(kW / 2 + 20, kH / 2);
    // The left face looks toward -x, against the light's travel: lit. The right face: ambient.
    EXPECT_GT(left.r, 150);
    EXPECT_RGB_NEAR(right, 51, 51, 51, 3);
}

TEST_P(RendererTest, PatternPaintsTwoColoursAndScrollsWithItsOffset) {
    // One repeat across the box's width: its left half in the pattern colour, the right in
    // its own; half a repeat of offset swaps them; checks flip the colours per row.
    struct Case {
        Pattern pattern;
        Vec2 offset;
        Rgb left, right;
    };
    const Case cases[] = {
        {Pattern::Stripes, {0, 0}, {255, 255, 255}, {255, 0, 0}},
        {Pattern::Stripes, {0.5f, 0}, {255, 0, 0}, {255, 255, 255}},
        {Pattern::Stripes, {2.0f, 0}, {255, 255, 255}, {255, 0, 0}},
        {Pattern::Checks, {0, 0.5f}, {255, 0, 0}, {255, 255, 255}},
        {Pattern::None, {0.5f, 0}, {255, 0, 0}, {255, 0, 0}},
    };
    MeshRenderer* box = mesh(Shape::Box, {0, 0, 5}, {1, 0, 0, 1}, {4, 4, 1});
    box->patternColor = {1, 1, 1, 1};
    box->patternScale = {1, 1};
    for (const Case& c : cases) {
        box->pattern = c.pattern;
        ASSERT_TRUE(box->setTextureOffset(MeshRenderer::kMainTexture, c.offset));
        draw();
        SCOPED_TRACE(testing::Message() << "pattern " << int(c.pattern) << " offset " << c.offset.x << ", "
                                        << c.offset.y);
        EXPECT_RGB_NEAR(at(kW / 4, kH / 2 + 20), c.left.r, c.left.g, c.left.b, 3);
        EXPECT_RGB_NEAR(at(3 * kW / 4, kH / 2 + 20), c.right.r, c.right.g, c.right.b, 3);
    }
    EXPECT_FALSE(box->setTextureOffset("_BumpMap", {0.25f, 0}));
    EXPECT_EQ(box->patternOffset, (Vec2{0.5f, 0}));
}

TEST_P(RendererTest, WavesRollSoftlyBetweenTheirColoursAndScroll) {
    // Water's pattern: across a row the colour swings between the surface's and the crest's
    // without a hard edge anywhere, and the offset moves the crests.
    MeshRenderer* box = mesh(Shape::Box, {0, 0, 5}, {0, 0, 1, 1}, {4, 4, 1});
    box->pattern = Pattern::Waves;
    box->patternColor = {1, 1, 1, 1};
    box->patternScale = {2, 1};
    light->ambient = {1, 1, 1, 1};
    auto row = [&] {
        draw();
        std::vector<int> reds;
        for (int x = kW / 8; x < 7 * kW / 8; ++x) reds.push_back(at(x, kH / 2).r);
        return reds;
    };
    const std::vector<int> still = row();
    const auto [lo, hi] = std::minmax_element(still.begin(), still.end());
    EXPECT_LT(*lo, 40);   // the surface's own colour shows between the crests
    EXPECT_GT(*hi, 200);  // and the crests come near the crest colour
    int steepest = 0;
    for (size_t i = 1; i < still.size(); ++i) steepest = std::max(steepest, std::abs(still[i] - still[i - 1]));
    EXPECT_LT(steepest, 40) << "a hard edge in the waves";
    ASSERT_TRUE(box->setTextureOffset(MeshRenderer::kMainTexture, {0.25f, 0}));
    const std::vector<int> moved = row();
    int changed = 0;
    for (size_t i = 0; i < still.size(); ++i) changed += std::abs(moved[i] - still[i]) > 30;
    EXPECT_GT(changed, int(still.size()) / 4) << "the offset did not move the waves";
}

TEST_P(RendererTest, TransparentBlendsOverOpaque) {
    mesh(Shape::Box, {0, 0, 8}, {1, 0, 0, 1}, {3, 3, 1});
    auto* glass = mesh(Shape::Box, {0, 0, 4}, {0, 0, 1, 0.5f});
    glass->transparent = true;
    draw();
    EXPECT_RGB_NEAR(at(kW / 2, kH / 2), 128, 0, 128, 4);
    glass->transparent = false;  // an opaque one just covers
    draw();
    EXPECT_RGB_NEAR(at(kW / 2, kH / 2), 0, 0, 255, 3);
}

TEST_P(RendererTest, FogTurnsFarSurfacesIntoFogColour) {
    auto* env = world.createObject("Env")->addComponent<Environment>();
    env->fogColor = {0, 1, 0, 1};
    env->fogStart = 10;
    env->fogEnd = 20;
    auto* far = mesh(Shape::Box, {0, 0, 40}, {1, 0, 0, 1}, {10, 10, 1});
    draw();
    EXPECT_RGB_NEAR(at(kW / 2, kH / 2), 0, 255, 0, 3);
    far->transform().setPosition({0, 0, 15.5f});  // the face at 15: half way in
    draw();
    EXPECT_RGB_NEAR(at(kW / 2, kH / 2), 128, 128, 0, 6);
    env->fog = false;
    draw();
    EXPECT_RGB_NEAR(at(kW / 2, kH / 2), 255, 0, 0, 3);
}

TEST_P(RendererTest, PlaneIsSeenFromAboveOnly) {
    // Faces the wrong way round would be culled from the front and shown from behind.
    light->ambient = {0.5f, 0.5f, 0.5f, 1};
    mesh(Shape::Plane, {0, -2, 6}, {1, 1, 0, 1});
    camera->transform().setEulerAngles({20, 0, 0});  // looking a little down
    draw();
    EXPECT_GT(at(kW / 2, kH * 3 / 4).r, 100);
    camera->transform().setPosition({0, -4, 0});
    camera->transform().setEulerAngles({-20, 0, 0});  // from below, looking up at it
    draw();
    EXPECT_RGB_NEAR(at(kW / 2, kH / 4), 0, 0, 0, 1);
}

TEST_P(RendererTest, BlobShadowDarkensTheGround) {
    light->ambient = {0.5f, 0.5f, 0.5f, 1};
    mesh(Shape::Plane, {0, 0, 8}, {1, 1, 1, 1});
    camera->transform().setPosition({0, 6, 0});
    camera->transform().setEulerAngles({37, 0, 0});
    GameObject* ball = world.createObject("ball");
    ball->transform().setPosition({0, 0.1f, 8});
    auto* shadow = ball->addComponent<BlobShadow>();
    shadow->radius = 1.5f;
    shadow->opacity = 0.8f;
    Vec3 p = camera->worldToScreenPoint({0, 0, 8});
    int sx = int(p.x), sy = kH - 1 - int(p.y);
    draw();
    Rgb under = at(sx, sy);
    shadow->setEnabled(false);
    draw();
    Rgb bare = at(sx, sy);
    EXPECT_GT(bare.r, under.r + 60);
    EXPECT_NEAR(under.r, bare.r * 0.2, 12);
}

TEST_P(RendererTest, CanvasRoundedPanelsFillsAndText) {
    CanvasDrawList canvas;
    CanvasRect panel;
    panel.rect = {20, 20, 200, 100};  // bottom-left corner at (20, 20), y up
    panel.color = {1, 1, 1, 1};
    panel.cornerRadius = 30;
    canvas.add(panel);
    CanvasRect bar;
    bar.rect = {20, 300, 200, 40};
    bar.color = {0, 1, 0, 1};
    bar.fill = CanvasFill::Horizontal;
    bar.fillAmount = 0.25f;
    canvas.add(bar);
    CanvasRect timer;
    timer.rect = {100, 180, 80, 80};
    timer.color = {1, 0, 1, 1};
    timer.cornerRadius = 40;  // a disc
    timer.fill = CanvasFill::Radial;
    timer.fillAmount = 0.25f;  // the quarter from twelve to three o'clock
    canvas.add(timer);
    canvas.addText("HELLO", {20, 400, 230, 60}, {1, 1, 0, 1}, 50);
    draw(&canvas);

    auto top = [](int y) { return kH - 1 - y; };          // canvas y (up) to row from the top
    EXPECT_RGB_NEAR(at(120, top(70)), 255, 255, 255, 1);  // panel centre
    EXPECT_RGB_NEAR(at(22, top(22)), 0, 0, 0, 1);         // cut off by the rounded corner
    EXPECT_RGB_NEAR(at(60, top(22)), 255, 255, 255, 1);   // along the straight edge
    EXPECT_RGB_NEAR(at(40, top(320)), 0, 255, 0, 1);      // inside the filled quarter
    EXPECT_RGB_NEAR(at(120, top(320)), 0, 0, 0, 1);       // beyond it
    EXPECT_RGB_NEAR(at(160, top(240)), 255, 0, 255, 1);   // upper right of the disc
    EXPECT_RGB_NEAR(at(120, top(240)), 0, 0, 0, 1);       // upper left: not yet filled
    EXPECT_RGB_NEAR(at(160, top(200)), 0, 0, 0, 1);       // lower right: not yet filled
    int yellow = 0;
    for (int y = 400; y < 460; ++y)
        for (int x = 20; x < 250; ++x) {
            Rgb c = at(x, top(y));
            if (c.r > 200 && c.g > 200 && c.b < 60) ++yellow;
        }
    EXPECT_GT(yellow, 300);   // the letters are there ...
    EXPECT_LT(yellow, 6000);  // ... and not a filled box
}

TEST_P(RendererTest, PicturesMasksAndTextLayout) {
    auto top = [](int y) { return kH - 1 - y; };
    CanvasDrawList canvas;
    // A star in a wide rectangle stays a square star centred in it.
    CanvasRect star;
    star.rect = {0, 0, 200, 100};
    star.color = {1, 1, 1, 1};
    star.picture = CanvasPicture::Star;
    canvas.add(star);
    // A coin tinted pure red keeps only the red of its gold.
    CanvasRect coin;
    coin.rect = {200, 0, 60, 60};
    coin.color = {1, 0, 0, 1};
    coin.picture = CanvasPicture::Coin;
    canvas.add(coin);
    // A panel clipped to its lower half.
    CanvasRect masked;
    masked.rect = {0, 200, 100, 100};
    masked.color = {0, 0, 1, 1};
    masked.clipped = true;
    masked.clip = {0, 200, 100, 50};
    canvas.add(masked);
    // Two lines of bold text aligned top-right.
    CanvasText lines;
    lines.rect = {120, 300, 150, 170};
    lines.color = {0, 1, 0, 1};
    lines.size = 40;
    lines.align = TextAlign::Right;
    lines.valign = TextVAlign::Top;
    lines.bold = true;
    canvas.add(lines, "AB\nCD");
    draw(&canvas);

    EXPECT_RGB_NEAR(at(100, top(50)), 255, 209, 51, 2);  // the star's centre, its own yellow
    EXPECT_RGB_NEAR(at(100, top(90)), 255, 209, 51, 2);  // its top point
    EXPECT_RGB_NEAR(at(60, top(97)), 0, 0, 0, 1);        // beside the point: nothing
    EXPECT_RGB_NEAR(at(20, top(50)), 0, 0, 0, 1);        // left of the square it lives in
    Rgb c = at(230, top(30));
    EXPECT_GT(c.r, 200);
    EXPECT_EQ(c.g, 0);
    EXPECT_RGB_NEAR(at(50, top(220)), 0, 0, 255, 1);  // inside the mask
    EXPECT_RGB_NEAR(at(50, top(280)), 0, 0, 0, 1);    // cut off by it

    // Green ink: all of it in the top 2 lines' band and in the right part of the rectangle.
    int inkTop = kH, inkBottom = -1, inkLeft = kW;
    for (int y = 280; y < 480; ++y)
        for (int x = 100; x < kW; ++x)
            if (at(x, top(y)).g > 128) {
                inkTop = std::min(inkTop, top(y));
                inkBottom = std::max(inkBottom, top(y));
                inkLeft = std::min(inkLeft, x);
            }
    ASSERT_GE(inkBottom, 0) << "no text drawn";
    EXPECT_NEAR(inkTop, top(470) + 1, 12);                           // starts at the top edge
    EXPECT_NEAR(inkBottom - inkTop, 40 + lineSpacing(40) - 10, 14);  // two lines tall
    EXPECT_GT(inkLeft, 120 + 150 - 2 * 40 - 10);                     // hugging the right edge
}

TEST_P(RendererTest, WorldTextReadsForwardAndHidesBehindThings) {
    GameObject* sign = world.createObject("sign");
    sign->transform().setPosition({0, 0, 5});
    auto* text = sign->addComponent<Text3D>();
    text->text = "L";
    text->size = 2.0f;
    text->color = {1, 1, 1, 1};
    auto ink = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += at(x, y).r > 128;
        return n;
    };
    draw();
    // Centred on the origin; an L has its upright on the left and its foot at the bottom.
    int left = ink(0, kW / 2, 0, kH), right = ink(kW / 2, kW, 0, kH);
    int upper = ink(0, kW, 0, kH / 2), lower = ink(0, kW, kH / 2, kH);
    EXPECT_GT(left + right, 500);
    EXPECT_GT(left, right);
    EXPECT_GT(lower, upper);
    EXPECT_GT(right, 0);  // the foot reaches past the middle
    // A wall in front hides it.
    mesh(Shape::Box, {0, 0, 3}, {0, 0, 0.5f, 1}, {4, 4, 0.2f});
    draw();
    EXPECT_EQ(ink(0, kW, 0, kH), 0);
}

TEST_P(RendererTest, SandPathCrossingWaterHidesTheWater) {
    // Level05's path runs over its pond and stream with both tops at one height: the sand
    // must win everywhere, at the angles the player sees them from, and the water still
    // shows everywhere else.
    test::GameFixture level(1, test::shippedAssets());
    World& w = level.world();
    w.system<Screen>().width = kW;
    w.system<Screen>().height = kH;
    std::ifstream file(test::shippedAssets() + "/scenes/Level05.json");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    level.load(text, "Level05.json");
    // Only the ground is looked at: the targets standing on the path go.
    for (const char* zone : {"Zone1", "Zone2", "Zone3"})
        if (GameObject* z = w.find(zone)) w.destroy(z);
    level.frame();
    Environment* env = w.findObjectOfType<Environment>();
    ASSERT_TRUE(env);
    const std::vector<MeshRenderer*> all = w.findObjectsOfType<MeshRenderer>();
    // The sand strip (the player's spline is also called Path, and draws nothing).
    MeshRenderer* sand = nullptr;
    for (MeshRenderer* r : all)
        if (r->gameObject().name() == "Path") sand = r;
    ASSERT_TRUE(sand);
    // Where one surface alone covers the screen, drawn by itself on black: shrunk by two
    // pixels at every edge, or grown by two.
    auto outline = [&](MeshRenderer* only, bool grow) {
        for (MeshRenderer* r : all) r->setEnabled(r == only);
        env->setEnabled(false);
        Camera::main(w)->background = {0, 0, 0, 1};
        drawWorld(w);
        auto lit = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= kW || y >= kH) return false;
            const Rgb p = at(x, y);
            return p.r + p.g + p.b > 60;
        };
        std::vector<bool> covered(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                bool any = false, every = true;
                for (int d = -2; d <= 2; ++d) {
                    const bool both = lit(x + d, y) && lit(x, y + d);
                    any = any || lit(x + d, y) || lit(x, y + d);
                    every = every && both;
                }
                covered[size_t(y) * kW + x] = grow ? any : every;
            }
        for (MeshRenderer* r : all) r->setEnabled(true);
        env->setEnabled(true);
        return covered;
    };
    struct Case {
        const char* water;
        Vec3 eye;
    } cases[] = {
        {"Pond", {0, 3.0f, 13.0f}},    // from the first stop
        {"Pond", {0, 1.8f, 15.0f}},    // low, nearly along the ground
        {"Stream", {0, 3.0f, 40.0f}},  // the second crossing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.water);
        GameObject* water = w.find(std::string(c.water) + "/Surface");
        ASSERT_TRUE(water && water->getComponent<MeshRenderer>());
        Camera* cam = Camera::main(w);
        ASSERT_TRUE(cam);
        cam->transform().setPosition(c.eye);
        cam->transform().setRotation(Quat::lookRotation((water->transform().position() - c.eye).normalized()));
        const std::vector<bool> onPath = outline(sand, false), nearPath = outline(sand, true);
        // The water's top alone: its slab flattened onto its top face for the outline.
        Transform& slab = water->transform();
        const Vec3 slabAt = slab.localPosition(), slabSize = slab.localScale();
        slab.setLocalScale({slabSize.x, 0.002f, slabSize.z});
        slab.setLocalPosition(slabAt + Vec3{0, slabSize.y / 2 - 0.001f, 0});
        const std::vector<bool> onWater = outline(water->getComponent<MeshRenderer>(), false);
        slab.setLocalScale(slabSize);
        slab.setLocalPosition(slabAt);
        drawWorld(w);
        int crossing = 0, wet = 0, beside = 0, besideWet = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const size_t i = size_t(y) * kW + x;
                if (!onWater[i]) continue;
                const Rgb p = at(x, y);
                const bool blue = p.b > p.r;
                if (onPath[i]) {
                    ++crossing;
                    wet += blue;
                } else if (!nearPath[i]) {
                    ++beside;
                    besideWet += blue;
                }
            }
        EXPECT_GT(crossing, 300) << "the path over the water is not in view";
        EXPECT_EQ(wet, 0) << "water shows through the sand in " << wet << " of " << crossing << " pixels";
        EXPECT_GT(beside, 1000);
        EXPECT_EQ(besideWet, beside) << "the grass shows through the water";
    }
}

TEST(Letterbox, KeepsTheCanvasShapeCentred) {
    struct Case {
        int w, h;
        PixelRect want;
    } cases[] = {
        {540, 960, {0, 0, 540, 960}},
        {1080, 960, {270, 0, 540, 960}},  // wide: bars left and right
        {540, 1200, {0, 120, 540, 960}},  // tall: bars above and below
        {0, 960, {0, 0, 0, 960}},         // minimised
    };
    for (const Case& c : cases) {
        PixelRect r = letterbox(c.w, c.h, 1080, 1920);
        EXPECT_EQ(r, c.want) << c.w << "x" << c.h;
    }
}

INSTANTIATE_TEST_SUITE_P(Contexts, RendererTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "GLES3" : "GL33"; });

}  // namespace
}  // namespace pb::desktop
