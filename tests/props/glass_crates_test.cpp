// Glass panes and their breakers, crates, the launcher and the shape-taking collider.
#include <gtest/gtest.h>

#include "ending/finale_targets.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "props/crates.h"
#include "props_scene.h"

namespace pb::test {
namespace {

// Breaks panes, crashes crates, fires a launcher and swaps a collider's shape, on two scene
// builders that wire the props by hand. A breaker that touches a pane hard enough makes it put a
// copy of its inactive shard set in the world, let go of its frame and play its sound. Exact
// limits are tested by passing a made-up contact to the callback, the whole path by letting the
// physics fly the breaker. Broken things disappear, so tests keep Ref handles or copy values
// beforehand.
struct GlassScene : PropsScene {
    // A pane at `pos`, 2 x 2, facing the path, with one shard set of three pieces.
    BreakGlass* pane(const std::string& name, Vec3 pos, bool trigger = false) {
        GameObject* p = object(name, pos);
        // The scale turns the 1 x 1 collider into a 2 x 2 pane 0.05 thick, and the shard copy has
        // to take it over.
        p->transform().setLocalScale({2, 2, 1});
        box(p, {1, 1, 0.05f}, trigger);
        GameObject* frameObject = object(name + "Frame", {0, 0, 0}, p);
        GameObject* set = object(name + "Shards", {0, 0, 0});
        // The set is a template: while inactive, its shards neither fall nor collide, and a lookup
        // by name finds the active copy instead.
        set->setActive(false);
        for (int i = 0; i < 3; ++i) {
            // The pieces sit side by side at x = -0.3, 0 and 0.3.
            GameObject* s = object("Shard", {float(i) * 0.3f - 0.3f, 0, 0}, set);
            s->addComponent<MeshRenderer>();
            box(s, {0.25f, 0.9f, 0.05f});
            // This mass is a starting value that the pane's ShardMass replaces in the copy.
            body(s, 2.0f);
        }
        GameObject* emitter = object(name + "Sound", {0, 0, 0});
        emitter->setActive(false);
        emitter->addComponent<PlayAudioClip>()->audioClip = "glass";
        auto* g = p->addComponent<BreakGlass>();
        g->BrokenGlassGO = {Ref<GameObject>(set)};
        g->shell = Ref<GameObject>(frameObject);
        g->SoundEmitter = Ref<GameObject>(emitter);
        return g;
    }
    GlassBreaker* breaker(Vec3 pos, Vec3 velocity, float mass = 0.2f) {
        GameObject* o = object("Breaker", pos);
        o->addComponent<SphereCollider>()->setRadius(0.15f);
        Rigidbody* rb = body(o, mass, false);
        // At 12 units a second the sphere crosses the pane's 0.05 in about 4 ms, so stepwise
        // detection could miss it.
        rb->setCollisionDetection(CollisionDetection::Continuous);
        rb->setVelocity(velocity);
        auto* b = o->addComponent<GlassBreaker>();
        b->rb = Ref<Rigidbody>(rb);
        return b;
    }
};

TEST(Glass, ContactSpeedAndImpulseDecideTheBreak) {
    struct Case {
        const char* what;
        bool byVelocity, byImpulse;
        float mass, speed;
        bool breaks;
    };
    // Both limits are 2 and inclusive. Impulse is mass times speed: 0.5 x 4 = 2 breaks, 0.5 x 3.99
    // = 1.995 does not, and 0.1 x 10 = 1 is too little however fast. With both tests off, even 5 x
    // 50 = 250 leaves the pane whole.
    const Case cases[] = {
        {"speed exactly 2", true, false, 0.2f, 2.0f, true},
        {"speed below 2", true, false, 0.2f, 1.99f, false},
        {"impulse: 0.5 mass at 4", false, true, 0.5f, 4.0f, true},
        {"impulse: 0.5 mass at 3.99", false, true, 0.5f, 3.99f, false},
        {"impulse alone ignores a fast light one", false, true, 0.1f, 10.0f, false},
        {"either test", true, true, 0.1f, 2.5f, true},
        {"neither test", false, false, 5.0f, 50.0f, false},
    };
    for (const Case& c : cases) {
        GlassScene f;
        Ref<BreakGlass> g(f.pane("Pane", {0, 1, 5}));
        g->BreakByVelocity = c.byVelocity;
        g->BreakByImpulse = c.byImpulse;
        Ref<GlassBreaker> b(f.breaker({0, 1, 0}, {0, 0, c.speed}, c.mass));
        f.frame();
        // Differs from the body's own velocity on purpose: the slowdown must start from this
        // stored value, so a speed of 2 gives (0.6, -1.2, 1.2).
        b->vel = {1, -2, c.speed};
        // A break empties the breaker's Ref within the callback, so its body is fetched first.
        Rigidbody* rb = b->rb.get();
        b->onCollisionEnter(PropsScene::contact(&g->gameObject(), {0, 0, -c.speed}));
        if (!c.breaks) {
            // A pane that held is remembered by the breaker.
            EXPECT_EQ(b->g.get(), g.get()) << c.what;
        }
        // Every touch slows the projectile, broken or not.
        EXPECT_EQ(rb->velocity(), (Vec3{1, -2, c.speed} * 0.6f)) << c.what;
        EXPECT_EQ(!g, c.breaks) << c.what;
        EXPECT_EQ(!b, c.breaks) << c.what;
    }
}

TEST(Glass, ProjectileThroughAPaneShattersItIntoFallingShards) {
    GlassScene f;
    Ref<BreakGlass> g(f.pane("Pane", {0, 1, 3}));
    g->ShardMass = 0.25f;
    // The alpha of 0.5 is what makes the shards' renderers transparent.
    g->ShardMaterial = {0.5f, 0.8f, 1.0f, 0.5f};
    RecordingAudio& audio = f.world().system<Audio>().record();
    // Copied now, as the pane is gone by the time the shards are compared with it.
    const Color shardLook = g->ShardMaterial;
    f.breaker({0, 1, 0}, {0, 0, 12});
    // The flight of 3 units at 12 takes about 0.25 s; the rest gives the shards time to drop.
    f.runGame(0.5);
    ASSERT_FALSE(g);
    GameObject* set = f.world().find("PaneShards");  // the copy; the template is inactive
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->activeSelf());
    EXPECT_EQ(set->transform().localScale(), (Vec3{2, 2, 1}));
    ASSERT_EQ(set->transform().childCount(), 3u);
    for (GameObject* shard : set->transform().children()) {
        EXPECT_FLOAT_EQ(shard->getComponent<Rigidbody>()->mass(), 0.25f);
        EXPECT_EQ(shard->getComponent<MeshRenderer>()->color, shardLook);
        EXPECT_TRUE(shard->getComponent<MeshRenderer>()->transparent);
        EXPECT_LT(shard->transform().position().y, 1.0f);  // falling
    }
    EXPECT_EQ(audio.clips(), (std::vector<std::string>{"glass"}));
    // The frame stays where it was, on its own.
    GameObject* frameObject = f.world().find("PaneFrame");
    ASSERT_NE(frameObject, nullptr);
    EXPECT_EQ(frameObject->transform().parent(), nullptr);
    EXPECT_EQ(f.world().find("Breaker"), nullptr);
    EXPECT_EQ(f.events("hit").size(), 1u);
}

TEST(Glass, SoftTouchOnlySlowsTheProjectile) {
    GlassScene f;
    Ref<BreakGlass> g(f.pane("Pane", {0, 1, 3}));
    Ref<GlassBreaker> b(f.breaker({0, 1, 0}, {0, 0, 1.5f}));
    // The remembered pane marks the moment of contact, due after about 2 s (3 units at 1.5), well
    // inside the limit of 4.
    f.runUntil([&] { return b && b->g.get() != nullptr; }, 4.0);
    ASSERT_TRUE(g);
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->rb->velocity().z, 1.5f * 0.6f, 0.02f);
}

TEST(Glass, ShardsLastTheirLifetimeOrForEver) {
    struct Case {
        float lifetime;
        double checkAt;
        bool left;
    };
    // Zero and negative lifetimes both mean no limit, so those shards are still there after 30 s.
    for (Case c : {Case{3.0f, 2.9, true}, Case{3.0f, 3.1, false}, Case{0.0f, 30.0, true}, Case{-1.0f, 30.0, true}}) {
        GlassScene f;
        BreakGlass* g = f.pane("Pane", {0, 1, 3});
        g->ShardsLifetime = c.lifetime;
        f.frame();
        g->BreakIt();
        // Read straight after the break, before a frame can remove the pane that hands it out.
        Ref<GameObject> set(g->brokenGlassInstance());
        f.runGame(c.checkAt);
        EXPECT_EQ(set.get() != nullptr, c.left) << c.lifetime << " at " << c.checkAt;
        // The sound emitter goes after its own 2 s.
        EXPECT_EQ(f.world().find("PaneSound(Clone)"), nullptr);
    }
}

TEST(Glass, TapBreaksOnlyAClickablePane) {
    for (bool clickable : {true, false}) {
        GlassScene f;
        GameObject* cam = f.object("Camera", {0, 1, -5});
        cam->setTag("MainCamera");
        auto* camera = cam->addComponent<Camera>();
        Ref<BreakGlass> g(f.pane("Pane", {0, 1, 3}));
        g->BreakByClick = clickable;
        f.frame();
        // A point off the centre but well within the pane (x from -1 to 1, y from 0 to 2),
        // projected so the tap lands on it at any screen size.
        Vec3 p = camera->worldToScreenPoint({0.3f, 1.2f, 3});
        f.world().system<Input>().pushMouseDown({p.x, p.y});
        f.frame();
        f.frame();
        EXPECT_EQ(!g, clickable);
    }
}

TEST(Glass, PassThroughBreakerBreaksEveryPaneAndFliesOn) {
    GlassScene f;
    std::vector<Ref<BreakGlass>> panes;
    // Trigger panes at z = 2, 4, 6 and 8, so contact brings no push from the physics.
    for (int i = 0; i < 4; ++i)
        panes.emplace_back(f.pane("Pane" + std::to_string(i), {0, 1, 2.0f + float(i) * 2}, true));
    Ref<GlassBreaker> b(f.breaker({0, 1, 0}, {0, 0, 10}));
    // In this mode the breaker survives its hits and keeps its full speed instead of dropping to
    // 0.6 of it.
    b->isTriggered = true;
    // The finale's last ball counts the panes; held still here, as no power bar sets its goal.
    auto* count = b->gameObject().addComponent<LastBall>();
    count->setEnabled(false);
    Ref<BreakGlass> first = panes[0];
    // The first pane is about 0.2 s away at speed 10. Stopping right there measures the speed just
    // after one break.
    ASSERT_GT(f.runUntil([&] { return !first; }, 1.0), 0.0);
    EXPECT_NEAR(b->rb->velocity().z, 10.0f, 1e-3f);  // the pane itself does not slow it
    f.runGame(1.5);
    for (const Ref<BreakGlass>& g : panes) EXPECT_FALSE(g);
    EXPECT_EQ(f.events("hit").size(), 4u);
    // The count rises even though the component is disabled.
    EXPECT_EQ(count->currentSmahsed, 4);
    EXPECT_TRUE(b);
}

// A crate with its fractured version as an inactive child and a crash limit of 6. The constructor
// ends with a frame, so the crate has started before a test calls it. The raw pointers hold until
// the crate explodes.
struct CrateScene : PropsScene {
    CrateScene() {
        crate = object("Crate", {0, 0.5f, 0});
        auto* whole = crate->addComponent<MeshRenderer>();
        auto* collider = box(crate, {1, 1, 1});
        Rigidbody* rb = body(crate);
        fractured = object("Fractured", {0, 0, 0}, crate);
        fractured->setActive(false);
        c = crate->addComponent<CrashCrate>();
        c->wholeCrate = Ref<MeshRenderer>(whole);
        c->boxCollider = Ref<BoxCollider>(collider);
        c->fracturedCrate = Ref<GameObject>(fractured);
        c->crashAudioSFx = "crate";
        c->rb = Ref<Rigidbody>(rb);
        c->forceToKill = 6.0f;
        audio = &world().system<Audio>().record();
        frame();
    }
    GameObject *crate, *fractured;
    CrashCrate* c;
    RecordingAudio* audio;
};

TEST(Crates, StruckHardEnoughTheyCrashAudiblyButStayWhole) {
    struct Case {
        float speed;
        bool sounds;
    };
    // The limit is inclusive: 6 sounds and 5.99 is silent. Even 20 gives one sound and neither
    // kills the crate nor shows the fractured version.
    for (Case k : {Case{6.0f, true}, Case{5.99f, false}, Case{20.0f, true}}) {
        CrateScene f;
        f.c->onCollisionEnter(PropsScene::contact(nullptr, {k.speed, 0, 0}));
        f.frame();
        EXPECT_EQ(f.audio->clips().size(), k.sounds ? 1u : 0u) << k.speed;
        EXPECT_TRUE(f.c->alive());
        EXPECT_FALSE(f.c->isDead);
        EXPECT_FALSE(f.fractured->activeSelf());
    }
}

TEST(Crates, ExplodingSwapsInTheFracturedVersionOnce) {
    CrateScene f;
    f.c->ExplodeTheCrate();
    // Called again before a frame passes, while the crate still exists; the dead crate must not
    // play its sound twice.
    f.c->ExplodeTheCrate();
    EXPECT_TRUE(f.c->isDead);
    EXPECT_TRUE(f.fractured->activeSelf());
    // Moved to the root, or the pieces would go with the crate in the next frame.
    EXPECT_EQ(f.fractured->transform().parent(), nullptr);
    EXPECT_EQ(f.audio->clips(), (std::vector<std::string>{"crate"}));
    f.frame();
    EXPECT_EQ(f.world().find("Crate"), nullptr);
    EXPECT_NE(f.world().find("Fractured"), nullptr);
}

TEST(Crates, TestSwapKeepsTheCrate) {
    CrateScene f;
    f.c->Test();
    f.frame();
    // The same swap as an explosion, by hiding the whole crate and its collider, but without the
    // sound, the death or the removal.
    EXPECT_FALSE(f.c->wholeCrate->enabled());
    EXPECT_FALSE(f.c->boxCollider->enabled());
    EXPECT_TRUE(f.fractured->activeSelf());
    EXPECT_TRUE(f.c->alive());
    EXPECT_FALSE(f.c->isDead);
    EXPECT_TRUE(f.audio->clips().empty());
}

TEST(Launcher, ShootsABallAtItsTargetWithAUnitImpulse) {
    PropsScene f;
    GameObject* ballTemplate = f.object("Ball", {0, 0, 0});
    // Inactive, so the launcher's original stays out of the simulation and the search for bodies
    // below finds just the ball that was shot.
    ballTemplate->setActive(false);
    ballTemplate->addComponent<SphereCollider>()->setRadius(0.2f);
    f.body(ballTemplate, 0.5f, false);
    GameObject* spawn = f.object("Spawn", {0, 1, 0});
    GameObject* target = f.object("Target", {3, 1, 4});
    auto* channel = f.object("Sfx", {0, 0, 0})->addComponent<AudioChannel>();
    channel->clip = "launch";
    RecordingAudio& audio = f.world().system<Audio>().record();
    auto* s = f.object("Launcher", {0, 0, 0})->addComponent<Shooter>();
    s->ball = Ref<GameObject>(ballTemplate);
    s->spawnPoint = Ref<GameObject>(spawn);
    s->target = Ref<GameObject>(target);
    s->shootAudioClip = Ref<AudioChannel>(channel);
    f.frame();
    s->Shoot();
    f.frame();
    std::vector<Rigidbody*> balls = f.world().findObjectsOfType<Rigidbody>();
    ASSERT_EQ(balls.size(), 1u);
    const Vec3 v = balls[0]->velocity();
    EXPECT_NEAR(v.x, 0.6f * 2.0f, 1e-3f);  // impulse 1 on mass 0.5, toward (3, 0, 4) / 5
    EXPECT_NEAR(v.y, 0.0f, 1e-3f);
    EXPECT_NEAR(v.z, 0.8f * 2.0f, 1e-3f);
    EXPECT_EQ(audio.clips(), (std::vector<std::string>{"launch"}));
}

TEST(ColliderUpdaterTest, ColliderTakesTheVisibleShapeWhenFirstEnabled) {
    PropsScene f;
    GameObject* rock = f.object("Rock", {0, 0, 0});
    rock->transform().setLocalScale({2, 2, 2});
    auto* r = rock->addComponent<MeshRenderer>();
    r->shape = Shape::Cone;
    auto* mesh = rock->addComponent<MeshCollider>();
    // A flat triangle the collider must give up. At scale 2 it would span 7 units either side of x
    // = 0 at z = -4, so the second ray, at x = 3, would hit it if it were still there.
    mesh->setMesh({{-5, 0, -5}, {5, 0, -5}, {0, 0, 5}}, {0, 1, 2});
    auto* u = rock->addComponent<ColliderUpdater>();
    u->meshFilter = Ref<MeshRenderer>(r);
    u->meshCollider = Ref<MeshCollider>(mesh);
    f.frame();
    f.frame();
    RaycastHit hit;
    ASSERT_TRUE(f.physics().raycast({0, 5, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.point.y, 2.0f, 0.03f);                           // the cone's tip, twice its height
    EXPECT_FALSE(f.physics().raycast({3, 5, -4}, {0, -1, 0}, hit));  // the old triangle is gone
}

}  // namespace
}  // namespace pb::test
