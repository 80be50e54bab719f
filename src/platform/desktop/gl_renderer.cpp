/*
 * Draws frames with OpenGL: a 3D scene from instanced primitives, then text, rectangles and
 * pictures from one stream of vertices. init() runs once on a current context with the function
 * pointers loaded; after that beginFrame() clears and sets the view, and the draw calls work
 * inside it. World text, trails and canvas items append to Impl's `canvas` and `runs`, and
 * flushCanvas() uploads, draws and empties both. The passes share GL state, so each puts back what
 * the next relies on, above all depth writes and face culling.
 */
#include "platform/desktop/gl_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>

#include <SDL.h>

#include "platform/desktop/font.h"
#include "platform/desktop/gl.h"
#include "platform/pictures.h"
#include "platform/render_mesh.h"

namespace pb::desktop {

using namespace pb::gl;

// The largest rectangle of shape cw:ch, centred in w by h. For 800 by 600 and 3:4 the scale is
// min(266.7, 150) = 150, giving 450 by 600 at x = 175. Without a positive size or shape it returns
// the whole area, with negative sizes raised to 0.
PixelRect letterbox(int w, int h, float cw, float ch) {
    if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0) return {0, 0, std::max(w, 0), std::max(h, 0)};
    float scale = std::min(float(w) / cw, float(h) / ch);
    // A very thin window still gets a view one pixel wide; the limits below keep rounding from
    // making the view larger than the window.
    int vw = std::max(1, int(std::lround(cw * scale))), vh = std::max(1, int(std::lround(ch * scale)));
    vw = std::min(vw, w);
    vh = std::min(vh, h);
    return {(w - vw) / 2, (h - vh) / 2, vw, vh};
}

// Keeps the whole window while its shape lies between 9:21 and 3:4, compared by cross-multiplying
// to stay in integers. 500 by 1000 is kept; 1000 by 1000 is too wide (4000 > 3000) and gets 750 by
// 1000 at x = 125; 300 by 1000 is too narrow (6300 < 9000) and gets 300 by 700 at y = 150.
PixelRect portraitView(int w, int h) {
    if (w <= 0 || h <= 0) return {0, 0, std::max(w, 0), std::max(h, 0)};
    if (w * 4 > h * 3) return letterbox(w, h, 3, 4);
    if (w * 21 < h * 9) return letterbox(w, h, 9, 21);
    return {0, 0, w, h};
}

namespace {

// Shader bodies carry no #version: the prelude picks GLSL 3.30 core or GLSL ES 3.00.
constexpr const char* kCorePrelude = "#version 330 core\n";
// GLSL ES has no default float precision in fragment shaders, so they would not compile without
// the precision line.
constexpr const char* kEsPrelude = "#version 300 es\nprecision highp float;\nprecision highp int;\n";

// Placed before the mesh and shadow fragment shaders, which call it. With fog from 10 to 30,
// uFog.y is 0.05 and a point 20 away is half fogged. A zero in uFog.z switches fog off without a
// branch.
constexpr const char* kFogFunction = R"(
uniform vec3 uFogColor;
uniform vec3 uFog;  // start, 1 / (end - start), 1 when on
float fogAmount(float dist) { return uFog.z * clamp((dist - uFog.x) * uFog.y, 0.0, 1.0); }
)";

// Locations 1 to 7 change per instance and must match the pointers set in drawScene(); the model
// matrix takes four of them, one per column. The pattern's second coordinate is y + z in the
// shape's own space, so on a box it varies both on upright sides, where y runs, and on the top,
// where only z does.
constexpr const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aM0;
layout(location = 2) in vec4 aM1;
layout(location = 3) in vec4 aM2;
layout(location = 4) in vec4 aM3;
layout(location = 5) in vec4 aColor;
layout(location = 6) in vec4 aPatternColor;  // rgb, kind in alpha
layout(location = 7) in vec4 aPattern;       // repeats u, v; offset u, v
uniform mat4 uViewProj;
out vec3 vWorld;
out vec4 vColor;
out vec2 vPatternUv;
flat out vec4 vPatternColor;
void main() {
    vec4 w = mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vColor = aColor;
    vPatternUv = vec2(aPos.x, aPos.y + aPos.z) * aPattern.xy + aPattern.zw;
    vPatternColor = aPatternColor;
    gl_Position = uViewProj * w;
}
)";

// Flat shading from the surface's own slope: one normal per face, right under any scale.
constexpr const char* kMeshFs = R"(
in vec3 vWorld;
in vec4 vColor;
in vec2 vPatternUv;
flat in vec4 vPatternColor;
uniform vec3 uEye;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
layout(location = 0) out vec4 fragColor;
void main() {
    vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    vec3 toEye = uEye - vWorld;
    if (dot(n, toEye) < 0.0) n = -n;
    float lit = max(dot(n, -uLightDir), 0.0);
    vec3 base = vColor.rgb;
    if (vPatternColor.a > 2.5) {
        // Waves: a smooth crest per repeat, bent by a slow swell, so no edge can stair-step;
        // where a pixel spans much of a repeat the crests give way to their mean tint
        // instead of shimmering.
        float phase = vPatternUv.x + 0.22 * sin(6.2831853 * vPatternUv.y);
        float s = 0.5 + 0.5 * sin(6.2831853 * phase);
        float crest = s * s * s;
        crest = mix(crest, 0.31, clamp(fwidth(phase) * 2.5, 0.0, 1.0));
        base = mix(base, vPatternColor.rgb, crest);
    } else if (vPatternColor.a > 0.5) {
        // Second half of each repeat takes the pattern colour; checks flip it per row.
        float band = step(0.5, fract(vPatternUv.x));
        if (vPatternColor.a > 1.5) band = abs(band - step(0.5, fract(vPatternUv.y)));
        base = mix(base, vPatternColor.rgb, band);
    }
    vec3 c = base * (uAmbient + uLightColor * lit);
    fragColor = vec4(mix(c, uFogColor, fogAmount(length(toEye))), vColor.a);
}
)";

// aCorner runs from -1 to 1 and is scaled by the radius in x and z, so in the fragment shader
// length(vCorner) is 0 at the centre and 1 at the rim.
constexpr const char* kShadowVs = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aDisc;   // centre, radius
layout(location = 2) in float aAlpha;
uniform mat4 uViewProj;
out vec2 vCorner;
out float vAlpha;
out vec3 vWorld;
void main() {
    // Lifted a little so the disc never fights with the ground it lies on, nor with a thin
    // strip drawn on it without a collider (a path 0.02 high).
    vec3 w = aDisc.xyz + vec3(aCorner.x * aDisc.w, 0.04, aCorner.y * aDisc.w);
    vCorner = aCorner;
    vAlpha = aAlpha;
    vWorld = w;
    gl_Position = uViewProj * vec4(w, 1.0);
}
)";

// Full strength out to 0.35 of the radius, then fading to nothing at the rim, so the square's
// corners never show. Fog thins the shadow instead of tinting it: at full fog the alpha is 0 and
// the fogged ground stays as it is.
constexpr const char* kShadowFs = R"(
in vec2 vCorner;
in float vAlpha;
in vec3 vWorld;
uniform vec3 uEye;
layout(location = 0) out vec4 fragColor;
void main() {
    float edge = 1.0 - smoothstep(0.35, 1.0, length(vCorner));
    float a = vAlpha * edge * (1.0 - fogAmount(length(uEye - vWorld)));
    fragColor = vec4(0.0, 0.0, 0.0, a);
}
)";

// One triangle made from the vertex number alone, with corners (-1,-1), (3,-1) and (-1,3), which
// covers the whole view without a buffer. vT is 0 at the bottom edge and 1 at the top; beyond that
// it lies off screen.
constexpr const char* kSkyVs = R"(
out float vT;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vT = p.y * 0.5 + 0.5;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

constexpr const char* kSkyFs = R"(
in float vT;
uniform vec3 uTop;
uniform vec3 uBottom;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(mix(uBottom, uTop, clamp(vT, 0.0, 1.0)), 1.0); }
)";

// Shared by the four canvas programs, each of which reads only the outputs it needs. Positions
// have a z and uProj may be a camera's matrix, because world text and trails pass through here as
// well.
constexpr const char* kCanvasVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aShape;  // half width, half height, corner radius, mode
layout(location = 4) in float aFill;
uniform mat4 uProj;
out vec2 vUv;
out vec4 vColor;
out vec4 vShape;
out float vFill;
void main() {
    vUv = aUv;
    vColor = aColor;
    vShape = aShape;
    vFill = aFill;
    gl_Position = uProj * vec4(aPos, 1.0);
}
)";

// Canvas drawing uses three programs so that each pixel runs only the work of its own kind
// (a software rasteriser pays for every branch of a shader): text, plain rounded
// rectangles, and pictures (and radial fills).
constexpr const char* kCanvasTextFs = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(vColor.rgb, vColor.a * texture(uAtlas, vUv).r); }
)";

// d is the distance to the rounded outline, negative inside; dividing by fwidth turns it into
// pixels, so the edge softens over about one pixel at any scale. For half size 50 by 20 and radius
// 5, the point (50, 0) gives q = (5, -15) and d = 5 - 5 = 0, hence half coverage. The 1e-5 covers
// places where d does not change at all, as in trails.
constexpr const char* kCanvasRectFs = R"(
in vec2 vUv;
in vec4 vColor;
in vec4 vShape;
layout(location = 0) out vec4 fragColor;
void main() {
    vec2 q = abs(vUv) - vShape.xy + vec2(vShape.z);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vShape.z;
    fragColor = vec4(vColor.rgb, vColor.a * clamp(0.5 - d / max(fwidth(d), 1e-5), 0.0, 1.0));
}
)";

// vShape: half width, half height, corner radius, mode. Modes: 0 rounded rectangle, 2.. the
// built-in pictures in CanvasPicture order. For shapes vUv
// is the offset from the rectangle's centre. vFill below 1.5 keeps a radial part: that
// fraction of a turn clockwise from 12 o'clock (counter-clockwise when negative).
constexpr const char* kCanvasFs = R"(
in vec2 vUv;
in vec4 vColor;
in vec4 vShape;
in float vFill;
layout(location = 0) out vec4 fragColor;

float cover(float d) { return clamp(0.5 - d / max(fwidth(d), 1e-5), 0.0, 1.0); }
float roundedBox(vec2 p, vec2 halfSize, float r) {
    vec2 q = abs(p) - halfSize + vec2(r);
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
float segment(vec2 p, vec2 a, vec2 b) {
    vec2 pa = p - a, ba = b - a;
    return length(pa - ba * clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0));
}
// Five points, one straight up: within each half-point wedge the star is the triangle of
// the centre, the tip and the inner corner, so the side of that edge decides.
float star(vec2 p) {
    const float wedge = 1.25663706;
    float f = mod(atan(p.x, p.y) + wedge * 0.5, wedge) - wedge * 0.5;
    vec2 q = length(p) * vec2(cos(f), abs(sin(f)));
    vec2 tip = vec2(1.0, 0.0);
    vec2 inner = 0.45 * vec2(cos(wedge * 0.5), sin(wedge * 0.5));
    vec2 e = inner - tip;
    return dot(q - tip, normalize(vec2(e.y, -e.x)));
}
// A square standing on its corner with a disc on each upper side.
float heart(vec2 p) {
    p *= 1.35;
    vec2 q = p - vec2(0.0, -0.07);
    q = vec2(q.x + q.y, q.y - q.x) * 0.70710678;
    float body = roundedBox(q, vec2(0.45), 0.0);
    float lobes = min(length(p - vec2(-0.318, 0.248)), length(p - vec2(0.318, 0.248))) - 0.45;
    return min(body, lobes) / 1.35;
}

void main() {
    int mode = int(vShape.w + 0.5);
    vec3 paint = vec3(1.0);
    float alpha;
    if (mode == 0) {
        alpha = cover(roundedBox(vUv, vShape.xy, vShape.z));
    } else if (mode >= 9) {
        // Toggle switch: a pill the size of the rectangle, the knob at the "on" or "off" end.
        float side = mode == 9 ? 1.0 : -1.0;
        float knob = length(vUv - vec2(side * max(vShape.x - vShape.y, 0.0), 0.0)) - vShape.y * 0.78;
        alpha = cover(roundedBox(vUv, vShape.xy, min(vShape.x, vShape.y)));
        paint = mix(mode == 9 ? vec3(0.3, 0.78, 0.4) : vec3(0.62, 0.62, 0.66), vec3(1.0), cover(knob));
    } else {
        vec2 p = vUv / min(vShape.x, vShape.y);
        float l = length(p);
        float d;
        if (mode == 2) {
            d = l - 1.0;
        } else if (mode == 3) {
            d = abs(l - 0.8) - 0.2;
        } else if (mode == 4) {
            d = l - 1.0;
            paint = mix(vec3(1.0, 0.8, 0.18), vec3(0.86, 0.56, 0.06), cover(abs(l - 0.66) - 0.07));
            paint = mix(paint, vec3(0.9, 0.62, 0.1), cover(0.88 - l));
        } else if (mode == 5) {
            d = star(p);
            paint = vec3(1.0, 0.82, 0.2);
        } else if (mode == 6) {
            d = heart(p);
            paint = vec3(0.92, 0.22, 0.32);
        } else if (mode == 7) {
            d = min(segment(p, vec2(-0.62, 0.02), vec2(-0.18, -0.45)), segment(p, vec2(-0.18, -0.45), vec2(0.66, 0.52))) - 0.15;
            paint = vec3(0.25, 0.8, 0.35);
        } else {
            d = min(segment(p, vec2(-0.6, -0.6), vec2(0.6, 0.6)), segment(p, vec2(-0.6, 0.6), vec2(0.6, -0.6))) - 0.15;
            paint = vec3(0.9, 0.25, 0.25);
        }
        alpha = cover(d);
    }
    if (vFill < 1.5) {
        float turn = atan(vUv.x, vUv.y) / 6.28318531;
        if (turn < 0.0) turn += 1.0;
        if (vFill < 0.0) turn = 1.0 - turn;
        if (turn > abs(vFill)) alpha = 0.0;
    }
    fragColor = vec4(vColor.rgb * paint, vColor.a * alpha);
}
)";

// A picture from a file: its texture stretched over the rectangle (vUv is the offset from the
// centre), tinted, with the rectangle's rounded corners and the radial fill cut.
constexpr const char* kCanvasImageFs = R"(
in vec2 vUv;
in vec4 vColor;
in vec4 vShape;
in float vFill;
uniform sampler2D uImage;
layout(location = 0) out vec4 fragColor;
void main() {
    vec2 t = vec2(0.5 + vUv.x / (2.0 * vShape.x), 0.5 - vUv.y / (2.0 * vShape.y));
    vec4 texel = texture(uImage, t);
    vec2 q = abs(vUv) - vShape.xy + vec2(vShape.z);
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vShape.z;
    float alpha = clamp(0.5 - d / max(fwidth(d), 1e-5), 0.0, 1.0);
    if (vFill < 1.5) {
        float turn = atan(vUv.x, vUv.y) / 6.28318531;
        if (turn < 0.0) turn += 1.0;
        if (vFill < 0.0) turn = 1.0 - turn;
        if (turn > abs(vFill)) alpha = 0.0;
    }
    fragColor = vec4(texel.rgb * vColor.rgb, texel.a * vColor.a * alpha);
}
)";

// init() reads this as five attributes starting at x, u, r, halfW and fill, with 3, 2, 4, 4 and 1
// floats, so the fields of a group must stay adjacent and in order. u and v are atlas coordinates
// for text, and the offset from the rectangle's centre for rectangles and pictures.
struct CanvasVertex {
    float x, y, z;
    float u, v;
    float r, g, b, a;
    float halfW, halfH, radius, mode;
    float fill;
};

// The first four floats are read together as aDisc, so cx to radius must stay in this order.
struct ShadowInstance {
    float cx, cy, cz, radius, alpha;
};

// Joins the prelude and the parts into one shader. The prelude goes first because #version has to
// precede all other code. Success is not checked here; linkAll() asks later.
GLuint compile(GLenum kind, const char* prelude, std::initializer_list<const char*> parts) {
    std::vector<const char*> src{prelude};
    src.insert(src.end(), parts.begin(), parts.end());
    GLuint s = glCreateShader(kind);
    glShaderSource(s, GLsizei(src.size()), src.data(), nullptr);
    glCompileShader(s);
    return s;
}

// Every program is compiled and linked before any status is asked for: a driver that
// compiles in the background (a browser's does) then works on all of them at once instead
// of stopping at each question.
struct ProgramSource {
    // These lists only refer to arrays that live for the duration of the linkAll() call, so a
    // ProgramSource must not be kept; Pending holds on to object names and `out` alone.
    std::initializer_list<const char*> vs, fs;
    GLuint* out;
};

// All or nothing: on failure each `out` is 0, no program is left behind and `error` describes the
// first program that failed.
bool linkAll(const char* prelude, std::initializer_list<ProgramSource> programs, std::string* error) {
    struct Pending {
        GLuint v, f, p;
        GLuint* out;
    };
    std::vector<Pending> pending;
    for (const ProgramSource& src : programs) {
        Pending q{compile(GL_VERTEX_SHADER, prelude, src.vs), compile(GL_FRAGMENT_SHADER, prelude, src.fs),
                  glCreateProgram(), src.out};
        glAttachShader(q.p, q.v);
        glAttachShader(q.p, q.f);
        glLinkProgram(q.p);
        pending.push_back(q);
    }
    bool ok = true;
    for (const Pending& q : pending) {
        GLint linked = 0;
        // After the first failure nothing more is asked; the remaining programs are only deleted.
        if (ok) glGetProgramiv(q.p, GL_LINK_STATUS, &linked);
        if (ok && !linked) {
            ok = false;
            // The shader that failed says why; a link of two sound shaders says it itself.
            char log[2048] = {0};
            // Doubles as a flag: if it is unchanged after the loop, both shaders compiled and the
            // program's own log holds the reason.
            std::string what = "shader link: ";
            for (auto [shader, name] : {std::pair{q.v, "vertex"}, std::pair{q.f, "fragment"}}) {
                GLint compiled = 0;
                glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
                if (!compiled) {
                    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
                    what = std::string(name) + " shader: ";
                    break;
                }
            }
            if (what == "shader link: ") glGetProgramInfoLog(q.p, sizeof log, nullptr, log);
            if (error) *error = what + log;
        }
        // GL keeps an attached shader alive until its program is deleted, so a linked program is
        // unaffected.
        glDeleteShader(q.v);
        glDeleteShader(q.f);
        if (ok) {
            *q.out = q.p;
        } else {
            glDeleteProgram(q.p);
            *q.out = 0;
        }
    }
    if (!ok)
        for (const Pending& q : pending)
            if (*q.out) {
                // Only programs accepted before the failure still have a name in their slot at
                // this point.
                glDeleteProgram(*q.out);
                *q.out = 0;
            }
    return ok;
}

// With a buffer bound, glVertexAttribPointer takes a byte offset in the shape of a pointer.
const void* offsetPtr(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

void setColor3(GLint loc, Color c) { glUniform3f(loc, c.r, c.g, c.b); }

}  // namespace

// The GL object names and the vertex lists built on the CPU. Whatever adds to `canvas` calls
// begin(), pushes vertices and calls end(); nothing reaches the screen until flushCanvas().
struct GlRenderer::Impl {
    // Not owned: the font given to init() has to outlive the drawing of text.
    const Font* font = nullptr;
    GLuint meshProgram = 0, shadowProgram = 0, skyProgram = 0;
    // Canvas programs by kind: text, rectangle, picture, picture from a file.
    GLuint canvasProgram[4] = {};
    // Indexed by the value of Shape, as are the vertex counts below.
    GLuint shapeVao[kShapeCount] = {}, shapeVbo[kShapeCount] = {};
    GLsizei shapeVertices[kShapeCount] = {};
    GLuint instanceVbo = 0;
    GLuint shadowVao = 0, shadowQuadVbo = 0, shadowInstanceVbo = 0;
    // Has no attributes. The sky triangle needs none, but a core profile context refuses to draw
    // without a vertex array bound.
    GLuint emptyVao = 0;
    GLuint canvasVao = 0, canvasVbo = 0;
    GLuint atlas = 0;
    // Uniform locations.
    GLint meshViewProj = -1, meshEye = -1, meshLightDir = -1, meshLightColor = -1, meshAmbient = -1, meshFogColor = -1,
          meshFog = -1;
    GLint shadowViewProj = -1, shadowEye = -1, shadowFogColor = -1, shadowFog = -1;
    GLint skyTop = -1, skyBottom = -1;
    GLint canvasProj[4] = {-1, -1, -1, -1}, canvasAtlas = -1, canvasImage = -1;
    // Textures of the pictures from files, made on first use, by picture serial.
    std::map<uint64_t, GLuint> imageTextures;
    int drawableW = 0, drawableH = 0;
    PixelRect view;
    // Refilled by drawScene() and kept between frames so that its memory is reused.
    std::vector<ShadowInstance> shadows;
    std::vector<CanvasVertex> canvas;
    // Consecutive vertices drawn with one canvas program.
    enum Kind { kText = 0, kRect = 1, kPicture = 2, kImage = 3 };
    // first and count are vertices in `canvas`, not bytes, and hold only until the next flush.
    struct Run {
        int kind;
        size_t first, count;
        GLuint texture = 0;  // kImage: the picture's
    };
    std::vector<Run> runs;
    // Continues the last run if kind and texture match, otherwise opens a new one. Two rectangles
    // and then a line of text make two runs, the first with 12 vertices. Runs are never reordered,
    // so later items cover earlier ones.
    void begin(int kind, GLuint texture = 0) {
        if (runs.empty() || runs.back().kind != kind || runs.back().texture != texture)
            runs.push_back({kind, canvas.size(), 0, texture});
    }

    // Uploads a picture the first time its serial is seen and reuses that texture until the
    // renderer is destroyed. New pixels under an old serial are therefore not picked up.
    GLuint textureOf(const Picture& p) {
        auto it = imageTextures.find(p.serial);
        if (it != imageTextures.end()) return it->second;
        GLuint t = 0;
        glGenTextures(1, &t);
        // Replaces whatever the active unit had bound, the atlas included; flushCanvas() binds the
        // atlas again before it draws.
        glBindTexture(GL_TEXTURE_2D, t);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, p.width, p.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
        // Icons are drawn much smaller than their files on a phone: mipmaps keep them smooth.
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        imageTextures.emplace(p.serial, t);
        return t;
    }
    // Counts from the run's own start, so a run continued by begin() grows to include the new
    // vertices. Needs a begin() before it.
    void end() { runs.back().count = canvas.size() - runs.back().first; }
    std::vector<Font::Quad> glyphs;

    ~Impl() {
        // Without the context (never initialised, or the window already closed) its
        // objects went with it.
        if (!meshProgram || !SDL_GL_GetCurrentContext()) return;
        glDeleteProgram(meshProgram);
        glDeleteProgram(shadowProgram);
        glDeleteProgram(skyProgram);
        for (GLuint p : canvasProgram) glDeleteProgram(p);
        for (auto& [serial, t] : imageTextures) glDeleteTextures(1, &t);
        glDeleteVertexArrays(kShapeCount, shapeVao);
        glDeleteBuffers(kShapeCount, shapeVbo);
        GLuint buffers[] = {instanceVbo, shadowQuadVbo, shadowInstanceVbo, canvasVbo};
        glDeleteBuffers(4, buffers);
        GLuint vaos[] = {shadowVao, emptyVao, canvasVao};
        glDeleteVertexArrays(3, vaos);
        glDeleteTextures(1, &atlas);
    }

    // Packs start, 1 / span and an on switch for fogAmount(). An empty or reversed range switches
    // fog off and avoids dividing by zero.
    void setFog(GLint colorLoc, GLint fogLoc, const RenderScene& s) {
        setColor3(colorLoc, s.fogColor);
        float span = s.fogEnd - s.fogStart;
        glUniform3f(fogLoc, s.fogStart, span > 0 ? 1.0f / span : 0.0f, s.fog && span > 0 ? 1.0f : 0.0f);
    }

    // Two triangles. (cx, cy) is the centre of the whole rectangle, not of the part left after a
    // cut, because the fragment shaders measure the outline from there.
    void quad(float x0, float y0, float x1, float y1, Color c, const float shape[4], float fill, float cx, float cy) {
        auto vert = [&](float x, float y) {
            canvas.push_back(
                {x, y, 0.0f, x - cx, y - cy, c.r, c.g, c.b, c.a, shape[0], shape[1], shape[2], shape[3], fill});
        };
        vert(x0, y0);
        vert(x1, y0);
        vert(x1, y1);
        vert(x0, y0);
        vert(x1, y1);
        vert(x0, y1);
    }

    void addRect(const CanvasRect& r) {
        if (r.color.a <= 0.0f || r.rect.width <= 0.0f || r.rect.height <= 0.0f) return;
        float amount = clamp01(r.fillAmount);
        // Zero fill draws nothing, but a rectangle without a fill mode ignores fillAmount
        // altogether.
        if (r.fill != CanvasFill::None && amount <= 0.0f) return;
        const Rect& b = r.rect;
        float hw = b.width * 0.5f, hh = b.height * 0.5f;
        float cx = b.x + hw, cy = b.y + hh;
        float x0 = b.x, y0 = b.y, x1 = b.x + b.width, y1 = b.y + b.height;
        float fill = 2.0f;  // no radial cut
        // Bars are cut here; the rounded outline still belongs to the whole rectangle.
        if (r.fill == CanvasFill::Horizontal) {
            // With x = 10, width 200 and amount 0.25, the bar covers 10 to 60, or 160 to 210 when
            // filled from the end.
            if (r.fillFromEnd)
                x0 = x1 - b.width * amount;
            else
                x1 = x0 + b.width * amount;
        } else if (r.fill == CanvasFill::Vertical) {
            // y grows upward, so a vertical bar rises from the bottom edge unless it is filled
            // from the end.
            if (r.fillFromEnd)
                y0 = y1 - b.height * amount;
            else
                y1 = y0 + b.height * amount;
        } else if (r.fill == CanvasFill::Radial && amount < 1.0f) {
            // The sign carries the direction to the shader. The amount is above 0 here, so it
            // cannot be lost; a full circle keeps 2.0 and skips the cut.
            fill = r.fillFromEnd ? -amount : amount;
        }
        // A picture's enum value plus one is its mode in kCanvasFs, so the two orders have to be
        // kept in step. Mode 0 is the plain rectangle.
        float mode = r.picture == CanvasPicture::None ? 0.0f : float(int(r.picture) + 1);
        // A radius beyond the shorter half side would bend the outline out of shape: a 100 by 20
        // rectangle asking for 30 gets 10.
        const float shape[4] = {hw, hh, std::clamp(r.cornerRadius, 0.0f, std::min(hw, hh)), mode};
        // A built-in picture takes precedence over an image, and an image of zero width falls back
        // to a plain rectangle. A rectangle with a radial cut goes to the picture program, because
        // the rectangle program has no code for it.
        if (r.image && r.picture == CanvasPicture::None && r.image->width > 0)
            begin(kImage, textureOf(*r.image));
        else
            begin(mode == 0.0f && fill > 1.5f ? kRect : kPicture);
        quad(x0, y0, x1, y1, r.color, shape, fill, cx, cy);
        end();
    }

    // Appends glyph quads of one line; (x, baseline) in the line's own plane, placed by
    // `model` when given (3D text).
    void addTextLine(std::string_view text, float size, bool bold, float x, float baseline, Color c,
                     const Mat4* model) {
        glyphs.clear();
        font->layout(text, size, x, baseline, &glyphs, bold);
        // A line of nothing but spaces adds no quads and can leave a run of zero vertices, which
        // flushCanvas() skips.
        begin(kText);
        for (const Font::Quad& g : glyphs) {
            // Corners go bottom-left, bottom-right, top-right, top-left. The texture coordinates
            // below follow the same order, and the indices 0 1 2 and 0 2 3 split the quad into two
            // triangles.
            Vec3 p[4] = {{g.x0, g.y0, 0}, {g.x1, g.y0, 0}, {g.x1, g.y1, 0}, {g.x0, g.y1, 0}};
            if (model)
                for (Vec3& v : p) v = model->transformPoint(v);
            const float u[4] = {g.s0, g.s1, g.s1, g.s0}, v[4] = {g.t0, g.t0, g.t1, g.t1};
            for (int k : {0, 1, 2, 0, 2, 3})
                canvas.push_back({p[k].x, p[k].y, p[k].z, u[k], v[k], c.r, c.g, c.b, c.a, 0, 0, 0, 1.0f, 2.0f});
        }
        end();
    }

    // Lays out a block of lines split at '\n', the first baseline at `baseline`, each line
    // placed across `width` from `left` by the alignment.
    void addTextBlock(std::string_view text, float size, bool bold, TextAlign align, float left, float width,
                      float baseline, Color c, const Mat4* model) {
        size_t start = 0;
        // The `<=` gives text ending in a newline its last, empty line; after the final line start
        // is size + 1 and the loop stops.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            if (!line.empty()) {
                float w = font->measure(line, size, bold);
                float x = align == TextAlign::Left    ? left
                          : align == TextAlign::Right ? left + width - w
                                                      : left + (width - w) * 0.5f;
                addTextLine(line, size, bold, x, baseline, c, model);
            }
            // Empty lines move the baseline too: in "a\n\nb" the b sits two spacings below the a.
            baseline -= lineSpacing(size);
            start = end + 1;
        }
    }

    // Agrees with the loop in addTextBlock(): empty text counts as one line, and so does the end
    // after a final newline.
    static size_t lineCount(std::string_view text) { return size_t(std::count(text.begin(), text.end(), '\n')) + 1; }

    // Draws what has been collected, in order, and empties both lists. It leaves blending on,
    // depth writes and culling on, and the depth test as `depthTest` asks.
    void flushCanvas(const Mat4& proj, bool depthTest) {
        // Runs without vertices may still be waiting; they are dropped so that they do not mix
        // with the next batch.
        if (canvas.empty()) {
            runs.clear();
            return;
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, atlas);
        glBindVertexArray(canvasVao);
        glBindBuffer(GL_ARRAY_BUFFER, canvasVbo);
        // Fresh storage on each flush lets the driver keep the old contents for draws that are
        // still under way.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(canvas.size() * sizeof(CanvasVertex)), canvas.data(), GL_STREAM_DRAW);
        // These quads run counter-clockwise in y-up space, the opposite of the front face set in
        // init(). World text and trails also have to show from both sides.
        glDisable(GL_CULL_FACE);
        if (depthTest)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        // Blended pixels must not write depth, or the soft edge of one glyph could hide something
        // drawn behind it later.
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        for (int k = 0; k < 4; ++k) {
            glUseProgram(canvasProgram[k]);
            glUniformMatrix4fv(canvasProj[k], 1, GL_FALSE, proj.m);
        }
        glUseProgram(canvasProgram[kImage]);
        // Pictures sample unit 1 and text unit 0, so changing between them never disturbs the
        // atlas binding.
        glUniform1i(canvasImage, 1);
        // Text is selected last because the loop starts with current = kText and switches programs
        // only on a change.
        glUseProgram(canvasProgram[kText]);
        glUniform1i(canvasAtlas, 0);
        int current = kText;
        GLuint bound = 0;
        for (const Run& r : runs) {
            if (r.count == 0) continue;
            if (r.kind != current) glUseProgram(canvasProgram[r.kind]);
            current = r.kind;
            if (r.kind == kImage && r.texture != bound) {
                glActiveTexture(GL_TEXTURE1);
                glBindTexture(GL_TEXTURE_2D, r.texture);
                // Back to unit 0, where the rest of the renderer expects its texture calls to
                // land.
                glActiveTexture(GL_TEXTURE0);
                bound = r.texture;
            }
            glDrawArrays(GL_TRIANGLES, GLint(r.first), GLsizei(r.count));
            ++drawCalls;
        }
        // Put back for the next pass and the next clear: glClear leaves the depth buffer alone
        // while depth writes are off.
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        canvas.clear();
        runs.clear();
    }

    // Trails go through the plain rectangle program: a rectangle far larger than any
    // triangle covers it whole, so each vertex keeps its own colour.
    void drawTrails(const RenderScene& s, const Mat4& viewProj) {
        // trailPositions and trailColors run in parallel, with three entries per triangle.
        if (s.trailPositions.empty()) return;
        // With u and v at 0, the distance to this outline is -1000000, so coverage clamps to 1 and
        // only the colour and alpha of the vertices remain.
        const float shape[4] = {1e6f, 1e6f, 0.0f, 0.0f};
        begin(kRect);
        for (size_t i = 0; i < s.trailPositions.size(); ++i) {
            const Vec3 p = s.trailPositions[i];
            const Color c = s.trailColors[i];
            canvas.push_back(
                {p.x, p.y, p.z, 0.0f, 0.0f, c.r, c.g, c.b, c.a, shape[0], shape[1], shape[2], shape[3], 2.0f});
        }
        end();
        flushCanvas(viewProj, true);
    }

    // Set back to 0 by beginFrame(), so it counts the draws of the current frame.
    int drawCalls = 0;
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
GlRenderer::~GlRenderer() = default;

// Needs a current context and a successful pb::gl::load() beforehand; `gles` must match the kind
// of context, since it picks the GLSL version. ready_ is set only at the very end.
bool GlRenderer::init(const Font& font, bool gles, std::string* error) {
    Impl& m = *impl_;
    m.font = &font;
    const char* pre = gles ? kEsPrelude : kCorePrelude;
    // The canvas programs are listed in the order of Impl::Kind, because runs use the kind as an
    // index. kFogFunction stands before the shaders that call it.
    if (!linkAll(pre,
                 {{{kMeshVs}, {kFogFunction, kMeshFs}, &m.meshProgram},
                  {{kShadowVs}, {kFogFunction, kShadowFs}, &m.shadowProgram},
                  {{kSkyVs}, {kSkyFs}, &m.skyProgram},
                  {{kCanvasVs}, {kCanvasTextFs}, &m.canvasProgram[0]},
                  {{kCanvasVs}, {kCanvasRectFs}, &m.canvasProgram[1]},
                  {{kCanvasVs}, {kCanvasFs}, &m.canvasProgram[2]},
                  {{kCanvasVs}, {kCanvasImageFs}, &m.canvasProgram[3]}},
                 error))
        return false;
    for (int k = 0; k < 4; ++k) m.canvasProj[k] = glGetUniformLocation(m.canvasProgram[k], "uProj");

    m.meshViewProj = glGetUniformLocation(m.meshProgram, "uViewProj");
    m.meshEye = glGetUniformLocation(m.meshProgram, "uEye");
    m.meshLightDir = glGetUniformLocation(m.meshProgram, "uLightDir");
    m.meshLightColor = glGetUniformLocation(m.meshProgram, "uLightColor");
    m.meshAmbient = glGetUniformLocation(m.meshProgram, "uAmbient");
    m.meshFogColor = glGetUniformLocation(m.meshProgram, "uFogColor");
    m.meshFog = glGetUniformLocation(m.meshProgram, "uFog");
    m.shadowViewProj = glGetUniformLocation(m.shadowProgram, "uViewProj");
    m.shadowEye = glGetUniformLocation(m.shadowProgram, "uEye");
    // The shadow shader never reads this colour, so the location may be -1; glUniform3f silently
    // ignores that.
    m.shadowFogColor = glGetUniformLocation(m.shadowProgram, "uFogColor");
    m.shadowFog = glGetUniformLocation(m.shadowProgram, "uFog");
    m.skyTop = glGetUniformLocation(m.skyProgram, "uTop");
    m.skyBottom = glGetUniformLocation(m.skyProgram, "uBottom");
    m.canvasAtlas = glGetUniformLocation(m.canvasProgram[Impl::kText], "uAtlas");
    m.canvasImage = glGetUniformLocation(m.canvasProgram[Impl::kImage], "uImage");

    // One vertex array per primitive: positions from its own buffer, the per-instance
    // placement and colour from the shared instance buffer (pointed at per batch).
    glGenVertexArrays(kShapeCount, m.shapeVao);
    glGenBuffers(kShapeCount, m.shapeVbo);
    glGenBuffers(1, &m.instanceVbo);
    for (int i = 0; i < kShapeCount; ++i) {
        // The cast relies on the Shape values running from 0 to kShapeCount - 1.
        MeshData mesh = buildPrimitive(static_cast<Shape>(i));
        m.shapeVertices[i] = GLsizei(mesh.positions.size());
        glBindVertexArray(m.shapeVao[i]);
        glBindBuffer(GL_ARRAY_BUFFER, m.shapeVbo[i]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.positions.size() * sizeof(Vec3)), mesh.positions.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3), offsetPtr(0));
        // Divisor 1 moves an attribute on once per instance instead of once per vertex. The
        // setting is stored in the vertex array, which leaves only the pointers to drawScene().
        for (GLuint a = 1; a <= 7; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
    }

    // A square from -1 to 1 as two triangles, drawn once for each shadow.
    const float corners[12] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glGenVertexArrays(1, &m.shadowVao);
    glGenBuffers(1, &m.shadowQuadVbo);
    glGenBuffers(1, &m.shadowInstanceVbo);
    glBindVertexArray(m.shadowVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.shadowQuadVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), offsetPtr(0));
    // glVertexAttribPointer remembers the buffer bound when it is called, so this must come
    // between the corner attribute and the per-disc ones.
    glBindBuffer(GL_ARRAY_BUFFER, m.shadowInstanceVbo);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ShadowInstance), offsetPtr(0));
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, sizeof(ShadowInstance), offsetPtr(offsetof(ShadowInstance, alpha)));
    glVertexAttribDivisor(2, 1);

    glGenVertexArrays(1, &m.emptyVao);

    glGenVertexArrays(1, &m.canvasVao);
    glGenBuffers(1, &m.canvasVbo);
    glBindVertexArray(m.canvasVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.canvasVbo);
    const GLsizei stride = sizeof(CanvasVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, offsetPtr(offsetof(CanvasVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, offsetPtr(offsetof(CanvasVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, offsetPtr(offsetof(CanvasVertex, r)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, offsetPtr(offsetof(CanvasVertex, halfW)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 1, GL_FLOAT, GL_FALSE, stride, offsetPtr(offsetof(CanvasVertex, fill)));
    // Unbound so that later attribute calls cannot alter the canvas's vertex array by accident.
    glBindVertexArray(0);

    // The atlas is one channel of coverage: R8 exists in GL 3.3 and GLES 3.0 alike.
    glGenTextures(1, &m.atlas);
    glBindTexture(GL_TEXTURE_2D, m.atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.atlasWidth(), font.atlasHeight(), 0, GL_RED, GL_UNSIGNED_BYTE,
                 font.atlas().data());
    // The atlas has no mipmaps, and GL's default minifying filter expects them; without this line
    // the texture would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // Faces are wound so that their outside looks clockwise on screen (see render_mesh.h and
    // the left-handed projection in math.h).
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    // Equal depth passes, so of two surfaces at the same depth the later one shows. That is why
    // drawScene() pushes see-through surfaces back.
    glDepthFunc(GL_LEQUAL);
    // Colour blends by alpha; the frame's own alpha stays opaque for screenshots.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    // GL keeps an error until it is asked for, so one question here covers the calls above.
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        if (error) *error = "OpenGL error " + std::to_string(e) + " while setting up the renderer";
        return false;
    }
    ready_ = true;
    return true;
}

// Clears the whole drawable to black, bars included, and then narrows the viewport to the view for
// the draws that follow.
void GlRenderer::beginFrame(int drawableWidth, int drawableHeight, PixelRect view) {
    Impl& m = *impl_;
    m.drawableW = drawableWidth;
    m.drawableH = drawableHeight;
    m.view = view;
    m.drawCalls = 0;
    // glClear obeys both the scissor and the depth mask, so both are reset first, whatever the
    // last frame left behind.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, drawableWidth, drawableHeight);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(view.x, view.y, view.width, view.height);
}

namespace {
// How far see-through surfaces are pushed back in depth (see drawScene): by the surface's
// depth slope and by steps of the depth buffer.
constexpr float kTransparentDepthSlope = 0.0f;
// Positive values push away from the eye, given that smaller depth wins under GL_LEQUAL.
constexpr float kTransparentDepthSteps = 4.0f;
}  // namespace

// The order matters: sky, then opaque shapes, which fill the depth buffer, then shadows,
// see-through shapes and trails, which test against that depth but do not write it.
void GlRenderer::drawScene(const RenderScene& s) {
    Impl& m = *impl_;
    // Only the game view: the bars stay black.
    glEnable(GL_SCISSOR_TEST);
    // glClear ignores the viewport, so the scissor is what confines the background colour to the
    // view.
    glScissor(m.view.x, m.view.y, m.view.width, m.view.height);
    glClearColor(s.background.r, s.background.g, s.background.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // Without a camera the frame shows just the background colour.
    if (!s.hasCamera) return;

    if (s.hasSky) {
        // With the depth test off no depth is written either, so shapes at any distance still draw
        // over the sky.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        // The sky triangle runs counter-clockwise and would be culled as a back face.
        glDisable(GL_CULL_FACE);
        glUseProgram(m.skyProgram);
        setColor3(m.skyTop, s.skyTop);
        setColor3(m.skyBottom, s.skyBottom);
        glBindVertexArray(m.emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glEnable(GL_CULL_FACE);
        ++m.drawCalls;
    }

    // Applied from right to left: world to camera first, then camera to clip space.
    const Mat4 viewProj = s.projection * s.view;
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glUseProgram(m.meshProgram);
    glUniformMatrix4fv(m.meshViewProj, 1, GL_FALSE, viewProj.m);
    glUniform3f(m.meshEye, s.cameraPosition.x, s.cameraPosition.y, s.cameraPosition.z);
    glUniform3f(m.meshLightDir, s.lightDirection.x, s.lightDirection.y, s.lightDirection.z);
    setColor3(m.meshLightColor, s.lightColor);
    setColor3(m.meshAmbient, s.ambient);
    m.setFog(m.meshFogColor, m.meshFog, s);

    glBindBuffer(GL_ARRAY_BUFFER, m.instanceVbo);
    // Opaque and see-through instances go up together once; each batch picks out its part through
    // `first`.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.instances.size() * sizeof(DrawInstance)), s.instances.data(),
                 GL_STREAM_DRAW);
    auto drawBatches = [&](const std::vector<DrawBatch>& batches) {
        for (const DrawBatch& b : batches) {
            int shape = static_cast<int>(b.shape);
            glBindVertexArray(m.shapeVao[shape]);
            glBindBuffer(GL_ARRAY_BUFFER, m.instanceVbo);
            // GLES 3.0 cannot start a draw at a later instance, so the pointers are moved to the
            // batch's first one instead. Within an instance, column 2 of the matrix starts 2 * 4 *
            // 4 = 32 bytes into model.
            size_t base = size_t(b.first) * sizeof(DrawInstance);
            for (GLuint col = 0; col < 4; ++col)
                glVertexAttribPointer(1 + col, 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                                      offsetPtr(base + offsetof(DrawInstance, model) + col * 4 * sizeof(float)));
            glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                                  offsetPtr(base + offsetof(DrawInstance, color)));
            glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                                  offsetPtr(base + offsetof(DrawInstance, patternColor)));
            glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                                  offsetPtr(base + offsetof(DrawInstance, pattern)));
            glDrawArraysInstanced(GL_TRIANGLES, 0, m.shapeVertices[shape], GLsizei(b.count));
            ++m.drawCalls;
        }
    };
    drawBatches(s.opaque);

    // From here on things blend with the picture so far and are still hidden by opaque shapes, but
    // do not hide one another through depth.
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    if (!s.shadows.empty()) {
        m.shadows.clear();
        for (const ShadowDisc& d : s.shadows)
            m.shadows.push_back({d.center.x, d.center.y, d.center.z, d.radius, d.alpha});
        glUseProgram(m.shadowProgram);
        glUniformMatrix4fv(m.shadowViewProj, 1, GL_FALSE, viewProj.m);
        glUniform3f(m.shadowEye, s.cameraPosition.x, s.cameraPosition.y, s.cameraPosition.z);
        m.setFog(m.shadowFogColor, m.shadowFog, s);
        glBindVertexArray(m.shadowVao);
        glBindBuffer(GL_ARRAY_BUFFER, m.shadowInstanceVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.shadows.size() * sizeof(ShadowInstance)), m.shadows.data(),
                     GL_STREAM_DRAW);
        // Culling has to come back on right after this draw, because the see-through shapes below
        // rely on it.
        glDisable(GL_CULL_FACE);  // a flat disc: no back to hide
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(m.shadows.size()));
        glEnable(GL_CULL_FACE);
        ++m.drawCalls;
    }
    if (!s.transparent.empty()) {
        // The shadows may have switched programs. The mesh uniforms set above are stored in the
        // program and still hold.
        glUseProgram(m.meshProgram);
        // A see-through surface never wins a depth tie: where one lies flush with an opaque
        // one (a pond under the path), the opaque one shows instead of stripes of both. The
        // push is a few steps of the depth buffer, far less than any gap a level means.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(kTransparentDepthSlope, kTransparentDepthSteps);
        drawBatches(s.transparent);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    // Drawn last, over see-through surfaces. flushCanvas() turns blending on again and keeps the
    // depth test, so opaque shapes still hide trails.
    m.drawTrails(s, viewProj);
}

// Glyph corners are moved into world space on the CPU, so the texts of a scene share one flush and
// one matrix even though each has its own model.
void GlRenderer::drawWorldText(const RenderScene& s) {
    Impl& m = *impl_;
    if (!s.hasCamera || s.texts.empty()) return;
    for (const WorldText& t : s.texts) {
        if (t.text.empty() || t.color.a <= 0.0f || t.size <= 0.0f) continue;
        // The block is centred on the object's origin vertically, aligned on it across.
        float blockHeight = t.size + float(Impl::lineCount(t.text) - 1) * lineSpacing(t.size);
        // One line of size 2 with an ascent of 1.6 gets its baseline at 1 - 1.6 = -0.6 and so
        // reaches from -1 to 1.
        float baseline = blockHeight * 0.5f - m.font->ascent(t.size);
        m.addTextBlock(t.text, t.size, false, t.align, 0.0f, 0.0f, baseline, t.color, &t.model);
    }
    m.flushCanvas(s.projection * s.view, true);
}

// Draws the list's items in order, later ones on top, in canvas units with the origin at the
// bottom left. Consecutive items under the same clip share a flush.
void GlRenderer::drawCanvas(const CanvasDrawList& list, float canvasWidth, float canvasHeight) {
    Impl& m = *impl_;
    if (list.empty() || canvasWidth <= 0 || canvasHeight <= 0) return;
    const Mat4 proj = Mat4::ortho(0, canvasWidth, 0, canvasHeight, -1, 1);
    // Pixels per canvas unit, needed only for the scissor; vertices are scaled by the projection
    // and the viewport.
    const float sx = float(m.view.width) / canvasWidth, sy = float(m.view.height) / canvasHeight;
    // Items under a mask are drawn in runs with the scissor on their clip rectangle.
    bool clipped = false;
    Rect clip;
    auto setClip = [&](bool on, const Rect& r) {
        // An unchanged clip returns early, which keeps neighbouring items in one batch.
        if (on == clipped &&
            (!on || (r.x == clip.x && r.y == clip.y && r.width == clip.width && r.height == clip.height)))
            return;
        // What has been queued belongs to the old clip, so it must be drawn before the scissor
        // changes.
        m.flushCanvas(proj, false);
        clipped = on;
        clip = r;
        if (!on) {
            glDisable(GL_SCISSOR_TEST);
            return;
        }
        glEnable(GL_SCISSOR_TEST);
        // The scissor counts window pixels from the bottom left, hence the view's offset. Rounding
        // goes outward so that no partly covered pixel is lost: with sx = 0.5 and the view at 0, x
        // = 11 and width 20 give 5 to 16.
        int x0 = m.view.x + int(std::floor(r.x * sx)), y0 = m.view.y + int(std::floor(r.y * sy));
        int x1 = m.view.x + int(std::ceil((r.x + r.width) * sx)), y1 = m.view.y + int(std::ceil((r.y + r.height) * sy));
        // glScissor rejects negative sizes, so an inside-out clip becomes an empty one that hides
        // its items.
        glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    };
    for (const CanvasDrawList::Item& item : list.items()) {
        if (item.kind == CanvasDrawList::Kind::Rect) {
            const CanvasRect& r = list.rect(item);
            setClip(r.clipped, r.clip);
            m.addRect(r);
            continue;
        }
        const CanvasText& t = list.text(item);
        std::string_view text = list.textOf(t);
        // Checked before setClip(), so text that would not show cannot force a flush.
        if (text.empty() || t.color.a <= 0.0f || t.size <= 0.0f) continue;
        setClip(t.clipped, t.clip);
        float blockHeight = t.size + float(Impl::lineCount(text) - 1) * lineSpacing(t.size);
        // For a rectangle from y = 100 with height 50 and a block 20 high, the top is 150 when
        // aligned to the top, 120 to the bottom and 135 in the middle.
        float top = t.valign == TextVAlign::Top      ? t.rect.y + t.rect.height
                    : t.valign == TextVAlign::Bottom ? t.rect.y + blockHeight
                                                     : t.rect.y + (t.rect.height + blockHeight) * 0.5f;
        m.addTextBlock(text, t.size, t.bold, t.align, t.rect.x, t.rect.width, top - m.font->ascent(t.size), t.color,
                       nullptr);
    }
    // The remaining items are drawn under the last clip before the next line lifts it, so that the
    // scissor does not leak into the following pass.
    m.flushCanvas(proj, false);
    setClip(false, {});
}

// Reads the whole drawable, bars included, as RGBA with the bottom row first. It reads the back
// buffer, whose contents are undefined after a swap, so call it before swapping.
void GlRenderer::readPixels(std::vector<uint8_t>& rgba) {
    Impl& m = *impl_;
    rgba.resize(size_t(m.drawableW) * size_t(m.drawableH) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, m.drawableW, m.drawableH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

// Only hands the queued commands to the driver; it does not swap the buffers.
void GlRenderer::endFrame() { glFlush(); }

int GlRenderer::drawCalls() const { return impl_->drawCalls; }

}  // namespace pb::desktop
