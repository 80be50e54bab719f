// Destroying and switching things off from inside contact and trigger callbacks, checked
// by AddressSanitizer: every case must run on and tear down without touching freed memory.
#include <functional>

#include <gtest/gtest.h>

#include "platform/physics_scene.h"

namespace pb::test {
namespace {

// Plain pointers to objects the scene owns. A case's hook may destroy any of them, so once the
// frames have run a pointer here may name an object that is gone.
struct Parts {
    Scene& s;
    GameObject* ball;
    GameObject* bird;
    GameObject* head;
    GameObject* zone;
};

// A ball falls through a trigger onto a bird's head (a body with child colliders) above
// the ground; `react` runs in the callbacks of whichever side the case listens on.
void run(const std::function<void(Parts&, Recorder& ballHears, Recorder& headHears, Recorder& zoneHears)>& setUp,
         int framesPerCheck = 1, double frame = 0.02) {
    // Declared before the parts and the counter, so the scene is torn down after them. The hooks
    // hold references to both, which makes them usable only while this function is running its
    // frames.
    Scene s;
    s.ground();
    Parts p{s, nullptr, nullptr, nullptr, nullptr};
    p.bird = s.object("Bird", {0, 1, 0});
    // Kinematic, so the bird holds its place under the falling ball until a case switches this
    // off.
    s.body(p.bird)->setIsKinematic(true);
    s.sphereShape(s.object("Torso", {0, 0, 0}, p.bird), 0.5f);
    p.head = s.object("Head", {0, 1, 0}, p.bird);
    s.boxShape(p.head, {0.6f, 0.6f, 0.6f});
    p.zone = s.object("Zone", {0, 3, 0});
    s.boxShape(p.zone, {2, 0.5f, 2})->setIsTrigger(true);
    p.ball = s.ball({0, 5, 0}, 0.2f);
    p.ball->getComponent<Rigidbody>()->setCollisionDetection(CollisionDetection::Continuous);
    auto* ballHears = p.ball->addComponent<Recorder>();
    auto* headHears = p.head->addComponent<Recorder>();
    auto* zoneHears = p.zone->addComponent<Recorder>();
    // The case must install its hooks before the loop below, which wraps only what it finds set.
    setUp(p, *ballHears, *headHears, *zoneHears);
    // Count the hooks that ran: a case whose callback never came proves nothing.
    int fired = 0;
    for (Recorder* r : {ballHears, headHears, zoneHears}) {
        // The original hook is copied into f first, since the wrapper replaces it in the recorder
        // and would otherwise call itself. An empty hook is left empty, so events nobody listens
        // for are not counted.
        if (auto f = r->onHit)
            r->onHit = [f, &fired](const Collision& c) {
                ++fired;
                f(c);
            };
        if (auto f = r->onTrigger)
            r->onTrigger = [f, &fired](Collider& c) {
                ++fired;
                f(c);
            };
    }
    // Both ways of calling cover the same 3 seconds: 150 frames of 0.02, or with framesPerCheck at
    // 15, 10 frames of 0.3.
    for (int i = 0; i < 150 / framesPerCheck; ++i) s.world.frame(frame * framesPerCheck);
    EXPECT_GT(fired, 0);
    // Whatever is left still steps and answers queries.
    RaycastHit hit;
    // The results are not checked. The calls matter because they walk the colliders and bodies
    // that remain, and they use fixed points because the parts may be dead.
    s.physics.raycast({0, 10, 0}, {0, -1, 0}, hit);
    s.physics.overlapSphere({0, 1, 0}, 3);
    s.physics.addExplosionForce(100, {0, 1, 0}, 5);
    s.steps(5);
}

// A case is a function that installs hooks on the ball, head or zone recorder, in that order. It
// must set at least one that really fires, or the count in run fails.
TEST(PhysicsUnderAsan, DestroyingOrSwitchingOffFromInsideCallbacks) {
    using Hook = std::function<void(Parts&, Recorder&, Recorder&, Recorder&)>;
    const std::pair<const char*, Hook> cases[] = {
        {"ball destroys itself", [](Parts& p, Recorder& b, Recorder&,
                                    Recorder&) { b.onHit = [&p](const Collision&) { p.s.world.destroy(p.ball); }; }},
        {"head destroys the ball",
         [](Parts& p, Recorder&, Recorder& h, Recorder&) {
             h.onHit = [&p](const Collision& c) { p.s.world.destroy(c.gameObject); };
         }},
        {"both sides destroy both",
         [](Parts& p, Recorder& b, Recorder& h, Recorder&) {
             // Whichever side is called second asks again for objects already being destroyed, and
             // the bird takes the listening head with it as its child.
             b.onHit = [&p](const Collision&) {
                 p.s.world.destroy(p.ball);
                 p.s.world.destroy(p.bird);
             };
             h.onHit = [&p](const Collision& c) {
                 p.s.world.destroy(c.gameObject);
                 p.s.world.destroy(p.bird);
             };
         }},
        {"head destroys its own object",
         [](Parts& p, Recorder&, Recorder& h, Recorder&) {
             // The body on the bird stays and loses one of its two shapes, while the torso
             // remains.
             h.onHit = [&p](const Collision&) { p.s.world.destroy(p.head); };
         }},
        {"ball removes its collider and body",
         [](Parts& p, Recorder& b, Recorder&, Recorder&) {
             b.onHit = [&p](const Collision& c) {
                 // The collider goes before the body it belongs to, and the ball object with its
                 // recorder lives on.
                 p.s.world.destroy(c.thisCollider);
                 p.s.world.destroy(p.ball->getComponent<Rigidbody>());
             };
         }},
        {"bird body removed, children stay",
         [](Parts& p, Recorder&, Recorder& h, Recorder&) {
             // The torso and head colliders are left without the body they were attached to.
             h.onHit = [&p](const Collision&) { p.s.world.destroy(p.bird->getComponent<Rigidbody>()); };
         }},
        {"ball deactivates itself and the bird",
         [](Parts& p, Recorder& b, Recorder&, Recorder&) {
             b.onHit = [&p](const Collision&) {
                 p.ball->setActive(false);
                 p.bird->setActive(false);
             };
         }},
        {"trigger destroys what enters",
         [](Parts& p, Recorder&, Recorder&, Recorder& z) {
             // Both ends of the overlap are destroyed from within it.
             z.onTrigger = [&p](Collider& other) {
                 p.s.world.destroy(&other.gameObject());
                 p.s.world.destroy(p.zone);
             };
         }},
        {"ball copies itself and dies",
         [](Parts& p, Recorder& b, Recorder&, Recorder&) {
             b.onHit = [&p](const Collision&) {
                 // A new body is created and pushed while the contact is still being reported, and
                 // only then is the original destroyed.
                 GameObject* copy = p.s.world.instantiate(*p.ball, Vec3{2, 4, 0}, Quat::identity());
                 copy->getComponent<Rigidbody>()->addForce({0, 3, 0}, ForceMode::VelocityChange);
                 p.s.world.destroy(p.ball);
             };
         }},
        {"kinematic switch then destroy",
         [](Parts& p, Recorder&, Recorder& h, Recorder&) {
             h.onHit = [&p](const Collision&) {
                 Rigidbody* rb = p.bird->getComponent<Rigidbody>();
                 rb->setIsKinematic(false);
                 rb->addForce({0, -5, 0}, ForceMode::Impulse);
                 // The delay of 0.1 outlasts a 0.02 frame, so the bird moves as a dynamic body for
                 // a few frames first, but it is shorter than a single 0.3 frame.
                 p.s.world.destroy(p.bird, 0.1f);
             };
         }},
    };
    // The same hook serves both runs, since each builds its own scene and parts.
    for (const auto& [name, hook] : cases) {
        SCOPED_TRACE(name);
        run(hook);
        // Many steps per frame: destroyed objects stay in memory for the rest of the frame.
        run(hook, 15);
    }
}

}  // namespace
}  // namespace pb::test
