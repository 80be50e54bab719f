// The interface system: final widget rectangles, the draw list for the renderer, the
// "is the pointer over the interface" test, and button clicks.
//
// Clicks: in the world's input stage (before start and update) the system reads the input
// latched for the frame. A press (primary mouse button down, or a finger's Began) on a
// button that is interactable arms it; the release (button up, or the finger's Ended) over
// the same button in a later or the same frame clicks it, calling its bindings at once. A
// cancelled touch, a release elsewhere, or a button that became inactive or
// non-interactable in between clicks nothing. While the input emulates the mouse with
// touches the mouse path alone is used, so one tap clicks once.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/ui.h"
#include "platform/world.h"

namespace pb {

// One widget to draw, with everything the renderer needs copied or pointed to. The views
// (strings, object pointer) stay valid until the widgets change; draw them at once.
struct WidgetView {
    enum class Kind : uint8_t { Image, Text };
    Kind kind = Kind::Image;
    const GameObject* object = nullptr;
    const Graphic* widget = nullptr;
    uint32_t order = 0;       // draw order, 0 first (backmost)
    int sortingOrder = 0;     // of its canvas
    Rect rect;                // canvas units, after every scale
    Rect screenRect;          // screen pixels, origin bottom-left
    float pixelsPerUnit = 1;  // canvas-to-screen scale of its canvas
    Color color;              // with a non-interactable button's tint applied
    // Under a RectMask: draw only inside clipRect (canvas units) / screenClipRect (pixels).
    bool clipped = false;
    Rect clipRect;
    Rect screenClipRect;

    // Image
    std::string_view sprite;
    FillMethod fillMethod = FillMethod::None;
    FillOrigin fillOrigin = FillOrigin::Start;
    float fillAmount = 1;
    float cornerRadius = 0;  // canvas units, after the widget's scale
    bool blocksPointer = false;

    // Text
    std::string_view text;
    float fontSize = 0;  // canvas units, after the widget's scale
    TextAlignment alignment = TextAlignment::Center;
    bool bold = false;
};

class UiSystem final : public WorldSystem {
public:
    // Finger id that names the mouse pointer.
    static constexpr int kMousePointer = -1;

    explicit UiSystem(World& world);

    // Every visible widget of every active canvas, back to front. Rebuilt by each call.
    const std::vector<WidgetView>& drawList();

    // Whether the pointer (kMousePointer) or the finger with this id is over an active
    // widget that takes the pointer: a button, or an image that blocks the pointer. A
    // finger that is not down is over nothing.
    bool isPointerOverWidget(int fingerId = kMousePointer);
    bool isOverWidget(Vec2 screenPoint);
    // The object of the topmost widget taking the pointer at a screen point, or null. Under
    // an active modal canvas every point is over it (its own object when no widget of it is).
    GameObject* widgetAt(Vec2 screenPoint);
    // Whether this object is a widget that a tap can reach now: active, taking the pointer
    // (a button, or an image that blocks it) and not held under a modal canvas. Whether a
    // button is interactable is its own business.
    bool takesPointer(const GameObject& object);

    // Final rectangle of an object under a canvas, in canvas units and in screen pixels;
    // false when the object is not under a canvas.
    bool canvasRect(const GameObject& object, Rect& out);
    bool screenRect(const GameObject& object, Rect& out);
    // The pivot of an object under a canvas, in canvas units; moving it rewrites the
    // anchored position. Both return false when the object is not placeable there.
    bool canvasPosition(const GameObject& object, Vec2& out);
    bool setCanvasPosition(GameObject& object, Vec2 canvasPoint);

    void input() override;

    // Told of every click a button takes, before its bindings run (the game gives every
    // control its click sound this way, whichever scene the button is in). One listener;
    // setting another replaces it, an empty one removes it.
    using ClickListener = std::function<void(Button&)>;
    void setClickListener(ClickListener listener) { clickListener_ = std::move(listener); }
    void clicked(Button& button) {
        if (clickListener_) clickListener_(button);
    }

private:
    // Per-axis scale and offset from an object's local rectangle space to canvas units.
    struct Affine {
        Vec2 s{1, 1}, t{};
        Vec2 apply(Vec2 p) const { return {p.x * s.x + t.x, p.y * s.y + t.y}; }
        Rect apply(const Rect& r) const;
    };
    struct Node {
        Rect local;  // in the parent's local space, before this object's scale
        Affine map;  // this object's local space to canvas units
        bool clipped = false;
        Rect clip;  // canvas units, the masks above and on this object
    };
    struct Target {
        const GameObject* object;
        Rect rect;
        CanvasMapping mapping;
        bool clipped;
        Rect clip;
    };
    struct Pressed {
        int pointer;
        Ref<Button> button;
    };

    static Node place(const GameObject& object, const Node& parent);
    static Node rootNode(const Canvas& canvas);
    // Root canvases in draw order.
    const std::vector<Canvas*>& rootCanvases();
    template <class Visit>
    void walk(const GameObject& object, const Node& parent, Visit& visit);
    void collectTargets();
    Button* buttonAt(Vec2 screenPoint);
    bool chain(const GameObject& object, std::vector<const GameObject*>& out, const Canvas*& canvas) const;
    void press(int pointer, Vec2 screen);
    void release(int pointer, Vec2 screen, bool cancelled);

    std::vector<WidgetView> draw_;
    std::vector<Target> targets_;
    std::vector<Canvas*> canvases_;
    std::vector<Pressed> pressed_;
    ClickListener clickListener_;
    std::vector<const GameObject*> chain_;
};

}  // namespace pb
