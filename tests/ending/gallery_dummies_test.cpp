// The shooting gallery and the dummies.
#include <gtest/gtest.h>

#include "ending/finale_aim.h"
#include "finale_world.h"
#include "platform/anim_controller.h"
#include "platform/camera.h"
#include "platform/settings.h"
#include "platform/tween_animation.h"

namespace pb::finaletest {
namespace {

// Arrangements of ducks (counts per arrangement), each duck on a stand with a "Fall" tween.
struct Gallery {
    EndingGallery* gallery = nullptr;
    std::vector<GameObject*> arrangements;
    // The door hangs under the holder, so showing or hiding the holder takes it along. It starts
    // at height 0, and an opened door is recognised by its height of 6.
    GameObject* door = nullptr;
    TweenAnimation* doorOpen = nullptr;
};

// Builds a gallery from duck counts: {3} gives one arrangement with stands at x = 0, 3 and 6, ten
// units ahead, and {1, 2, 3} gives three arrangements to choose from. The list in `amounts` goes
// to every duck, which later holds one value from it as its payout.
Gallery makeGallery(FinaleWorld& fw, const std::vector<int>& ducksPerArrangement, std::vector<int> amounts = {5}) {
    Gallery g;
    World& w = fw.w;
    GameObject* holder = w.createObject("GalleryHolder");
    // The holder and its arrangements start inactive, so no duck stands in the world until
    // showGallery brings up one arrangement.
    holder->setActive(false);
    GameObject* obj = w.createObject("Gallery");
    // The gallery object stays inactive while its holder, arrangements and doors are filled in, so
    // it first becomes active with the whole setup in place.
    obj->setActive(false);
    g.gallery = obj->addComponent<EndingGallery>();
    g.gallery->galleryHolder = holder;
    for (size_t a = 0; a < ducksPerArrangement.size(); ++a) {
        GameObject* arr = w.createObject("Arrangement" + std::to_string(a), holder);
        arr->setActive(false);
        for (int d = 0; d < ducksPerArrangement[a]; ++d) {
            GameObject* stand = w.createObject("Stand", arr);
            stand->transform().setLocalPosition({float(d) * 3.0f, 0, 10});
            // The fall tween sits on the stand and the duck is its child, so tipping the stand by
            // 80 degrees takes the duck down with it. Tests therefore read the angle from the
            // duck's parent.
            auto* fall = stand->addComponent<TweenAnimation>();
            fall->id = "Fall";
            fall->kind = TweenAnimation::Kind::LocalRotate;
            fall->endValue = {80, 0, 0};
            fall->duration = 0.3f;
            // Without this the stand could tip over on its own; the tween has to wait until a hit
            // plays it.
            fall->autoPlay = false;
            GameObject* duck = w.createObject("Duck", stand);
            duck->addComponent<BoxCollider>()->setSize({1, 1, 1});
            auto* t = duck->addComponent<EndingTarget>();
            t->allPossibleAmounts = amounts;
            GameObject* fx = w.createObject("DuckFx", duck);
            fx->setActive(false);
            t->hitFx = fx;
        }
        g.gallery->allObstacleVariations.push_back(arr);
    }
    g.door = w.createObject("Door", holder);
    g.doorOpen = g.door->addComponent<TweenAnimation>();
    g.doorOpen->id = "Open";
    g.doorOpen->kind = TweenAnimation::Kind::Move;
    // A relative move adds the end value to where the door is: from height 0 it opens to 0 + 6 =
    // 6.
    g.doorOpen->relative = true;
    g.doorOpen->endValue = {0, 6, 0};
    g.doorOpen->autoPlay = false;
    g.gallery->doors.push_back(g.door);
    // Activation comes last because the gallery needs the references set above. Moving it earlier
    // would wake the component with an empty list of arrangements.
    obj->setActive(true);
    return g;
}

// The ducks fly their coins only once the level has coins (the core loop's rule for
// flying coins), so a gallery is usually played after a payout.
TEST(Gallery, EmptiedGalleryWinsAndEachDuckFliesItsCoinsOnce) {
    // The two runs differ only in the coins held beforehand. With 10 coins, payouts of 15, 25 and
    // 15 would leave 55 flying copies; with none, the same hits leave no copies, yet the gallery
    // is still won.
    for (int coinsBefore : {10, 0}) {
        SCOPED_TRACE(coinsBefore);
        FinaleWorld fw(3);
        fw.addGame();
        fw.core->coins = coinsBefore;
        Gallery g = makeGallery(fw, {3}, {15, 25});
        fw.f.frame();
        g.gallery->showGallery();
        EXPECT_EQ(g.gallery->returnTheTotalGalleryDucks(), 3);
        EXPECT_TRUE(g.gallery->hadMoreThanZeroInTheStarting);
        g.gallery->openTheDoor();
        fw.f.runGame(1.2);
        EXPECT_NEAR(g.door->transform().position().y, 6.0f, 1e-3f);

        // The payouts are noted before the first shot because a knocked duck loses its
        // EndingTarget, and the amount goes with it.
        std::vector<int> amounts;
        for (EndingTarget* t : fw.w.findObjectsOfType<EndingTarget>()) {
            EXPECT_TRUE(t->amount == 15 || t->amount == 25);
            amounts.push_back(t->amount);
            EXPECT_EQ(t->txt.get(), nullptr);
        }
        // Game objects are kept here instead of the targets, since each target component is gone
        // after its hit while the duck and its stand remain to be checked.
        std::vector<GameObject*> ducks;
        for (EndingTarget* t : fw.w.findObjectsOfType<EndingTarget>()) ducks.push_back(&t->gameObject());
        for (size_t i = 0; i < ducks.size(); ++i) {
            const Vec3 at = ducks[i]->transform().position();
            // From 2 units away at 25 units a second this stone arrives in under 0.1 seconds, and
            // the one behind it follows about 0.04 seconds later, while the stand is still
            // tipping.
            fw.stone(at + Vec3{0, 0, -2}, {0, 0, 25});
            fw.stone(at + Vec3{0, 0, -3}, {0, 0, 25});  // a second stone on a knocked duck pays nothing
            // Half a second covers the flight of both stones and the 0.3 second fall, so the angle
            // read below is the final one.
            fw.f.runGame(0.5);
            EXPECT_FALSE(ducks[i]->getComponent<EndingTarget>());
            EXPECT_NEAR(ducks[i]->transform().parent()->transform().localEulerAngles().x, 80.0f, 0.5f);
            // The last duck is left out because its fall empties the gallery, and the win may
            // already have been signalled within the same half second.
            if (i + 1 < ducks.size()) {
                EXPECT_FALSE(fw.core->hasWon) << "a duck still stands after " << i + 1;
                EXPECT_EQ(g.gallery->returnTheTotalGalleryDucks(), int(ducks.size() - i - 1));
            }
        }
        // One flying copy is expected per coin, so the copies must add up to the sum of the noted
        // amounts. Had the second stones paid as well, the count would be too high.
        int owed = 0;
        for (int a : amounts) owed += a;
        EXPECT_EQ(FinaleWorld::copiesOf(*fw.flyingCoin), coinsBefore > 0 ? owed : 0);
        // The wait runs at least one frame before it looks, so a win that has already happened
        // also returns a positive time. Running out of time returns -1 and fails the assertion.
        const double won = fw.until([&] { return fw.core->hasWon; }, 0.5);
        ASSERT_GT(won, 0);
        EXPECT_FLOAT_EQ(fw.winDelay(), 0.5f);
        EXPECT_EQ(fw.winSource(), "gallery");
    }
}

// An empty arrangement has no ducks left from the beginning, which must not count as having been
// emptied. The flag hadMoreThanZeroInTheStarting tells the two apart: it stays false here, the
// door stays at height 0 and no win comes in three seconds.
TEST(Gallery, AnArrangementWithoutDucksNeverOpensNorEnds) {
    FinaleWorld fw;
    fw.addGame();
    Gallery g = makeGallery(fw, {0});
    fw.f.frame();
    g.gallery->showGallery();
    g.gallery->openTheDoor();
    fw.f.runGame(3.0);
    EXPECT_FALSE(fw.core->hasWon);
    EXPECT_FLOAT_EQ(g.door->transform().position().y, 0.0f);
    EXPECT_FALSE(g.gallery->hadMoreThanZeroInTheStarting);
}

// With an even choice among three arrangements, the chance that 30 draws miss one of them is about
// 3 * (2/3)^30, or 1 in 60,000. The seeds are fixed, so the outcome is the same on each run.
TEST(Gallery, ShowsOneArrangementChosenAtRandom) {
    std::set<std::string> chosen;
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        FinaleWorld fw(seed);
        // The game objects are left out on purpose: choosing and showing an arrangement has to
        // work without a core loop.
        Gallery g = makeGallery(fw, {1, 2, 3});
        fw.f.frame();
        g.gallery->showGallery();
        g.gallery->showGallery();  // a second call keeps the arrangement
        int shown = 0;
        for (const Ref<GameObject>& a : g.gallery->allObstacleVariations)
            if (a->activeSelf()) ++shown;
        EXPECT_EQ(shown, 1);
        chosen.insert(g.gallery->groupOfDucksParent->name());
        // Each stand carries exactly one duck, so the child count of the chosen arrangement is
        // also its number of targets. The second showGallery must not have counted them twice.
        EXPECT_EQ(g.gallery->totalTargets, int(g.gallery->groupOfDucksParent->transform().childCount()));
    }
    EXPECT_EQ(chosen.size(), 3u);
}

// --- dummies ---

const char* kDummyController = R"({
  "states": [
    {"name": "Idle", "loop": true, "length": 1},
    {"name": "Die", "length": 1},
    {"name": "TakeDamage", "length": 0.3, "transitions": [{"to": "Idle", "exitTime": 1}]},
    {"name": "JumpForward", "loop": true, "length": 0.5},
    {"name": "Attack", "length": 0.5}
  ]
})";

// Handles to what makeDummies builds. `dummies` keeps the order of the positions passed in, so
// index 1 is the second position; `player` is the sling's object, from which the dummies'
// distances follow.
struct Dummies {
    EndingRoadManager* road = nullptr;
    std::vector<EndingDummy*> dummies;
    GameObject* player = nullptr;
    TweenAnimation* shake = nullptr;
};

// Dummies on their own platforms ahead of the player (the sling at the origin).
Dummies makeDummies(FinaleWorld& fw, const std::vector<Vec3>& at, float stopAt = 3.0f, float startAt = 60.0f) {
    Dummies d;
    World& w = fw.w;
    std::vector<DataError> errors;
    // The controller is registered before any Animator is made, because setController below refers
    // to it by this name.
    w.system<AnimationSystem>().addController("TestDummy",
                                              parseAnimatorController(kDummyController, "TestDummy.json", errors));
    EXPECT_TRUE(errors.empty());
    // The sling stands in for the player, so addGame has to run before this helper; without it the
    // sling pointer is null.
    d.player = &fw.sling->gameObject();
    GameObject* cam = w.createObject("Main Camera");
    cam->setTag("MainCamera");
    cam->addComponent<Camera>();
    // A dummy that reaches the player shakes the camera. The tween is kept in the result so that a
    // test can ask whether it is playing.
    d.shake = cam->addComponent<TweenAnimation>();
    d.shake->id = "Shake";
    d.shake->kind = TweenAnimation::Kind::ShakePosition;
    d.shake->duration = 0.3f;
    d.shake->autoPlay = false;
    GameObject* m = w.createObject("EndingRoad");
    d.road = m->addComponent<EndingRoadManager>();
    // One platform per dummy makes the road's total equal to the number of dummies that must fall
    // before the finale is over.
    d.road->totalRoads = int(at.size());
    d.road->amountAdditionPerPlatfrom = 25;
    for (size_t i = 0; i < at.size(); ++i) {
        GameObject* stand = w.createObject("Stand" + std::to_string(i));
        // The stand takes the dummy's x and z but stays at height 0, and the dummy becomes its
        // child, so a dummy finds its own platform by looking up through its parents.
        stand->transform().setPosition({at[i].x, 0, at[i].z});
        auto* plat = stand->addComponent<EndingPlatform>();
        plat->fillerMesh = stand->addComponent<MeshRenderer>();
        GameObject* o = w.createObject("Dummy" + std::to_string(i), stand);
        o->transform().setPosition(at[i]);
        auto* dummy = o->addComponent<EndingDummy>();
        auto* anim = o->addComponent<Animator>();
        anim->setController("TestDummy");
        dummy->animator = anim;
        dummy->chaseSpeed = 6;
        dummy->startMovingAtDistance = startAt;
        dummy->stopAtDistance = stopAt;
        // Positive z points away from the player at the origin, so this force throws a killed
        // dummy up and backward.
        dummy->killForce = {0, 2, 4};
        GameObject* body = w.createObject("Body", o);
        body->transform().setLocalPosition({0, 1, 0});
        body->addComponent<BoxCollider>()->setSize({1, 2, 0.6f});
        body->addComponent<DummyHitDetection>()->dummy = dummy;
        GameObject* eye = w.createObject("BullsEye", o);
        // The bull's-eye sphere reaches forward to z = -0.35 - 0.25 = -0.6, while the body box
        // ends at -0.3. A stone flying straight at it therefore touches the bull's-eye first and
        // is not taken for a body hit.
        eye->transform().setLocalPosition({0, 1.4f, -0.35f});
        eye->addComponent<SphereCollider>()->setRadius(0.25f);
        // Both colliders report to the same dummy; the flag set below is what separates a
        // knockdown from mere damage.
        auto* hit = eye->addComponent<DummyHitDetection>();
        hit->dummy = dummy;
        hit->isBullsEye = true;
        d.dummies.push_back(dummy);
    }
    return d;
}

TEST(Dummies, PatrolChanceGrowsWithTheLevel) {
    struct Case {
        int level;
        int odds;
    };
    // The levels sit on both sides of each step: 4 and 5, 14 and 15, 29 and 30. Odds of 4 mean
    // that one dummy in four patrols.
    for (Case c :
         {Case{1, 10}, Case{4, 10}, Case{5, 4}, Case{14, 4}, Case{15, 3}, Case{29, 3}, Case{30, 2}, Case{80, 2}}) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(DummyPatroling::patrolOdds(c.level), c.odds);
        FinaleWorld fw(uint64_t(c.level));
        fw.w.settings().setInt("CURRENTLEVEL", c.level);
        // With 3000 dummies the share strays by about 0.009 (one standard deviation) at odds of 2,
        // so the tolerance of 0.025 seldom fails by chance. It still separates the closest odds,
        // 1/3 and 1/4, which lie 0.083 apart.
        constexpr int kDummies = 3000;
        std::vector<DummyPatroling*> all;
        for (int i = 0; i < kDummies; ++i) {
            GameObject* o = fw.w.createObject("D");
            auto* p = o->addComponent<DummyPatroling>();
            p->time = 2;
            p->amountToMove = 1.5f;
            p->minRandom = -2;
            p->maxRandom = 2;
            all.push_back(p);
        }
        fw.f.frame();
        int patrolling = 0;
        for (DummyPatroling* p : all) patrolling += p->patrols();
        const double share = double(patrolling) / kDummies;
        EXPECT_NEAR(share, 1.0 / c.odds, 0.025);
    }
}

TEST(Dummies, PatrolSweepsAcrossItsPlaceAndStandersStandAside) {
    FinaleWorld fw(5);
    // Level 40 gives odds of 2, so twenty dummies contain both patrollers and standers, and both
    // branches below get checked.
    fw.w.settings().setInt("CURRENTLEVEL", 40);
    std::vector<DummyPatroling*> all;
    for (int i = 0; i < 20; ++i) {
        GameObject* o = fw.w.createObject("D");
        o->transform().setPosition({10, 0, 0});
        auto* p = o->addComponent<DummyPatroling>();
        p->time = 1;
        p->amountToMove = 2;
        p->minRandom = -1;
        p->maxRandom = 1;
        all.push_back(p);
    }
    fw.f.frame();
    // The extremes start far outside the possible range so that the first sample replaces them.
    std::vector<float> lo(all.size(), 1e9f), hi(all.size(), -1e9f);
    for (int f = 0; f < 180; ++f) {
        fw.f.frame();
        for (size_t i = 0; i < all.size(); ++i) {
            const float x = all[i]->transform().position().x;
            lo[i] = std::min(lo[i], x);
            hi[i] = std::max(hi[i], x);
        }
    }
    for (size_t i = 0; i < all.size(); ++i) {
        // A patroller swings amountToMove to either side of its place, 10 - 2 = 8 to 10 + 2 = 12.
        // A stander is shifted once by a random amount between -1 and 1, so it stays at one spot
        // from 9 to 11.
        if (all[i]->patrols()) {
            EXPECT_NEAR(lo[i], 8.0f, 0.1f);
            EXPECT_NEAR(hi[i], 12.0f, 0.1f);
        } else {
            EXPECT_EQ(lo[i], hi[i]);
            EXPECT_GE(lo[i], 9.0f);
            EXPECT_LE(lo[i], 11.0f);
        }
    }
    // Stopped, a patroller holds still.
    for (DummyPatroling* p : all) p->stopMoving();
    std::vector<float> x;
    for (DummyPatroling* p : all) x.push_back(p->transform().position().x);
    fw.f.runGame(1.0);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_FLOAT_EQ(all[i]->transform().position().x, x[i]);
}

TEST(Dummies, OnlyTheBullsEyeKnocksOneDown) {
    struct Case {
        const char* name;
        bool bullsEye;
        bool lost;
        bool dead;
        const char* state;
    };
    const std::vector<Case> cases = {
        {"bull's-eye", true, false, true, "Die"},
        {"body", false, false, false, "TakeDamage"},
        {"bull's-eye after the loss", true, true, false, "TakeDamage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FinaleWorld fw;
        fw.addGame();
        // The second dummy remains standing, so knocking down the first does not finish the finale
        // in the middle of the case.
        Dummies d = makeDummies(fw, {{0, 0, 30}, {4, 0, 30}});
        fw.f.frame();
        // The loss is set by hand after the first frame. From then on a bull's-eye hit is treated
        // like a body hit: damage, but no fall and no coins.
        fw.core->hasLost = c.lost;
        EndingDummy* dummy = d.dummies[0];
        // The body shot goes in at height 0.4. With a radius of 0.2 the stone reaches up to 0.6,
        // well below the bull's-eye, whose lower edge is at 1.15.
        const Vec3 target = c.bullsEye ? dummy->gameObject().transform().find("BullsEye")->transform().position()
                                       : dummy->transform().position() + Vec3{0, 0.4f, 0};
        fw.stone(target + Vec3{0, 0, -3}, {0, 0, 30});
        // The stone needs about 0.08 seconds to arrive, which leaves some 0.22 for the reaction.
        // TakeDamage lasts 0.3 seconds before it returns to Idle, so a longer run would miss that
        // state.
        fw.f.runGame(0.3);
        EXPECT_EQ(dummy->isDead, c.dead);
        EXPECT_EQ(dummy->animator->currentStateName(), c.state);
        EXPECT_EQ(d.road->knockedDummies, c.dead ? 1 : 0);
        auto* plat = dummy->getComponentInParent<EndingPlatform>();
        EXPECT_EQ(plat->fillerMesh->color == plat->lastGroundMat, c.dead);
        EXPECT_EQ(fw.core->coins, c.dead ? 25 : 0);
        // The dummies are built without a Rigidbody; one appears when a dummy is killed, so its
        // presence is itself a sign of death.
        Rigidbody* body = dummy->getComponent<Rigidbody>();
        EXPECT_EQ(body != nullptr, c.dead);
        if (body) {
            EXPECT_GT(body->velocity().z, 0.0f) << "knocked backward";
        }
        // A dead dummy's hits do nothing more.
        if (c.dead) {
            dummy->onGettingHit(true);
            dummy->onGettingHit(false);
            EXPECT_EQ(d.road->knockedDummies, 1);
            EXPECT_EQ(dummy->animator->currentStateName(), "Die");
        }
    }
}

TEST(Dummies, NoChaseBeforeTheFirstFallThenTheNearestReachesThePlayer) {
    FinaleWorld fw;
    fw.addGame();
    // One dummy already within reach, one far ahead, one to knock down.
    Dummies d = makeDummies(fw, {{0, 0, 2}, {6, 0, 40}, {-6, 0, 20}}, 3.0f);
    // The first dummy is 2 units away, inside its stop distance of 3, and the second about 40,
    // inside its start distance of 60. Both would act at once if the chase did not wait for a
    // first fall.
    fw.f.frame();
    const Vec3 start0 = d.dummies[0]->transform().position();
    const Vec3 start1 = d.dummies[1]->transform().position();
    fw.f.runGame(2.0);
    EXPECT_FALSE(fw.core->hasWon) << "no chase before the first fall, however near";
    EXPECT_FALSE(d.dummies[0]->isInAttackMode);
    EXPECT_NEAR(distance(d.dummies[1]->transform().position(), start1), 0.0f, 1e-4f);
    (void)start0;

    // The hit is reported directly, without a stone, so the fall happens at a known moment and the
    // next frame can be checked for its effect.
    d.dummies[2]->onGettingHit(true);
    fw.f.frame();
    EXPECT_TRUE(d.dummies[0]->isInAttackMode) << "the first frame after the first fall";
    EXPECT_TRUE(fw.core->hasWon);
    EXPECT_FLOAT_EQ(fw.winDelay(), 1.0f);
    EXPECT_EQ(fw.core->coins, 25);
    fw.f.frame();
    EXPECT_EQ(d.dummies[0]->animator->currentStateName(), "Attack");
    EXPECT_EQ(fw.winSource(), "dummy");
    EXPECT_TRUE(d.shake->tween().isPlaying());
    fw.f.runGame(0.3);
    EXPECT_NEAR(d.dummies[0]->transform().position().x, 0.0f, 1e-3f) << "slides in front of the player";
    // The level is won: the far dummy stops where it is.
    const Vec3 far = d.dummies[1]->transform().position();
    fw.f.runGame(1.0);
    EXPECT_EQ(d.dummies[1]->transform().position(), far);
}

TEST(Dummies, KnockingThemAllDownEndsTheFinale) {
    FinaleWorld fw;
    fw.addGame();
    // Too far to ever reach the player before they fall.
    Dummies d = makeDummies(fw, {{5, 0, 60}, {-5, 0, 60}, {0, 0, 64}}, 3.0f, 5.0f);
    // The dummies start moving at 5 units but stand 60 or more away, so none can reach the player
    // and the win has to come from the last fall.
    fw.f.frame();
    d.dummies[0]->onGettingHit(true);
    d.dummies[1]->onGettingHit(true);
    fw.f.frame();
    EXPECT_FALSE(fw.core->hasWon) << "one is still standing";
    d.dummies[2]->onGettingHit(true);
    fw.f.frame();
    EXPECT_TRUE(fw.core->hasWon);
    EXPECT_FLOAT_EQ(fw.winDelay(), 1.0f);
    EXPECT_EQ(fw.winSource(), "dummy");
    // Three falls at 25 each would give 75; the total stays at 25.
    EXPECT_EQ(fw.core->coins, 25) << "the first fall's payout is the one that counts";
}

TEST(Dummies, AChasingDummyRunsAtThePlayerAndEndsTheFinale) {
    FinaleWorld fw;
    fw.addGame();
    Dummies d = makeDummies(fw, {{5, 0, 30}, {-5, 0, 25}}, 3.0f, 50.0f);
    fw.f.frame();
    // This dummy is there to be knocked down, since its fall sets the other one running.
    d.dummies[1]->onGettingHit(true);
    fw.f.frame();
    EXPECT_EQ(d.dummies[0]->animator->currentStateName(), "JumpForward");
    // The runner starts the square root of 925, about 30.4 units, away and stops at 3, so it
    // covers 27.4 units at 6 a second in roughly 4.6 seconds. The returned value is the world's
    // game time, so it also includes the frames before the chase.
    const double reached = fw.until([&] { return fw.core->hasWon; }, 10.0);
    ASSERT_GT(reached, 0);
    // 30 units at 6 units a second, give or take the sideways part.
    EXPECT_NEAR(reached, 4.5, 0.6);
    EXPECT_LE(d.dummies[0]->distance, 3.0f);
    EXPECT_TRUE(d.dummies[0]->isInAttackMode);
}

}  // namespace
}  // namespace pb::finaletest

namespace pb::finaletest {
namespace {

TEST(FinaleAim, NearestStandingDuckThenLivingBullsEyes) {
    FinaleWorld fw;
    fw.addGame();
    Gallery g = makeGallery(fw, {3});
    fw.f.frame();
    g.gallery->showGallery();
    fw.f.frame();
    Vec3 aim;
    // Seen from the origin the ducks are 10, 10.4 and 11.7 units away, so the first one found is
    // also the nearest.
    std::vector<EndingTarget*> ducks = fw.w.findObjectsOfType<EndingTarget>();
    ASSERT_EQ(ducks.size(), 3u);
    ASSERT_TRUE(finaleAimPoint(fw.w, {0, 0, 0}, aim));
    EXPECT_NEAR(distance(aim, ducks[0]->transform().position()), 0.3f, 1e-4f);
    // Setting the flag alone is enough to pass a duck over, although it is still in the world; the
    // aim moves on to the next nearest.
    ducks[0]->hasKnocked = true;
    ASSERT_TRUE(finaleAimPoint(fw.w, {0, 0, 0}, aim));
    EXPECT_NEAR(distance(aim, ducks[1]->transform().position()), 0.3f, 1e-4f);
    // Removing the targets leaves nothing to aim at, and the frame afterwards lets the removal
    // take effect. The call then has to return false.
    for (EndingTarget* d : ducks) fw.w.destroy(d);
    fw.f.frame();
    EXPECT_FALSE(finaleAimPoint(fw.w, {0, 0, 0}, aim)) << "no dummies either";

    // The second dummy is about 12.4 units away and the first 20, so the choice follows distance
    // and not the order of creation.
    Dummies d = makeDummies(fw, {{0, 0, 20}, {3, 0, 12}});
    fw.f.frame();
    ASSERT_TRUE(finaleAimPoint(fw.w, {0, 0, 0}, aim));
    EXPECT_EQ(aim, d.dummies[1]->transform().find("BullsEye")->transform().position());
    // No frame runs between the hit and the next question, so a dummy must count as dead as soon
    // as the hit is reported.
    d.dummies[1]->onGettingHit(true);
    ASSERT_TRUE(finaleAimPoint(fw.w, {0, 0, 0}, aim));
    EXPECT_EQ(aim, d.dummies[0]->transform().find("BullsEye")->transform().position());
}

// On the chicken road the aim is the chicken standing on the road, until a stone sends it off.
TEST(FinaleAim, TheChickenUntilItIsHit) {
    // The road is built from shipped prefabs, so this world has to be created with the assets
    // switched on.
    FinaleWorld fw(1, true);
    fw.addGame();
    fw.chickenRoadReady();
    BouncyChicken* chicken = fw.w.findObjectOfType<BouncyChicken>();
    ASSERT_TRUE(chicken);
    Vec3 aim;
    ASSERT_TRUE(finaleAimPoint(fw.w, {0, 2, -4}, aim));
    EXPECT_NEAR(aim.x, chicken->transform().position().x, 1e-4f);
    EXPECT_GT(aim.y, chicken->transform().position().y) << "at its body, above its feet";
    // The flag is set by hand in place of a stone. The chicken still stands on the road, so it is
    // the flag that ends the aiming.
    chicken->gotHit = true;
    EXPECT_FALSE(finaleAimPoint(fw.w, {0, 2, -4}, aim));
}

}  // namespace
}  // namespace pb::finaletest
