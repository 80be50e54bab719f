// One frame's worth of what to draw, gathered from the world after its frame ran. The
// desktop renderer draws it; tests check it without a window. Gathering into the same
// RenderScene every frame reuses its storage.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/render.h"
#include "platform/render_canvas.h"

namespace pb {

class World;

struct DrawInstance {
    Mat4 model;
    Color color;
    // The pattern's second colour; its alpha carries the pattern (0 none, 1 stripes,
    // 2 checks, 3 waves).
    Color patternColor{0, 0, 0, 0};
    // Repeats per local unit along u and v, then the offset along u and v.
    float pattern[4] = {0, 0, 0, 0};
};

// Consecutive instances of one shape, drawn together.
struct DrawBatch {
    Shape shape = Shape::Box;
    uint32_t first = 0;
    uint32_t count = 0;
};

struct ShadowDisc {
    Vec3 center;
    float radius = 0;
    float alpha = 0;
};

// A block of 3D text: lines split at '\n', `size` units tall each, in the x-y plane of
// `model` (reading along +x, seen from its -z side), centred vertically on the origin and
// aligned on it across.
struct WorldText {
    Mat4 model;
    Color color;
    float size = 1;
    TextAlign align = TextAlign::Center;
    std::string_view text;  // the component's own string: valid until the world runs again
};

namespace detail {
// An instance waiting to be sorted into batches.
struct PendingDraw {
    Shape shape;
    float depth;     // along the camera's forward axis
    uint64_t order;  // creation order keeps ties stable
    DrawInstance instance;
};
}  // namespace detail

struct RenderScene {
    // False when no camera is active: the frame is cleared to the background only.
    bool hasCamera = false;
    Mat4 view;
    Mat4 projection;
    Vec3 cameraPosition;
    Vec3 cameraForward{0, 0, 1};
    // Shown where nothing is drawn (the camera's background when there is no sky).
    Color background{0.45f, 0.7f, 0.95f, 1.0f};

    bool hasSky = false;
    Color skyTop, skyBottom;

    bool fog = false;
    Color fogColor;
    float fogStart = 0, fogEnd = 1;

    // Direction the light travels (unit), its colour times intensity, and the ambient.
    Vec3 lightDirection{0, -1, 0};
    Color lightColor{1, 1, 1, 1};
    Color ambient{0.4f, 0.4f, 0.4f, 1.0f};

    // Every instance; opaque batches cover a prefix grouped by shape, transparent batches
    // follow, farthest first.
    std::vector<DrawInstance> instances;
    std::vector<DrawBatch> opaque;
    std::vector<DrawBatch> transparent;
    std::vector<ShadowDisc> shadows;
    std::vector<WorldText> texts;
    // Trail ribbons: unlit triangles, three vertices each, blended over the scene.
    std::vector<Vec3> trailPositions;
    std::vector<Color> trailColors;

    size_t drawnObjects() const { return instances.size(); }

    // Sorting space, kept so that gathering does not allocate once warmed up.
    std::vector<detail::PendingDraw> pendingOpaque, pendingTransparent;
};

// Fills `out` from the world's active, enabled render components and its main camera.
void gatherRenderScene(World& world, RenderScene& out);

}  // namespace pb
