/*
 * Runs tweens that are described by the fields of a component, filled in by code or loaded from
 * scene JSON. The component builds its tween from those fields, starts it by itself when autoPlay
 * is set, and can be driven directly or through the functions that take an object and an id. The
 * tests step a world in fixed frames and compare transforms after a known number of them. Broken
 * settings are tried both ways: the loader reports them with their place, while code gets an
 * inactive tween. Settings are changed right after a component is added, before its tween is first
 * needed.
 */
#include "platform/tween_animation.h"

#include <gtest/gtest.h>

#include "platform/data.h"
#include "platform/registry.h"
#include "platform/world.h"

namespace pb {
namespace {

// A power of two is exact in binary, so 0.25, 0.5 and 1 second are exactly 16, 32 and 64 frames
// and many results can be compared without a tolerance.
constexpr double kDt = 1.0 / 64.0;

// Counts calls of its operation, for bindings in data.
struct HitCounter : Component {
    PB_COMPONENT(HitCounter, Component)
public:
    int hits = 0;
    void hit() { ++hits; }
    // The name given here is what "op" in a data binding refers to.
    void fields(FieldVisitor& v) override { v.op("hit", &HitCounter::hit); }
};

// Scene data names components by type, so the types a scene uses must be registered before it is
// loaded, the test's own HitCounter included.
TypeRegistry makeRegistry() {
    TypeRegistry r;
    registerPlatformTypes(r);
    registerTweenTypes(r);
    r.add<HitCounter>();
    return r;
}

// The config keeps only a pointer, so the registry has to outlive the world made from it.
WorldConfig configWith(const TypeRegistry& registry) {
    WorldConfig c;
    c.registry = &registry;
    return c;
}

// The registry is declared before the world because members are built in order and destroyed in
// reverse: the world's pointer to it stays valid for the world's whole life.
struct TweenComponents : testing::Test {
    TypeRegistry registry = makeRegistry();
    World world{configWith(registry)};
    void run(double seconds) { world.runFor(seconds, kDt); }

    using Kind = TweenAnimation::Kind;
    // Linear easing lets the expected values be worked out by simple proportion. The fields can be
    // set after addComponent because autoPlay acts later, once the world runs.
    TweenAnimation* add(GameObject* o, std::string id, Kind kind, Vec3 end, bool autoPlay = false) {
        auto* c = o->addComponent<TweenAnimation>();
        c->id = std::move(id);
        c->kind = kind;
        c->endValue = end;
        c->ease = Ease::Linear;
        c->autoPlay = autoPlay;
        return c;
    }
};

TEST_F(TweenComponents, AutoPlayStartsBeforeTheFirstFrameAndKeepsTheTweenForRestarts) {
    GameObject* o = world.createObject("Pop");
    TweenAnimation* c = add(o, "Scale", Kind::Scale, {2, 2, 2}, true);
    run(0.5);
    // Of the 32 frames the first only starts the tween, so 31 move it: 1 + 31/64 = 1.484375, which
    // is 1.5 - 1/64.
    EXPECT_FLOAT_EQ(o->transform().localScale().x, 1.5f - float(kDt));  // first moved in the frame after start
    run(1.0);
    EXPECT_EQ(o->transform().localScale().x, 2.0f);
    EXPECT_TRUE(c->tween().isComplete());
    c->restart();
    // Restart puts the start value back at once, without waiting for a frame.
    EXPECT_EQ(o->transform().localScale().x, 1.0f);
    run(0.25);
    // No frame is lost this time, since the tween was already running when the frames began: 16/64
    // gives 1.25.
    EXPECT_FLOAT_EQ(o->transform().localScale().x, 1.25f);
}

TEST_F(TweenComponents, PlayRestartAndPauseByIdReachEveryTweenWithThatIdOnTheObject) {
    GameObject* door = world.createObject("Door");
    GameObject* otherDoor = world.createObject("OtherDoor");
    add(door, "Open", Kind::Move, {0, 4, 0});
    add(door, "Open", Kind::Scale, {3, 3, 3});
    add(door, "Spin", Kind::Rotate, {0, 90, 0});
    add(otherDoor, "Open", Kind::Move, {0, 4, 0});
    float opened = 0;  // a code-made tween that belongs to the door through its link
    tweenValue(world, 0.0f, 2.0f, 1.0f, [&](float v) { opened = v; })
        .setEase(Ease::Linear)
        .setId("Open")
        .setLink(*door)
        .pause();

    // The three are the two "Open" components and the linked tween made in code. "Spin" has
    // another id and OtherDoor is another object, so neither is counted or moved.
    EXPECT_EQ(playTweens(*door, "Open"), 3);
    EXPECT_EQ(playTweens(*door, "Missing"), 0);
    run(0.5);
    EXPECT_EQ(door->transform().position(), (Vec3{0, 2, 0}));
    EXPECT_EQ(opened, 1.0f);
    EXPECT_FLOAT_EQ(door->transform().localScale().x, 2.0f);
    EXPECT_EQ(door->transform().localRotation(), Quat::identity());
    EXPECT_EQ(otherDoor->transform().position(), Vec3{});

    EXPECT_EQ(pauseTweens(*door, "Open"), 3);
    run(0.5);
    EXPECT_EQ(door->transform().position(), (Vec3{0, 2, 0}));

    // Restarting also ends the pause, and the start values are back before the next frame runs.
    EXPECT_EQ(restartTweens(*door, "Open"), 3);
    EXPECT_EQ(door->transform().position(), Vec3{});
    EXPECT_EQ(opened, 0.0f);
    run(1.0);
    EXPECT_EQ(door->transform().position(), (Vec3{0, 4, 0}));
    EXPECT_EQ(opened, 2.0f);
    // Components keep their tweens after finishing, so a second restart plays them again;
    // the code-made one was killed when it finished.
    EXPECT_EQ(restartTweens(*door, "Open"), 2);
    run(0.5);
    EXPECT_EQ(door->transform().position(), (Vec3{0, 2, 0}));
    // The killed tween no longer writes its value, so this stays at the end of the earlier run.
    EXPECT_EQ(opened, 2.0f);
}

TEST_F(TweenComponents, PausedBeforeItsFirstFrameItDoesNotAutoPlay) {
    GameObject* stone = world.createObject("Stone");
    TweenAnimation* spin = add(stone, "", Kind::LocalRotate, {0, 0, 360}, true);
    // A full turn ends at the orientation it began with, so the shortest way would be no turn at
    // all. This mode makes it go round.
    spin->rotateMode = RotateMode::Beyond360;
    spin->loops = -1;
    spin->pause();  // the stone's own start pauses it before the spin ever starts
    run(0.5);
    EXPECT_EQ(stone->transform().localRotation(), Quat::identity());
    spin->play();
    run(0.25);
    // A quarter of a linear one-second turn of 360 degrees is 90 degrees.
    EXPECT_LT(angleBetween(stone->transform().localRotation(), Quat::euler(0, 0, 90)), 0.01f);
}

TEST_F(TweenComponents, MistakesInDataAreLoadErrorsWithTheirPlace) {
    // Each case gives the components, the number of errors and pieces of text that must appear in
    // them. The second case has three complaints but two errors, so complaints about one component
    // can share an error.
    struct Case {
        const char* components;
        size_t errors;
        std::vector<const char*> said;
    } cases[] = {
        // Names outside the lists, caught as the fields are read.
        {R"({"type": "TweenAnimation", "kind": "wobble", "ease": "OutQuad"})",
         2,
         {"/objects/0/components/0/kind", "\"shakePosition\"", "/objects/0/components/0/ease", "\"outQuad\""}},
        // What only shows with the whole object in place.
        {R"({"type": "TweenAnimation", "id": "Fly", "kind": "anchorPos", "loops": 0},
            {"type": "TweenAnimation", "id": "Bend", "ease": "curve"})",
         2,
         {"/objects/0/components/0", "needs a RectTransform on \"Obj\"", "\"loops\" is 0", "/objects/0/components/1",
          "\"curve\" has no keys"}},
    };
    for (const Case& c : cases) {
        std::string scene = std::string(R"({"objects": [{"name": "Obj", "components": [)") + c.components + "]}]}";
        std::vector<DataError> errors;
        DataLoader loader(world, "");
        EXPECT_FALSE(loader.loadSceneText(scene, "bad.json", errors));
        // The texts are joined, so a piece may come from whichever error holds it.
        std::string all;
        for (const DataError& e : errors) all += e.text() + "\n";
        EXPECT_EQ(errors.size(), c.errors) << all;
        for (const char* part : c.said) EXPECT_NE(all.find(part), std::string::npos) << part << " in\n" << all;
    }
}

TEST_F(TweenComponents, SettingsCodeGetsWrongMakeNoTween) {
    GameObject* plain = world.createObject("NoRect");
    // The object has no RectTransform, which an anchored move needs, so the handle that comes back
    // is inactive.
    EXPECT_FALSE(add(plain, "Fly", Kind::AnchorPos, {1, 1, 0})->tween().isActive());
    TweenAnimation* bent = add(plain, "Bend", Kind::Scale, {2, 2, 2});
    bent->ease = Ease::Curve;  // without keys
    EXPECT_FALSE(bent->tween().isActive());
    // A component without a tween isn't counted, though its id matches.
    EXPECT_EQ(playTweens(*plain, "Bend"), 0);
}

TEST_F(TweenComponents, BuiltFromDataWithACompletionBindingAndCopied) {
    // The move is relative: from y 1 up to 3 in half a second, then back in another half. Bounce
    // carries a HitCounter too, so a binding that reached the wrong object would leave the
    // listener's count short.
    const char* scene = R"({
      "objects": [
        {"name": "Listener", "id": "listener", "components": [{"type": "HitCounter"}]},
        {"name": "Bounce", "position": [0, 1, 0], "active": false, "components": [
          {"type": "TweenAnimation", "id": "Bounce", "kind": "localMove", "endValue": [0, 2, 0],
           "relative": true, "duration": 0.5, "ease": "inOutSine", "loops": 2, "loopType": "yoyo",
           "onComplete": [{"target": "#listener", "op": "hit"}]},
          {"type": "HitCounter"}]}
      ]
    })";
    std::vector<DataError> errors;
    std::vector<GameObject*> roots;
    DataLoader loader(world, "");
    ASSERT_TRUE(loader.loadSceneText(scene, "test.json", errors, &roots)) << (errors.empty() ? "" : errors[0].text());
    ASSERT_EQ(roots.size(), 2u);
    GameObject* listener = roots[0];
    GameObject* original = roots[1];

    GameObject* copy = world.instantiate(*original);
    copy->setActive(true);
    // The extra frame makes up for the one in which autoPlay starts the tween.
    run(0.25 + kDt);
    EXPECT_FLOAT_EQ(copy->transform().localPosition().y, 2.0f);  // halfway up with in-out sine
    EXPECT_EQ(original->transform().localPosition().y, 1.0f);
    run(0.75);
    EXPECT_EQ(copy->transform().localPosition().y, 1.0f);
    // Two loops make one completion. The copy's binding still reaches the listener, which lies
    // outside the copied object.
    EXPECT_EQ(listener->getComponent<HitCounter>()->hits, 1);
    original->setActive(true);
    run(1.0 + kDt);
    EXPECT_EQ(listener->getComponent<HitCounter>()->hits, 2);
}

// The component sits on one object and moves another. Destroying the component's object must end
// the tween even though the moved object lives on.
TEST_F(TweenComponents, TheTweenDiesWithItsComponentsObject) {
    GameObject* owner = world.createObject("Owner");
    GameObject* moved = world.createObject("Moved");
    TweenAnimation* c = add(owner, "Go", Kind::Move, {5, 0, 0}, true);
    c->target = moved;
    run(0.5);
    EXPECT_GT(moved->transform().position().x, 0.0f);
    float x = moved->transform().position().x;
    world.destroy(owner);
    run(0.5);
    EXPECT_EQ(moved->transform().position().x, x);
    EXPECT_EQ(world.system<TweenManager>().activeCount(), 0u);
}

}  // namespace
}  // namespace pb
