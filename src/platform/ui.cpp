/*
 * Fits the reference canvas to the screen and gives the widgets their behaviour: fields, fills,
 * clicks and stacked rows. A canvas asks for its mapping afresh on each call, so its layout
 * follows the screen's current size and insets. Canvas and Button both bring up the UiSystem when
 * they awake, and a click is reported to it before the button's bindings run. Sliders push their
 * value into an image and a handle, while a vertical layout writes the anchors and positions of
 * its children.
 */
#include "platform/ui.h"

#include <array>
#include <cmath>
#include <string>

#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/data.h"
#include "platform/log.h"
#include "platform/pictures.h"
#include "platform/registry.h"
#include "platform/ui_system.h"
#include "platform/world.h"
#include "platform/world_anchor.h"

namespace pb {

namespace {

// This table and the ones below follow the order of their enumerators; keep both in step.
constexpr std::array<std::string_view, 9> kAlignments = {"topLeft", "top",        "topRight", "left",       "center",
                                                         "right",   "bottomLeft", "bottom",   "bottomRight"};
constexpr std::array<std::string_view, 4> kFillMethods = {"none", "horizontal", "vertical", "radial"};
constexpr std::array<std::string_view, 2> kFillOrigins = {"start", "end"};
constexpr std::array<std::string_view, 4> kDirections = {"leftToRight", "rightToLeft", "bottomToTop", "topToBottom"};

}  // namespace

namespace {

CanvasMapping fitSafeArea(float x, float y, float w, float h) {
    CanvasMapping m;
    // With no area to fit, return before the divisions by scale below. A scale of 0 also makes
    // toCanvas() answer with the zero point.
    if (w <= 0 || h <= 0) {
        m.scale = 0;
        return m;
    }
    m.scale = std::min(w / kCanvasWidth, h / kCanvasHeight);
    // Half of the space left over goes on each side. A 1080 x 2520 area at (0, 0) gives scale 1
    // and offset (0, 300), so canvas point (540, 960) lands on (540, 1260), the middle.
    m.offset = {x + (w - kCanvasWidth * m.scale) * 0.5f, y + (h - kCanvasHeight * m.scale) * 0.5f};
    // The same area taken back through the mapping. In that example it is (0, -300, 1080, 2520):
    // edges beyond the reference canvas get negative coordinates.
    m.area = {(x - m.offset.x) / m.scale, (y - m.offset.y) / m.scale, w / m.scale, h / m.scale};
    return m;
}

}  // namespace

CanvasMapping fitCanvas(int screenWidth, int screenHeight) {
    return fitSafeArea(0, 0, float(screenWidth), float(screenHeight));
}

// The insets shrink the area and its left and bottom ones also shift it: a height of 2400 with 100
// at the top and 50 at the bottom leaves 2250, starting at y = 50.
CanvasMapping fitCanvas(const Screen& s) {
    return fitSafeArea(s.safeLeft, s.safeBottom, float(s.width) - s.safeLeft - s.safeRight,
                       float(s.height) - s.safeTop - s.safeBottom);
}

// --- Canvas ---

void Canvas::awake() {
    // Clicks need the interface system; a canvas brings it along.
    world().system<UiSystem>();
}

CanvasMapping Canvas::mapping() const { return fitCanvas(world().system<Screen>()); }

Rect Canvas::layoutRect() const { return mapping().area; }

// --- Text, Image, Slider ---

void Text::fields(FieldVisitor& v) {
    // The base adds the colour; without this call the widget would lose that field.
    Graphic::fields(v);
    v.field("text", text);
    v.field("fontSize", fontSize);
    v.field("alignment", alignment, kAlignments);
    v.field("bold", bold);
}

void Image::fields(FieldVisitor& v) {
    Graphic::fields(v);
    v.field("sprite", sprite);
    v.field("fillMethod", fillMethod, kFillMethods);
    v.field("fillOrigin", fillOrigin, kFillOrigins);
    // Visits the member directly, past the clamp in setFillAmount(); fillAmount() clamps again on
    // reading.
    v.field("fillAmount", fillAmount_);
    v.field("blocksPointer", blocksPointer);
    v.field("cornerRadius", cornerRadius);
}

void Image::checkData(std::vector<DataError>& errors) {
    Pictures& pictures = world().system<Pictures>();
    if (!pictures.known(sprite)) errors.push_back({"", "/sprite", pictures.describeUnknown(sprite)});
}

void Slider::setValue(float value) {
    // NaN is turned into 0 before the clamp, since comparisons with NaN are false and cannot bring
    // it into range.
    value_ = clamp01(std::isnan(value) ? 0.0f : value);
    const bool horizontal = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
    const bool fromStart = direction == SliderDirection::LeftToRight || direction == SliderDirection::BottomToTop;
    if (Image* fill = fillImage.get()) {
        fill->fillMethod = horizontal ? FillMethod::Horizontal : FillMethod::Vertical;
        fill->fillOrigin = fromStart ? FillOrigin::Start : FillOrigin::End;
        fill->setFillAmount(value_);
    }
    if (RectTransform* handle = handleRect.get()) {
        // The handle's anchor is measured from the left or bottom, so the reversed directions
        // mirror it: rightToLeft at 0.25 fills from the right and puts the handle at 0.75.
        const float at = fromStart ? value_ : 1.0f - value_;
        if (horizontal) {
            // Equal anchors give no stretch along this axis, so the handle keeps its own size; the
            // other axis is left alone.
            handle->anchorMin.x = handle->anchorMax.x = at;
        } else {
            handle->anchorMin.y = handle->anchorMax.y = at;
        }
    }
}

void Slider::fields(FieldVisitor& v) {
    // Visiting the field does not touch the fill or the handle; awake() passes the value through
    // setValue(), which clamps it and updates both.
    v.field("value", value_);
    v.field("fillImage", fillImage);
    v.field("handleRect", handleRect);
    v.field("direction", direction, kDirections);
}

// --- Button ---

bool Button::click() {
    if (!alive() || !interactable || !isActiveAndEnabled()) return false;
    world().trace().event("click").field("button", gameObject().name());
    // Comes before the bindings because they may destroy this button; nothing after them uses a
    // member.
    world().system<UiSystem>().clicked(*this);
    // A binding may change this button or destroy it; call a copy of the list.
    std::vector<Binding> calls = onClick;
    for (const Binding& b : calls) b.call();
    return true;
}

void Button::fields(FieldVisitor& v) {
    v.field("interactable", interactable);
    v.field("onClick", onClick);
    v.field("disabledTint", disabledTint);
}

void Button::awake() { world().system<UiSystem>(); }

// --- VerticalLayout ---

int VerticalLayout::layout() {
    int placed = 0;
    for (GameObject* child : transform().children()) {
        if (!child->alive() || !child->activeSelf()) continue;  // templates and hidden rows keep no place
        auto* rect = child->getComponent<RectTransform>();
        if (!rect) rect = child->addComponent<RectTransform>();
        rect->anchorMin = rect->anchorMax = Vec2{0.5f, 1.0f};
        // Counts placed rows, not child indexes, so a skipped child leaves no gap. With top 20 and
        // spacing 100 the rows sit at -20, -120 and -220.
        rect->anchoredPosition = Vec2{0.0f, -top - spacing * float(placed)};
        ++placed;
    }
    return placed;
}

void VerticalLayout::fields(FieldVisitor& v) {
    v.field("spacing", spacing);
    v.field("top", top);
}

// Graphic is not registered itself; it serves as the base of Text and Image.
void registerInterfaceTypes(TypeRegistry& r) {
    r.add<Canvas>();
    r.add<Text>();
    r.add<Image>();
    r.add<Slider>();
    r.add<Button>();
    r.add<RectMask>();
    r.add<WorldAnchor>();
    r.add<VerticalLayout>();
    r.add<ActiveSwitch>();
    r.add<AudioChannel>();
}

}  // namespace pb
