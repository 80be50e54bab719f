/*
 * Turns a JSON interface into a flat draw list and checks the list item by item. The scene is
 * loaded at half the reference canvas size and run for one frame, then InterfaceDrawing gathers it
 * twice into the same list. The items come out in the order of the scene's children, so the checks
 * find widgets by index, and a child added in the middle shifts the later ones. Positions, sizes,
 * corner radii and font sizes are expected in pixels, colours with the button tint applied.
 */
#include "platform/render_ui.h"

#include <gtest/gtest.h>

#include "platform/camera.h"
#include "platform/data.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace pb {
namespace {

TEST(InterfaceDrawingGather, WidgetsBecomePixelRectsPicturesFillsAndText) {
    TypeRegistry registry;
    registerPlatformTypes(registry);
    WorldConfig config;
    config.registry = &registry;
    World world(config);
    // With 540 of 1080 units across and 960 of 1920 down, a canvas unit is half a pixel; the
    // expected sizes below rest on that factor.
    world.system<Screen>().width = 540;  // half the reference canvas
    world.system<Screen>().height = 960;
    DataLoader loader(world, "");
    std::vector<DataError> errors;
    const char* scene = R"({"objects": [{"name": "UI", "components": [{"type": "Canvas"}], "children": [
      {"name": "Panel", "components": [
         {"type": "RectTransform", "anchoredPosition": [0, 0], "sizeDelta": [800, 400]},
         {"type": "Image", "color": [0, 0, 0, 0.5], "cornerRadius": 40}]},
      {"name": "Coin", "components": [
         {"type": "RectTransform", "anchoredPosition": [-300, 700], "sizeDelta": [100, 100]},
         {"type": "Image", "sprite": "coin"}]},
      {"name": "Mystery", "components": [
         {"type": "RectTransform", "sizeDelta": [10, 10]}, {"type": "Image"}]},
      {"name": "Mystery2", "components": [
         {"type": "RectTransform", "sizeDelta": [10, 10]}, {"type": "Image"}]},
      {"name": "Dead", "components": [
         {"type": "RectTransform", "sizeDelta": [200, 100]},
         {"type": "Image", "color": [1, 1, 1, 1]},
         {"type": "Button", "interactable": false, "disabledTint": [0.5, 0.5, 0.5, 0.5]}]},
      {"name": "Power", "components": [
         {"type": "RectTransform", "sizeDelta": [400, 40]},
         {"type": "Image"},
         {"type": "Slider", "value": 0.3, "direction": "rightToLeft", "fillImage": "."}]},
      {"name": "Timer", "components": [
         {"type": "RectTransform", "sizeDelta": [100, 100]},
         {"type": "Image", "sprite": "circle", "fillMethod": "radial", "fillOrigin": "end", "fillAmount": 0.25}]},
      {"name": "Score", "scale": [2, 2, 1], "components": [
         {"type": "RectTransform", "sizeDelta": [300, 100]},
         {"type": "Text", "text": "12\nstars", "fontSize": 48, "alignment": "topRight", "bold": true}]}
    ]}]})";
    ASSERT_TRUE(loader.loadSceneText(scene, "ui.json", errors)) << (errors.empty() ? "" : errors[0].text());
    // Data naming an unknown picture does not load; code can still set one.
    for (const char* name : {"Mystery", "Mystery2"})
        world.find(std::string("UI/") + name)->getComponent<Image>()->sprite = "dragon";
    world.frame(1.0 / 60);

    InterfaceDrawing drawing;
    CanvasDrawList list;
    // Unknown pictures are reported on the error stream. The captured text is fetched before the
    // first assertion that can leave the test, so the capture is closed again even when one fails.
    testing::internal::CaptureStderr();
    drawing.gather(world, list);
    drawing.gather(world, list);  // a second frame reports nothing new
    std::string said = testing::internal::GetCapturedStderr();
    // Eight widgets give eight items, and the second gather must start the list over, or there
    // would be sixteen.
    ASSERT_EQ(list.size(), 8u);

    const auto& items = list.items();
    const CanvasRect& panel = list.rect(items[0]);
    EXPECT_EQ(panel.rect.x, 70.0f);  // (1080 - 800) / 2 canvas units, halved
    EXPECT_EQ(panel.rect.width, 400.0f);
    EXPECT_EQ(panel.cornerRadius, 20.0f);
    EXPECT_EQ(panel.picture, CanvasPicture::None);

    EXPECT_EQ(list.rect(items[1]).picture, CanvasPicture::Coin);
    EXPECT_EQ(list.rect(items[2]).picture, CanvasPicture::None);  // unknown: plain
    size_t reported = 0;
    for (size_t p = said.find("\"dragon\""); p != std::string::npos; p = said.find("\"dragon\"", p + 1)) ++reported;
    // Two widgets use the same unknown name and are gathered twice, which makes four chances to
    // complain, but the name is reported once.
    EXPECT_EQ(reported, 1u) << said;

    // The button is not interactable, so its disabled tint multiplies the white image: 1 * 0.5 in
    // each channel, alpha included.
    EXPECT_EQ(list.rect(items[4]).color, (Color{0.5f, 0.5f, 0.5f, 0.5f}));  // dimmed

    const CanvasRect& power = list.rect(items[5]);
    EXPECT_EQ(power.fill, CanvasFill::Horizontal);
    // A slider running right to left fills from the far end. Its fillImage of "." points at the
    // image on its own object, which is why value and direction show up in this item.
    EXPECT_TRUE(power.fillFromEnd);
    EXPECT_FLOAT_EQ(power.fillAmount, 0.3f);

    const CanvasRect& timer = list.rect(items[6]);
    EXPECT_EQ(timer.picture, CanvasPicture::Circle);
    EXPECT_EQ(timer.fill, CanvasFill::Radial);
    EXPECT_TRUE(timer.fillFromEnd);

    // The kind is asserted first, because the item must be a text before it may be looked up as
    // one.
    ASSERT_EQ(items[7].kind, CanvasDrawList::Kind::Text);
    const CanvasText& score = list.text(items[7]);
    EXPECT_EQ(list.textOf(score), "12\nstars");
    EXPECT_EQ(score.size, 48.0f);  // 48 units x 2 (its scale) x 0.5 (pixels per unit)
    // The single alignment name "topRight" is split into a horizontal and a vertical part.
    EXPECT_EQ(score.align, TextAlign::Right);
    EXPECT_EQ(score.valign, TextVAlign::Top);
    EXPECT_TRUE(score.bold);
    // The width takes the same factors as the font size: 300 * 2 * 0.5 leaves 300.
    EXPECT_EQ(score.rect.width, 300.0f);
}

}  // namespace
}  // namespace pb
