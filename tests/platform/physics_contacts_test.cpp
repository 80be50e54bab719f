// Contact and trigger events: who hears them, what they carry, fast projectiles, and
// changes made from inside the callbacks.
#include <random>

#include <gtest/gtest.h>

#include "physics_scene.h"

namespace pb::test {
namespace {

// A target like a bird: a kinematic body with a head and a torso collider on children,
// each child with its own listener, and one on the body's object.
struct Target {
    GameObject* root;
    GameObject* head;
    GameObject* torso;
    Rigidbody* rb;
    BoxCollider* headCollider;
    SphereCollider* torsoCollider;
    Recorder* onRoot;
    Recorder* onHead;
    Recorder* onTorso;
};

Target makeTarget(Scene& s, Vec3 at) {
    Target t;
    t.root = s.object("Bird", at);
    t.rb = s.body(t.root);
    t.rb->setIsKinematic(true);
    t.onRoot = t.root->addComponent<Recorder>();
    t.torso = s.object("Torso", {0, 0, 0}, t.root);
    t.torsoCollider = s.sphereShape(t.torso, 0.5f);
    t.onTorso = t.torso->addComponent<Recorder>();
    t.head = s.object("Head", {0, 1.0f, 0}, t.root);
    t.headCollider = s.boxShape(t.head, {0.6f, 0.6f, 0.6f});
    t.onHead = t.head->addComponent<Recorder>();
    return t;
}

TEST(PhysicsContacts, EnterReachesBothSidesOnceAndNamesTheChildCollider) {
    Scene s;
    Target t = makeTarget(s, {0, 0, 0});
    // A ball dropped onto the head comes to rest there and stays in contact.
    GameObject* ball = s.ball({0, 3.0f, 0}, 0.2f);
    auto* heardByBall = ball->addComponent<Recorder>();
    // A disabled component hears contacts too (it may enable itself on a hit).
    auto* disabled = ball->addComponent<Recorder>();
    disabled->setEnabled(false);
    s.steps(200);
    EXPECT_EQ(disabled->hits.size(), 1u);

    ASSERT_EQ(heardByBall->hits.size(), 1u);
    const Heard& b = heardByBall->hits[0];
    EXPECT_EQ(b.collider, t.headCollider);
    EXPECT_EQ(b.gameObject, t.head);
    EXPECT_EQ(b.rigidbody, t.rb);
    EXPECT_EQ(b.thisCollider, ball->getComponent<Collider>());

    // The head's object and the body's object hear it, each once; the torso does not.
    ASSERT_EQ(t.onHead->hits.size(), 1u);
    ASSERT_EQ(t.onRoot->hits.size(), 1u);
    EXPECT_TRUE(t.onTorso->hits.empty());
    for (const Heard& h : {t.onHead->hits[0], t.onRoot->hits[0]}) {
        EXPECT_EQ(h.thisCollider, t.headCollider);
        EXPECT_EQ(h.gameObject, ball);
        EXPECT_EQ(h.rigidbody, ball->getComponent<Rigidbody>());
        EXPECT_EQ(h.step, b.step);
    }
    // Both sides see the same contact from opposite ends.
    EXPECT_NEAR(dot(b.contact.normal, Vec3::up()), 1.0f, 1e-3f);
    EXPECT_NEAR(dot(t.onHead->hits[0].contact.normal, Vec3::up()), -1.0f, 1e-3f);
    // The contact is reported in the step the ball sinks in, about 0.1 deep.
    EXPECT_NEAR(b.contact.point.y, 1.3f, 0.06f);
}

TEST(PhysicsContacts, RelativeVelocityIsFromBeforeTheResponseAndImpulseStopsTheFall) {
    Scene s;
    GameObject* ground = s.ground();
    auto* groundHears = ground->addComponent<Recorder>();
    GameObject* ball = s.ball({0, 5.0f, 0}, 0.5f, 2.0f);
    auto* ballHears = ball->addComponent<Recorder>();
    s.steps(100);

    ASSERT_EQ(ballHears->hits.size(), 1u);
    ASSERT_EQ(groundHears->hits.size(), 1u);
    const Heard& b = ballHears->hits[0];
    const Heard& g = groundHears->hits[0];
    // Falling 4.5 units: about 9.4 units/s at impact. The other side (the ground) minus
    // the ball is upward for the ball; the ground sees the opposite.
    EXPECT_GT(b.relativeVelocity.y, 8.5f);
    EXPECT_LT(b.relativeVelocity.y, 10.0f);
    EXPECT_NEAR(g.relativeVelocity.y, -b.relativeVelocity.y, 1e-4f);
    EXPECT_EQ(b.rigidbody, nullptr);  // the ground has no body
    EXPECT_EQ(g.rigidbody, ball->getComponent<Rigidbody>());
    // The impulse that stopped the ball: about its momentum, upward on the ball.
    EXPECT_NEAR(b.impulse.y, 2.0f * b.relativeVelocity.y, 0.15f * 2.0f * b.relativeVelocity.y);
    EXPECT_NEAR(g.impulse.y, -b.impulse.y, 1e-4f);
    EXPECT_GE(b.contactCount, 1);
}

// The stone case: small and fast against a small box. Every shot must register.
TEST(PhysicsContacts, FastSmallSphereNeverMissesASmallBox) {
    // The box alone (static), as a body of its own (dynamic, it gets knocked away), or as
    // the head of a kinematic bird (a child collider, with a torso below it).
    enum Kind { kStaticBox, kDynamicBox, kBirdHead };
    struct Case {
        float speed;
        Kind target;
    };
    const Case cases[] = {{40, kStaticBox},  {80, kStaticBox},   {120, kStaticBox}, {40, kDynamicBox},
                          {80, kDynamicBox}, {120, kDynamicBox}, {40, kBirdHead},   {120, kBirdHead}};
    for (const Case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(int(c.speed)) + " target " + std::to_string(int(c.target)));
        Scene s;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> across(-0.2f, 0.2f), start(2.0f, 2.0f + c.speed * 0.02f);
        int registered = 0, extra = 0;
        for (int shot = 0; shot < 100; ++shot) {
            GameObject* box = s.object("Box", {0, 0, 0});
            BoxCollider* boxCollider = nullptr;
            if (c.target == kBirdHead) {
                s.body(box)->setIsKinematic(true);
                s.sphereShape(s.object("Torso", {0, -1.0f, 0}, box), 0.4f);
                boxCollider = s.boxShape(s.object("Head", {0, 0, 0}, box), {0.3f, 0.3f, 0.3f});
            } else {
                boxCollider = s.boxShape(box, {0.3f, 0.3f, 0.3f});
                if (c.target == kDynamicBox) s.body(box, 1.0f, false);
            }
            // An aim point whose line passes within the stone's radius of the box.
            float x, y;
            do {
                x = across(rng);
                y = across(rng);
            } while (std::pow(std::max(std::fabs(x) - 0.15f, 0.0f), 2.0f) +
                         std::pow(std::max(std::fabs(y) - 0.15f, 0.0f), 2.0f) >=
                     0.095f * 0.095f);
            GameObject* stone = s.ball({x, y, -start(rng)}, 0.1f, 0.1f, false);
            auto* rb = stone->getComponent<Rigidbody>();
            rb->setCollisionDetection(CollisionDetection::Continuous);
            rb->setVelocity({0, 0, c.speed});
            auto* heard = stone->addComponent<Recorder>();
            s.steps(8);
            int n = 0;
            for (const Heard& h : heard->hits)
                if (h.collider == boxCollider) {
                    // The speed of the impact, from before the response.
                    if (++n == 1) {
                        EXPECT_NEAR(h.relativeVelocity.z, -c.speed, 0.02f * c.speed);
                    }
                }
            if (n >= 1) ++registered;
            if (n > 1) ++extra;
            s.world.destroy(stone);
            s.world.destroy(box);
            s.steps(1);
        }
        EXPECT_EQ(registered, 100);
        EXPECT_EQ(extra, 0);
    }
}

TEST(PhysicsContacts, TriggerReportsBodiesButNotStaticColliders) {
    Scene s;
    GameObject* zone = s.object("Zone", {0, 1, 0});
    auto* zoneCollider = s.boxShape(zone, {2, 2, 2});
    zoneCollider->setIsTrigger(true);
    auto* zoneHears = zone->addComponent<Recorder>();
    // A static collider overlapping the trigger from the start, and a kinematic one
    // moved into it later.
    GameObject* wall = s.object("Wall", {0.5f, 1, 0});
    s.boxShape(wall, {0.2f, 3, 3});
    GameObject* mover = s.object("Mover", {5, 1, 0});
    s.boxShape(mover, {0.5f, 0.5f, 0.5f});
    s.body(mover)->setIsKinematic(true);
    GameObject* ball = s.ball({0, 4, 0}, 0.25f);
    auto* ballHears = ball->addComponent<Recorder>();
    s.steps(60);

    ASSERT_EQ(zoneHears->triggers.size(), 1u);
    EXPECT_EQ(zoneHears->triggers[0], ball->getComponent<Collider>());
    ASSERT_EQ(ballHears->triggers.size(), 1u);
    EXPECT_EQ(ballHears->triggers[0], zoneCollider);
    // The ball passed through: a trigger has no collision response.
    EXPECT_TRUE(zoneHears->hits.empty());
    EXPECT_LT(ball->transform().position().y, 2.0f);

    for (int i = 0; i < 20; ++i) {
        mover->transform().translate({-0.25f, 0, 0}, true);
        s.steps(1);
    }
    ASSERT_EQ(zoneHears->triggers.size(), 2u);
    EXPECT_EQ(&zoneHears->triggers[1]->gameObject(), mover);
}

TEST(PhysicsContacts, FastBodiesReportTheThinTriggersTheyCross) {
    Scene s;
    // Balloons: thin trigger panes one after another, crossed within a single step.
    std::vector<Recorder*> panes;
    for (int i = 0; i < 3; ++i) {
        GameObject* pane = s.object("Pane", {0, 0, 3.0f + 0.4f * float(i)});
        s.boxShape(pane, {1, 1, 0.05f})->setIsTrigger(true);
        panes.push_back(pane->addComponent<Recorder>());
    }
    GameObject* wall = s.object("Wall", {0, 0, 6});
    s.boxShape(wall, {2, 2, 0.1f});
    GameObject* stone = s.ball({0.2f, -0.1f, 0}, 0.1f, 0.1f, false);
    auto* rb = stone->getComponent<Rigidbody>();
    rb->setCollisionDetection(CollisionDetection::Continuous);
    rb->setVelocity({0, 0, 100});
    auto* hears = stone->addComponent<Recorder>();
    s.steps(5);
    for (Recorder* p : panes) EXPECT_EQ(p->triggers.size(), 1u);
    EXPECT_EQ(hears->triggers.size(), 3u);
    ASSERT_EQ(hears->hits.size(), 1u);
    EXPECT_EQ(hears->hits[0].gameObject, wall);
    EXPECT_LT(stone->transform().position().z, 6.0f);
}

TEST(PhysicsContacts, TriggerOnABodyMeetsStaticColliders) {
    Scene s;
    GameObject* ground = s.ground();
    auto* groundHears = ground->addComponent<Recorder>();
    GameObject* ball = s.ball({0, 3, 0}, 0.25f);
    GameObject* sensor = s.object("Sensor", {0, 0, 0}, ball);
    auto* sensorCollider = s.sphereShape(sensor, 0.6f);
    sensorCollider->setIsTrigger(true);
    auto* ballHears = ball->addComponent<Recorder>();
    s.steps(120);
    // The sensor reaches the ground first and its body's object hears it too; the solid
    // contact follows. The sensor never reports its own body.
    ASSERT_EQ(ballHears->triggers.size(), 1u);
    EXPECT_EQ(&ballHears->triggers[0]->gameObject(), ground);
    ASSERT_EQ(groundHears->triggers.size(), 1u);
    EXPECT_EQ(groundHears->triggers[0], sensorCollider);
    EXPECT_EQ(ballHears->hits.size(), 1u);
    EXPECT_NEAR(ball->transform().position().y, 0.25f, 0.03f);
}

TEST(PhysicsContacts, CollisionMatrixLetsLayersPassThrough) {
    Scene s;
    s.physics.setLayerCollision(8, 9, false);
    EXPECT_FALSE(s.physics.layersCollide(9, 8));
    EXPECT_EQ(s.physics.collisionMask(8) & layerBit(9), 0u);
    GameObject* ground = s.ground();
    ground->setLayer(9);
    GameObject* ghost = s.ball({0, 2, 0}, 0.25f);
    ghost->setLayer(8);
    GameObject* solid = s.ball({3, 2, 0}, 0.25f);
    auto* ghostHears = ghost->addComponent<Recorder>();
    s.steps(60);
    EXPECT_TRUE(ghostHears->hits.empty());
    EXPECT_LT(ghost->transform().position().y, -1.0f);
    EXPECT_NEAR(solid->transform().position().y, 0.25f, 0.03f);

    // Changing the matrix at run time applies at once.
    s.physics.setLayerCollision(8, 9, true);
    ghost->transform().setPosition({0, 2, 0});
    s.steps(60);
    EXPECT_EQ(ghostHears->hits.size(), 1u);
    EXPECT_NEAR(ghost->transform().position().y, 0.25f, 0.03f);
}

TEST(PhysicsContacts, LayerChangeOfAnObjectTakesEffectAtTheNextStep) {
    Scene s;
    s.physics.setLayerCollision(0, 5, false);
    s.ground();
    GameObject* ball = s.ball({0, 1, 0}, 0.25f);
    s.steps(50);
    ASSERT_NEAR(ball->transform().position().y, 0.25f, 0.03f);
    ball->setLayer(5);
    s.steps(30);
    EXPECT_LT(ball->transform().position().y, -0.5f);
}

TEST(PhysicsContacts, ChangesInsideCallbacksApplyAfterTheEvents) {
    Scene s;
    GameObject* ground = s.ground();
    // A kinematic crate hangs in the air; the ball's contact frees it and kicks it.
    GameObject* crate = s.object("Crate", {5, 3, 0});
    s.boxShape(crate, {1, 1, 1});
    Rigidbody* crateBody = s.body(crate);
    crateBody->setIsKinematic(true);
    GameObject* ball = s.ball({0, 1, 0}, 0.25f);
    GameObject* late = s.object("Late", {-5, 1, 0});
    auto* hears = ball->addComponent<Recorder>();
    hears->onHit = [&](const Collision& c) {
        // A kinematic switch and a push on the switched body, in that order.
        crateBody->setIsKinematic(false);
        crateBody->addForce({0, 0, 3}, ForceMode::VelocityChange);
        // A body made from inside the callback, and the ground switched off.
        s.sphereShape(late, 0.5f);
        s.body(late);
        c.gameObject->setActive(false);
        EXPECT_EQ(s.physics.bodyCount(), 2u);  // nothing applied yet
    };
    s.steps(80);
    ASSERT_EQ(hears->hits.size(), 1u);
    EXPECT_EQ(hears->hits[0].gameObject, ground);
    const uint64_t hitStep = hears->hits[0].step;
    EXPECT_EQ(s.physics.bodyCount(), 3u);
    EXPECT_EQ(s.physics.staticColliderCount(), 0u);
    // The crate fell and moved along z with the push given while it was still kinematic.
    EXPECT_FALSE(crateBody->isKinematic());
    EXPECT_LT(crate->transform().position().y, 0.0f);
    EXPECT_NEAR(crate->transform().position().z, 3.0f * 0.02f * float(s.physics.stepCount() - hitStep), 1e-3f);
    // With the ground gone, the ball and the late body fall.
    EXPECT_LT(ball->transform().position().y, -1.0f);
    EXPECT_LT(late->transform().position().y, 0.0f);
}

TEST(PhysicsContacts, DestroyingInsideACallbackTakesTheBodyOutAtOnce) {
    Scene s;
    s.ground();
    // One frame runs many steps here, so the destroyed ball is still in memory (and would
    // still be simulated) for the rest of the frame.
    GameObject* first = s.ball({0, 0.26f, 0}, 0.25f);
    GameObject* second = s.ball({0, 0.8f, 0}, 0.25f);
    auto* firstHears = first->addComponent<Recorder>();
    auto* secondHears = second->addComponent<Recorder>();
    size_t firstHits = 0;
    firstHears->onHit = [&](const Collision&) {
        ++firstHits;
        s.world.destroy(first);
    };
    s.world.frame(1.0 / 3.0);
    s.world.frame(1.0 / 3.0);
    // The first ball is freed at the end of its frame: count its hits from outside it.
    EXPECT_EQ(firstHits, 1u);
    EXPECT_EQ(s.physics.bodyCount(), 1u);
    // The second ball fell through where the first one was, onto the ground.
    ASSERT_EQ(secondHears->hits.size(), 1u);
    EXPECT_EQ(secondHears->hits[0].gameObject->name(), "Ground");
    EXPECT_NEAR(second->transform().position().y, 0.25f, 0.03f);
}

// A target that removes the projectile hitting it (a helmet taking the stone) must not
// rob the projectile of that contact, whichever side the step calls first; and a
// projectile that removes its target likewise. The removed side stays whole and readable
// through its callbacks and is gone once the step's callbacks end.
TEST(PhysicsContacts, ABodyRemovedByTheOtherSideStillHearsThatContact) {
    for (bool targetRemovesStone : {true, false}) {
        for (bool stoneFirst : {true, false}) {
            SCOPED_TRACE(std::string(targetRemovesStone ? "target removes stone" : "stone removes target") +
                         (stoneFirst ? ", stone made first" : ", target made first"));
            Scene s;
            GameObject* stone = nullptr;
            GameObject* target = nullptr;
            auto makeStone = [&] {
                stone = s.ball({0, 1, -3}, 0.1f, 0.2f, false);
                stone->getComponent<Rigidbody>()->setCollisionDetection(CollisionDetection::Continuous);
            };
            auto makeTarget = [&] {
                target = s.object("Helmet", {0, 1, 0});
                s.boxShape(target, {0.6f, 0.6f, 0.6f});
                s.body(target)->setIsKinematic(true);
            };
            if (stoneFirst) {
                makeStone();
                makeTarget();
            } else {
                makeTarget();
                makeStone();
            }
            auto* stoneHears = stone->addComponent<Recorder>();
            auto* targetHears = target->addComponent<Recorder>();
            GameObject* removed = targetRemovesStone ? stone : target;
            Recorder* remover = targetRemovesStone ? targetHears : stoneHears;
            Recorder* victim = targetRemovesStone ? stoneHears : targetHears;
            // Counted outside the recorders: the removed side's recorder is gone afterwards.
            int removerHeard = 0, victimHeard = 0;
            remover->onHit = [&](const Collision& c) {
                ++removerHeard;
                s.world.destroy(c.gameObject);
            };
            bool readable = false;
            victim->onHit = [&](const Collision& c) {
                ++victimHeard;
                readable = removed->alive() && removed->getComponent<Rigidbody>() != nullptr && c.gameObject->alive() &&
                           Ref<GameObject>(removed).get() == removed;
            };
            stone->getComponent<Rigidbody>()->setVelocity({0, 0, 40});
            Ref<GameObject> removedRef(removed);
            for (int i = 0; i < 30 && removedRef.get(); ++i) s.steps(1);
            EXPECT_EQ(removerHeard, 1);
            EXPECT_EQ(victimHeard, 1);
            EXPECT_TRUE(readable);
            EXPECT_EQ(removedRef.get(), nullptr);
        }
    }
}

TEST(PhysicsContacts, ReenteringAfterSeparatingIsANewEnter) {
    Scene s;
    s.ground();
    GameObject* ball = s.ball({0, 2, 0}, 0.25f);
    ball->getComponent<Collider>()->setBounciness(0.9f);
    s.world.find("Ground")->getComponent<Collider>()->setBounciness(0.9f);
    auto* hears = ball->addComponent<Recorder>();
    s.steps(150);
    // A bouncing ball touches down again and again; each landing is one enter.
    EXPECT_GE(hears->hits.size(), 3u);
    for (size_t i = 1; i < hears->hits.size(); ++i) EXPECT_GT(hears->hits[i].step, hears->hits[i - 1].step + 5);
}

}  // namespace
}  // namespace pb::test
