// 3D text: a string shown on a scene object (platform amounts, reward numbers). This is the
// data; the renderer draws it in the object's x-y plane, reading along +x and legible from
// the object's -z side (a camera looking along +z), one line per '\n', `size` units a line.
#pragma once

#include <string>
#include <string_view>

#include "platform/component.h"

namespace pb {

class Text3D : public Component {
    PB_COMPONENT(Text3D, Component)

    enum class Align { Left, Center, Right };

    // --- design data ---
    std::string text;
    Color color = Color::white();
    // Height of one line in world units (before the object's scale).
    float size = 1.0f;
    // "left", "center" or "right": where the object's origin sits on each line.
    std::string alignment = "center";

    void awake() override;
    void fields(FieldVisitor& v) override;

    void setText(const std::string& t) { text = t; }
    Align align() const;
    void setAlign(Align a);
    // Where a line of `width` starts, relative to the origin, for the alignment.
    float lineStart(float width) const;
};

}  // namespace pb
