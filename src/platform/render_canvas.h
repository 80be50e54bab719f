// Flat things drawn over the 3D view, free of any graphics API: rounded rectangles (with an
// optional fill amount, as a progress bar or a radial timer fills) and lines of text. The
// interface and the debug overlay both describe themselves as a CanvasDrawList; the
// desktop renderer draws it in order, later items on top.
//
// Coordinates are canvas units with y up (1080 x 1920 for the interface).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/rect_transform.h"

namespace pb {

// How a partly filled rectangle shows its fill amount.
enum class FillMethod { None, Horizontal, Vertical, Radial };

enum class TextAlign { Left, Center, Right };

struct CanvasRect {
    Rect rect;
    Color color;
    float cornerRadius = 0;
    FillMethod fill = FillMethod::None;
    // 0..1 of the rectangle shown: from the left (horizontal), the bottom (vertical), or
    // clockwise from the top (radial).
    float fillAmount = 1;
    // Horizontal and vertical fills grow from the other side when set.
    bool fillReversed = false;
};

struct CanvasText {
    Rect rect;        // the line sits vertically centred in it, aligned horizontally
    Color color;
    float size = 40;  // line height in canvas units
    TextAlign align = TextAlign::Center;
    uint32_t offset = 0, length = 0;  // into CanvasDrawList::textPool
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
    void addText(std::string_view text, Rect rect, Color color, float size, TextAlign align = TextAlign::Center) {
        CanvasText t{rect, color, size, align, uint32_t(textPool_.size()), uint32_t(text.size())};
        textPool_.append(text);
        items_.push_back({Kind::Text, uint32_t(texts_.size())});
        texts_.push_back(t);
    }

    const std::vector<Item>& items() const { return items_; }
    const CanvasRect& rect(const Item& i) const { return rects_[i.index]; }
    const CanvasText& text(const Item& i) const { return texts_[i.index]; }
    std::string_view textOf(const CanvasText& t) const { return std::string_view(textPool_).substr(t.offset, t.length); }
    bool empty() const { return items_.empty(); }

private:
    std::vector<Item> items_;
    std::vector<CanvasRect> rects_;
    std::vector<CanvasText> texts_;
    std::string textPool_;
};

}  // namespace pb
