#include "platform/desktop/gl_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <SDL.h>

#include "platform/desktop/font.h"
#include "platform/desktop/gl.h"
#include "platform/render_mesh.h"

namespace pb::desktop {

using namespace pb::gl;

PixelRect letterbox(int w, int h, float cw, float ch) {
    if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0) return {0, 0, std::max(w, 0), std::max(h, 0)};
    float scale = std::min(float(w) / cw, float(h) / ch);
    int vw = std::max(1, int(std::lround(cw * scale))), vh = std::max(1, int(std::lround(ch * scale)));
    vw = std::min(vw, w);
    vh = std::min(vh, h);
    return {(w - vw) / 2, (h - vh) / 2, vw, vh};
}

namespace {

// Shader bodies carry no #version: the prelude picks GLSL 3.30 core or GLSL ES 3.00.
constexpr const char* kCorePrelude = "#version 330 core\n";
constexpr const char* kEsPrelude = "#version 300 es\nprecision highp float;\nprecision highp int;\n";

constexpr const char* kFogFunction = R"(
uniform vec3 uFogColor;
uniform vec3 uFog;  // start, 1 / (end - start), 1 when on
float fogAmount(float dist) { return uFog.z * clamp((dist - uFog.x) * uFog.y, 0.0, 1.0); }
)";

constexpr const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aM0;
layout(location = 2) in vec4 aM1;
layout(location = 3) in vec4 aM2;
layout(location = 4) in vec4 aM3;
layout(location = 5) in vec4 aColor;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec4 vColor;
void main() {
    vec4 w = mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vColor = aColor;
    gl_Position = uViewProj * w;
}
)";

// Flat shading from the surface's own slope: one normal per face, right under any scale.
constexpr const char* kMeshFs = R"(
in vec3 vWorld;
in vec4 vColor;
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
    vec3 c = vColor.rgb * (uAmbient + uLightColor * lit);
    fragColor = vec4(mix(c, uFogColor, fogAmount(length(toEye))), vColor.a);
}
)";

constexpr const char* kShadowVs = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aDisc;   // centre, radius
layout(location = 2) in float aAlpha;
uniform mat4 uViewProj;
out vec2 vCorner;
out float vAlpha;
out vec3 vWorld;
void main() {
    // Lifted a little so the disc never fights with the ground it lies on.
    vec3 w = aDisc.xyz + vec3(aCorner.x * aDisc.w, 0.02, aCorner.y * aDisc.w);
    vCorner = aCorner;
    vAlpha = aAlpha;
    vWorld = w;
    gl_Position = uViewProj * vec4(w, 1.0);
}
)";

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

// Modes: 0 rounded rectangle (vUv is the offset from its centre), 1 text (vUv samples the
// atlas), 2 rounded rectangle filled clockwise from the top up to vFill of a turn.
constexpr const char* kCanvasFs = R"(
in vec2 vUv;
in vec4 vColor;
in vec4 vShape;
in float vFill;
uniform sampler2D uAtlas;
layout(location = 0) out vec4 fragColor;
void main() {
    float alpha;
    if (vShape.w > 0.5 && vShape.w < 1.5) {
        alpha = texture(uAtlas, vUv).r;
    } else {
        vec2 q = abs(vUv) - vShape.xy + vec2(vShape.z);
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vShape.z;
        alpha = clamp(0.5 - d / max(fwidth(d), 1e-4), 0.0, 1.0);
        if (vShape.w > 1.5) {
            float turn = atan(vUv.x, vUv.y) / 6.28318530718;
            if (turn < 0.0) turn += 1.0;
            if (turn > vFill) alpha = 0.0;
        }
    }
    fragColor = vec4(vColor.rgb, vColor.a * alpha);
}
)";

struct CanvasVertex {
    float x, y, z;
    float u, v;
    float r, g, b, a;
    float halfW, halfH, radius, mode;
    float fill;
};

struct ShadowInstance {
    float cx, cy, cz, radius, alpha;
};

GLuint compile(GLenum kind, const char* prelude, std::initializer_list<const char*> parts, std::string* error) {
    std::vector<const char*> src{prelude};
    src.insert(src.end(), parts.begin(), parts.end());
    GLuint s = glCreateShader(kind);
    glShaderSource(s, GLsizei(src.size()), src.data(), nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {0};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint link(const char* prelude, std::initializer_list<const char*> vs, std::initializer_list<const char*> fs,
            std::string* error) {
    GLuint v = compile(GL_VERTEX_SHADER, prelude, vs, error);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, prelude, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {0};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        if (error) *error = std::string("shader link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

const void* offsetPtr(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

void setColor3(GLint loc, Color c) { glUniform3f(loc, c.r, c.g, c.b); }

}  // namespace

struct GlRenderer::Impl {
    const Font* font = nullptr;
    GLuint meshProgram = 0, shadowProgram = 0, skyProgram = 0, canvasProgram = 0;
    GLuint shapeVao[kShapeCount] = {}, shapeVbo[kShapeCount] = {};
    GLsizei shapeVertices[kShapeCount] = {};
    GLuint instanceVbo = 0;
    GLuint shadowVao = 0, shadowQuadVbo = 0, shadowInstanceVbo = 0;
    GLuint emptyVao = 0;
    GLuint canvasVao = 0, canvasVbo = 0;
    GLuint atlas = 0;
    // Uniform locations.
    GLint meshViewProj = -1, meshEye = -1, meshLightDir = -1, meshLightColor = -1, meshAmbient = -1, meshFogColor = -1,
          meshFog = -1;
    GLint shadowViewProj = -1, shadowEye = -1, shadowFogColor = -1, shadowFog = -1;
    GLint skyTop = -1, skyBottom = -1;
    GLint canvasProj = -1, canvasAtlas = -1;
    int drawableW = 0, drawableH = 0;
    PixelRect view;
    std::vector<ShadowInstance> shadows;
    std::vector<CanvasVertex> canvas;
    std::vector<Font::Quad> glyphs;

    ~Impl() {
        // Without the context (never initialised, or the window already closed) its
        // objects went with it.
        if (!meshProgram || !SDL_GL_GetCurrentContext()) return;
        glDeleteProgram(meshProgram);
        glDeleteProgram(shadowProgram);
        glDeleteProgram(skyProgram);
        glDeleteProgram(canvasProgram);
        glDeleteVertexArrays(kShapeCount, shapeVao);
        glDeleteBuffers(kShapeCount, shapeVbo);
        GLuint buffers[] = {instanceVbo, shadowQuadVbo, shadowInstanceVbo, canvasVbo};
        glDeleteBuffers(4, buffers);
        GLuint vaos[] = {shadowVao, emptyVao, canvasVao};
        glDeleteVertexArrays(3, vaos);
        glDeleteTextures(1, &atlas);
    }

    void setFog(GLint colorLoc, GLint fogLoc, const RenderScene& s) {
        setColor3(colorLoc, s.fogColor);
        float span = s.fogEnd - s.fogStart;
        glUniform3f(fogLoc, s.fogStart, span > 0 ? 1.0f / span : 0.0f, s.fog && span > 0 ? 1.0f : 0.0f);
    }

    void quad(float x0, float y0, float x1, float y1, float z, const float uv[4], Color c, const float shape[4],
              float fill, bool uvFromCentre, float cx, float cy) {
        auto vert = [&](float x, float y, float u, float v) {
            if (uvFromCentre) {
                u = x - cx;
                v = y - cy;
            }
            canvas.push_back({x, y, z, u, v, c.r, c.g, c.b, c.a, shape[0], shape[1], shape[2], shape[3], fill});
        };
        vert(x0, y0, uv[0], uv[1]);
        vert(x1, y0, uv[2], uv[1]);
        vert(x1, y1, uv[2], uv[3]);
        vert(x0, y0, uv[0], uv[1]);
        vert(x1, y1, uv[2], uv[3]);
        vert(x0, y1, uv[0], uv[3]);
    }

    void addRect(const CanvasRect& r) {
        if (r.color.a <= 0.0f || r.rect.width <= 0.0f || r.rect.height <= 0.0f) return;
        float amount = clamp01(r.fillAmount);
        if (r.fill != FillMethod::None && amount <= 0.0f) return;
        const Rect& b = r.rect;
        float hw = b.width * 0.5f, hh = b.height * 0.5f;
        float radius = std::clamp(r.cornerRadius, 0.0f, std::min(hw, hh));
        float cx = b.x + hw, cy = b.y + hh;
        float x0 = b.x, y0 = b.y, x1 = b.x + b.width, y1 = b.y + b.height;
        float mode = 0.0f;
        // Bars are cut on the CPU; the rounded outline still belongs to the whole rectangle.
        if (r.fill == FillMethod::Horizontal) {
            if (r.fillReversed) x0 = x1 - b.width * amount;
            else x1 = x0 + b.width * amount;
        } else if (r.fill == FillMethod::Vertical) {
            if (r.fillReversed) y0 = y1 - b.height * amount;
            else y1 = y0 + b.height * amount;
        } else if (r.fill == FillMethod::Radial && amount < 1.0f) {
            mode = 2.0f;
        }
        const float shape[4] = {hw, hh, radius, mode};
        const float uv[4] = {0, 0, 0, 0};
        quad(x0, y0, x1, y1, 0.0f, uv, r.color, shape, amount, true, cx, cy);
    }

    // Appends glyph quads of one line; (x, baseline) in the same space as the vertices.
    void addTextLine(std::string_view text, float size, float x, float baseline, Color color, const Mat4* model) {
        glyphs.clear();
        font->layout(text, size, x, baseline, &glyphs);
        const float shape[4] = {0, 0, 0, 1.0f};
        for (const Font::Quad& g : glyphs) {
            const float uv[4] = {g.s0, g.t0, g.s1, g.t1};
            if (!model) {
                quad(g.x0, g.y0, g.x1, g.y1, 0.0f, uv, color, shape, 1.0f, false, 0, 0);
                continue;
            }
            Vec3 p[4] = {model->transformPoint({g.x0, g.y0, 0}), model->transformPoint({g.x1, g.y0, 0}),
                         model->transformPoint({g.x1, g.y1, 0}), model->transformPoint({g.x0, g.y1, 0})};
            const float u[4] = {g.s0, g.s1, g.s1, g.s0}, v[4] = {g.t0, g.t0, g.t1, g.t1};
            for (int k : {0, 1, 2, 0, 2, 3})
                canvas.push_back({p[k].x, p[k].y, p[k].z, u[k], v[k], color.r, color.g, color.b, color.a, 0, 0, 0,
                                  1.0f, 1.0f});
        }
    }

    float alignedX(std::string_view text, float size, TextAlign align, float left, float width) const {
        float w = font->measure(text, size);
        switch (align) {
            case TextAlign::Left: return left;
            case TextAlign::Right: return left + width - w;
            case TextAlign::Center: break;
        }
        return left + (width - w) * 0.5f;
    }

    void flushCanvas(const Mat4& proj, bool depthTest) {
        if (canvas.empty()) return;
        glUseProgram(canvasProgram);
        glUniformMatrix4fv(canvasProj, 1, GL_FALSE, proj.m);
        glUniform1i(canvasAtlas, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, atlas);
        glBindVertexArray(canvasVao);
        glBindBuffer(GL_ARRAY_BUFFER, canvasVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(canvas.size() * sizeof(CanvasVertex)), canvas.data(), GL_STREAM_DRAW);
        glDisable(GL_CULL_FACE);
        if (depthTest) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(canvas.size()));
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        canvas.clear();
    }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
GlRenderer::~GlRenderer() = default;

bool GlRenderer::init(const Font& font, bool gles, std::string* error) {
    Impl& m = *impl_;
    m.font = &font;
    const char* pre = gles ? kEsPrelude : kCorePrelude;
    m.meshProgram = link(pre, {kMeshVs}, {kFogFunction, kMeshFs}, error);
    if (!m.meshProgram) return false;
    m.shadowProgram = link(pre, {kShadowVs}, {kFogFunction, kShadowFs}, error);
    if (!m.shadowProgram) return false;
    m.skyProgram = link(pre, {kSkyVs}, {kSkyFs}, error);
    if (!m.skyProgram) return false;
    m.canvasProgram = link(pre, {kCanvasVs}, {kCanvasFs}, error);
    if (!m.canvasProgram) return false;

    m.meshViewProj = glGetUniformLocation(m.meshProgram, "uViewProj");
    m.meshEye = glGetUniformLocation(m.meshProgram, "uEye");
    m.meshLightDir = glGetUniformLocation(m.meshProgram, "uLightDir");
    m.meshLightColor = glGetUniformLocation(m.meshProgram, "uLightColor");
    m.meshAmbient = glGetUniformLocation(m.meshProgram, "uAmbient");
    m.meshFogColor = glGetUniformLocation(m.meshProgram, "uFogColor");
    m.meshFog = glGetUniformLocation(m.meshProgram, "uFog");
    m.shadowViewProj = glGetUniformLocation(m.shadowProgram, "uViewProj");
    m.shadowEye = glGetUniformLocation(m.shadowProgram, "uEye");
    m.shadowFogColor = glGetUniformLocation(m.shadowProgram, "uFogColor");
    m.shadowFog = glGetUniformLocation(m.shadowProgram, "uFog");
    m.skyTop = glGetUniformLocation(m.skyProgram, "uTop");
    m.skyBottom = glGetUniformLocation(m.skyProgram, "uBottom");
    m.canvasProj = glGetUniformLocation(m.canvasProgram, "uProj");
    m.canvasAtlas = glGetUniformLocation(m.canvasProgram, "uAtlas");

    // One vertex array per primitive: positions from its own buffer, the per-instance
    // placement and colour from the shared instance buffer (pointed at per batch).
    glGenVertexArrays(kShapeCount, m.shapeVao);
    glGenBuffers(kShapeCount, m.shapeVbo);
    glGenBuffers(1, &m.instanceVbo);
    for (int i = 0; i < kShapeCount; ++i) {
        MeshData mesh = buildPrimitive(static_cast<Shape>(i));
        m.shapeVertices[i] = GLsizei(mesh.positions.size());
        glBindVertexArray(m.shapeVao[i]);
        glBindBuffer(GL_ARRAY_BUFFER, m.shapeVbo[i]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.positions.size() * sizeof(Vec3)), mesh.positions.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vec3), offsetPtr(0));
        for (GLuint a = 1; a <= 5; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
    }

    const float corners[12] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
    glGenVertexArrays(1, &m.shadowVao);
    glGenBuffers(1, &m.shadowQuadVbo);
    glGenBuffers(1, &m.shadowInstanceVbo);
    glBindVertexArray(m.shadowVao);
    glBindBuffer(GL_ARRAY_BUFFER, m.shadowQuadVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), offsetPtr(0));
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
    glBindVertexArray(0);

    // The atlas is one channel of coverage: R8 exists in GL 3.3 and GLES 3.0 alike.
    glGenTextures(1, &m.atlas);
    glBindTexture(GL_TEXTURE_2D, m.atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font.atlasWidth(), font.atlasHeight(), 0, GL_RED, GL_UNSIGNED_BYTE,
                 font.atlas().data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // Faces are wound so that their outside looks clockwise on screen (see render_mesh.h and
    // the left-handed projection in math.h).
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    // Colour blends by alpha; the frame's own alpha stays opaque for screenshots.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        if (error) *error = "OpenGL error " + std::to_string(e) + " while setting up the renderer";
        return false;
    }
    ready_ = true;
    return true;
}

void GlRenderer::beginFrame(int drawableWidth, int drawableHeight, PixelRect view) {
    Impl& m = *impl_;
    m.drawableW = drawableWidth;
    m.drawableH = drawableHeight;
    m.view = view;
    drawCalls_ = 0;
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, drawableWidth, drawableHeight);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(view.x, view.y, view.width, view.height);
}

void GlRenderer::drawScene(const RenderScene& s) {
    Impl& m = *impl_;
    // Only the game view: the bars stay black.
    glEnable(GL_SCISSOR_TEST);
    glScissor(m.view.x, m.view.y, m.view.width, m.view.height);
    glClearColor(s.background.r, s.background.g, s.background.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    if (!s.hasCamera) return;

    if (s.hasSky) {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glUseProgram(m.skyProgram);
        setColor3(m.skyTop, s.skyTop);
        setColor3(m.skyBottom, s.skyBottom);
        glBindVertexArray(m.emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glEnable(GL_CULL_FACE);
        ++drawCalls_;
    }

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
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.instances.size() * sizeof(DrawInstance)), s.instances.data(),
                 GL_STREAM_DRAW);
    auto drawBatches = [&](const std::vector<DrawBatch>& batches) {
        for (const DrawBatch& b : batches) {
            int shape = static_cast<int>(b.shape);
            glBindVertexArray(m.shapeVao[shape]);
            glBindBuffer(GL_ARRAY_BUFFER, m.instanceVbo);
            size_t base = size_t(b.first) * sizeof(DrawInstance);
            for (GLuint col = 0; col < 4; ++col)
                glVertexAttribPointer(1 + col, 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                                      offsetPtr(base + offsetof(DrawInstance, model) + col * 4 * sizeof(float)));
            glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                                  offsetPtr(base + offsetof(DrawInstance, color)));
            glDrawArraysInstanced(GL_TRIANGLES, 0, m.shapeVertices[shape], GLsizei(b.count));
            ++drawCalls_;
        }
    };
    drawBatches(s.opaque);

    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    if (!s.shadows.empty()) {
        m.shadows.clear();
        for (const ShadowDisc& d : s.shadows) m.shadows.push_back({d.center.x, d.center.y, d.center.z, d.radius, d.alpha});
        glUseProgram(m.shadowProgram);
        glUniformMatrix4fv(m.shadowViewProj, 1, GL_FALSE, viewProj.m);
        glUniform3f(m.shadowEye, s.cameraPosition.x, s.cameraPosition.y, s.cameraPosition.z);
        m.setFog(m.shadowFogColor, m.shadowFog, s);
        glBindVertexArray(m.shadowVao);
        glBindBuffer(GL_ARRAY_BUFFER, m.shadowInstanceVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.shadows.size() * sizeof(ShadowInstance)), m.shadows.data(),
                     GL_STREAM_DRAW);
        glDisable(GL_CULL_FACE);  // a flat disc: no back to hide
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(m.shadows.size()));
        glEnable(GL_CULL_FACE);
        ++drawCalls_;
    }
    if (!s.transparent.empty()) {
        glUseProgram(m.meshProgram);
        drawBatches(s.transparent);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

void GlRenderer::drawWorldText(const RenderScene& s, const std::vector<WorldText>& texts) {
    Impl& m = *impl_;
    if (!s.hasCamera || texts.empty()) return;
    for (const WorldText& t : texts) {
        if (t.text.empty() || t.color.a <= 0.0f) continue;
        float x = m.alignedX(t.text, t.size, t.align, 0.0f, 0.0f);
        m.addTextLine(t.text, t.size, x, 0.0f, t.color, &t.model);
    }
    m.flushCanvas(s.projection * s.view, true);
    ++drawCalls_;
}

void GlRenderer::drawCanvas(const CanvasDrawList& list, float canvasWidth, float canvasHeight) {
    Impl& m = *impl_;
    if (list.empty()) return;
    for (const CanvasDrawList::Item& item : list.items()) {
        if (item.kind == CanvasDrawList::Kind::Rect) {
            m.addRect(list.rect(item));
            continue;
        }
        const CanvasText& t = list.text(item);
        std::string_view text = list.textOf(t);
        if (text.empty() || t.color.a <= 0.0f || t.size <= 0.0f) continue;
        float x = m.alignedX(text, t.size, t.align, t.rect.x, t.rect.width);
        // The line box (descender to ascender, `size` tall) is centred in the rectangle.
        float baseline = t.rect.y + (t.rect.height - t.size) * 0.5f + m.font->descent(t.size);
        m.addTextLine(text, t.size, x, baseline, t.color, nullptr);
    }
    m.flushCanvas(Mat4::ortho(0, canvasWidth, 0, canvasHeight, -1, 1), false);
    ++drawCalls_;
}

void GlRenderer::readPixels(std::vector<uint8_t>& rgba) {
    Impl& m = *impl_;
    rgba.resize(size_t(m.drawableW) * size_t(m.drawableH) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, m.drawableW, m.drawableH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

void GlRenderer::endFrame() { glFlush(); }

}  // namespace pb::desktop
