// The ending road: which finale the flags choose, the road it builds, the chest, the
// light-up trigger, the knocked-dummy count and the character's run.
#include <gtest/gtest.h>

#include "finale_world.h"
#include "platform/text3d.h"

namespace pb::finaletest {
namespace {

// Handles that makeRoad passes back to a test. They are plain pointers to objects created in the
// FinaleWorld's World, and no test deletes them, so use them only while that FinaleWorld exists.
struct Road {
    EndingRoadManager* manager = nullptr;
    GameObject* tpl = nullptr;
    GameObject* chicken = nullptr;
    GameObject* glass = nullptr;
    GameObject* roulette = nullptr;
};

// The platform template: amount text, a surface, an inactive chest with its lid on a
// hinge, and an inactive effect; kept inactive like the one in a scene.
GameObject* makeTemplate(World& w, Vec3 at) {
    GameObject* t = w.createObject("Template");
    t->transform().setPosition(at);
    auto* p = t->addComponent<EndingPlatform>();
    t->addComponent<BoxCollider>()->setSize({8, 1, 20});
    GameObject* txt = w.createObject("Amount", t);
    p->amountTxt = txt->addComponent<Text3D>();
    GameObject* surface = w.createObject("Surface", t);
    p->fillerMesh = surface->addComponent<MeshRenderer>();
    // Tests tell an opened chest by this mesh's color becoming the platform's lastGroundMat, so
    // the starting gray has to differ from that color.
    p->fillerMesh->color = {0.5f, 0.5f, 0.5f, 1};
    GameObject* fx = w.createObject("Fx", t);
    fx->setActive(false);
    p->fx = fx;
    GameObject* chest = w.createObject("Chest", t);
    chest->transform().setLocalPosition({0, 1.5f, 0});
    chest->addComponent<BoxCollider>()->setSize({2, 2, 2});
    auto* c = chest->addComponent<EndingChest>();
    GameObject* hinge = w.createObject("Hinge", chest);
    GameObject* lid = w.createObject("Lid", hinge);
    (void)lid;
    // The hinge is wired by reference here, but the chest test looks it up by the name "Hinge" to
    // measure the lid's turn, so the name and this field must stay in step.
    c->hing = hinge;
    GameObject* hitFx = w.createObject("HitFx", chest);
    hitFx->setActive(false);
    c->hitFx = hitFx;
    GameObject* openFx = w.createObject("OpenFx", chest);
    openFx->setActive(false);
    c->openingEffect = openFx;
    // Hidden by default, so that an active chest on a copy shows that the manager switched it on;
    // platforms() reports just that as ":chest".
    chest->setActive(false);
    p->chest = chest;
    // Switched off last, once the parts are wired. The expected platform lists hold no entry for
    // the template, so it has to stay out of the active objects that platforms() finds.
    t->setActive(false);
    return t;
}

// The finale flags of one test, all off by default, so a case names just those it sets. Several
// may be on together: the tests check which one then wins.
struct Flags {
    bool chicken = false, glass = false, roulette = false, none = false;
};

// The manager is made inactive, set up, then activated: as a scene wakes it.
Road makeRoad(FinaleWorld& fw, Flags flags, int totalRoads, int step = 10, float length = 21.0f, float z0 = 100.0f) {
    Road r;
    World& w = fw.w;
    r.tpl = makeTemplate(w, {3, 0.5f, z0});
    r.chicken = w.createObject("Chicken");
    r.chicken->setActive(false);
    r.glass = w.createObject("Glass");
    r.glass->setActive(false);
    r.roulette = w.createObject("Roulette");
    r.roulette->setActive(false);
    GameObject* m = w.createObject("EndingRoad");
    // Fields set from here on must be in place before the manager is activated below, because the
    // flags and references decide what it builds when it wakes.
    m->setActive(false);
    r.manager = m->addComponent<EndingRoadManager>();
    r.manager->isChickenEnding = flags.chicken;
    r.manager->isGlassEnding = flags.glass;
    r.manager->isRouletteEnding = flags.roulette;
    r.manager->isNoEnding = flags.none;
    r.manager->templatePlatfrom = r.tpl;
    r.manager->chicken = r.chicken;
    r.manager->glass = r.glass;
    r.manager->rouletteEnding = r.roulette;
    r.manager->totalRoads = totalRoads;
    r.manager->amountAdditionPerPlatfrom = step;
    r.manager->RoadLength = length;
    m->setActive(true);
    return r;
}

// "z:text:chest" for every platform built, in creation order.
std::vector<std::string> platforms(World& w) {
    std::vector<std::string> out;
    for (EndingPlatform* p : w.findObjectsOfType<EndingPlatform>()) {
        const bool chest = p->chest && p->chest->activeSelf();
        out.push_back(std::to_string(int(p->transform().position().z)) + ":" + p->amountTxt->text +
                      (chest ? ":chest" : ""));
    }
    return out;
}

// Each case is read twice: after the first frame, when just the X200 platform may stand, and after
// spawnNewPlatform, when the numbered ones have joined it. The table also fixes precedence:
// roulette beats glass and chicken, and glass beats chicken.
TEST(EndingRoad, FlagsChooseTheFinaleAndBuildTheRoad) {
    struct Case {
        const char* name;
        Flags flags;
        int totalRoads;
        std::vector<std::string> atStart;
        std::vector<std::string> afterPath;
        // Moves expected after the first frame: 15 for the finales that build a road, 0 for
        // roulette and for no finale.
        int moves;
        // The glass is checked before spawnNewPlatform, the chicken and the roulette after it. In
        // the table the chicken is shown exactly where the glass flag is off, even with no finale.
        bool glassShown, chickenShown, rouletteShown;
        const char* kind;
    };
    const std::vector<Case> cases = {
        {"chicken road of five",
         {.chicken = true},
         5,
         {"205:X200:chest"},
         {"205:X200:chest", "100:X10", "121:X20", "142:X30", "163:X40", "184:X50"},
         15,
         false,
         true,
         false,
         "chicken"},
        {"chicken with no numbered platform",
         {.chicken = true},
         0,
         {"100:X200:chest"},
         {"100:X200:chest"},
         15,
         false,
         true,
         false,
         "chicken"},
        {"glass: no chest, never the chicken",
         {.glass = true},
         2,
         {"142:X200"},
         {"142:X200", "100:X10", "121:X20"},
         15,
         true,
         false,
         false,
         "glass"},
        {"glass and chicken flags play the glass",
         {.chicken = true, .glass = true},
         1,
         {"121:X200"},
         {"121:X200", "100:X10"},
         15,
         true,
         false,
         false,
         "glass"},
        {"roulette with the chicken", {.chicken = true, .roulette = true}, 5, {}, {}, 0, false, true, true, "roulette"},
        {"roulette with the glass", {.glass = true, .roulette = true}, 5, {}, {}, 0, true, false, true, "roulette"},
        {"no finale", {.none = true}, 5, {}, {}, 0, false, true, false, "none"},
        {"no flag at all", {}, 5, {}, {}, 0, false, true, false, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FinaleWorld fw;
        fw.addGame();
        Road r = makeRoad(fw, c.flags, c.totalRoads);
        fw.f.frame();
        EXPECT_EQ(platforms(fw.w), c.atStart);
        EXPECT_EQ(fw.moves->availableMoves, c.moves);
        EXPECT_EQ(r.glass->activeSelf(), c.glassShown);
        r.manager->spawnNewPlatform();
        fw.f.frame();
        EXPECT_EQ(platforms(fw.w), c.afterPath);
        EXPECT_EQ(r.chicken->activeSelf(), c.chickenShown);
        EXPECT_EQ(r.roulette->activeSelf(), c.rouletteShown);
        // Cases without a road have no last platform to ask about. For the others the position is
        // that of the X200 platform, not of the numbered one built last: with two roads 100 + 42 =
        // 142, while the last numbered one stands at 121.
        if (!c.afterPath.empty()) {
            EXPECT_FLOAT_EQ(r.manager->returnLastSpawnedPlatformPos(), 100 + 21.0f * float(c.totalRoads));
        }
        // Every copy shares the template's x and y.
        for (EndingPlatform* p : fw.w.findObjectsOfType<EndingPlatform>()) {
            EXPECT_FLOAT_EQ(p->transform().position().x, 3.0f);
            EXPECT_FLOAT_EQ(p->transform().position().y, 0.5f);
        }
        // Asserted rather than expected, because the next check indexes the first event. A single
        // event also shows that building the path does not announce the finale again.
        ASSERT_EQ(fw.events("finale").size(), 1u);
        EXPECT_NE(fw.events("finale")[0].find(std::string("\"kind\":\"") + c.kind + "\""), std::string::npos)
            << fw.events("finale")[0];
    }
}

TEST(EndingRoad, BuildsNoMoreThanItsPlatformsAndCountsKnockedDummies) {
    FinaleWorld fw;
    fw.addGame();
    Road r = makeRoad(fw, {.chicken = true}, 2);
    fw.f.frame();
    r.manager->spawnNewPlatform();
    // With two roads, all three calls together must still leave two numbered platforms: repeated
    // requests, through either method, add nothing past totalRoads.
    r.manager->SpawnNow();
    r.manager->spawnNewPlatform();
    fw.f.frame();
    EXPECT_EQ(platforms(fw.w), (std::vector<std::string>{"142:X200:chest", "100:X10", "121:X20"}));

    // Dummies: each fall reports the road's multiplier; the chest drops after the last.
    FinaleWorld dw;
    dw.addGame();
    // Both tests that read the bonus counter's text switch bonus mode on first.
    dw.bonus->isInBonusMode = true;
    Road d = makeRoad(dw, {}, 3, 15);
    dw.f.frame();
    EXPECT_TRUE(platforms(dw.w).empty());
    // With a step of 15 the three falls count 15, 30 and 45, so the text ends at X 45, while the
    // coins stay at the 15 of the first fall. No flag is set, so counting has to work without any
    // platform built.
    for (int i = 0; i < 3; ++i) d.manager->increaseKnockedDummies();
    EXPECT_EQ(d.manager->returnTheKnockedDummies(), 3);
    EXPECT_EQ(dw.bonus->countTxt->text, "X 45");
    // The first fall fixes the coins.
    EXPECT_EQ(dw.core->coins, 15);
}

// The chest is tied to the fall count reaching totalRoads: with two roads it must still be hidden
// after the first fall and shown after the second. In the glass finale it starts hidden, unlike on
// the chicken road.
TEST(EndingRoad, ChestDropsAfterTheLastDummyOnARoad) {
    FinaleWorld fw;
    fw.addGame();
    Road r = makeRoad(fw, {.glass = true}, 2);
    fw.f.frame();
    EndingPlatform* last = r.manager->lastPlatform.get();
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->chest->activeSelf());
    r.manager->increaseKnockedDummies();
    EXPECT_FALSE(last->chest->activeSelf());
    r.manager->increaseKnockedDummies();
    EXPECT_TRUE(last->chest->activeSelf());
}

TEST(EndingRoad, ChickenSlidesInOnlyInTheChickenFinale) {
    // The third set has the chicken flag on as well, so it shows that roulette cancels the slide
    // and that the flag alone is not enough.
    for (Flags flags : {Flags{.chicken = true}, Flags{.glass = true}, Flags{.chicken = true, .roulette = true}}) {
        FinaleWorld fw;
        Road r = makeRoad(fw, flags, 1);
        r.chicken->setActive(true);
        r.chicken->transform().setPosition({-25, 1, 90});
        r.manager->moveChickenIn();
        // Just over a second, enough for the slide from x -25 to have ended exactly on 0; in the
        // other finales x must not have changed at all.
        fw.f.runGame(1.1);
        EXPECT_FLOAT_EQ(r.chicken->transform().position().x, flags.chicken && !flags.roulette ? 0.0f : -25.0f);
    }
}

// A body with a BouncyChicken, a plain stone and the big ball each touch the chest.
TEST(EndingRoad, OnlyTheChickenOpensTheChestWhichPaysAndWins) {
    enum class Who { Stone, BigBall, Chicken };
    for (Who who : {Who::Stone, Who::BigBall, Who::Chicken}) {
        SCOPED_TRACE(int(who));
        FinaleWorld fw;
        fw.addGame();
        fw.bonus->isInBonusMode = true;
        // With no numbered platforms the chest stands on the first spot and is active from the
        // start, so no falls are needed before a visitor can reach it.
        Road r = makeRoad(fw, {.chicken = true}, 0);
        fw.f.frame();
        EndingPlatform* last = r.manager->lastPlatform.get();
        ASSERT_TRUE(last);
        GameObject* chest = last->chest.get();
        GameObject* body = fw.w.createObject("Visitor");
        // The chest's center is at z 100 and its near face at 99. The visitor starts at 97 with
        // radius 0.5, leaving a gap of 1.5 units, which takes about 0.19 s at speed 8. Without
        // gravity it flies level into the chest.
        body->transform().setPosition(chest->transform().position() + Vec3{0, 0, -3});
        body->addComponent<SphereCollider>()->setRadius(0.5f);
        auto* rb = body->addComponent<Rigidbody>();
        rb->setUseGravity(false);
        rb->setVelocity({0, 0, 8});
        if (who == Who::Chicken) body->addComponent<BouncyChicken>()->rb = rb;
        if (who == Who::BigBall) body->addComponent<LastBall>()->recahedMax = true;
        if (who == Who::Stone) body->setLayer(10);
        // The stone and the ball pay nothing, so the time limit in the condition ends their wait
        // after one second. For the chicken, the first coins mark the moment of touch, from which
        // the lid's time is measured.
        const double touched = fw.until([&] { return fw.core->coins > 0 || fw.w.time().time > 1.0; }, 2.0);
        if (who != Who::Chicken) {
            // Four more seconds outlast the lid's one second by far, so a late opening or win
            // would show up here too.
            fw.f.runGame(4.0);
            EXPECT_FALSE(fw.core->hasWon);
            EXPECT_EQ(fw.core->coins, 0);
            EXPECT_FALSE(fw.sling->isInputPaused);
            continue;
        }
        ASSERT_GT(touched, 0);
        // Coins and the input pause come with the touch itself, while the win waits for the lid.
        EXPECT_EQ(fw.core->coins, 200);
        EXPECT_TRUE(fw.sling->isInputPaused);
        EXPECT_FALSE(fw.core->hasWon);
        // The lid turns after 0.75 s and takes 0.25 s; then the win, 2.5 s before the panel.
        const double won = fw.until([&] { return fw.core->hasWon; }, 2.0);
        EXPECT_NEAR(won - touched, 1.0, 0.05);
        EXPECT_FLOAT_EQ(fw.winDelay(), 2.5f);
        EXPECT_NEAR(last->chest->transform().find("Hinge")->transform().eulerAngles().x, 90.0f, 0.5f);
        EXPECT_EQ(last->fillerMesh->color, last->lastGroundMat);
        EXPECT_EQ(fw.bonus->countTxt->text, "X 200");
        EXPECT_EQ(fw.winSource(), "chest");
        // A later landing of the chicken pays nothing more.
        fw.core->setCoinAmount(40);
        EXPECT_EQ(fw.core->coins, 200);
    }
}

// A flying chicken opens the chest and comes to rest soon after, or rolls on past the lid's
// turn: whichever of its own end (1.25 s) and the chest's (2.5 s, once the lid has turned)
// comes first is the win; the chest opens and pays its 200 either way.
TEST(EndingRoad, ChickenAtTheChestAndTheChestEachEndTheFinaleWhicheverComesFirst) {
    struct Case {
        const char* name;
        // The lid finishes 1.0 s after the touch, so the two values fall on either side of it: at
        // 0.2 the chicken's rest comes first, at 1.5 the chest's win does.
        double restsAfter;  // from its touch of the chest
        const char* source;
        float delay;
    } cases[] = {
        {"rests at once", 0.2, "chicken", 1.25f},
        {"rolls on past the lid's turn", 1.5, "chest", 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FinaleWorld fw;
        fw.addGame();
        Road r = makeRoad(fw, {.chicken = true}, 0);
        fw.f.frame();
        EndingPlatform* last = r.manager->lastPlatform.get();
        ASSERT_TRUE(last);
        GameObject* chest = last->chest.get();
        GameObject* body = fw.w.createObject("Chicken");
        body->transform().setPosition(chest->transform().position() + Vec3{0, 0, -3});
        body->addComponent<SphereCollider>()->setRadius(0.5f);
        auto* rb = body->addComponent<Rigidbody>();
        rb->setUseGravity(false);
        rb->setVelocity({0, 0, 8});
        auto* chicken = body->addComponent<BouncyChicken>();
        chicken->rb = rb;
        // Marks the chicken as already shot and in flight; the detector test uses the same flag to
        // tell a flying chicken from a waiting one.
        chicken->gotHit = true;
        const double touched = fw.until([&] { return fw.core->coins > 0; }, 2.0);
        ASSERT_GT(touched, 0);
        // Its end test armed (shot more than a second ago), it is still on the move until it rests.
        rb->setVelocity({0, 2, 0});
        chicken->postDelay = true;
        fw.until(
            [&] {
                // The condition also acts: it renews the speed at each check, so contact with the
                // chest cannot bring the chicken to rest before the case's time is up.
                rb->setVelocity({0, 2, 0});
                return fw.w.time().time >= touched + c.restsAfter;
            },
            3.0);
        rb->setVelocity({});
        // Kinematic, so neither gravity nor contact can set it moving again once its speed is
        // zero.
        rb->setIsKinematic(true);
        fw.until([&] { return fw.core->hasWon; }, 2.0);
        ASSERT_TRUE(fw.core->hasWon);
        EXPECT_EQ(fw.winSource(), c.source);
        EXPECT_FLOAT_EQ(fw.winDelay(), c.delay);
        // When the chicken wins at about 0.2 s the lid has not turned yet. This run passes the 1.0
        // s mark, so the checks below prove that the chest still opens after a win from elsewhere.
        fw.f.runGame(1.5);
        EXPECT_EQ(last->fillerMesh->color, last->lastGroundMat) << "the chest did not open";
        EXPECT_EQ(fw.core->coins, 200);
    }
}

// The ball counts just when the scene's chicken is hidden, which is how the glass finale leaves
// it. A chicken counts by its own gotHit flag, whatever its mere presence on the pad.
TEST(EndingRoad, DetectorLightsForTheFlyingChickenAndTheBallOfTheGlassFinale) {
    struct Case {
        const char* name;
        bool chicken, chickenFlying, ball, chickenActive;
        bool lit;
    };
    const std::vector<Case> cases = {
        {"waiting chicken", true, false, false, true, false},
        {"flying chicken", true, true, false, true, true},
        {"ball, chicken shown", false, false, true, true, false},
        {"ball in the glass finale", false, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FinaleWorld fw;
        GameObject* sceneChicken = fw.w.createObject("SceneChicken");
        sceneChicken->setActive(c.chickenActive);
        GameObject* pad = fw.w.createObject("Pad");
        auto* trig = pad->addComponent<BoxCollider>();
        trig->setSize({4, 2, 4});
        trig->setIsTrigger(true);
        auto* det = pad->addComponent<PlatformDetector>();
        det->meshRenderer = pad->addComponent<MeshRenderer>();
        const Color before = det->meshRenderer->color;
        // This is the scene's chicken, whose active state the detector consults; it is a separate
        // object from the mover that crosses the pad.
        det->chicken = sceneChicken;
        GameObject* body = fw.w.createObject("Mover");
        body->transform().setPosition({0, 0, -4});
        body->addComponent<SphereCollider>()->setRadius(0.4f);
        auto* rb = body->addComponent<Rigidbody>();
        rb->setUseGravity(false);
        rb->setVelocity({0, 0, 6});
        if (c.chicken) body->addComponent<BouncyChicken>()->gotHit = c.chickenFlying;
        if (c.ball) body->addComponent<LastBall>()->recahedMax = true;
        // The mover meets the trigger after 1.6 units, about 0.27 s, and at speed 6 covers 9 units
        // in all, so it has left the far side by the time of the check: the light must stay on.
        fw.f.runGame(1.5);
        EXPECT_EQ(det->meshRenderer->color == det->mat, c.lit);
        if (!c.lit) {
            EXPECT_EQ(det->meshRenderer->color, before);
        }
    }
}

// The run of the dummy finale: z positions of the character over time.
TEST(EndingRoad, CharacterRunsAfterTheFirstFallAndStopsBeforeTheChest) {
    FinaleWorld fw;
    fw.addGame();
    Road r = makeRoad(fw, {.glass = true}, 3, 10, 50.0f, 100.0f);  // chest platform at 250
    GameObject* hero = fw.w.createObject("Character");
    hero->transform().setPosition({0, 0, 0});
    auto* run = hero->addComponent<EndingMovement>();
    run->maxSpeed = 20;
    run->increaseFactor = 2;
    fw.f.frame();
    r.manager->spawnNewPlatform();
    run->startMovement();
    fw.f.runGame(3.0);
    // canMove alone is not enough to run: startMovement sets it, but the character stays put until
    // a dummy has fallen.
    EXPECT_TRUE(run->canMove);
    EXPECT_FLOAT_EQ(hero->transform().position().z, 0.0f) << "no run before the first dummy falls";

    r.manager->increaseKnockedDummies();
    fw.f.runGame(3.0);
    EXPECT_NEAR(run->currentSpeed, 20.0f, 0.1f);
    const float z1 = hero->transform().position().z;
    EXPECT_GT(z1, 40.0f);

    // After the last dummy it keeps its speed without speeding up.
    r.manager->increaseKnockedDummies();
    r.manager->increaseKnockedDummies();
    // At up to 20 units a second the character is at most near z 60 here and 70 after the next
    // half second, well short of 210 where braking begins. A change of speed in between could
    // therefore not come from the chest.
    const float speedAtLast = run->currentSpeed;
    fw.f.runGame(0.5);
    EXPECT_LE(run->currentSpeed, speedAtLast + 1e-4f);
    EXPECT_NEAR(run->currentSpeed, speedAtLast, 0.01f);

    // It slows within 40 units of the chest platform and comes to rest before it.
    fw.f.runGame(20.0);
    // Twenty seconds leave time to cover the stretch to z 210, under nine seconds at full speed,
    // and then to brake. The bounds below place the stop inside the last 40 units.
    EXPECT_LT(run->currentSpeed, 0.05f);
    const float z = hero->transform().position().z;
    EXPECT_GT(z, 250.0f - 40.0f);
    EXPECT_LT(z, 250.0f);

    // A won level stops it at once.
    FinaleWorld ww;
    ww.addGame();
    Road wr = makeRoad(ww, {}, 3);
    GameObject* h2 = ww.w.createObject("Character");
    auto* run2 = h2->addComponent<EndingMovement>();
    run2->maxSpeed = 10;
    run2->increaseFactor = 1;
    // Set directly instead of through startMovement. One fall out of three then starts the run
    // without reaching the last dummy.
    run2->canMove = true;
    wr.manager->increaseKnockedDummies();
    ww.f.runGame(1.0);
    ww.core->hasWon = true;
    // Read with no frame between the win and this line, so the exact comparison below allows not
    // even one more step of movement.
    const float zWon = h2->transform().position().z;
    ww.f.runGame(1.0);
    EXPECT_FLOAT_EQ(h2->transform().position().z, zWon);
}

}  // namespace
}  // namespace pb::finaletest
