// 3D text: a string shown on a scene object (platform amounts, reward numbers). This is the
// data; the renderer draws it in the object's x-y plane, reading along +x and legible from
// the object's -z side (a camera looking along +z), one line per '\n', `size` units a line.
#pragma once

#include <cstdint>
#include <string>

#include "platform/component.h"

namespace pb {

class Text3D : public Component {
    PB_COMPONENT(Text3D, Component)

    // Where the object's origin sits on each line; "left", "center" or "right" in data.
    enum class Align : uint8_t { Left, Center, Right };

    // --- design data ---
    std::string text;
    Color color = Color::white();
    // Height of one line in world units (before the object's scale).
    float size = 1.0f;
    Align alignment = Align::Center;

    void fields(FieldVisitor& v) override;

    void setText(const std::string& t) { text = t; }
    // Where a line of `width` starts, relative to the origin, for the alignment.
    float lineStart(float width) const;
};

}  // namespace pb
