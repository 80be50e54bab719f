// Interface widgets on the portrait canvas: Canvas, Text, Image, Slider and Button.
//
// A widget tree hangs under an object with a Canvas. Its objects are placed by their
// RectTransform (platform/rect_transform.h) in canvas units of a 1080 x 1920 reference
// canvas with the origin at its bottom-left and y up; an object under a canvas without a
// RectTransform fills its parent. Each object's local scale (x, y) multiplies its rectangle
// about its pivot, and that of everything under it; the transform's position and rotation
// play no part. Inactive objects hide their subtree; a disabled widget component hides only
// itself. Later siblings draw on top of earlier ones, and children on top of their parent.
//
// The reference canvas is fitted whole into the screen's safe area (scaled by min(safe width /
// 1080, safe height / 1920), centred) and the tree is laid out on the whole safe area in the
// same units: a taller phone gives it more height (2520 units at 9:21), a wider screen more
// width (1440 at 3:4), and widgets anchored to an edge or a corner sit on that edge of the
// safe area. Canvas point (540, 960) is always the middle.
//
// Enumerations are written by name in design data (see each field's comment).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/fields.h"
#include "platform/math.h"
#include "platform/rect_transform.h"

namespace pb {

class TypeRegistry;

constexpr float kCanvasWidth = 1080.0f;
constexpr float kCanvasHeight = 1920.0f;

class Screen;

// Canvas units to screen pixels: screen = canvas * scale + offset.
struct CanvasMapping {
    float scale = 1.0f;
    Vec2 offset;
    // The safe area in canvas units: what the tree is laid out in.
    Rect area{0, 0, kCanvasWidth, kCanvasHeight};
    Vec2 toScreen(Vec2 canvas) const { return canvas * scale + offset; }
    Vec2 toCanvas(Vec2 screen) const { return scale > 0 ? (screen - offset) / scale : Vec2{}; }
    Rect toScreen(const Rect& r) const {
        return {r.x * scale + offset.x, r.y * scale + offset.y, r.width * scale, r.height * scale};
    }
};
// The fit of the canvas to a screen of this many pixels (no safe insets), or to the world's
// screen inside its safe area.
CanvasMapping fitCanvas(int screenWidth, int screenHeight);
CanvasMapping fitCanvas(const Screen& screen);

// Root of a widget tree. A canvas under another canvas is an ordinary part of the outer tree.
class Canvas : public Component {
    PB_COMPONENT(Canvas, Component)
public:
    // Canvases draw in increasing order (ties: creation order); the top one takes the pointer.
    int sortingOrder = 0;
    // Kept for the design data: every tree is now laid out on the screen's whole safe area
    // (what an ad network's banner on the device's edge asked for).
    bool fillScreen = false;
    // While active, every point of the screen is over this canvas: canvases drawn below it
    // take no press and no tap (a dialog or a full-screen ad that holds the game).
    bool modal = false;

    void fields(FieldVisitor& v) override {
        v.field("sortingOrder", sortingOrder);
        v.field("fillScreen", fillScreen);
        v.field("modal", modal);
    }
    void awake() override;
    // The current fit to the world's screen.
    CanvasMapping mapping() const;
    // The rectangle the tree is laid out in, in canvas units: the screen's safe area.
    Rect layoutRect() const;
};

// Base of the widgets that draw: a tint colour.
class Graphic : public Component {
    PB_COMPONENT(Graphic, Component)
public:
    Color color = Color::white();
    void fields(FieldVisitor& v) override { v.field("color", color); }
};

// "topLeft", "top", "topRight", "left", "center", "right", "bottomLeft", "bottom",
// "bottomRight".
enum class TextAlignment : uint8_t { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

// A string drawn exactly as given.
class Text : public Graphic {
    PB_COMPONENT(Text, Graphic)
public:
    std::string text;
    // Glyph height in canvas units (before the widget's scale).
    float fontSize = 48.0f;
    TextAlignment alignment = TextAlignment::Center;
    bool bold = false;

    void fields(FieldVisitor& v) override;
};

// "none", "horizontal", "vertical", "radial" (a full turn from 12 o'clock, clockwise).
enum class FillMethod : uint8_t { None, Horizontal, Vertical, Radial };
// "start" fills from the left, the bottom, or clockwise; "end" from the right, the top, or
// counter-clockwise.
enum class FillOrigin : uint8_t { Start, End };

// A coloured rectangle, optionally a named picture, optionally partly filled.
class Image : public Graphic {
    PB_COMPONENT(Image, Graphic)
public:
    // A built-in picture (render_canvas.h) or a picture file's name (pictures.h); empty
    // draws a plain rectangle.
    std::string sprite;
    FillMethod fillMethod = FillMethod::None;
    FillOrigin fillOrigin = FillOrigin::Start;
    // Takes the pointer like a button (a panel that keeps taps off the playfield).
    bool blocksPointer = false;
    // Rounded corners for panels, in canvas units (before the widget's scale).
    float cornerRadius = 0.0f;

    // Part shown with a fill method, always within 0..1 (NaN reads as 0).
    float fillAmount() const { return fillAmount_ == fillAmount_ ? clamp01(fillAmount_) : 0.0f; }
    void setFillAmount(float amount) { fillAmount_ = amount == amount ? clamp01(amount) : 0.0f; }

    void fields(FieldVisitor& v) override;
    // A picture name that is neither built in nor a file of the game's pictures.
    void checkData(std::vector<DataError>& errors) override;

private:
    float fillAmount_ = 1.0f;
};

// "leftToRight", "rightToLeft", "bottomToTop", "topToBottom".
enum class SliderDirection : uint8_t { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// A 0..1 value shown by its fill image, whose fill method, origin and amount it owns, and
// by its handle: a marker whose anchors it sets at the value along its axis (the marker keeps
// its own size), so the value reads as one plain mark on the bar.
class Slider : public Component {
    PB_COMPONENT(Slider, Component)
public:
    Ref<Image> fillImage;
    Ref<RectTransform> handleRect;
    SliderDirection direction = SliderDirection::LeftToRight;

    float value() const { return value_; }
    // Clamps to 0..1 and updates the fill image at once.
    void setValue(float value);

    void fields(FieldVisitor& v) override;
    void awake() override { setValue(value_); }

private:
    float value_ = 0.0f;
};

// A control that calls its bindings, in order, when clicked: pressed and released over it.
// A button takes the pointer whether or not it is interactable; only an interactable one
// reacts.
class Button : public Component {
    PB_COMPONENT(Button, Component)
public:
    bool interactable = true;
    std::vector<Binding> onClick;
    // Multiplies the colour of the widgets on the button's own object while it is not
    // interactable, so a dead button looks dimmed.
    Color disabledTint{0.78f, 0.78f, 0.78f, 0.5f};

    // Calls the bindings when the button is interactable and active; false otherwise.
    bool click();

    void fields(FieldVisitor& v) override;
    void awake() override;
};

// Clips the drawing and the pointer input of everything on and under its object to its
// rectangle (a scrolling list that shows only the rows inside its window).
class RectMask : public Component {
    PB_COMPONENT(RectMask, Component)
};

// Stacks the active children of its object from the top down, a fixed distance apart, so
// rows copied into a scrolling container line up (row 0 first). Each child is anchored at
// the top centre of this object with its pivot `top` + i x `spacing` below that edge; its
// own size and pivot stay as they are. The rows are placed in every late update and by
// layout(); scrolling moves this object, not the rows.
class VerticalLayout : public Component {
    PB_COMPONENT(VerticalLayout, Component)
public:
    // Canvas units from one row's pivot to the next.
    float spacing = 100.0f;
    // Canvas units from the top edge to the first row's pivot.
    float top = 0.0f;

    // Places the rows now; returns how many it placed.
    int layout();
    void fields(FieldVisitor& v) override;
    void lateUpdate() override { layout(); }
};

// Lets a control show or hide an object: a button's binding calls SetActive on the switch
// of the object it opens or closes (a panel's close button, an offer's "no thanks").
class ActiveSwitch : public Component {
    PB_COMPONENT(ActiveSwitch, Component)
public:
    void fields(FieldVisitor& v) override {
        v.op("SetActive", &ActiveSwitch::SetActive);
        v.op("Toggle", &ActiveSwitch::Toggle);
    }
    void SetActive(bool active) { gameObject().setActive(active); }
    void Toggle() { gameObject().setActive(!gameObject().activeSelf()); }
};

// Canvas, Text, Image, Slider, Button, RectMask, VerticalLayout, ActiveSwitch and the audio channel.
void registerInterfaceTypes(TypeRegistry& registry);

}  // namespace pb
