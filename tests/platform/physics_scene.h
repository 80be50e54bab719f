// Small scenes for the physics tests: a world stepped one physics step per frame, shape
// helpers and a component that records the contacts and triggers it hears about.
#pragma once

#include <functional>
#include <vector>

#include "platform/collider.h"
#include "platform/physics.h"
#include "platform/rigidbody.h"
#include "platform/world.h"

namespace pb::test {

// What one side heard, copied out of the callback.
struct Heard {
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;
    Rigidbody* rigidbody = nullptr;
    Collider* thisCollider = nullptr;
    Vec3 relativeVelocity;
    Vec3 impulse;
    int contactCount = 0;
    ContactPoint contact;
    // Read from the physics world during the callback, so every listener called in one step stores
    // the same number. Tests compare it to match both sides of a contact or to order later ones.
    uint64_t step = 0;
};

class Recorder : public Component {
    PB_COMPONENT(Recorder, Component)
public:
    std::vector<Heard> hits;
    // Raw pointers, usable only while the colliders live; a destroyed object is freed at the end
    // of its frame.
    std::vector<Collider*> triggers;
    std::function<void(const Collision&)> onHit;
    std::function<void(Collider&)> onTrigger;

    void onCollisionEnter(const Collision& c) override {
        // The collision is copied field by field because tests read it long after the callback has
        // returned. With a contact count of zero, an empty contact point is stored instead of
        // reading the first array element.
        Heard h{c.collider,
                c.gameObject,
                c.rigidbody,
                c.thisCollider,
                c.relativeVelocity,
                c.impulse,
                c.contactCount,
                c.contactCount ? c.contacts[0] : ContactPoint{},
                world().system<PhysicsWorld>().stepCount()};
        hits.push_back(h);
        // The hook runs after the record is stored, so a hook that destroys objects cannot lose
        // the hit that set it off.
        if (onHit) onHit(c);
    }
    void onTriggerEnter(Collider& other) override {
        triggers.push_back(&other);
        if (onTrigger) onTrigger(other);
    }
    int hitsFrom(const GameObject* o) const {
        int n = 0;
        for (const Heard& h : hits)
            if (h.gameObject == o) ++n;
        return n;
    }
};

struct Scene {
    World world;
    // Must stay declared after the world: members are initialised in declaration order, and this
    // reference is taken from it.
    PhysicsWorld& physics = world.system<PhysicsWorld>();

    // One physics step per frame.
    void steps(int n) {
        // Each frame advances 0.02 seconds, so steps(50) simulates one second.
        for (int i = 0; i < n; ++i) world.frame(0.02);
    }

    GameObject* object(const char* name, Vec3 pos, GameObject* parent = nullptr) {
        // The position is local under a parent and in world space without one. A head at {0, 1, 0}
        // under a bird at {0, 0, 10} therefore lands at {0, 1, 10}.
        GameObject* o = world.createObject(name, parent);
        if (parent)
            o->transform().setLocalPosition(pos);
        else
            o->transform().setPosition(pos);
        return o;
    }
    Rigidbody* body(GameObject* o, float mass = 1.0f, bool gravity = true) {
        auto* rb = o->addComponent<Rigidbody>();
        rb->setMass(mass);
        rb->setUseGravity(gravity);
        return rb;
    }
    BoxCollider* boxShape(GameObject* o, Vec3 size) {
        auto* c = o->addComponent<BoxCollider>();
        c->setSize(size);
        return c;
    }
    SphereCollider* sphereShape(GameObject* o, float r) {
        auto* c = o->addComponent<SphereCollider>();
        c->setRadius(r);
        return c;
    }
    // A wide static floor whose top is at y = 0.
    GameObject* ground() {
        // The box is 1 high and centred at -0.5, so it spans -1 to 0. It gets no rigidbody, which
        // is what makes it static.
        GameObject* g = object("Ground", {0, -0.5f, 0});
        boxShape(g, {40, 1, 40});
        return g;
    }
    // The origin is the sphere's centre, so a ball at rest on the ground has y near r, not 0.
    GameObject* ball(Vec3 pos, float r = 0.5f, float mass = 1.0f, bool gravity = true) {
        GameObject* o = object("Ball", pos);
        sphereShape(o, r);
        body(o, mass, gravity);
        return o;
    }
};

}  // namespace pb::test
