// The interface as canvas drawing: every visible widget of the UiSystem's draw list, in
// screen pixels of the game view (origin bottom-left), back to front.
#pragma once

#include <set>
#include <string>

#include "platform/render_canvas.h"

namespace pb {

class World;

class InterfaceDrawing {
public:
    // Replaces `out` with this frame's widgets. An image whose picture name the renderer
    // does not know draws as its plain rectangle; each such name is reported once.
    void gather(World& world, CanvasDrawList& out);

private:
    std::set<std::string, std::less<>> reported_;
};

}  // namespace pb
