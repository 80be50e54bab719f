/*
 * Maps picture names to CanvasPicture values and back to a readable list, both from one table.
 */
#include "platform/render_canvas.h"

namespace pb {

namespace {
// Indexed by the enumerator's value, so the order must match CanvasPicture; the empty name at 0
// yields None.
constexpr const char* kPictureNames[kCanvasPictureCount] = {"",      "circle", "ring",  "coin",     "star",
                                                            "heart", "check",  "cross", "toggleOn", "toggleOff"};
}

std::optional<CanvasPicture> canvasPictureFromName(std::string_view name) {
    for (int i = 0; i < kCanvasPictureCount; ++i)
        if (name == kPictureNames[i]) return static_cast<CanvasPicture>(i);
    return std::nullopt;
}

std::string canvasPictureNames() {
    std::string out;
    for (int i = 1; i < kCanvasPictureCount; ++i) out += std::string(i > 1 ? ", " : "") + kPictureNames[i];
    return out;
}

}  // namespace pb
