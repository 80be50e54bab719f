// Small physics scenes for the prop tests: a world with the slow-motion pieces, stones on
// the stone layer, barrels and the trace lines that props write.
#pragma once

#include <string>
#include <vector>

#include "feedback/audio_manager.h"
#include "platform/audio.h"
#include "platform/collider.h"
#include "platform/physics.h"
#include "platform/rigidbody.h"
#include "platform/settings.h"
#include "platform/trace.h"
#include "props/explosives.h"
#include "props/slow_motion.h"
#include "props/stone_contact.h"
#include "support/game_fixture.h"

namespace pb::test {

// Writes its object's name to the event log each time it is switched on.
class EnableNote : public Component {
    PB_COMPONENT(EnableNote, Component)
public:
    void onEnable() override { world().system<EventLog>().add(gameObject().name(), "enabled"); }
};

inline constexpr int kBarrelLayer = 8;

struct PropsScene : GameFixture {
    PropsScene() {
        make<SlowMotionController>("SlowMotionController");
        make<SlowMoManager>("SlowMoManager");
        // The effect player, with the player's sound on.
        world().settings().setInt("SOUND", 1);
        GameObject* player = world().createObject("AudioManager");
        auto* fx = player->addComponent<AudioChannel>();
        auto* secondary = world().createObject("Secondary", player)->addComponent<AudioChannel>();
        auto* manager = player->addComponent<AudioManager>();
        manager->fxSource = Ref<AudioChannel>(fx);
        manager->secondaryFxSource = Ref<AudioChannel>(secondary);
    }

    PhysicsWorld& physics() { return world().system<PhysicsWorld>(); }

    GameObject* object(const std::string& name, Vec3 pos, GameObject* parent = nullptr) {
        GameObject* o = world().createObject(name, parent);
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
    BoxCollider* box(GameObject* o, Vec3 size, bool trigger = false) {
        auto* c = o->addComponent<BoxCollider>();
        c->setSize(size);
        c->setIsTrigger(trigger);
        return c;
    }
    // A wide static floor whose top is at y = 0.
    GameObject* ground() {
        GameObject* g = object("Ground", {0, -0.5f, 0});
        box(g, {200, 1, 200});
        return g;
    }
    // A small ball on the stone layer, flying at `velocity` without gravity.
    Rigidbody* stone(Vec3 pos, Vec3 velocity, const std::string& name = "Stone") {
        GameObject* o = throwStone(world(), {.at = pos, .velocity = velocity, .mass = 0.2f, .name = name});
        return o->getComponent<Rigidbody>();
    }
    // A barrel with an inactive effect child, reaching the barrel layer and `extraMask`.
    BarrelExplosive* barrel(const std::string& name, Vec3 pos, float power = 800.0f,
                            uint32_t mask = layerBit(kBarrelLayer)) {
        GameObject* o = object(name, pos);
        o->setLayer(kBarrelLayer);
        box(o, {0.8f, 1.0f, 0.8f});
        body(o, 1.0f);
        GameObject* fx = object(name + "Fx", {0, 0, 0}, o);
        fx->setActive(false);
        fx->addComponent<EnableNote>();
        auto* b = o->addComponent<BarrelExplosive>();
        b->explodeFx = Ref<GameObject>(fx);
        b->power = power;
        b->layerMask = int(mask);
        return b;
    }
    // A contact as the physics step would deliver it, for thresholds that must hold exactly.
    static Collision contact(GameObject* other, Vec3 relativeVelocity) { return contactWith(other, relativeVelocity); }
    // The log lines of objects switched on, without their frame numbers.
    std::vector<std::string> enabled() {
        std::vector<std::string> out;
        for (const std::string& l : log().lines()) out.push_back(l.substr(l.find(' ') + 1));
        return out;
    }
};

}  // namespace pb::test
