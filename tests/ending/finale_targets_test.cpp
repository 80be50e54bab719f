// The chicken, the big ball, the roulette wheel and its reward slices.
#include <set>

#include <gtest/gtest.h>

#include "finale_world.h"
#include "platform/text3d.h"
#include "platform/tween_animation.h"
#include "props/crates.h"

namespace pb::finaletest {
namespace {

// Builds a floor slab that pays `amount`. The box is 1 high and centred at y -0.5, so its top lies
// at y 0, and its length comes from the two z ends: -20 to 20 gives a 40 long box centred at z 0.
// Two slabs sharing an end value meet without a gap.
GameObject* floorPlatform(World& w, const char* name, float zFrom, float zTo, int amount) {
    GameObject* p = w.createObject(name);
    p->transform().setPosition({0, -0.5f, (zFrom + zTo) / 2});
    p->addComponent<BoxCollider>()->setSize({10, 1, zTo - zFrom});
    p->addComponent<EndingPlatform>()->amount = amount;
    return p;
}

// Handles to one built chicken, so a test can reach the object, its script and its body without
// looking the components up again. The pointers don't own anything; the world that created the
// object does.
struct Chicken {
    GameObject* object = nullptr;
    BouncyChicken* chicken = nullptr;
    Rigidbody* rb = nullptr;
};

// Builds a chicken by hand, without the prefab, so the script's `rb` must be wired here. The body
// starts kinematic, which keeps it hanging where it is placed until the hit turns it dynamic, and
// its rotation is frozen so that the box slides instead of tumbling. With a 1 high box, a start at
// y 0.6 leaves 0.1 of air above a floor at y 0.
Chicken makeChicken(World& w, Vec3 at, float forceMultipler) {
    Chicken c;
    c.object = w.createObject("Chicken");
    c.object->transform().setPosition(at);
    c.object->addComponent<BoxCollider>()->setSize({1, 1, 1});
    c.rb = c.object->addComponent<Rigidbody>();
    c.rb->setIsKinematic(true);
    c.rb->setMass(5);
    c.rb->setConstraints(kFreezeRotation);
    c.chicken = c.object->addComponent<BouncyChicken>();
    c.chicken->rb = c.rb;
    c.chicken->forceMultipler = forceMultipler;
    return c;
}

// A stone flies into the waiting chicken from behind; the chicken slides down the road
// and pays the platform it comes to rest on.
TEST(Chicken, RestsOnAPlatformAndPaysItsAmount) {
    // `z` is where the chicken waits and `paid` the amount of the platform it must end on. The
    // border between the platforms is at z 20, so a start at 16 has 4 units to cross, while a
    // start at 0 has 20 and stays short of it.
    struct Case {
        const char* name;
        float forceMultipler;
        float z;
        int paid;
    };
    // Friction stops the launched chicken on the second platform; one launched with no
    // force is only nudged by the stone and stays on the first.
    const std::vector<Case> cases = {{"flung onto the next platform", 2.5f, 16, 40},
                                     {"knocked along the first", 0.0f, 0, 30}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FinaleWorld fw;
        fw.addGame();
        fw.power->maxToSmash = 20.6f;
        floorPlatform(fw.w, "PlatformA", -20, 20, 30);
        floorPlatform(fw.w, "PlatformB", 20, 60, 40);
        Chicken c = makeChicken(fw.w, {0, 0.6f, k.z}, k.forceMultipler);
        fw.f.runGame(0.2);
        GameObject* stone = fw.stone({0, 0.6f, k.z - 3}, {0, 0, 15});
        // Held through a Ref because the hit destroys the stone; the Ref then tests false, where
        // the raw pointer could not be tested at all.
        Ref<GameObject> stoneRef(stone);
        const double hit = fw.until([&] { return c.chicken->gotHit; }, 1.0);
        ASSERT_GT(hit, 0);
        fw.f.frame();
        EXPECT_FALSE(stoneRef) << "the stone is spent";
        EXPECT_FALSE(c.rb->isKinematic());
        EXPECT_EQ(fw.follow->targetToFollow.get(), c.object);
        // A second stone changes nothing once it flies.
        fw.stone(c.object->transform().position() + Vec3{0, 0, -2}, {0, 0, 40});
        const double won = fw.until([&] { return fw.core->hasWon; }, 8.0);
        ASSERT_GT(won, 0);
        // The small tolerance absorbs rounding in the summed frame times; a win right at one
        // second still passes.
        EXPECT_GE(won - hit, 1.0 - 1e-6) << "the end test waits a second";
        EXPECT_FLOAT_EQ(fw.winDelay(), 1.25f);
        EXPECT_EQ(fw.core->coins, k.paid);
        // The comparison is exact: the chicken must have been brought to a full stop by the time
        // of the win, not merely slowed down.
        EXPECT_EQ(c.rb->velocity(), Vec3{});
        const float z = c.object->transform().position().z;
        // Ties the fixed amount in the table to the real resting place. Without this, a chicken
        // that stopped on the wrong platform but paid the expected sum would go unnoticed.
        EXPECT_EQ(z > 20 ? 40 : 30, k.paid) << "paid the platform under it, z " << z;
        EXPECT_EQ(fw.winSource(), "chicken");
    }
}

// Counts the sound objects spawned from a template: two hard hits close together must give one
// copy, and a slow touch later must not add a second.
TEST(Chicken, LoudBouncesSoundWithACoolDown) {
    FinaleWorld fw;
    fw.addGame();
    Chicken c = makeChicken(fw.w, {0, 0, 0}, 0);
    GameObject* sfx = fw.w.createObject("Boing");
    // The template is inactive and shares its name with its copies, so being active is what tells
    // a copy from the template in the count below.
    sfx->setActive(false);
    c.chicken->boingSfx = sfx;
    auto copies = [&] {
        int n = 0;
        for (GameObject* r : fw.w.roots())
            if (r->alive() && r->name() == "Boing" && r->activeSelf()) ++n;
        return n;
    };
    // Two loud stones in quick succession, then a soft one after the cool-down.
    fw.stone({0, 0, -2}, {0, 0, 30});
    // Starting 0.6 further back at the same speed of 30, this stone trails the first by about 0.02
    // s, so both arrive within the 0.1 s run that follows.
    fw.stone({0, 0, -2.6f}, {0, 0, 30});
    fw.f.runGame(0.1);
    EXPECT_EQ(copies(), 1);
    fw.f.runGame(0.3);
    GameObject* soft = fw.w.createObject("Soft");
    soft->transform().setPosition(c.object->transform().position() + Vec3{0, 0, -1.2f});
    soft->addComponent<SphereCollider>()->setRadius(0.2f);
    auto* srb = soft->addComponent<Rigidbody>();
    srb->setUseGravity(false);
    // By now the chicken may be moving, so the body takes over its velocity and adds 1 along z.
    // What counts as soft is the closing speed, here 1 against the 30 of the stones, not the speed
    // in the world.
    srb->setVelocity(c.rb->velocity() + Vec3{0, 0, 1});
    fw.f.runGame(0.5);
    EXPECT_EQ(copies(), 1) << "a soft touch makes no sound";
}

// Drives the smash counter directly, with no physics. A target of 3.7 means three whole panes: two
// smashes leave the finale running for a full second, and the third ends it, pays 3 coins and
// removes the ball. Together with the 3.2 of the next test, which also gives three, this shows the
// fraction is dropped and not rounded.
TEST(BigBall, EndsAtThePowerBarsTargetAndPaysItsPanes) {
    FinaleWorld fw;
    fw.addGame();
    fw.power->maxToSmash = 3.7f;
    // A pane still ahead: the ball has something left to smash, so only the target ends it.
    GameObject* ahead = fw.w.createObject("PaneAhead");
    ahead->transform().setPosition({0, 0, 40});
    ahead->addComponent<BreakGlass>();
    GameObject* ball = fw.w.createObject("BigBall");
    auto* last = ball->addComponent<LastBall>();
    Ref<GameObject> ref(ball);
    for (int i = 0; i < 2; ++i) last->increaseSmashes();
    fw.f.runGame(1.0);
    EXPECT_FALSE(fw.core->hasWon);
    last->increaseSmashes();
    fw.f.frame();
    EXPECT_TRUE(fw.core->hasWon);
    EXPECT_FLOAT_EQ(fw.winDelay(), 2.0f);
    EXPECT_EQ(fw.core->coins, 3);
    EXPECT_FALSE(ref);
    EXPECT_EQ(fw.winSource(), "glass");
}

// The ball rolls through a row of panes; it stops counting at the power bar's target.
TEST(BigBall, SmashesPanesInItsWayUntilTheTarget) {
    FinaleWorld fw;
    fw.addGame();
    fw.power->maxToSmash = 3.2f;
    std::vector<BreakGlass*> panes;
    for (int i = 0; i < 4; ++i) {
        GameObject* pane = fw.w.createObject("Pane" + std::to_string(i));
        // The panes stand at z 5, 9, 13 and 17, at the same height as the ball.
        pane->transform().setPosition({0, 1, 5.0f + 4.0f * float(i)});
        auto* box = pane->addComponent<BoxCollider>();
        box->setSize({3, 3, 0.2f});
        // As triggers the panes report the ball without blocking it, so it can roll on through the
        // whole row.
        box->setIsTrigger(true);
        panes.push_back(pane->addComponent<BreakGlass>());
    }
    GameObject* ball = fw.w.createObject("BigBall");
    ball->transform().setPosition({0, 1, 0});
    ball->addComponent<SphereCollider>()->setRadius(0.6f);
    auto* rb = ball->addComponent<Rigidbody>();
    // There is no floor in this world; without gravity the ball keeps to y 1 and meets each pane
    // in the middle.
    rb->setUseGravity(false);
    rb->setVelocity({0, 0, 12});
    auto* breaker = ball->addComponent<GlassBreaker>();
    breaker->isTriggered = true;
    breaker->rb = rb;
    ball->addComponent<LastBall>();
    Ref<GameObject> ref(ball);
    ASSERT_GT(fw.until([&] { return fw.core->hasWon; }, 3.0), 0);
    // At its starting speed of 12 the ball needs about a third of a second for the 4 units between
    // panes. A ball that survived the win would therefore reach the fourth pane well within this
    // second, which gives the last check its meaning.
    fw.f.runGame(1.0);
    EXPECT_EQ(fw.core->coins, 3);
    EXPECT_FALSE(ref);
    EXPECT_TRUE(panes[3] && panes[3]->gameObject().activeInHierarchy() && !panes[3]->brokenGlassInstance())
        << "the ball is gone before the fourth pane";
}

// Each seed gives a fresh world and one pick. Within a world exactly one spin may play and it must
// be the one reported; over the forty seeds all four must turn up. The seeds are fixed, so the
// outcome repeats from run to run.
TEST(Roulette, PlaysOneOfItsFourSpins) {
    std::set<std::string> seen;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        FinaleWorld fw(seed);
        GameObject* wheel = fw.w.createObject("Wheel");
        std::vector<TweenAnimation*> spins;
        for (int i = 1; i <= 4; ++i) {
            auto* t = wheel->addComponent<TweenAnimation>();
            t->id = "S" + std::to_string(i);
            t->kind = TweenAnimation::Kind::Rotate;
            t->endValue = {0, 0, 90.0f * float(i)};
            // With auto-play on, all four spins would start by themselves and hide which one the
            // roulette picked.
            t->autoPlay = false;
            spins.push_back(t);
        }
        GameObject* holder = fw.w.createObject("Roulette");
        // The holder stays inactive until the wheel is assigned, so the roulette doesn't start up
        // without an object to spin.
        holder->setActive(false);
        auto* r = holder->addComponent<Roulette>();
        r->tweenObject = wheel;
        holder->setActive(true);
        fw.f.runGame(0.5);
        int playing = 0;
        for (TweenAnimation* t : spins)
            if (t->tween().isPlaying()) {
                ++playing;
                EXPECT_EQ(t->id, r->spinPlayed());
            }
        EXPECT_EQ(playing, 1);
        seen.insert(r->spinPlayed());
    }
    EXPECT_EQ(seen, (std::set<std::string>{"S1", "S2", "S3", "S4"}));
}

// One colour for each reward bracket, lowest first; the tests use the bracket number as the index.
// The grey below differs from all five, so a slice that kept its scene colour can be told apart.
const std::vector<Color> kBrackets = {Color{1, 0, 0, 1}, Color{1, 0.5f, 0, 1}, Color{1, 1, 0, 1}, Color{0, 1, 0, 1},
                                      Color{0, 0, 1, 1}};
const Color kSceneColour{0.3f, 0.3f, 0.3f, 1};

// Builds a slice while it is inactive, so that the colours, the label and the reward range are all
// set before it starts up. Passing the same value as both ends of the range pins the random
// reward. Callers run a frame before they read the result.
BonusSlice* makeSlice(FinaleWorld& fw, float minReward, float maxReward) {
    GameObject* o = fw.w.createObject("Slice");
    o->setActive(false);
    o->addComponent<BoxCollider>()->setSize({2, 2, 0.5f});
    auto* s = o->addComponent<BonusSlice>();
    s->allMats = kBrackets;
    s->meshRenderer = o->addComponent<MeshRenderer>();
    s->meshRenderer->color = kSceneColour;
    GameObject* txt = fw.w.createObject("Reward", o);
    s->rewardTxt = txt->addComponent<Text3D>();
    s->minReward = minReward;
    s->maxReward = maxReward;
    o->setActive(true);
    return s;
}

TEST(BonusSlice, RewardsInTensColouredByBracket) {
    struct Case {
        float reward;
        int expected;
        int bracket;  // -1: keeps the scene's colour
    };
    // Rewards drop to the ten below, so 19.99 gives 10 and 109.9 gives 100. Each colour then
    // covers two tens: 10 and 20 the first, 30 and 40 the second, up to 90 and 100 for the fifth.
    // From 110 on there is no colour left and the slice keeps its own, while 0 falls in with the
    // first.
    const std::vector<Case> cases = {
        {10, 10, 0},   {19.99f, 10, 0},  {20, 20, 0},    {20.5f, 20, 0}, {30, 30, 1}, {40, 40, 1},
        {41, 40, 1},   {50, 50, 2},      {60, 60, 2},    {70, 70, 3},    {80, 80, 3}, {90, 90, 4},
        {100, 100, 4}, {109.9f, 100, 4}, {110, 110, -1}, {250, 250, -1}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reward);
        FinaleWorld fw;
        BonusSlice* s = makeSlice(fw, c.reward, c.reward);
        fw.f.frame();
        EXPECT_EQ(s->currentReward, c.expected);
        EXPECT_EQ(s->rewardTxt->text, std::to_string(c.expected));
        // The negative marker has to be caught before the cast, since -1 turned into a size_t
        // would index far outside the list.
        EXPECT_EQ(s->meshRenderer->color, c.bracket < 0 ? kSceneColour : kBrackets[size_t(c.bracket)]);
    }
    // The designer's usual range gives every ten from 10 to 90 and nothing else.
    std::set<int> seen;
    FinaleWorld fw(7);
    // The top of 99.9 drops to 90, so 100 can't occur. With 400 slices for nine values, a ten that
    // never shows up points to the draw and not to bad luck.
    for (int i = 0; i < 400; ++i) makeSlice(fw, 10.0f, 99.9f);
    fw.f.frame();
    for (BonusSlice* s : fw.w.findObjectsOfType<BonusSlice>()) seen.insert(s->currentReward);
    EXPECT_EQ(seen, (std::set<int>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
}

TEST(BonusSlice, EveryStonePaysAndTheSliceBlinksForASecondEndingWhite) {
    FinaleWorld fw;
    fw.addGame();
    BonusSlice* s = makeSlice(fw, 50, 50);
    GameObject* fx = fw.w.createObject("SliceFx");
    fx->transform().setPosition({5, 5, 5});
    fx->setActive(false);
    s->hitFx = fx;
    fw.f.frame();
    const Color colour = kBrackets[2];
    ASSERT_EQ(s->meshRenderer->color, colour);

    // Something that is not a stone leaves it alone.
    GameObject* crate = fw.w.createObject("Crate");
    crate->transform().setPosition({0, 0, -2});
    crate->addComponent<SphereCollider>()->setRadius(0.2f);
    crate->addComponent<Rigidbody>()->setVelocity({0, 0, 20});
    crate->getComponent<Rigidbody>()->setUseGravity(false);
    fw.f.runGame(0.3);
    EXPECT_EQ(fw.core->coins, 0);
    // Removed so that it can't stand in the way of the stone, which flies along the same line.
    fw.w.destroy(crate);

    Ref<GameObject> stone(fw.stone({0, 0, -2}, {0, 0, 30}));
    ASSERT_GT(fw.until([&] { return fw.core->coins > 0; }, 1.0), 0);
    EXPECT_EQ(s->meshRenderer->color, s->whiteMat);
    // Besides letting the stone go, this frame shifts the samples below to just after each colour
    // change, so they don't fall right on it.
    fw.f.frame();
    EXPECT_FALSE(stone);
    // Blinks: coloured and white in turn every 0.1 s, ten steps, then white.
    std::vector<bool> white;
    // The hit itself turns the slice white, so the first step shows the colour again and the even
    // steps are white; the tenth leaves it white.
    for (int step = 0; step < 10; ++step) {
        fw.f.runGame(0.1);
        white.push_back(s->meshRenderer->color == s->whiteMat);
    }
    EXPECT_EQ(white, (std::vector<bool>{false, true, false, true, false, true, false, true, false, true}));
    // Together with the second of blinking and the extra frame, this passes the 2 s life of the
    // effect copy, so the count below must find none. The template is not counted because it is
    // inactive.
    fw.f.runGame(1.0);
    EXPECT_EQ(s->meshRenderer->color, s->whiteMat);
    // One effect copy where the template stands, gone 2 s later.
    int effects = 0;
    for (GameObject* r : fw.w.roots())
        if (r->alive() && r->name() == "SliceFx" && r->activeSelf()) ++effects;
    EXPECT_EQ(effects, 0);

    // Each stone pays again.
    fw.stone({0, 0, -2}, {0, 0, 30});
    fw.f.runGame(0.5);
    fw.stone({0, 0, -2}, {0, 0, 30});
    // The third stone comes half a second after the second, while the slice is still blinking from
    // that hit, and must pay all the same: three times 50 makes 150.
    fw.f.runGame(0.5);
    EXPECT_EQ(fw.core->coins, 150);
    EXPECT_EQ(fw.popupTexts(), (std::vector<std::string>{"+50", "+50"})) << "the pop-ups of the last two hits";
}

}  // namespace
}  // namespace pb::finaletest
