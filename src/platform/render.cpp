/*
 * Binds the drawable scene components to design data and works out the values a renderer reads
 * from them. The fields() methods hand members to a visitor under their data names, and the
 * checkData() methods append range errors to the caller's list. Environment and ParticleBurst
 * carry state from frame to frame in update(), while BlobShadow stores no result and casts its
 * rays again on each footprint() call.
 */
#include "platform/render.h"

#include <algorithm>
#include <cmath>

#include "platform/data.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/world.h"

namespace pb {

std::optional<Shape> shapeFromName(std::string_view name) {
    // The loop index is cast straight to Shape, so kShapeNames and the enum must stay in the same
    // order: "cone" is found at index 3 and gives Shape::Cone. The match is exact, case included.
    for (int i = 0; i < kShapeCount; ++i)
        if (name == kShapeNames[size_t(i)]) return static_cast<Shape>(i);
    return std::nullopt;
}

// --- MeshRenderer ---

void MeshRenderer::fields(FieldVisitor& v) {
    v.field("shape", shape, kShapeNames);
    v.field("color", color);
    v.field("transparent", transparent);
    v.field("pattern", pattern, kPatternNames);
    v.field("patternColor", patternColor);
    v.field("patternScale", patternScale);
    v.field("patternOffset", patternOffset);
    v.op("setTransparent", &MeshRenderer::setTransparent);
    v.op("setAlpha", &MeshRenderer::setAlpha);
}

void MeshRenderer::checkData(std::vector<DataError>& errors) {
    if (patternScale.x < 0 || patternScale.y < 0)
        errors.push_back({"", "",
                          "MeshRenderer: patternScale: expected 0 or more on each axis, found " +
                              std::to_string(patternScale.x) + ", " + std::to_string(patternScale.y)});
}

bool MeshRenderer::setTextureOffset(std::string_view textureName, Vec2 offset) {
    if (textureName != kMainTexture) return false;
    patternOffset = offset;
    return true;
}

// --- Light ---

void Light::fields(FieldVisitor& v) {
    v.field("color", color);
    v.field("intensity", intensity);
    v.field("ambient", ambient);
}

// --- Environment ---

void Environment::fields(FieldVisitor& v) {
    v.field("skyTop", skyTop);
    v.field("skyBottom", skyBottom);
    v.field("alternateTop", alternateTop);
    v.field("alternateBottom", alternateBottom);
    v.field("blendSeconds", blendSeconds);
    v.field("fog", fog);
    v.field("fogColor", fogColor);
    v.field("fogStart", fogStart);
    v.field("fogEnd", fogEnd);
    v.op("useAlternateSky", &Environment::useAlternateSky);
}

void Environment::awake() { refresh(); }

void Environment::refresh() {
    currentTop_ = lerp(skyTop, alternateTop, blend_);
    currentBottom_ = lerp(skyBottom, alternateBottom, blend_);
}

void Environment::update() {
    float target = alternate_ ? 1.0f : 0.0f;
    if (blend_ != target) {
        float dt = world().time().unscaledDeltaTime;
        // Dividing real time by blendSeconds turns it into a share of the whole blend: at 0.4
        // seconds, a 0.1 second frame moves blend_ by 0.25. A duration of 0 or less jumps to the
        // target and avoids the division.
        blend_ = blendSeconds > 0.0f ? moveTowards(blend_, target, dt / blendSeconds) : target;
    }
    refresh();
}

void Environment::useAlternateSky(bool alternate) {
    alternate_ = alternate;
    // Only the instant case touches blend_ here; a timed swap is left to update() and starts from
    // the current blend_, so turning back halfway causes no jump in colour.
    if (blendSeconds <= 0.0f) blend_ = alternate ? 1.0f : 0.0f;
    refresh();
}

void Environment::setSky(Color top, Color bottom) {
    skyTop = top;
    skyBottom = bottom;
    refresh();
}

// --- BlobShadow ---

void BlobShadow::fields(FieldVisitor& v) {
    v.field("radius", radius);
    v.field("opacity", opacity);
    v.field("groundHeight", groundHeight);
    v.field("fadeHeight", fadeHeight);
}

void BlobShadow::checkData(std::vector<DataError>& errors) {
    // Negated so that NaN, for which the comparison is false, is reported as well.
    if (!(radius >= 0.0f))
        errors.push_back({"", "/radius", "BlobShadow: radius must be 0 or more, found " + std::to_string(radius)});
    if (!(fadeHeight > 0.0f))
        errors.push_back(
            {"", "/fadeHeight", "BlobShadow: fadeHeight must be above 0, found " + std::to_string(fadeHeight)});
}

float BlobShadow::groundBelow(Vec3 p) const {
    // The first still surface under the object: the ground, a hill, a walkway. Bodies that
    // move (stones, birds, barrels) and the object's own colliders are looked through.
    PhysicsWorld& physics = world().system<PhysicsWorld>();
    const GameObject& self = gameObject();
    Vec3 from = p + Vec3{0, kLift, 0};
    // The lift is added to the reach so that the ray still ends fadeHeight below p: with the
    // default of 6 it runs 6.25 from 0.25 above.
    float left = kLift + fadeHeight;
    for (int i = 0; i < kMaxLookThrough && left > 0.0f; ++i) {
        RaycastHit hit;
        if (!physics.raycast(from, {0, -1, 0}, hit, left, kDefaultRaycastLayers, QueryTriggers::Ignore)) break;
        const GameObject* o = hit.gameObject();
        bool own = false;
        // Climbs from the hit object through its parents, so a collider on a child of this object
        // counts as its own.
        for (const GameObject* at = o; at && !own; at = at->transform().parent()) own = at == &self;
        // A ray meets a box up to its collision margin early: a surface found just above the
        // feet is the one they stand on.
        if (!own && !hit.rigidbody()) return std::min(hit.point.y, p.y);
        // The next ray starts 0.01 below the hit to get past the surface just met, and the budget
        // shrinks by the same step so that the total reach stays fixed.
        left -= hit.distance + 0.01f;
        from = hit.point - Vec3{0, 0.01f, 0};
    }
    return groundHeight;
}

BlobShadow::Footprint BlobShadow::footprint() const {
    Vec3 p = transform().position();
    Footprint f;
    const float ground = groundBelow(p);
    f.center = {p.x, ground, p.z};
    float height = p.y - ground;
    // Below the ground (sunk into water, fallen through) there is nothing to shade.
    if (height < 0.0f || fadeHeight <= 0.0f) return f;
    // k runs from 1 on the ground to 0 at fadeHeight. With the default values, a height of 3 gives
    // k = 0.5, radius 0.375 and alpha 0.225.
    float k = 1.0f - clamp01(height / fadeHeight);
    // A high object throws a smaller, fainter shadow; it never shrinks below half size.
    f.radius = radius * (0.5f + 0.5f * k);
    f.alpha = clamp01(opacity) * k;
    return f;
}

// --- ParticleBurst ---

void ParticleBurst::fields(FieldVisitor& v) {
    v.field("count", count);
    v.field("color", color);
    v.field("speed", speed);
    v.field("lifetime", lifetime);
    v.field("size", size);
    v.field("gravity", gravity);
    v.field("spreadDegrees", spreadDegrees);
    v.field("playOnEnable", playOnEnable);
    v.op("play", &ParticleBurst::play);
    v.op("stop", &ParticleBurst::stop);
}

void ParticleBurst::awake() {
    // Seeded from the world's seed and this component's creation order: the same run makes
    // the same sparks, and the game's own generator is left alone.
    random_.reseed(world().config().seed * 0x9E3779B97F4A7C15ull + creationOrder());
}

void ParticleBurst::onEnable() {
    if (playOnEnable) play();
}

void ParticleBurst::play() {
    int n = count;
    if (n > kMaxCount) {
        if (!warned_)
            logWarning("render", "object \"" + gameObject().name() + "\": ParticleBurst count " +
                                     std::to_string(count) + " is cut to " + std::to_string(kMaxCount));
        warned_ = true;
        n = kMaxCount;
    }
    // Cleared before the early return, so playing with a count or lifetime of 0 still ends the
    // burst in flight.
    particles_.clear();
    if (n <= 0 || lifetime <= 0.0f) return;
    const Transform& t = transform();
    Vec3 origin = t.position();
    Quat toWorld = Quat::fromToRotation(Vec3::up(), t.up());
    // The cosine bounds the cap: 180 degrees gives -1 and the full sphere, 90 gives about 0 and a
    // half sphere, 0 gives 1 and a single direction.
    float cosMax = std::cos(std::clamp(spreadDegrees, 0.0f, 180.0f) * kDegToRad);
    particles_.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        // Uniform over the spherical cap around local up.
        float cosTheta = 1.0f - random_.value() * (1.0f - cosMax);
        float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
        float phi = random_.range(0.0f, 360.0f) * kDegToRad;
        Vec3 dir{sinTheta * std::cos(phi), cosTheta, sinTheta * std::sin(phi)};
        float s = speed * random_.range(0.5f, 1.0f);
        particles_.push_back({origin, toWorld * dir * s, 0.0f});
    }
}

void ParticleBurst::update() {
    if (particles_.empty()) return;
    float dt = world().time().deltaTime;
    for (Particle& p : particles_) {
        // Velocity changes before position, so the move already includes this frame's gravity;
        // swapping the two steps would alter the flight path.
        p.velocity.y -= gravity * dt;
        p.position += p.velocity * dt;
        p.age += dt;
    }
    // sizeAt() has shrunk to 0 by this age, so particles vanish without a visible pop.
    std::erase_if(particles_, [this](const Particle& p) { return p.age >= lifetime; });
}

float ParticleBurst::sizeAt(float age) const {
    if (lifetime <= 0.0f) return 0.0f;
    return size * (1.0f - clamp01(age / lifetime));
}

void registerRenderTypes(TypeRegistry& r) {
    r.add<MeshRenderer>();
    r.add<Light>();
    r.add<Environment>();
    r.add<BlobShadow>();
    r.add<ParticleBurst>();
}

}  // namespace pb
