// Flat things drawn over the 3D view, free of any graphics API: rounded rectangles and
// built-in pictures (with an optional fill amount, as a progress bar or a radial timer
// fills) and text. The interface and the debug overlay both describe themselves as a
// CanvasDrawList; the desktop renderer draws it in order, later items on top.
//
// Coordinates are in the units the list is drawn with (screen pixels for the interface),
// origin bottom-left, y up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/rect_transform.h"

namespace pb {

// Pictures the renderer draws itself, each with its own colours (multiplied by the tint),
// kept square and centred in their rectangle; the toggles stretch to it.
enum class CanvasPicture : uint8_t { None, Circle, Ring, Coin, Star, Heart, Check, Cross, ToggleOn, ToggleOff };
inline constexpr int kCanvasPictureCount = 10;
// "circle", "ring", "coin", "star", "heart", "check", "cross", "toggleOn", "toggleOff";
// "" is None; nullopt for any other name.
std::optional<CanvasPicture> canvasPictureFromName(std::string_view name);
// The names above, comma separated (for messages).
std::string canvasPictureNames();

// How a partly filled rectangle shows its fill amount.
enum class CanvasFill : uint8_t { None, Horizontal, Vertical, Radial };

enum class TextAlign : uint8_t { Left, Center, Right };
enum class TextVAlign : uint8_t { Top, Middle, Bottom };

struct Picture;

struct CanvasRect {
    Rect rect;
    Color color;
    float cornerRadius = 0;
    CanvasPicture picture = CanvasPicture::None;
    // A picture from a file (pictures.h), stretched over the rectangle and tinted by the
    // colour, its corners rounded like the rectangle's; it belongs to the world's Pictures
    // and outlives the draw list. Used when `picture` is None.
    const Picture* image = nullptr;
    CanvasFill fill = CanvasFill::None;
    // 0..1 shown: from the left (horizontal), the bottom (vertical), or clockwise from 12
    // o'clock (radial); from the other side (counter-clockwise) when fillFromEnd.
    float fillAmount = 1;
    bool fillFromEnd = false;
    // Drawn only inside `clip` when set (a scrolling list's window).
    bool clipped = false;
    Rect clip;
};

struct CanvasText {
    Rect rect;
    Color color;
    float size = 40;  // glyph line height (descender to ascender)
    TextAlign align = TextAlign::Center;
    TextVAlign valign = TextVAlign::Middle;
    bool bold = false;
    bool clipped = false;
    Rect clip;
    uint32_t offset = 0, length = 0;  // into the list's text storage
};

class CanvasDrawList {
public:
    enum class Kind : uint8_t { Rect, Text };
    struct Item {
        Kind kind;
        uint32_t index;  // into rects or texts
    };

    void clear() {
        items_.clear();
        rects_.clear();
        texts_.clear();
        textPool_.clear();
    }
    void add(const CanvasRect& r) {
        items_.push_back({Kind::Rect, uint32_t(rects_.size())});
        rects_.push_back(r);
    }
    // Text may hold several lines split at '\n'; the block is aligned in `t.rect`.
    void add(CanvasText t, std::string_view text) {
        t.offset = uint32_t(textPool_.size());
        t.length = uint32_t(text.size());
        textPool_.append(text);
        items_.push_back({Kind::Text, uint32_t(texts_.size())});
        texts_.push_back(t);
    }
    void addText(std::string_view text, Rect rect, Color color, float size, TextAlign align = TextAlign::Center) {
        CanvasText t;
        t.rect = rect;
        t.color = color;
        t.size = size;
        t.align = align;
        add(t, text);
    }

    const std::vector<Item>& items() const { return items_; }
    const CanvasRect& rect(const Item& i) const { return rects_[i.index]; }
    const CanvasText& text(const Item& i) const { return texts_[i.index]; }
    std::string_view textOf(const CanvasText& t) const {
        return std::string_view(textPool_).substr(t.offset, t.length);
    }
    bool empty() const { return items_.empty(); }
    size_t size() const { return items_.size(); }

private:
    std::vector<Item> items_;
    std::vector<CanvasRect> rects_;
    std::vector<CanvasText> texts_;
    std::string textPool_;
};

// Distance between the baselines of consecutive lines, for text of `size`.
inline float lineSpacing(float size) { return size * 1.15f; }

}  // namespace pb
