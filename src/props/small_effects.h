// Small self-contained pieces: a scrolling surface pattern, a constant mover and the
// settings record of a ring of level scenery.
#pragma once

#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"

namespace pb {

// Scrolls the pattern of the object's mesh renderer at a steady rate (water, belts).
class AnimateMaterialUVs : public Component {
    PB_COMPONENT(AnimateMaterialUVs, Component)
public:
    int materialIndex = 0;
    Vec2 uvAnimationRate{1.0f, 0.0f};  // offset units per second of game time
    std::string textureName = "_MainTex";

    void fields(FieldVisitor& v) override;
    void checkData(std::vector<DataError>& errors) override;
    void lateUpdate() override;
    Vec2 offset() const { return uvOffset; }

private:
    Vec2 uvOffset{0.0f, 0.0f};  // grows without wrapping
};

// Moves its object at (3, 3, 3) units per second along its own axes.
class Movement : public Component {
    PB_COMPONENT(Movement, Component)
public:
    Vec3 nMovement{};

    void fields(FieldVisitor& v) override;
    void start() override;
    void update() override;
};

// A surface's physical behaviour.
struct PhysicsSurface {
    float friction = 0.6f;
    float bounciness = 0.0f;
};

// Settings of one ring of scenery around a level region: lift and inset, look, and the
// props placed on it.
struct RegionRing {
    RegionRing(std::string name, float upFactor, float inFactor, Color material, bool shadows, bool collider,
               PhysicsSurface physicsMat, std::vector<Ref<GameObject>> props)
        : name(std::move(name)),
          upFactor(upFactor),
          inFactor(inFactor),
          material(material),
          noShadows(shadows),
          noCollider(collider),
          physicsMat(physicsMat),
          props(std::move(props)) {}

    std::string name;
    float upFactor;
    float inFactor;
    Color material;  // the ring's surface colour
    bool noShadows;
    bool noCollider;
    PhysicsSurface physicsMat;
    std::vector<Ref<GameObject>> props;
};

}  // namespace pb
