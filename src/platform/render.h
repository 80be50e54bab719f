// What a scene puts on screen, free of any graphics API: coloured primitive meshes, one
// directional light with ambient, the sky gradient and fog, blob shadows and short particle
// bursts. The desktop renderer reads these through a RenderScene snapshot
// (render_scene.h); tests read them directly.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/random.h"

namespace pb {

class TypeRegistry;

// Built-in meshes. Sizes follow the usual engine primitives so that a scale in data means
// the same thing everywhere: box 1 x 1 x 1, sphere of diameter 1, cylinder and capsule of
// diameter 1 and height 2, cone of base diameter 1 and height 1 (base at y = 0), plane of
// 10 x 10 facing +y. All are centred on the object except the cone's base.
enum class Shape { Box, Sphere, Cylinder, Cone, Capsule, Plane };
inline constexpr int kShapeCount = 6;

// Their names in data: "box", "sphere", "cylinder", "cone", "capsule", "plane".
inline constexpr std::array<std::string_view, kShapeCount> kShapeNames = {"box",  "sphere",  "cylinder",
                                                                          "cone", "capsule", "plane"};
inline const char* shapeName(Shape shape) { return kShapeNames[static_cast<int>(shape)].data(); }
std::optional<Shape> shapeFromName(std::string_view name);

// A two-colour surface pattern painted over a mesh: bands across the mesh's local x axis
// ("stripes"), a chequerboard ("checks"), or soft swells across x bent along v, with no
// hard edge, that melt into an even tint in the distance ("waves", for water). Pattern
// coordinates are the mesh's local position: u = x, v = y + z, so the pattern covers the
// top and the sides of a box alike.
enum class Pattern { None, Stripes, Checks, Waves };
inline constexpr std::array<std::string_view, 4> kPatternNames = {"none", "stripes", "checks", "waves"};

// Draws one primitive in a flat colour, optionally with a pattern whose offset can move
// (water, conveyor belts). A transparent renderer blends with what is behind it by the
// colour's alpha and is drawn after every opaque one, farthest first.
class MeshRenderer : public Component {
    PB_COMPONENT(MeshRenderer, Component)
public:
    // The name under which the pattern's offset is set (the renderer's one texture).
    static constexpr std::string_view kMainTexture = "_MainTex";

    Shape shape = Shape::Box;  // by name in data
    Color color{0.8f, 0.8f, 0.8f, 1.0f};
    bool transparent = false;
    Pattern pattern = Pattern::None;
    // The second colour of the pattern (its alpha follows `color`).
    Color patternColor{1.0f, 1.0f, 1.0f, 1.0f};
    // Repeats per local unit along u and v (one repeat = one band of each colour).
    Vec2 patternScale{2.0f, 2.0f};
    // Shift of the pattern in repeats; moving it scrolls the pattern.
    Vec2 patternOffset{0.0f, 0.0f};

    void fields(FieldVisitor& v) override;
    void checkData(std::vector<DataError>& errors) override;

    void setColor(Color c) { color = c; }
    void setAlpha(float a) { color.a = clamp01(a); }
    void setTransparent(bool t) { transparent = t; }
    // Sets the offset of the named texture; false (and nothing changes) for a name this
    // renderer does not have.
    bool setTextureOffset(std::string_view textureName, Vec2 offset);
};

// The sun: shines along its object's forward axis. The first enabled light of the scene is
// the one used; without one the renderer uses a soft light from above and behind.
class Light : public Component {
    PB_COMPONENT(Light, Component)
public:
    Color color{1.0f, 0.96f, 0.9f, 1.0f};
    float intensity = 1.0f;
    // Added to every surface whatever its facing, so shadowed sides keep their colour.
    Color ambient{0.42f, 0.46f, 0.55f, 1.0f};

    void fields(FieldVisitor& v) override;
    Vec3 direction() const { return transform().forward(); }
};

// Sky and fog of a scene. The sky is a vertical gradient behind everything; it can swap
// to an alternate pair of colours (a mood change during play) with a short blend.
// Fog fades surfaces linearly toward the fog colour between fogStart and fogEnd
// (distance from the camera, in units).
class Environment : public Component {
    PB_COMPONENT(Environment, Component)
public:
    Color skyTop{0.33f, 0.62f, 0.95f, 1.0f};
    Color skyBottom{0.78f, 0.9f, 1.0f, 1.0f};
    Color alternateTop{0.55f, 0.2f, 0.75f, 1.0f};
    Color alternateBottom{1.0f, 0.55f, 0.35f, 1.0f};
    // Real seconds a swap takes (slow motion does not drag it out); 0 swaps at once.
    float blendSeconds = 0.4f;
    bool fog = true;
    Color fogColor{0.78f, 0.9f, 1.0f, 1.0f};
    float fogStart = 25.0f;
    float fogEnd = 90.0f;

    void fields(FieldVisitor& v) override;
    void awake() override;
    void update() override;

    // Shows the alternate sky (true) or the normal one (false), blending over blendSeconds.
    void useAlternateSky(bool alternate);
    bool usingAlternateSky() const { return alternate_; }
    // Replaces the normal sky's colours (and shows them at once when it is the one shown).
    void setSky(Color top, Color bottom);
    // The colours to draw this frame.
    Color currentTop() const { return currentTop_; }
    Color currentBottom() const { return currentBottom_; }

private:
    bool alternate_ = false;
    float blend_ = 0.0f;  // 0 normal sky .. 1 alternate sky
    Color currentTop_, currentBottom_;
    void refresh();
};

// A soft dark disc on the ground under the object: on the first still collider below it (a
// hill, a raised walkway), else at groundHeight. It shrinks and fades as the object rises
// above that ground, and is gone above fadeHeight.
class BlobShadow : public Component {
    PB_COMPONENT(BlobShadow, Component)
public:
    float radius = 0.5f;
    float opacity = 0.45f;
    // World height of the ground where no collider lies below the object.
    float groundHeight = 0.0f;
    // Height above the ground at which the shadow has faded out.
    float fadeHeight = 6.0f;

    void fields(FieldVisitor& v) override;
    void checkData(std::vector<DataError>& errors) override;

    struct Footprint {
        Vec3 center;  // on the ground
        float radius = 0;
        float alpha = 0;
        bool visible() const { return alpha > 0.0f && radius > 0.0f; }
    };
    // Where and how dark the shadow is for the object's current world position.
    Footprint footprint() const;
    // Height of the ground under a world point (see above).
    float groundBelow(Vec3 p) const;

private:
    static constexpr float kLift = 0.25f;      // a ray from just above the feet finds the surface stood on
    static constexpr int kMaxLookThrough = 6;  // bodies and own colliders passed before giving up
};

// A short burst of small cubes flying out of the object's position: sparks, dust, feathers.
// The particles live in world space, move in game time (slow motion slows them) under
// gravity, and shrink away over their lifetime. Their random spread comes from the
// component's own generator, so effects never change the game's random sequence.
class ParticleBurst : public Component {
    PB_COMPONENT(ParticleBurst, Component)
public:
    // Bursts larger than this are cut to it (with a warning): a typo must not stall a frame.
    static constexpr int kMaxCount = 512;

    int count = 16;
    Color color{1.0f, 0.85f, 0.3f, 1.0f};
    // Initial speed in units per second; each particle gets 50 %..100 % of it.
    float speed = 4.0f;
    float lifetime = 0.6f;
    // Edge of a particle at birth, in units.
    float size = 0.15f;
    float gravity = 9.81f;
    // Half-angle of the cone around the object's up axis the particles leave in (180: all
    // directions).
    float spreadDegrees = 180.0f;
    bool playOnEnable = true;

    struct Particle {
        Vec3 position;
        Vec3 velocity;
        float age = 0;
    };

    void fields(FieldVisitor& v) override;
    void awake() override;
    void onEnable() override;
    void update() override;

    // Starts a new burst at the object's current position (replacing one in flight).
    void play();
    void stop() { particles_.clear(); }
    bool playing() const { return !particles_.empty(); }
    const std::vector<Particle>& particles() const { return particles_; }
    // Edge length of a particle at its age: shrinks to nothing over the lifetime.
    float sizeAt(float age) const;

private:
    std::vector<Particle> particles_;
    Random random_;
    bool warned_ = false;
};

// Registers MeshRenderer, Light, Environment, BlobShadow and ParticleBurst.
void registerRenderTypes(TypeRegistry& registry);

}  // namespace pb
