/*
 * Runs animators in a World and checks which state they are in, how they pose their objects and
 * which operations their events call. Apart from the curve test, which samples a track directly,
 * each test registers a controller by name, lets an Animator pick it up and then moves time on
 * with frame(), runFor() or runUntil(). Shooter records what the events call, so order and timing
 * can be compared. An event or exit time is noticed by the first frame that reaches it, so the
 * timing checks allow up to one frame of delay.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "anim_test_util.h"

namespace pb {
namespace {

using animtest::addController;
using animtest::kFrame;
using animtest::runUntil;

// Stands in for the sling controller: the shooting clip calls spawnTheStone().
class Shooter : public Component {
    PB_COMPONENT(Shooter, Component)
    std::vector<double> shots;
    // Arguments in the order of the calls, which is how the tests see events that repeat or were
    // skipped.
    std::vector<std::string> notes;
    // Stores the world time, so a test can subtract the time the state was entered.
    void spawnTheStone() { shots.push_back(world().time().time); }
    void note(const std::string& s) { notes.push_back(s); }
    // Changes the state from inside an event, while the animator is still working through the
    // events of the old one.
    void goDown() { getComponent<Animator>()->play("Death"); }
    // Destroys its own object from inside an event, the harshest case for the animator that is
    // calling it.
    void vanish() { world().destroy(&gameObject()); }
    void fields(FieldVisitor& v) override {
        v.op("spawnTheStone", &Shooter::spawnTheStone);
        v.op("note", &Shooter::note);
        v.op("goDown", &Shooter::goDown);
        v.op("vanish", &Shooter::vanish);
    }
};

// Idle loops; the "Shoot" trigger plays Shoot, whose pouch pulls back to z = -1 at the
// release (0.3 s), where the stone is spawned; at its end it returns to Idle.
std::string slingController(float backDuration) {
    // The fade time is put in as text: 0.1f becomes 0.100000 and 0 becomes 0.000000, both valid
    // JSON numbers. The last key brings the pouch back to 0 at 0.4, so from there to the end at
    // 0.5 it already rests where Idle keeps it.
    return R"({
      "triggers": ["Shoot"],
      "states": [
        {"name": "Idle", "loop": true, "length": 1,
         "tracks": [{"path": "Pouch", "property": "position", "keys": [{"time": 0, "value": [0, 0, 0]}]}],
         "transitions": [{"to": "Shoot", "when": ["Shoot"]}]},
        {"name": "Shoot", "length": 0.5,
         "tracks": [{"path": "Pouch", "property": "position",
                     "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 0.3, "value": [0, 0, -1]},
                              {"time": 0.4, "value": [0, 0, 0]}]}],
         "events": [{"time": 0.3, "op": "spawnTheStone"}],
         "transitions": [{"to": "Idle", "exitTime": 1, "duration": )" +
           std::to_string(backDuration) + R"(}]}
      ]})";
}

// Plain pointers to objects in the World given to makeSling(); use them only while that World and
// those objects live.
struct Sling {
    GameObject* root;
    GameObject* pouch;
    Animator* animator;
    Shooter* shooter;
};

// Creates the child and the Shooter before setting the controller, so that the "Pouch" track and
// the spawnTheStone event have something to bind to. The controller must have been added to the
// World under this name.
Sling makeSling(World& w, const std::string& controller = "Sling") {
    Sling s;
    s.root = w.createObject("Sling");
    s.pouch = w.createObject("Pouch", s.root);
    s.shooter = s.root->addComponent<Shooter>();
    s.animator = s.root->addComponent<Animator>();
    s.animator->setController(controller);
    return s;
}

// The parameter is the length of the fade from Shoot back to Idle, in seconds.
class SlingTest : public ::testing::TestWithParam<float> {};

// The shot cycle the sling's input gate relies on, with and without a cross-fade back.
TEST_P(SlingTest, TriggerShootsOnceAtReleaseAndReturnsToIdleByExitTime) {
    const float fade = GetParam();
    World w;
    addController(w, "Sling", slingController(fade));
    Sling s = makeSling(w);
    w.runFor(0.25);
    // Without the trigger, time alone must not lead out of Idle.
    ASSERT_EQ(s.animator->currentStateName(), "Idle");

    s.animator->setTrigger("Shoot");
    double entered = runUntil(w, [&] { return s.animator->isInState("Shoot"); });
    // The result is used as the world time at which the condition came true; a negative one means
    // it never did.
    ASSERT_GE(entered, 0);
    EXPECT_FALSE(s.animator->isTriggerSet("Shoot")) << "the transition consumes its trigger";
    // The frame that makes the transition does not also move the new state on, so the times below
    // count from 0.
    EXPECT_NEAR(s.animator->normalizedTime(), 0.0f, 1e-6);

    // Half way to the release the pouch is half way back.
    w.runFor(0.15);
    EXPECT_NEAR(s.pouch->transform().localPosition().z, -0.5f, 1e-3);

    double back = runUntil(w, [&] { return s.animator->isInState("Idle"); });
    ASSERT_GE(back, 0);
    ASSERT_EQ(s.shooter->shots.size(), 1u);
    // The release may not come early, and at most one frame late: between 0.3 and 0.3 + kFrame
    // after entry.
    EXPECT_GE(s.shooter->shots[0] - entered, 0.3 - 1e-6);
    EXPECT_LT(s.shooter->shots[0] - entered, 0.3 + kFrame + 1e-6);
    // Idle counts as the state only once the fade is over. Shoot ends at 0.5, so a fade of 0.1
    // gives 0.6 and no fade gives 0.5.
    EXPECT_GE(back - entered, 0.5 + fade - 1e-6);
    EXPECT_LT(back - entered, 0.5 + fade + kFrame + 1e-6);

    // Two more loops of Idle, enough to show a trigger that was not used up or an event that fired
    // again.
    w.runFor(2.0);
    EXPECT_EQ(s.shooter->shots.size(), 1u) << "one trigger, one shot";
    EXPECT_EQ(s.animator->currentStateName(), "Idle");
    EXPECT_NEAR(s.pouch->transform().localPosition().z, 0.0f, 1e-6);
}

// 0 switches at once, 0.1 blends.
INSTANTIATE_TEST_SUITE_P(Fades, SlingTest, ::testing::Values(0.0f, 0.1f));

TEST(AnimatorTest, DuringCrossFadeTheCurrentStateIsStillTheSource) {
    World w;
    addController(w, "Sling", slingController(0.2f));
    Sling s = makeSling(w);
    s.animator->play("Shoot");
    ASSERT_GE(runUntil(w, [&] { return s.animator->isInTransition(); }), 0);
    // Half of the 0.2 second fade, so it is still under way for the checks below.
    w.runFor(0.1);
    EXPECT_EQ(s.animator->currentStateName(), "Shoot");
    EXPECT_EQ(s.animator->nextStateName(), "Idle");
    // The fade starts at exit time 1, so the source is already at its end or past it.
    EXPECT_GE(s.animator->normalizedTime(), 1.0f);
}

TEST(AnimatorTest, PlayStartsAtOnceAndReplayingTheCurrentStateDoesNotRestartIt) {
    World w;
    addController(w, "Sling", slingController(0));
    Sling s = makeSling(w);
    w.runFor(0.5);
    // Idle is 1 second long, so this is about 0.5, far enough from 0 to reveal a restart.
    float idleTime = s.animator->normalizedTime();
    ASSERT_GT(idleTime, 0.4f);
    EXPECT_TRUE(s.animator->play("Idle"));
    // Exactly equal, because no frame has run since the value was read.
    EXPECT_EQ(s.animator->normalizedTime(), idleTime);

    ASSERT_TRUE(s.animator->play("Shoot"));
    EXPECT_EQ(s.animator->currentStateName(), "Shoot") << "no frame needed";
    // play() took effect without a frame, so the clip starts at this very time.
    double started = w.time().time;
    // Asked for every frame, as the birds ask for their states: it keeps running.
    double back = -1;
    for (int i = 0; i < 60 && back < 0; ++i) {
        // Asked only while Shoot is running; asking once Idle is back would start a second shot.
        if (s.animator->isInState("Shoot")) s.animator->play("Shoot");
        w.frame(kFrame);
        if (s.animator->isInState("Idle")) back = w.time().time;
    }
    // If each call restarted Shoot, the clip would never get to 0.3 and there would be no shot at
    // all.
    ASSERT_EQ(s.shooter->shots.size(), 1u);
    EXPECT_NEAR(s.shooter->shots[0] - started, 0.3, kFrame + 1e-6);
    EXPECT_NEAR(back - started, 0.5, kFrame + 1e-6);
}

TEST(AnimatorTest, PlayDuringCrossFade) {
    World w;
    addController(w, "Sling", slingController(0.3f));
    Sling s = makeSling(w);
    s.animator->play("Shoot");
    // No frame runs after this, so what changes below is the work of play() alone.
    ASSERT_GE(runUntil(w, [&] { return s.animator->isInTransition(); }), 0);

    // Asking for the destination lets the fade go on.
    EXPECT_TRUE(s.animator->play("Idle"));
    EXPECT_TRUE(s.animator->isInTransition());

    // Asking for the source cancels the fade and keeps the source where it was.
    float t = s.animator->normalizedTime();
    EXPECT_TRUE(s.animator->play("Shoot"));
    EXPECT_FALSE(s.animator->isInTransition());
    EXPECT_EQ(s.animator->currentStateName(), "Shoot");
    EXPECT_EQ(s.animator->normalizedTime(), t);

    // A refused name also leaves the running state as it was.
    EXPECT_FALSE(s.animator->play("Jump")) << "unknown states are refused";
    EXPECT_EQ(s.animator->currentStateName(), "Shoot");
}

// Bools hold until changed, triggers are consumed, an any-state transition never leads to
// the state it would leave.
TEST(AnimatorTest, BoolsHoldTriggersAreConsumedAnyStateSkipsItself) {
    World w;
    // The transitions have no duration, so each one is complete within the frame that takes it and
    // the new state can be checked at once.
    addController(w, "Dog", R"({
      "bools": {"isWalking": false},
      "triggers": ["Die"],
      "anyState": [{"to": "Death", "when": ["Die"]}],
      "states": [
        {"name": "Idle", "loop": true, "length": 1, "transitions": [{"to": "Walking", "when": ["isWalking"]}]},
        {"name": "Walking", "loop": true, "length": 1, "transitions": [{"to": "Idle", "when": ["!isWalking"]}]},
        {"name": "Death", "length": 1}
      ]})");
    GameObject* dog = w.createObject("Dog");
    auto* a = dog->addComponent<Animator>();
    a->setController("Dog");

    a->setBool("isWalking", true);
    w.frame(kFrame);
    EXPECT_EQ(a->currentStateName(), "Walking");
    // Two full loops with the bool still true: reading it does not use it up, as it would a
    // trigger, so "!isWalking" stays false.
    w.runFor(2.0);
    EXPECT_EQ(a->currentStateName(), "Walking");
    EXPECT_TRUE(a->getBool("isWalking"));
    a->setBool("isWalking", false);
    w.frame(kFrame);
    EXPECT_EQ(a->currentStateName(), "Idle");

    a->setTrigger("Die");
    w.frame(kFrame);
    EXPECT_EQ(a->currentStateName(), "Death");
    EXPECT_FALSE(a->isTriggerSet("Die"));
    // Moves Death to about the middle, so that a restart would show as a drop in its time.
    w.runFor(0.5);
    // Set while already in Death, the one state to which this any-state transition leads.
    a->setTrigger("Die");
    float t = a->normalizedTime();
    w.frame(kFrame);
    EXPECT_EQ(a->currentStateName(), "Death");
    EXPECT_GT(a->normalizedTime(), t) << "not restarted by its own any-state transition";
    EXPECT_TRUE(a->isTriggerSet("Die")) << "a trigger no transition took stays set";

    // Unknown or mistyped parameters change nothing.
    a->setTrigger("isWalking");
    a->setBool("Nope", true);
    // isWalking was false before setTrigger() named it, so a call that ignored the parameter's
    // type would show here as true.
    EXPECT_FALSE(a->getBool("isWalking"));
}

TEST(AnimatorTest, ExitTimeWithConditionWaitsForBoth) {
    World w;
    addController(w, "Gate", R"({
      "bools": {"open": false},
      "states": [
        {"name": "A", "length": 0.5, "transitions": [{"to": "B", "exitTime": 1, "when": ["open"]}]},
        {"name": "B", "loop": true, "length": 0.4, "transitions": [{"to": "A", "exitTime": 0.5, "when": ["!open"]}]}
      ]})");
    GameObject* o = w.createObject("Gate");
    auto* a = o->addComponent<Animator>();
    a->setController("Gate");
    // Twice the length of A. It does not loop, so once its exit time has passed, only the
    // condition is missing and the next frame after opening leaves.
    w.runFor(1.0);
    EXPECT_EQ(a->currentStateName(), "A") << "past its exit time, but closed";
    a->setBool("open", true);
    w.frame(kFrame);
    ASSERT_EQ(a->currentStateName(), "B");
    // In a loop, an exit time below 1 comes round once per loop: closing at 0.75 of the
    // first loop leaves at 0.5 of the second.
    double entered = w.time().time;
    // 0.3 of a 0.4 second loop is 0.75. The exit point at 0.2 has already gone by with the gate
    // open, so that chance was not taken.
    w.runFor(0.3);
    a->setBool("open", false);
    double left = runUntil(w, [&] { return a->isInState("A"); });
    // One full loop of 0.4 plus half of the next, 0.2, makes 0.6.
    EXPECT_NEAR(left - entered, 0.6, kFrame + 1e-6);
}

TEST(AnimatorTest, LoopingEventsFireEveryLoopAndOnEntry) {
    World w;
    addController(w, "Flap", R"({
      "states": [{"name": "Flap", "loop": true, "length": 0.5,
                  "events": [{"time": 0, "op": "note", "arg": "down"}, {"time": 0.25, "op": "note", "arg": "up"}]}]})");
    GameObject* o = w.createObject("Bird");
    auto* sh = o->addComponent<Shooter>();
    o->addComponent<Animator>()->setController("Flap");
    w.runFor(1.1);
    // In 1.1 seconds "down" falls at 0, 0.5 and 1.0 and "up" at 0.25 and 0.75; the next "up" would
    // come at 1.25.
    EXPECT_EQ(sh->notes, (std::vector<std::string>{"down", "up", "down", "up", "down"}));
}

TEST(AnimatorTest, EventThatChangesTheStateOrDestroysTheObjectStopsTheRest) {
    World w;
    // Both events of Hop have the same time, so one frame reaches the two together and the second
    // must be dropped because the first left the state. Gone does the same with an object that
    // destroys itself.
    addController(w, "Hop", R"({
      "states": [
        {"name": "Hop", "length": 1,
         "events": [{"time": 0.1, "op": "goDown"}, {"time": 0.1, "op": "note", "arg": "late"}]},
        {"name": "Gone", "length": 1,
         "events": [{"time": 0.1, "op": "vanish"}, {"time": 0.1, "op": "note", "arg": "after"}]},
        {"name": "Death", "length": 1, "events": [{"time": 0, "op": "note", "arg": "death"}]}
      ]})");
    GameObject* o = w.createObject("Hopper");
    auto* sh = o->addComponent<Shooter>();
    auto* a = o->addComponent<Animator>();
    a->setController("Hop");
    w.runFor(0.2);
    EXPECT_EQ(a->currentStateName(), "Death");
    // "late" is missing because Hop was left before its turn, while the event at time 0 of Death
    // ran on entry.
    EXPECT_EQ(sh->notes, (std::vector<std::string>{"death"}));

    a->play("Gone");
    // Turns false when the object is destroyed. Only this may be read after the run, as sh, a and
    // o then point to something that is gone.
    Ref<GameObject> ref(o);
    w.runFor(0.2);
    EXPECT_FALSE(ref) << "destroyed by its own event";
}

TEST(AnimatorTest, TracksMoveChildrenAndCrossFadesBlend) {
    World w;
    // The empty path means the animated object itself, and a single number scales all three axes.
    // The turn from 0 to 360 has to be blended as angles: as rotations both ends are the same, and
    // the wing would not move.
    addController(w, "Wings", R"({
      "triggers": ["Glide"],
      "states": [
        {"name": "Spin", "loop": true, "length": 1,
         "tracks": [{"path": "Body/Wing", "property": "rotation",
                     "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [0, 360, 0]}]},
                    {"path": "", "property": "scale", "keys": [{"time": 0, "value": 2}]}],
         "transitions": [{"to": "Glide", "when": ["Glide"], "duration": 0.5}]},
        {"name": "Glide", "length": 1,
         "tracks": [{"path": "Body", "property": "position", "keys": [{"time": 0, "value": [0, 4, 0]}]}]}
      ]})");
    GameObject* bird = w.createObject("Bird");
    GameObject* body = w.createObject("Body", bird);
    // The body's own position, which it keeps while the current state has no track for it.
    body->transform().setLocalPosition({0, 1, 0});
    GameObject* wing = w.createObject("Wing", body);
    bird->addComponent<Animator>()->setController("Wings");

    w.runFor(0.5);  // half a turn: the wing faces back
    Vec3 fwd = wing->transform().localRotation() * Vec3::forward();
    EXPECT_NEAR(fwd.z, -1.0f, 1e-3);
    EXPECT_EQ(bird->transform().localScale(), Vec3(2, 2, 2));
    EXPECT_EQ(body->transform().localPosition(), Vec3(0, 1, 0)) << "not animated by Spin: at rest";

    // Half way through the fade, the body is half way up and the bird half way back to
    // its own scale, since Glide leaves it at rest.
    bird->getComponent<Animator>()->setTrigger("Glide");
    // One extra frame, because the trigger is taken on the next frame and the fade of 0.5 starts
    // there.
    w.runFor(0.25 + kFrame);
    // Half way from the rest height 1 to 4 is 2.5, and half way from scale 2 to the bird's own 1
    // is 1.5. The tolerance covers the fade not stopping exactly at its middle.
    EXPECT_NEAR(body->transform().localPosition().y, 2.5f, 0.05f);
    EXPECT_NEAR(bird->transform().localScale().x, 1.5f, 0.05f);
    w.runFor(0.5);
    // Exact again, since the fade has ended and nothing of Spin is mixed in.
    EXPECT_EQ(body->transform().localPosition(), Vec3(0, 4, 0));
    EXPECT_EQ(bird->transform().localScale(), Vec3(1, 1, 1));
}

TEST(AnimatorTest, TrackCurves) {
    AnimTrack t;
    // The last two keys are equal, so the curve is flat from 1 to 2. The cases compare x only.
    t.keys = {{0.0f, {0, 0, 0}}, {1.0f, {10, -2, 4}}, {2.0f, {10, -2, 4}}};
    // Times before the first key or after the last take that key's value, so -1 gives 0 and 5
    // gives 10. Smooth follows 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625, times 10 is
    // 1.5625. Step holds the earlier key until the next one's time, so 0.99 is still 0 and 1.0 is
    // 10.
    struct Case {
        AnimCurve curve;
        float time;
        float x;
    } cases[] = {
        {AnimCurve::Linear, -1.0f, 0},       {AnimCurve::Linear, 0.25f, 2.5f}, {AnimCurve::Linear, 5.0f, 10},
        {AnimCurve::Smooth, 0.25f, 1.5625f}, {AnimCurve::Smooth, 0.5f, 5},     {AnimCurve::Step, 0.99f, 0},
        {AnimCurve::Step, 1.0f, 10},
    };
    for (const Case& c : cases) {
        t.curve = c.curve;
        EXPECT_NEAR(t.sample(c.time).x, c.x, 1e-4) << "curve " << int(c.curve) << " at " << c.time;
    }
}

TEST(AnimatorTest, SecondLayerDrawsOverTheFirst) {
    World w;
    // Both layers move the Head, only the first moves the Tail. The second layer starts in Up,
    // which is not its first state, so "defaultState" must be followed there too.
    addController(w, "Layers", R"({
      "states": [{"name": "Stand", "length": 1,
                  "tracks": [{"path": "Head", "property": "position", "keys": [{"time": 0, "value": [0, 1, 0]}]},
                             {"path": "Tail", "property": "position", "keys": [{"time": 0, "value": [0, 0, -1]}]}]}],
      "layers": [{"name": "Look", "defaultState": "Up", "states": [
        {"name": "Still", "length": 1},
        {"name": "Up", "length": 1,
         "tracks": [{"path": "Head", "property": "position", "keys": [{"time": 0, "value": [0, 2, 0]}]}]}]}]
    })");
    GameObject* o = w.createObject("Hunter");
    GameObject* head = w.createObject("Head", o);
    GameObject* tail = w.createObject("Tail", o);
    auto* a = o->addComponent<Animator>();
    a->setController("Layers");
    w.frame(kFrame);
    // The top-level states count as a layer, with index 0, which is also the one
    // currentStateName() reports without an argument.
    EXPECT_EQ(a->layerCount(), 2);
    EXPECT_EQ(a->currentStateName(), "Stand");
    EXPECT_EQ(a->currentStateName(1), "Up");
    EXPECT_EQ(head->transform().localPosition(), Vec3(0, 2, 0));
    // A layer covers only what its current state animates, so the tail keeps the first layer's
    // pose.
    EXPECT_EQ(tail->transform().localPosition(), Vec3(0, 0, -1));
    ASSERT_TRUE(a->play("Still"));  // found on the second layer
    w.frame(kFrame);
    // Still has no tracks, so the first layer's head position shows through again.
    EXPECT_EQ(head->transform().localPosition(), Vec3(0, 1, 0));
}

TEST(AnimatorTest, GameTimeScaledRealTimeNotAndReactivationStartsOver) {
    World w;
    addController(w, "Sling", slingController(0));
    Sling game = makeSling(w);
    Sling menu = makeSling(w);
    // This animator follows real time and has to run on while the game is paused; the other one
    // has to stop.
    menu.animator->unscaledTime = true;
    w.runFor(0.2);
    w.setTimeScale(0);
    float g = game.animator->normalizedTime(), m = menu.animator->normalizedTime();
    w.runFor(0.3);
    // Exactly equal: with a time scale of 0 the frames add nothing.
    EXPECT_EQ(game.animator->normalizedTime(), g);
    // Idle is 1 second long, so 0.3 real seconds add 0.3 to its normalized time.
    EXPECT_NEAR(menu.animator->normalizedTime(), m + 0.3f, 0.02f);
    w.setTimeScale(1);

    game.animator->play("Shoot");
    // Left set while in Shoot, so that there is both a state and a trigger for the reactivation to
    // clear. No frame runs before the checks.
    game.animator->setTrigger("Shoot");
    game.root->setActive(false);
    game.root->setActive(true);
    EXPECT_EQ(game.animator->currentStateName(), "Idle");
    EXPECT_FALSE(game.animator->isTriggerSet("Shoot"));
}

TEST(AnimatorTest, CopyRunsOnItsOwnChildrenAndComponents) {
    World w;
    addController(w, "Sling", slingController(0));
    Sling s = makeSling(w);
    // The copy's parts are looked up anew below, as the pointers in s still lead to the original.
    GameObject* copy = w.instantiate(*s.root);
    auto* copyAnim = copy->getComponent<Animator>();
    auto* copyShooter = copy->getComponent<Shooter>();
    GameObject* copyPouch = copy->transform().find("Pouch");
    ASSERT_TRUE(copyAnim && copyShooter && copyPouch);
    EXPECT_EQ(copyAnim->controller, "Sling");

    // Only the copy gets the trigger, so any movement or shot on the original would mean that the
    // two share something.
    copyAnim->setTrigger("Shoot");
    w.runFor(0.25);
    EXPECT_EQ(copyAnim->currentStateName(), "Shoot");
    EXPECT_EQ(s.animator->currentStateName(), "Idle");
    // The pouch has nearly 0.25 of its 0.3 second pull behind it, so it is well past half way but
    // has not released yet.
    EXPECT_LT(copyPouch->transform().localPosition().z, -0.5f);
    EXPECT_EQ(s.pouch->transform().localPosition().z, 0.0f);
    // Brings the clip to about 0.45, after the release at 0.3 and before the end at 0.5.
    w.runFor(0.2);
    EXPECT_EQ(copyShooter->shots.size(), 1u);
    EXPECT_TRUE(s.shooter->shots.empty());
}

}  // namespace
}  // namespace pb
