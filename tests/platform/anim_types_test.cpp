// Animator, ActiveRagdoll and Text3D as design data builds them and as copies carry them.
#include <gtest/gtest.h>

#include "anim_test_util.h"
#include "platform/data.h"
#include "platform/ragdoll.h"
#include "platform/registry.h"
#include "platform/text3d.h"

namespace pb {
namespace {

using animtest::kFrame;

// Loads small JSON scenes through the data loader and checks what the built components hold, when
// they wake and what copies of them keep. The fixture writes an animation controller to disk,
// fills a type registry and builds a world on both; a test then loads a scene, steps frames and
// reads the components back. Catapult is the far end of the animation path: a timed event in the
// controller calls its operation by name, and it stores the game time of the call.
class Catapult : public Component {
    PB_COMPONENT(Catapult, Component)
    std::vector<double> shots;
    void spawnTheStone() { shots.push_back(world().time().time); }
    // The name given here has to match the event's "op" in the controller text, since the call is
    // looked up by that string.
    void fields(FieldVisitor& v) override { v.op("spawnTheStone", &Catapult::spawnTheStone); }
};

// Its awake runs before the animator's (it comes first on the object).
class EagerShooter : public Component {
    PB_COMPONENT(EagerShooter, Component)
    void awake() override { getComponent<Animator>()->setTrigger("Shoot"); }
};

class FromDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name goes into the folder name, so that tests run side by side don't
        // empty each other's files.
        dir_ = animtest::freshDir("anim_types_" +
                                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // At normal speed Shoot fires its event 0.3 s after entry and goes back to Idle at its
        // end, 0.5 s; the tests below count on these times.
        animtest::writeFile(dir_ / "animations" / "Sling.json", R"({
          "triggers": ["Shoot"],
          "states": [
            {"name": "Idle", "loop": true, "length": 1, "transitions": [{"to": "Shoot", "when": ["Shoot"]}]},
            {"name": "Shoot", "length": 0.5, "events": [{"time": 0.3, "op": "spawnTheStone"}],
             "transitions": [{"to": "Idle", "exitTime": 1}]}
          ]})");
        registerPlatformTypes(registry_);
        registerAnimationTypes(registry_);
        registry_.add<Catapult>();
        registry_.add<EagerShooter>();
        WorldConfig cfg;
        // The world gets a pointer, so registry_ must outlive it: members are destroyed in reverse
        // order, and world_ is declared last.
        cfg.registry = &registry_;
        cfg.assetsDir = dir_.string();
        world_ = std::make_unique<World>(cfg);
    }

    std::vector<GameObject*> load(const std::string& json) {
        DataLoader loader(*world_, dir_.string());
        std::vector<DataError> errors;
        std::vector<GameObject*> roots;
        EXPECT_TRUE(loader.loadSceneText(json, "Test.json", errors, &roots));
        for (const DataError& e : errors) ADD_FAILURE() << e.text();
        return roots;
    }

    std::filesystem::path dir_;
    TypeRegistry registry_;
    std::unique_ptr<World> world_;
};

TEST_F(FromDataTest, EveryTypeIsKnownWithItsFieldsAndOperations) {
    for (const char* t : {"Animator", "ActiveRagdoll", "Text3D"}) EXPECT_TRUE(registry_.find(t)) << t;
    std::string listing = describeTypes(registry_);
    for (const char* line :
         {"controller: string", "operation play(string)", "operation setTrigger(string)", "pinWeight: number",
          "operation setDead(bool)", "alignment: one of \"left\"", "operation setText(string)"})
        EXPECT_NE(listing.find(line), std::string::npos) << line;
}

TEST_F(FromDataTest, AnimatorReadsItsControllerFileWithFieldsSetBeforeAwake) {
    auto roots = load(R"({"objects": [{"name": "Sling", "components": [
        {"type": "Catapult"}, {"type": "Animator", "controller": "Sling", "speed": 2}]}]})");
    ASSERT_EQ(roots.size(), 1u);
    auto* a = roots[0]->getComponent<Animator>();
    auto* c = roots[0]->getComponent<Catapult>();
    ASSERT_TRUE(a && a->hasController());
    EXPECT_TRUE(a->errors().empty());
    // No frame has run yet: the controller was read and its first state entered while the scene
    // loaded.
    EXPECT_EQ(a->currentStateName(), "Idle");

    world_->frame(kFrame);
    a->setTrigger("Shoot");
    world_->frame(kFrame);
    double entered = world_->time().time;
    // At speed 2 Shoot lasts 0.5 / 2 = 0.25 s, so half a second covers both the event and the
    // return to Idle.
    world_->runFor(0.5);
    ASSERT_EQ(c->shots.size(), 1u);
    // 0.3 / 2 = 0.15; the event is seen at a frame's time, hence one frame of slack.
    EXPECT_NEAR(c->shots[0] - entered, 0.15, kFrame + 1e-6) << "twice the speed";
    EXPECT_EQ(a->currentStateName(), "Idle");
}

// The trigger is set before the animator has woken; it must still be there when the first frame
// looks for a transition out of Idle.
TEST_F(FromDataTest, ParametersSetBeforeTheAnimatorsAwakeAreKept) {
    auto roots = load(R"({"objects": [{"name": "Sling", "components": [
        {"type": "EagerShooter"}, {"type": "Catapult"}, {"type": "Animator", "controller": "Sling"}]}]})");
    world_->frame(kFrame);
    EXPECT_EQ(roots[0]->getComponent<Animator>()->currentStateName(), "Shoot");
}

TEST_F(FromDataTest, RagdollPlacedDeadLiesFlatFromTheFirstFrame) {
    auto roots = load(R"({"objects": [{"name": "Hunter",
        "components": [{"type": "ActiveRagdoll", "dead": true, "pinWeight": 3, "deadLean": -90}],
        "children": [{"name": "Head", "position": [0, 2, 0]}]}]})");
    auto* r = roots[0]->getComponent<ActiveRagdoll>();
    EXPECT_EQ(r->getPinWeight(), 1.0f) << "clamped";
    EXPECT_EQ(r->collapse(), 1.0f);
    world_->frame(kFrame);
    // A lean of -90 degrees about x turns (0, 2, 0) into (0, 0, -2), so the head ends level with
    // the root.
    Vec3 head = roots[0]->transform().find("Head")->transform().localPosition();
    EXPECT_NEAR(head.y, 0.0f, 1e-4);
    EXPECT_NEAR(head.z, -2.0f, 1e-4);
}

TEST_F(FromDataTest, Text3DFromDataAndCopied) {
    auto roots = load(R"({"objects": [
        {"name": "Platform", "components": [{"type": "Text3D", "text": "X5", "color": "#ff0000", "size": 0.5, "alignment": "right"}]},
        {"name": "Slice", "components": [{"type": "Text3D", "text": "40"}]}]})");
    ASSERT_EQ(roots.size(), 2u);
    auto* t = roots[0]->getComponent<Text3D>();
    EXPECT_EQ(t->text, "X5");
    EXPECT_EQ(t->color, Color(1, 0, 0, 1));
    EXPECT_EQ(t->size, 0.5f);
    EXPECT_EQ(t->alignment, Text3D::Align::Right);
    EXPECT_EQ(t->lineStart(4), -4.0f);
    EXPECT_EQ(roots[1]->getComponent<Text3D>()->lineStart(4), -2.0f) << "centred by default";

    GameObject* copy = world_->instantiate(*roots[0]);
    auto* ct = copy->getComponent<Text3D>();
    EXPECT_EQ(ct->text, "X5");
    EXPECT_EQ(ct->color, t->color);
    EXPECT_EQ(ct->size, 0.5f);
    EXPECT_EQ(ct->alignment, Text3D::Align::Right);
    EXPECT_TRUE(copy->callOperation("setText", Arg("X7")));
    EXPECT_EQ(ct->text, "X7");
    EXPECT_EQ(t->text, "X5");

    DataLoader loader(*world_, dir_.string());
    std::vector<DataError> errors;
    EXPECT_FALSE(loader.loadSceneText(
        R"({"objects": [{"name": "Slice", "components": [{"type": "Text3D", "alignment": "middle"}]}]})", "Bad.json",
        errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].path, "/objects/0/components/0/alignment");
}

}  // namespace
}  // namespace pb
