// Routines (waits in game and real time, next frame, nesting, cancellation) and delayed
// calls, on the virtual clock.
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/world_fixture.h"

namespace pb::test {
namespace {

// Counts once when the routine frame holding it is freed (moved-from copies do not count).
struct FrameGuard {
    int* freed;
    explicit FrameGuard(int* n) : freed(n) {}
    // By-value parameters of a coroutine are moved into its frame. Taking the pointer out of the
    // source leaves the caller's temporary uncounted, so one frame adds exactly 1 however often
    // its guard is moved.
    FrameGuard(FrameGuard&& o) noexcept : freed(std::exchange(o.freed, nullptr)) {}
    FrameGuard(const FrameGuard&) = delete;
    ~FrameGuard() {
        if (freed) ++*freed;
    }
};

// Routines that write what they do to the world's EventLog under the object's name.
class Scripted : public Component {
    PB_COMPONENT(Scripted, Component)

    void note(std::string_view what) { world().system<EventLog>().add(gameObject().name(), what); }

    // Stays negative while the wait has not ended, which is how a test sees a wait that never
    // ends.
    double resumedAt = -1;  // real time at which `timed` got past its wait
    Routine timed(WaitFor w) {
        co_await w;
        resumedAt = world().time().realtime;
    }

    // The unnamed guard is a parameter, so it lives in the frame from its creation. It is counted
    // even when the body never starts, which a guard declared inside the body would not be.
    Routine leaf(std::string label, double seconds, FrameGuard) {
        note(label + " begin");
        co_await wait(seconds);
        note(label + " end");
    }
    // co_return makes this a coroutine although it waits for nothing, so it ends in the same step
    // in which it starts.
    Routine instant(std::string label) {
        note(label);
        co_return;
    }
    // Awaits two waiting routines with an instant one between them. Its own guard and those given
    // to leaf and leaf2 share one counter, so a complete run of outer adds 4: outer, middle, leaf
    // and leaf2.
    Routine middle(int* freed) {
        FrameGuard guard(freed);
        note("middle begin");
        co_await leaf("leaf", 0.25, FrameGuard(freed));
        note("middle between");
        co_await instant("instant");
        co_await leaf("leaf2", 0.15, FrameGuard(freed));
        note("middle end");
    }
    Routine outer(int* freed) {
        FrameGuard guard(freed);
        note("outer begin");
        co_await middle(freed);
        note("outer end");
    }

    Routine untilNextFrame(std::string label) {
        note(label + " before");
        co_await nextFrame();
        note(label + " after");
    }

    // Does `act` to itself from inside the routine, then tries to go on.
    Routine selfCancel(std::function<void(Scripted&)> act, FrameGuard) {
        // The component may be destroyed by this call, yet the lines after it still use it. That
        // relies on destroyed objects keeping their memory until a frame runs.
        act(*this);
        note("after act");
        co_await wait(0.1);
        note("resumed");
    }

    void ping() { note("ping"); }
    // Makes ping() reachable by the string "Ping", which the delayed call by name uses.
    void fields(FieldVisitor& v) override { v.op("Ping", &Scripted::ping); }
};

// Starts a routine from inside update on the given frame.
class UpdateStarter : public Scripted {
    PB_COMPONENT(UpdateStarter, Scripted)
    uint64_t onFrame = 1;
    void update() override {
        if (world().time().frameCount == onFrame) startRoutine(untilNextFrame("update"));
    }
};

// Stops another routine when its own wait ends.
class Killer : public Scripted {
    PB_COMPONENT(Killer, Scripted)
    RoutineHandle* victim = nullptr;
    // The handle is read through the pointer after the wait, so the victim may be started after
    // this routine.
    Routine run() {
        co_await wait(0.05);
        note("killer");
        world().scheduler().stop(*victim);
    }
};

// --- waits ---

struct WaitCase {
    const char* name;
    float timeScale;
    WaitFor wait;
    double expectedReal;  // real seconds until the wait ends; negative: never
    friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }
};

class Waits : public testing::TestWithParam<WaitCase> {};

// A wait ends in the first frame at or past its target, so it ends between the expected
// real time and one frame later.
TEST_P(Waits, EndAfterExpectedRealTime) {
    const WaitCase& c = GetParam();
    WorldFixture f;
    Scripted* s = f.make<Scripted>("S");
    f.world().setTimeScale(c.timeScale);
    RoutineHandle h = s->startRoutine(s->timed(c.wait));
    ASSERT_TRUE(f.world().scheduler().running(h));

    if (c.expectedReal < 0) {
        f.runReal(100.0);
        EXPECT_LT(s->resumedAt, 0.0);
        EXPECT_TRUE(f.world().scheduler().running(h));
        return;
    }
    f.runReal(c.expectedReal + 1.0);
    // The small allowance covers rounding in the summed frame times. The upper bound is a full
    // frame later, because the target can fall just after a frame and then has to wait for the
    // next.
    EXPECT_GE(s->resumedAt, c.expectedReal - 1e-6);
    EXPECT_LT(s->resumedAt, c.expectedReal + kFrame);
    EXPECT_FALSE(f.world().scheduler().running(h));
}

// Expected real time is game time divided by scale: 1.0 at scale 0.3 takes 1 / 0.3, about 3.33 s,
// and at scale 2 it takes 0.5 s. Real-time waits ignore the scale, even 0.
const WaitCase kWaitCases[] = {
    {"GameAtScale1", 1.0f, wait(1.0), 1.0},         {"GameAtScale03", 0.3f, wait(1.0), 1.0 / 0.3},
    {"GameAtScale2", 2.0f, wait(1.0), 0.5},         {"GameAtScale0NeverEnds", 0.0f, wait(1.0), -1.0},
    {"RealAtScale1", 1.0f, waitRealtime(1.0), 1.0}, {"RealAtScale03", 0.3f, waitRealtime(1.0), 1.0},
    {"RealAtScale0", 0.0f, waitRealtime(1.0), 1.0},
};

INSTANTIATE_TEST_SUITE_P(Core, Waits, testing::ValuesIn(kWaitCases),
                         [](const testing::TestParamInfo<WaitCase>& info) { return info.param.name; });

TEST(Routines, WaitEndsInFirstFrameAtOrPastTarget) {
    WorldFixture f;
    Scripted* s = f.make<Scripted>("S");
    int freed = 0;
    s->startRoutine(s->leaf("a", 0.25, FrameGuard(&freed)));
    s->startRoutine(s->leaf("b", 0.2, FrameGuard(&freed)));
    f.frames(4, 0.1);
    // With frames of 0.1 s, "b" meets its 0.2 s target exactly at frame 2, while "a" with 0.25 s
    // has to go on to frame 3 at 0.3 s.
    EXPECT_EQ(f.log().lines(), (std::vector<std::string>{"0 S.a begin", "0 S.b begin", "2 S.b end", "3 S.a end"}));
    EXPECT_EQ(freed, 2);
}

TEST(Routines, WaitFollowsTimeScaleChangesWhileWaiting) {
    WorldFixture f;
    Scripted* s = f.make<Scripted>("S");
    s->startRoutine(s->timed(wait(1.0)));
    f.runReal(0.5);
    // The wait has to count game time as it passes. A deadline converted to real time at the start
    // would end at 1.0 s instead of 1.5 s.
    f.world().setTimeScale(0.5);
    f.runReal(2.0);
    // 0.5 s of game time at scale 1, the other 0.5 s at scale 0.5 takes 1 s.
    EXPECT_GE(s->resumedAt, 1.5 - 1e-6);
    EXPECT_LT(s->resumedAt, 1.5 + kFrame);
}

TEST(Routines, RunSynchronouslyUpToFirstWait) {
    WorldFixture f;
    Scripted* s = f.make<Scripted>("S");
    int freed = 0;
    s->startRoutine(s->outer(&freed));
    EXPECT_EQ(f.log().lines(), (std::vector<std::string>{"0 S.outer begin", "0 S.middle begin", "0 S.leaf begin"}));
}

TEST(Routines, NextFrameResumesInTheFollowingFrame) {
    WorldFixture f;
    f.make<UpdateStarter>("U")->onFrame = 2;
    Scripted* s = f.make<Scripted>("S");
    s->startRoutine(s->untilNextFrame("between"));
    f.frames(4);
    // A routine started before frame 1 resumes in frame 1, and one started inside the update of
    // frame 2 resumes in frame 3. Resuming it later in the same frame would break the promise of
    // nextFrame().
    EXPECT_EQ(f.log().lines(), (std::vector<std::string>{"0 S.between before", "1 S.between after", "2 U.update before",
                                                         "3 U.update after"}));
}

TEST(Routines, NestedRoutinesRunInsideTheirCaller) {
    WorldFixture f;
    Scripted* s = f.make<Scripted>("S");
    int freed = 0;
    RoutineHandle h = s->startRoutine(s->outer(&freed));
    f.frames(6, 0.1);
    // leaf waits 0.25 s and ends at 0.3 s, frame 3. leaf2 starts right there, so its 0.15 s lead
    // to 0.45 s and it ends in frame 5, at 0.5 s. Nothing between them waits, so those lines share
    // frame 3.
    EXPECT_EQ(f.log().lines(),
              (std::vector<std::string>{"0 S.outer begin", "0 S.middle begin", "0 S.leaf begin", "3 S.leaf end",
                                        "3 S.middle between", "3 S.instant", "3 S.leaf2 begin", "5 S.leaf2 end",
                                        "5 S.middle end", "5 S.outer end"}));
    // Every frame of the chain is freed once the outer routine ends.
    EXPECT_EQ(freed, 4);
    EXPECT_FALSE(f.world().scheduler().running(h));
    EXPECT_EQ(f.world().scheduler().waitingCount(), 0u);
}

// --- cancellation ---

struct CancelCase {
    const char* name;
    std::function<void(Scripted&, RoutineHandle)> act;
    bool cancels;
    friend void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
};

class Cancel : public testing::TestWithParam<CancelCase> {};

// A nested routine (outer -> middle -> leaf, all waiting inside leaf) is cancelled with every
// frame freed at once, or keeps running.
TEST_P(Cancel, NestedRoutine) {
    const CancelCase& c = GetParam();
    WorldFixture f;
    GameObject* parent = f.world().createObject("P");
    Scripted* s = f.make<Scripted>("S", parent);
    int freed = 0;
    RoutineHandle h = s->startRoutine(s->outer(&freed));
    // One frame of 0.1 s leaves the routine inside the 0.25 s wait of leaf, so the action meets
    // three suspended frames.
    f.frames(1, 0.1);
    f.log().clear();

    c.act(*s, h);
    if (c.cancels) {
        EXPECT_EQ(freed, 3) << "outer, middle and leaf frames are freed at once";
        EXPECT_FALSE(f.world().scheduler().running(h));
        EXPECT_EQ(f.world().scheduler().waitingCount(), 0u);
    }
    f.frames(10, 0.1);
    if (c.cancels) {
        EXPECT_EQ(f.log().lines(), std::vector<std::string>{});
        EXPECT_EQ(freed, 3);
    } else {
        EXPECT_EQ(f.log().lines(),
                  (std::vector<std::string>{"3 S.leaf end", "3 S.middle between", "3 S.instant", "3 S.leaf2 begin",
                                            "5 S.leaf2 end", "5 S.middle end", "5 S.outer end"}));
        EXPECT_EQ(freed, 4);
    }
}

// Disabling only the component is the one case that lets the routine go on. The cases that destroy
// or deactivate something, be it the component, its object or the parent, end it.
const CancelCase kCancelCases[] = {
    {"StopByHandle", [](Scripted& s, RoutineHandle h) { s.stopRoutine(h); }, true},
    {"StopAll", [](Scripted& s, RoutineHandle) { s.stopAllRoutines(); }, true},
    {"DestroyComponent", [](Scripted& s, RoutineHandle) { s.world().destroy(&s); }, true},
    {"DestroyObject", [](Scripted& s, RoutineHandle) { s.world().destroy(&s.gameObject()); }, true},
    {"DestroyParent", [](Scripted& s, RoutineHandle) { s.world().destroy(s.transform().parent()); }, true},
    {"DeactivateObject", [](Scripted& s, RoutineHandle) { s.gameObject().setActive(false); }, true},
    {"DeactivateParent", [](Scripted& s, RoutineHandle) { s.transform().parent()->setActive(false); }, true},
    {"DisableComponentKeepsIt", [](Scripted& s, RoutineHandle) { s.setEnabled(false); }, false},
    {"DeactivateThenReactivateStillCancels",
     [](Scripted& s, RoutineHandle) {
         // Cancelling happens at the moment of deactivation, so switching the object on again does
         // not bring the routine back.
         s.gameObject().setActive(false);
         s.gameObject().setActive(true);
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Core, Cancel, testing::ValuesIn(kCancelCases),
                         [](const testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

struct SelfCancelCase {
    const char* name;
    std::function<void(Scripted&)> act;
    friend void PrintTo(const SelfCancelCase& c, std::ostream* os) { *os << c.name; }
};

class SelfCancel : public testing::TestWithParam<SelfCancelCase> {};

// A routine that cancels itself goes on to its next wait, then never resumes; its frame is
// freed and nothing dangles.
TEST_P(SelfCancel, FromInsideTheRoutine) {
    WorldFixture f;
    Scripted* s = f.make<Scripted>("S");
    int freed = 0;
    s->startRoutine(s->selfCancel(GetParam().act, FrameGuard(&freed)));
    f.frames(30);
    EXPECT_EQ(f.log().lines(), std::vector<std::string>{"0 S.after act"});
    // A coroutine may be destroyed only while suspended, so a routine that cancels itself cannot
    // be freed inside the call. Its frame goes once it has reached the next wait, which is why the
    // count is read after the frames.
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(f.world().scheduler().waitingCount(), 0u);
}

const SelfCancelCase kSelfCancelCases[] = {
    {"StopAll", [](Scripted& s) { s.stopAllRoutines(); }},
    {"DeactivateOwnObject", [](Scripted& s) { s.gameObject().setActive(false); }},
    {"DestroyOwnComponent", [](Scripted& s) { s.world().destroy(&s); }},
    {"DestroyOwnObject", [](Scripted& s) { s.world().destroy(&s.gameObject()); }},
};

INSTANTIATE_TEST_SUITE_P(Core, SelfCancel, testing::ValuesIn(kSelfCancelCases),
                         [](const testing::TestParamInfo<SelfCancelCase>& info) { return info.param.name; });

TEST(Routines, StartOnInactiveObjectDoesNothing) {
    WorldFixture f;
    Scripted* s = f.make<Scripted>("S");
    s->gameObject().setActive(false);
    int freed = 0;
    // The routine object is built first and then refused. Its body never runs, so the guard that
    // counts here is the parameter already stored in the frame.
    RoutineHandle h = s->startRoutine(s->leaf("never", 0.0, FrameGuard(&freed)));
    EXPECT_FALSE(h.valid());
    EXPECT_EQ(freed, 1) << "the unstarted routine frame is freed";
    // A refused start is not remembered: activating the object afterwards runs nothing.
    s->gameObject().setActive(true);
    f.frames(3);
    EXPECT_EQ(f.log().lines(), std::vector<std::string>{});
    EXPECT_EQ(f.world().scheduler().waitingCount(), 0u);
}

// A handle kept after its routine ended must not stop the routine that reuses its slot.
TEST(Routines, StaleHandleStopsNothing) {
    WorldFixture f;
    Scripted* s = f.make<Scripted>("S");
    // The routine ends inside startRoutine(), so the handle returned is already stale.
    RoutineHandle ended = s->startRoutine(s->instant("ended"));
    EXPECT_FALSE(f.world().scheduler().running(ended));
    int freed = 0;
    RoutineHandle live = s->startRoutine(s->leaf("live", 0.5, FrameGuard(&freed)));
    ASSERT_TRUE(f.world().scheduler().running(live));
    s->stopRoutine(ended);
    f.world().scheduler().stop(ended);
    EXPECT_TRUE(f.world().scheduler().running(live));
    f.runReal(1.0);
    EXPECT_EQ(f.log().lines(), (std::vector<std::string>{"0 S.ended", "0 S.live begin", "30 S.live end"}));
    EXPECT_EQ(freed, 1);
}

TEST(Routines, RoutineStoppedByAnotherDueInTheSameFrameNeverResumes) {
    WorldFixture f;
    Scripted* s = f.make<Scripted>("S");
    int freed = 0;
    RoutineHandle victim{};
    // Both end in frame 1; the first one stops the second before its turn.
    Killer* k = f.make<Killer>("K");
    k->victim = &victim;
    // The killer is started first, so it resumes first when both 0.05 s waits fall due in the same
    // 0.1 s frame. Swapping the two starts would let the victim finish before it is stopped.
    k->startRoutine(k->run());
    victim = s->startRoutine(s->leaf("victim", 0.05, FrameGuard(&freed)));
    f.frames(3, 0.1);
    EXPECT_EQ(f.log().lines(), (std::vector<std::string>{"0 S.victim begin", "1 K.killer"}));
    EXPECT_EQ(freed, 1);
}

// --- delayed calls ---

struct InvokeCase {
    const char* name;
    float timeScale;
    double expectedReal;  // negative: never
    friend void PrintTo(const InvokeCase& c, std::ostream* os) { *os << c.name; }
};

class DelayedCall : public testing::TestWithParam<InvokeCase> {};

TEST_P(DelayedCall, RunsInGameTime) {
    const InvokeCase& c = GetParam();
    WorldFixture f;
    Scripted* s = f.make<Scripted>("S");
    f.world().setTimeScale(c.timeScale);
    double calledAt = -1;
    int calls = 0;
    s->invoke(1.0f, [&] {
        calledAt = f.world().time().realtime;
        ++calls;
    });
    f.runReal(c.expectedReal < 0 ? 100.0 : c.expectedReal + 1.0);
    if (c.expectedReal < 0) {
        EXPECT_EQ(calls, 0);
        return;
    }
    EXPECT_EQ(calls, 1);
    EXPECT_GE(calledAt, c.expectedReal - 1e-6);
    EXPECT_LT(calledAt, c.expectedReal + kFrame);
}

const InvokeCase kInvokeCases[] = {
    {"Scale1", 1.0f, 1.0},
    {"Scale05", 0.5f, 2.0},
    {"Scale0IsHeld", 0.0f, -1.0},
};

INSTANTIATE_TEST_SUITE_P(Core, DelayedCall, testing::ValuesIn(kInvokeCases),
                         [](const testing::TestParamInfo<InvokeCase>& info) { return info.param.name; });

TEST(DelayedCalls, HeldAtScale0ResumeWhenTimeMovesAgain) {
    WorldFixture f;
    Scripted* s = f.make<Scripted>("S");
    int calls = 0;
    s->invoke(0.5f, [&] { ++calls; });
    f.runReal(0.25);
    f.world().setTimeScale(0.0f);
    f.runReal(10.0);
    EXPECT_EQ(calls, 0);
    f.world().setTimeScale(1.0f);
    // Half of the 0.5 s delay passed before the stop, so 0.25 s are left. The extra frame covers a
    // target that falls between two frames.
    f.runReal(0.25 + kFrame);
    EXPECT_EQ(calls, 1);
}

TEST(DelayedCalls, DueTogetherRunInTimeThenCallOrder) {
    WorldFixture f;
    Scripted* s = f.make<Scripted>("S");
    std::vector<std::string> order;
    s->invoke(0.3f, [&] { order.push_back("b"); });
    s->invoke(0.1f, [&] { order.push_back("a"); });
    s->invoke(0.3f, [&] { order.push_back("c"); });
    // A call made by a call belongs to a later frame, even with no delay.
    s->invoke(0.2f, [&] { s->invoke(0.0f, [&] { order.push_back("later"); }); });
    // One frame of 0.32 s makes the calls at 0.1, 0.2, 0.3 and 0.3 s due together. They run by
    // time, and "b" comes before "c" because it was asked for first.
    f.frame(0.32);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
    f.frame(0.1);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "later"}));
}

TEST(DelayedCalls, SkippedWhenOwnerIsGoneOrCancelled) {
    WorldFixture f;
    Scripted* gone = f.make<Scripted>("Gone");
    Scripted* cancelled = f.make<Scripted>("Cancelled");
    Scripted* kept = f.make<Scripted>("Kept");
    int calls[3] = {0, 0, 0};
    gone->invoke(1.0f, [&] { ++calls[0]; });
    cancelled->invoke(1.0f, [&] { ++calls[1]; });
    kept->invoke(1.0f, [&] { ++calls[2]; });
    // Half the delay passes first, so the calls are pending when one owner is destroyed and
    // another cancels. The next second goes past their due time, and the third call proves that it
    // did.
    f.runReal(0.5);
    f.world().destroy(gone);
    cancelled->cancelInvokes();
    f.runReal(1.0);
    EXPECT_EQ(calls[0], 0);
    EXPECT_EQ(calls[1], 0);
    EXPECT_EQ(calls[2], 1);
}

TEST(DelayedCalls, OperationByName) {
    WorldFixture f;
    Scripted* s = f.make<Scripted>("S");
    s->invoke(0.5f, std::string("Ping"));
    // Both names fall due at the same time. This one has no operation behind it and must pass
    // without a log line or a failure.
    s->invoke(0.5f, std::string("NoSuchOperation"));
    f.runReal(0.25);
    EXPECT_EQ(f.log().lines(), std::vector<std::string>{});
    f.runReal(0.5);
    EXPECT_EQ(f.log().lines(), std::vector<std::string>{"30 S.ping"});
}

TEST(DelayedCalls, DestroyAfterDelayCountsGameTime) {
    WorldFixture f;
    Probe* p = f.make<Probe>("A");
    Ref<GameObject> object(&p->gameObject());
    Ref<Probe> component(p);
    f.world().setTimeScale(0.5f);
    f.world().destroy(&p->gameObject(), 1.0f);
    // Stops one frame short of the 2 s, so the next single frame is the one that destroys the
    // object.
    f.runReal(2.0 - kFrame);
    EXPECT_TRUE(object) << "1 s of game time at scale 0.5 is 2 s of real time";
    EXPECT_TRUE(component);
    f.log().clear();
    f.runReal(kFrame);
    EXPECT_FALSE(object);
    EXPECT_FALSE(component);
    // The delayed destroy takes effect after update and before lateUpdate in frame 120, so
    // lateUpdate is missing. Unlike a direct destroy() between frames, whose callbacks wait for
    // the next frame, onDisable and onDestroy follow in the same frame.
    EXPECT_EQ(f.log().lines(), (std::vector<std::string>{"120 A.update", "120 A.onDisable", "120 A.onDestroy"}));
}

}  // namespace
}  // namespace pb::test
