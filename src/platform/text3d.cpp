#include "platform/text3d.h"

#include "platform/log.h"

namespace pb {

void Text3D::fields(FieldVisitor& v) {
    v.field("text", text);
    v.field("color", color);
    v.field("size", size);
    v.field("alignment", alignment);
    v.op("setText", &Text3D::setText);
}

void Text3D::awake() {
    if (alignment != "left" && alignment != "center" && alignment != "right") {
        logError("text3d", "Text3D on \"" + gameObject().name() +
                               "\": expected alignment \"left\", \"center\" or \"right\", found \"" + alignment +
                               "\"; showing it centred");
        alignment = "center";
    }
}

Text3D::Align Text3D::align() const {
    if (alignment == "left") return Align::Left;
    if (alignment == "right") return Align::Right;
    return Align::Center;
}

void Text3D::setAlign(Align a) {
    alignment = a == Align::Left ? "left" : a == Align::Right ? "right" : "center";
}

float Text3D::lineStart(float width) const {
    switch (align()) {
        case Align::Left: return 0.0f;
        case Align::Right: return -width;
        case Align::Center: break;
    }
    return -width * 0.5f;
}

}  // namespace pb
