// Lifecycle callbacks and the frame order, as a table of small scenes and the exact
// callback sequence each one must produce.
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/world_fixture.h"

namespace pb::test {
namespace {

// Also records fixed updates (a separate type, since overriding fixedUpdate is what puts
// a component on the fixed-step list).
class FixedProbe : public Probe {
    PB_COMPONENT(FixedProbe, Probe)
    void fixedUpdate() override { note("fixedUpdate"); }
};

// Starts a routine in start() that writes "routine" in the routine stage of every later
// frame (the table runs 0.02 s frames, so a 0.01 s wait ends in the next one).
class TickingProbe : public Probe {
    PB_COMPONENT(TickingProbe, Probe)
    void start() override {
        Probe::start();
        startRoutine(tick());
    }
    // Waits before it writes, so the frame that starts it gets no "routine" line. The loop has no
    // exit of its own; it runs until the routine is stopped from outside, as when the object is
    // deactivated.
    Routine tick() {
        for (;;) {
            co_await wait(0.01);
            note("routine");
        }
    }
};

// Checks each root and then what is below it, and gives the first match or null. Inactive objects
// are found as well; the table relies on this to look up what it is about to activate.
GameObject* object(World& w, std::string_view name) {
    for (GameObject* r : w.roots()) {
        if (r->name() == name) return r;
        if (GameObject* g = r->transform().find(name)) return g;
    }
    return nullptr;
}

struct LifecycleCase {
    // Also the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    int frames;
    // Called before each frame k = 1..frames; what it does between frames is logged with
    // frame number k - 1.
    std::function<void(WorldFixture&, int k)> before;
    std::vector<std::string> expected;
    friend void PrintTo(const LifecycleCase& c, std::ostream* os) { *os << c.name; }
};

class Lifecycle : public testing::TestWithParam<LifecycleCase> {};

// Each case gets a fresh world and log. The whole log is compared, so an extra callback fails a
// case as surely as a missing or misplaced one.
TEST_P(Lifecycle, CallbackSequence) {
    const LifecycleCase& c = GetParam();
    WorldFixture f;
    for (int k = 1; k <= c.frames; ++k) {
        c.before(f, k);
        // Exactly one fixed step per frame, so fixed updates show up in every frame.
        f.frame(0.02);
    }
    EXPECT_EQ(f.log().lines(), c.expected);
}

const LifecycleCase kLifecycleCases[] = {
    {"AwakeAndEnableAtCreationStartBeforeFirstUpdate",
     2,
     [](WorldFixture& f, int k) {
         // Awake and enable run inside make, before a frame has begun. Start comes after the fixed
         // steps, so frame 1 has no fixedUpdate line and the first appears in frame 2.
         if (k == 1) f.make<FixedProbe>("A");
     },
     {"0 A.awake", "0 A.onEnable", "1 A.start", "1 A.update", "1 A.lateUpdate",  //
      "2 A.fixedUpdate", "2 A.update", "2 A.lateUpdate"}},

    {"FullFrameOrder",
     2,
     [](WorldFixture& f, int k) {
         if (k == 1) {
             f.make<TickingProbe>("A");
             f.make<FixedProbe>("F");
         }
         if (k == 2) {
             // Drops the lines of frame 1 and, with the next line, turns on the world's stage
             // lines, so the log holds one full frame plus B's creation.
             f.log().clear();
             f.log().stages = true;
             // B is made between the frames, so it wakes under 1 and starts in 2. Destroying
             // itself in update costs it its late update, and its teardown comes before the end of
             // the frame.
             f.make<Probe>("B")->onUpdate = [](Probe& p) { p.world().destroy(&p.gameObject()); };
         }
     },
     // Fixed steps (fixedUpdate, then the systems' step), input, start, update, routines,
     // animation, tweens, late update, destruction, end of frame, render.
     {"1 B.awake", "1 B.onEnable", "2 F.fixedUpdate", "2 world.fixedStep", "2 world.input", "2 B.start", "2 A.update",
      "2 F.update", "2 B.update", "2 A.routine", "2 world.animate", "2 world.tween", "2 A.lateUpdate", "2 F.lateUpdate",
      "2 B.onDisable", "2 B.onDestroy", "2 world.endFrame", "2 world.render"}},

    {"ObjectCreatedMidFrameStartsNextFrame",
     2,
     [](WorldFixture& f, int k) {
         if (k == 1)
             f.make<Probe>("S")->onUpdate = [](Probe& p) {
                 // B wakes on the spot, in the middle of S's update, but gets neither start nor
                 // late update in that frame; its start comes in frame 2 ahead of S's update.
                 if (p.world().time().frameCount == 1) p.world().createObject("B")->addComponent<Probe>();
             };
     },
     {"0 S.awake", "0 S.onEnable", "1 S.start", "1 S.update", "1 B.awake", "1 B.onEnable", "1 S.lateUpdate",
      "2 B.start", "2 S.update", "2 B.update", "2 S.lateUpdate", "2 B.lateUpdate"}},

    {"ObjectCreatedInactiveWakesAtFirstActivation",
     3,
     [](WorldFixture& f, int k) {
         if (k == 1) {
             GameObject* o = f.world().createObject("A");
             // Has to come before addComponent: a component added to an active object wakes at
             // once.
             o->setActive(false);
             o->addComponent<Probe>();
         }
         if (k == 3) object(f.world(), "A")->setActive(true);
     },
     {"2 A.awake", "2 A.onEnable", "3 A.start", "3 A.update", "3 A.lateUpdate"}},

    {"ChildOfInactiveParentWakesWhenParentActivates",
     2,
     [](WorldFixture& f, int k) {
         if (k == 1) {
             GameObject* p = f.world().createObject("P");
             p->setActive(false);
             // C is active in itself; only its parent holds it back, so it wakes when P is
             // switched on, without being touched.
             f.make<Probe>("C", p);
         }
         if (k == 2) object(f.world(), "P")->setActive(true);
     },
     {"1 C.awake", "1 C.onEnable", "2 C.start", "2 C.update", "2 C.lateUpdate"}},

    {"CopyOfInactiveTemplateWakesWhenActivated",
     2,
     [](WorldFixture& f, int k) {
         if (k == 1) {
             GameObject* t = f.world().createObject("T");
             t->setActive(false);
             t->addComponent<Probe>();
             GameObject* copy = f.world().instantiate(*t);
             ASSERT_NE(copy, nullptr);
             EXPECT_FALSE(copy->activeSelf());
             // A name of its own lets the lookup and the log tell copy from template, which stays
             // asleep throughout.
             copy->setName("Copy");
         }
         if (k == 2) object(f.world(), "Copy")->setActive(true);
     },
     {"1 Copy.awake", "1 Copy.onEnable", "2 Copy.start", "2 Copy.update", "2 Copy.lateUpdate"}},

    {"DestroyedAtFrameEndAfterEveryLateUpdate",
     3,
     [](WorldFixture& f, int k) {
         if (k != 1) return;
         f.make<Probe>("A")->onUpdate = [](Probe& p) {
             // The destroy is asked for in frame 2's update but carried out after the late
             // updates: A's own late update is skipped, B's still runs, and only then is A
             // disabled and destroyed.
             if (p.world().time().frameCount == 2) p.world().destroy(&p.gameObject());
         };
         f.make<Probe>("B");
     },
     {"0 A.awake", "0 A.onEnable", "0 B.awake", "0 B.onEnable", "1 A.start", "1 B.start", "1 A.update", "1 B.update",
      "1 A.lateUpdate", "1 B.lateUpdate", "2 A.update", "2 B.update", "2 B.lateUpdate", "2 A.onDisable",
      "2 A.onDestroy", "3 B.update", "3 B.lateUpdate"}},

    {"DestroyedInItsCreationFrameNeverStarts",
     2,
     [](WorldFixture& f, int k) {
         // Destruction waits for the end of frame 1, yet A gets no start or update there, just
         // onDisable and onDestroy.
         if (k == 1) f.world().destroy(&f.make<Probe>("A")->gameObject());
     },
     {"0 A.awake", "0 A.onEnable", "1 A.onDisable", "1 A.onDestroy"}},

    {"NeverWokenObjectIsDestroyedSilently",
     2,
     [](WorldFixture& f, int k) {
         if (k != 1) return;
         GameObject* o = f.world().createObject("A");
         o->setActive(false);
         o->addComponent<Probe>();
         // A component that was not woken gets no onDisable or onDestroy either, so the log stays
         // empty.
         f.world().destroy(o);
     },
     {}},

    {"ComponentDestroyingItselfKeepsItsObject",
     3,
     [](WorldFixture& f, int k) {
         if (k == 1)
             f.make<Probe>("A")->onUpdate = [](Probe& p) {
                 // Passes the component, not its object, so just the probe goes; the check before
                 // frame 3 finds the object still there.
                 if (p.world().time().frameCount == 2) p.world().destroy(&p);
             };
         if (k == 3) {
             GameObject* a = object(f.world(), "A");
             ASSERT_NE(a, nullptr);
             EXPECT_EQ(a->getComponent<Probe>(), nullptr);
         }
     },
     {"0 A.awake", "0 A.onEnable", "1 A.start", "1 A.update", "1 A.lateUpdate", "2 A.update", "2 A.onDisable",
      "2 A.onDestroy"}},

    {"DeactivateAndReactivateObject",
     3,
     [](WorldFixture& f, int k) {
         if (k == 1) {
             f.make<Probe>("A");
             f.log().clear();
         }
         // Takes effect at once, hence onDisable under 1 and a frame 2 with no update.
         if (k == 2) object(f.world(), "A")->setActive(false);
         if (k == 3) object(f.world(), "A")->setActive(true);
     },
     // No second start: start runs once per component.
     {"1 A.start", "1 A.update", "1 A.lateUpdate", "1 A.onDisable", "2 A.onEnable", "3 A.update", "3 A.lateUpdate"}},

    {"DeactivatingParentReachesActiveDescendantsOnly",
     3,
     [](WorldFixture& f, int k) {
         if (k == 1) {
             GameObject* p = &f.make<Probe>("P")->gameObject();
             GameObject* c = &f.make<Probe>("C", p)->gameObject();
             GameObject* off = f.world().createObject("Off", p);
             // Off is inactive in itself, so switching P must not reach its probe; P, C and G are
             // called from the top down both ways.
             off->setActive(false);
             off->addComponent<Probe>();
             f.make<Probe>("G", c);
         }
         if (k == 2) {
             f.log().clear();
             object(f.world(), "P")->setActive(false);
         }
         if (k == 3) object(f.world(), "P")->setActive(true);
     },
     {"1 P.onDisable", "1 C.onDisable", "1 G.onDisable", "2 P.onEnable", "2 C.onEnable", "2 G.onEnable", "3 P.update",
      "3 C.update", "3 G.update", "3 P.lateUpdate", "3 C.lateUpdate", "3 G.lateUpdate"}},

    {"DisableAndEnableComponent",
     3,
     [](WorldFixture& f, int k) {
         if (k == 1) {
             f.make<Probe>("A");
             f.log().clear();
         }
         if (k == 2) object(f.world(), "A")->getComponent<Probe>()->setEnabled(false);
         if (k == 3) object(f.world(), "A")->getComponent<Probe>()->setEnabled(true);
     },
     {"1 A.start", "1 A.update", "1 A.lateUpdate", "1 A.onDisable", "2 A.onEnable", "3 A.update", "3 A.lateUpdate"}},

    {"DisabledBeforeFirstFrameStartsOnceEnabled",
     2,
     [](WorldFixture& f, int k) {
         // make has already woken and enabled it, so a disable line follows. Start is not lost: it
         // is held until the first frame with the probe enabled.
         if (k == 1) f.make<Probe>("A")->setEnabled(false);
         if (k == 2) object(f.world(), "A")->getComponent<Probe>()->setEnabled(true);
     },
     {"0 A.awake", "0 A.onEnable", "0 A.onDisable", "1 A.onEnable", "2 A.start", "2 A.update", "2 A.lateUpdate"}},

    {"DeactivatingObjectStopsRoutines",
     4,
     [](WorldFixture& f, int k) {
         if (k == 1) {
             f.make<TickingProbe>("A");
             f.log().clear();
         }
         if (k == 3) object(f.world(), "A")->setActive(false);
         // Activating the object again brings no second start, and start is what launched the
         // routine, so frame 4 has no "routine" line.
         if (k == 4) object(f.world(), "A")->setActive(true);
     },
     {"1 A.start", "1 A.update", "1 A.lateUpdate", "2 A.update", "2 A.routine", "2 A.lateUpdate", "2 A.onDisable",
      "3 A.onEnable", "4 A.update", "4 A.lateUpdate"}},

    {"DisablingComponentKeepsRoutines",
     4,
     [](WorldFixture& f, int k) {
         if (k == 1) {
             f.make<TickingProbe>("A");
             f.log().clear();
         }
         // Found through its base type. Unlike deactivation, this stops updates alone: the routine
         // still writes in frame 3, while update and late update are missing.
         if (k == 3) object(f.world(), "A")->getComponent<Probe>()->setEnabled(false);
         if (k == 4) object(f.world(), "A")->getComponent<Probe>()->setEnabled(true);
     },
     {"1 A.start", "1 A.update", "1 A.lateUpdate", "2 A.update", "2 A.routine", "2 A.lateUpdate", "2 A.onDisable",
      "3 A.routine", "3 A.onEnable", "4 A.update", "4 A.routine", "4 A.lateUpdate"}},
};

INSTANTIATE_TEST_SUITE_P(Core, Lifecycle, testing::ValuesIn(kLifecycleCases),
                         [](const testing::TestParamInfo<LifecycleCase>& info) { return info.param.name; });

// A component counting its fixed updates and the step length they see.
class StepCounter : public Component {
    PB_COMPONENT(StepCounter, Component)
    void fixedUpdate() override {
        ++steps;
        if (std::abs(world().time().deltaTime - 0.02f) > 1e-6f) ++wrongStepLength;
    }
    int steps = 0;
    int wrongStepLength = 0;
};

struct FixedStepCase {
    const char* name;
    float timeScale;
    // Real seconds per frame, before scaling and capping.
    double dt;
    std::vector<int> stepsPerFrame;
    friend void PrintTo(const FixedStepCase& c, std::ostream* os) { *os << c.name; }
};

class FixedSteps : public testing::TestWithParam<FixedStepCase> {};

// One fixed step per 0.02 s of accumulated game time, each seeing a 0.02 s step whatever
// the scale; game time is the sum of scaled (and capped) frame lengths, real time is not.
TEST_P(FixedSteps, StepsPerFrame) {
    const FixedStepCase& c = GetParam();
    WorldFixture f;
    StepCounter* counter = f.make<StepCounter>("Counter");
    f.frame(0.0);  // starts the counter, so that every measured frame can step it
    f.world().setTimeScale(c.timeScale);
    const double game0 = f.world().time().time;
    const double real0 = f.world().time().realtime;

    std::vector<int> seen;
    for (size_t i = 0; i < c.stepsPerFrame.size(); ++i) {
        int before = counter->steps;
        f.frame(c.dt);
        seen.push_back(counter->steps - before);
    }
    EXPECT_EQ(seen, c.stepsPerFrame);
    EXPECT_EQ(counter->wrongStepLength, 0);

    const double frames = double(c.stepsPerFrame.size());
    // At scale 2 and 1/60 s this is 1/30; for the one-second hitch it is 1/3, while real time
    // still moves by 1.
    const double gameDt = std::min(c.dt * c.timeScale, 1.0 / 3.0);
    EXPECT_NEAR(f.world().time().realtime - real0, frames * c.dt, 1e-6);
    EXPECT_NEAR(f.world().time().time - game0, frames * gameDt, 1e-5);
    // Read between frames, deltaTime is the frame's game length again and not the 0.02 that fixed
    // updates saw.
    EXPECT_NEAR(f.world().time().deltaTime, gameDt, 1e-6);
    EXPECT_NEAR(f.world().time().unscaledDeltaTime, c.dt, 1e-6);
}

// What a frame leaves over is carried on. At 0.05 s a frame, the first gives 2 steps and leaves
// 0.01, so the next has 0.06 and gives 3. At 1/60 s the first frame is short of 0.02 and gives 0,
// and by the sixth the total of 0.1 has given 5.
const FixedStepCase kFixedStepCases[] = {
    {"Scale1At60fps", 1.0f, 1.0 / 60.0, {0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1}},
    {"Scale03At60fps", 0.3f, 1.0 / 60.0, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}},
    {"Scale0At60fps", 0.0f, 1.0 / 60.0, {0, 0, 0, 0, 0, 0}},
    {"Scale1At20fps", 1.0f, 0.05, {2, 3, 2, 3}},
    {"Scale2At60fps", 2.0f, 1.0 / 60.0, {1, 2, 2, 1, 2, 2}},
    {"Scale1At50fps", 1.0f, 0.02, {1, 1, 1, 1}},
    // A one-second hitch counts as 1/3 s of game time: 16 steps, not 50.
    {"HitchIsCapped", 1.0f, 1.0, {16}},
};

INSTANTIATE_TEST_SUITE_P(Core, FixedSteps, testing::ValuesIn(kFixedStepCases),
                         [](const testing::TestParamInfo<FixedStepCase>& info) { return info.param.name; });

}  // namespace
}  // namespace pb::test
