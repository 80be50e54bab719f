// Draws a RenderScene and CanvasDrawLists with OpenGL 3.3 core or OpenGL ES 3.0 (the same
// shader bodies under either prelude). Needs a current context with gl::load() done.
//
// Frame: beginFrame (clears the bars around the game view) -> drawScene -> drawCanvas ...
// -> readPixels if wanted -> endFrame (flush; the caller swaps).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/render_canvas.h"
#include "platform/render_scene.h"

namespace pb::desktop {

class Font;

// Pixels of the drawable, origin bottom-left (GL's convention).
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The largest rectangle of the canvas's aspect that fits the drawable, centred: the bars
// left over stay black.
PixelRect letterbox(int drawableWidth, int drawableHeight, float canvasWidth, float canvasHeight);
// The game's view in a drawable: all of it for any portrait shape from 3:4 to 9:21; a wider
// one (a landscape window) gets a 3:4 view at full height, a taller one a 9:21 view at full
// width, both centred with black bars.
PixelRect portraitView(int drawableWidth, int drawableHeight);

class GlRenderer {
public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles the shaders (GLSL ES 3.00 when `gles`, else GLSL 3.30), builds the meshes
    // and uploads the font atlas. False with the compiler's message on failure.
    bool init(const Font& font, bool gles, std::string* error);
    bool ready() const { return ready_; }

    void beginFrame(int drawableWidth, int drawableHeight, PixelRect view);
    void drawScene(const RenderScene& scene);
    // The scene's 3D text, depth-tested against it (call after drawScene).
    void drawWorldText(const RenderScene& scene);
    // Maps canvas units (0..width, 0..height, y up) onto the game view and draws in order.
    void drawCanvas(const CanvasDrawList& list, float canvasWidth, float canvasHeight);
    // Reads the whole drawable as RGBA rows, bottom row first (call before the swap).
    void readPixels(std::vector<uint8_t>& rgba);
    // Hands the frame to the driver (a pbuffer swap alone flushes nothing).
    void endFrame();

    // Draw calls issued in the last frame (for the overlay).
    int drawCalls() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool ready_ = false;
};

}  // namespace pb::desktop
