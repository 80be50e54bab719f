/*
 * Lists the text's data fields and its setText operation for a visitor, and works out where a line
 * starts for the chosen alignment.
 */
#include "platform/text3d.h"

#include <array>
#include <string_view>

namespace pb {

namespace {
constexpr std::array<std::string_view, 3> kAlignments = {"left", "center", "right"};
}

void Text3D::fields(FieldVisitor& v) {
    v.field("text", text);
    v.field("color", color);
    v.field("size", size);
    v.field("alignment", alignment, kAlignments);
    v.op("setText", &Text3D::setText);
}

// For a width of 4 this gives 0 for left, -4 for right and -2 for center.
float Text3D::lineStart(float width) const {
    switch (alignment) {
        case Align::Left: return 0.0f;
        case Align::Right: return -width;
        case Align::Center: break;
    }
    return -width * 0.5f;
}

}  // namespace pb
