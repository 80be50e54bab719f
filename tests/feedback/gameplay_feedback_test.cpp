// Pop-ups, the danger overlay, self-disabling objects and the two kinds of flying coins.
#include "feedback/gameplay_feedback.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feedback/coins.h"
#include "platform/camera.h"
#include "platform/collider.h"
#include "platform/rigidbody.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "platform/ui_system.h"
#include "sling/moves.h"
#include "support/world_fixture.h"

namespace pb::test {
namespace {

// An interface canvas with every pop-up template, inactive, under one parent.
class Popups : public ::testing::Test {
public:
    // Declared before world, because members are initialised in order and world is a reference
    // into this fixture.
    WorldFixture f;
    World& world = f.world();
    GameplayUiFeedback* feedback = nullptr;
    GameObject* popups = nullptr;

    // Builds a template whose Text sits on a child, so textOf can read the label of a template's
    // copy the same way. It is switched off only once complete, and a copy therefore has to be
    // activated by the code that shows it.
    GameObject* templ(const std::string& name) {
        GameObject* o = world.createObject(name, popups);
        o->addComponent<RectTransform>();
        world.createObject("Label", o)->addComponent<Text>()->text = "template";
        o->setActive(false);
        return o;
    }
    void SetUp() override {
        GameObject* canvas = world.createObject("Interface");
        canvas->addComponent<Canvas>();
        popups = world.createObject("Popups", canvas);
        feedback = canvas->addComponent<GameplayUiFeedback>();
        feedback->winTxt = templ("Win");
        feedback->outOfBAlls = templ("OutOfBalls");
        feedback->dangerEffect = templ("Danger");
        feedback->customText = templ("Custom");
        feedback->zoneCompleteTxt = templ("ZoneComplete");
        feedback->confettiBlast = templ("Confetti");
        feedback->sharpShooterTxt = templ("SharpShooter");
        // With a single entry, a headshot has just one template to copy, so tests can expect the
        // name "HeadShot".
        feedback->complimentTexts = {templ("HeadShot")};
        f.frame();
    }
    // The instance is static and outlives this fixture's world; left set, it would carry over into
    // the next test.
    void TearDown() override { GameplayUiFeedback::instance = nullptr; }
    static std::string textOf(GameObject* o) { return o->getComponentInChildren<Text>()->text; }
};

TEST_F(Popups, EachPopUpIsACopyThatShrinksAndGoesAwayOnTime) {
    struct Case {
        const char* what;
        std::function<void()> show;
        const char* copyOf;
        const char* text;    // null: the template's own
        double shrinkAfter;  // negative: never shrinks
        double lifetime;
    };
    const Case cases[] = {
        {"long shot", [&] { feedback->showSharpShooterText(30.0f); }, "SharpShooter", nullptr, 2.0, 3.0},
        {"reward", [&] { feedback->showCustomText("250"); }, "Custom", "+250", 1.5, 2.0},
        {"out of balls", [&] { feedback->showOutOfBalls(); }, "OutOfBalls", nullptr, 1.5, 2.0},
        {"zone", [&] { feedback->showZoneCompletedText(); }, "ZoneComplete", nullptr, 1.5, 2.0},
        {"confetti", [&] { feedback->spawnConfettiBlast(); }, "Confetti", nullptr, -1, 2.0},
        {"danger", [&] { feedback->showDangerEffect(); }, "Danger", nullptr, -1, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.show();
        // Held as a Ref because it turns false once the object is destroyed, which the lifetime
        // checks below rely on; a raw pointer would dangle.
        Ref<GameObject> copy = feedback->lastPopup();
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->name(), c.copyOf);
        EXPECT_EQ(copy->transform().parent(), popups);
        EXPECT_TRUE(copy->activeInHierarchy());
        // The reward row passes "250" and expects "+250": the sign is added by showCustomText, not
        // by its caller.
        EXPECT_EQ(textOf(copy.get()), c.text ? c.text : "template");
        const double start = world.time().time;
        // Stops 0.05 s before shrinking starts. A row that never shrinks is instead checked 0.15 s
        // before its end, so confetti is still full size at 1.85 s.
        f.runGame((c.shrinkAfter > 0 ? c.shrinkAfter : c.lifetime - 0.1) - 0.05);
        EXPECT_EQ(copy->transform().localScale().x, 1.0f);
        if (c.shrinkAfter > 0) {
            f.runGame(0.5);
            ASSERT_TRUE(copy);
            EXPECT_NEAR(copy->transform().localScale().x, 0.0f, 1e-4);
        }
        // Subtracts the time really elapsed, not the sum of the requested runs, so both kinds of
        // row arrive 0.05 s before the end of their lifetime.
        f.runGame(c.lifetime - (world.time().time - start) - 0.05);
        EXPECT_TRUE(copy);
        f.runGame(0.1);
        EXPECT_FALSE(copy);
    }
    // The templates are never shown themselves.
    for (GameObject* t : popups->transform().children()) EXPECT_FALSE(t->activeSelf()) << t->name();
}

TEST_F(Popups, EveryHeadshotKillIsCountedAndShownForTwoSeconds) {
    auto* counter = f.make<HeadShotCounter>("Objectives");
    auto* total = world.createObject("Total")->addComponent<Text>();
    counter->winScreenHeadShotText = total;
    std::vector<Ref<GameObject>> shown;
    for (int kill = 0; kill < 3; ++kill) {
        // Called before each headshot, so a body kill that counted would leave the counter at 6
        // instead of 3.
        feedback->showComplimentText(false);  // a body kill: no pop-up, no count
        feedback->showComplimentText(true);
        shown.push_back(feedback->lastPopup());
        f.runGame(0.5);
    }
    EXPECT_EQ(counter->currentHeadShots, 3);
    EXPECT_EQ(total->text, "You Scored: 3 HeadShots!");
    ASSERT_EQ(shown.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(shown[size_t(i)]);
        EXPECT_EQ(shown[size_t(i)]->name(), "HeadShot");
        // The number includes the kill being shown, starting at 1, and an older copy keeps its own
        // number when later kills raise the count.
        EXPECT_EQ(textOf(shown[size_t(i)].get()), std::to_string(i + 1) + " HeadShots!");
    }
    // Made 0.5 s apart, each lasts 2 s: at 2.1 s after the first only the third is left.
    f.runGame(0.55);
    // The loop ended 1.5 s after the first pop-up, so the ages are now about 2.05, 1.55 and 1.05
    // s. Each further half second takes the next one past 2 s.
    EXPECT_FALSE(shown[0]);
    EXPECT_TRUE(shown[1]);
    f.runGame(0.5);
    EXPECT_FALSE(shown[1]);
    EXPECT_TRUE(shown[2]);
    f.runGame(0.5);
    EXPECT_FALSE(shown[2]);
    // TearDown clears only the feedback's instance, so this test has to reset the counter's static
    // itself.
    HeadShotCounter::instance = nullptr;
}

TEST_F(Popups, ALongShotNeedsTheFullRangeAndTheWinTextIsShownItself) {
    struct Case {
        float distance;
        bool shown;
    };
    // 29.9 and 30.0 pin the default limit as inclusive: a shot of exactly the range earns the
    // text.
    for (const Case& c : {Case{29.9f, false}, Case{30.0f, true}, Case{80.0f, true}}) {
        // Copies are parented beside the templates, so a child count shows whether one was made.
        // No game time passes here, so none expires between the two counts, and reading it anew
        // each round allows for earlier copies.
        const size_t before = popups->transform().childCount();
        feedback->showSharpShooterText(c.distance);
        EXPECT_EQ(popups->transform().childCount(), before + (c.shown ? 1 : 0)) << c.distance;
    }
    // The range is read when a shot is reported: 12 would fall short of the default 30 but passes
    // once the limit is 10.
    feedback->longShotRange = 10;
    const size_t before = popups->transform().childCount();
    feedback->showSharpShooterText(12.0f);
    EXPECT_EQ(popups->transform().childCount(), before + 1);

    feedback->onGameWin();
    EXPECT_TRUE(feedback->winTxt->activeSelf());
    EXPECT_EQ(popups->transform().childCount(), before + 1);  // no copy of it
}

TEST(DangerOverlay, FillsOverItsTimeIgnoresASecondStartAndStops) {
    WorldFixture f;
    GameObject* overlay = f.world().createObject("Danger");
    auto* image = overlay->addComponent<Image>();
    image->fillMethod = FillMethod::Vertical;
    auto* danger = overlay->addComponent<DangerEffect>();
    GameObject* warning = f.world().createObject("OutOfMoves");
    warning->setActive(false);
    danger->textOutOFMoves = warning;
    f.frame();
    EXPECT_FALSE(image->enabled());  // hidden until started

    danger->startingTheEffect(2.0f);
    EXPECT_TRUE(image->enabled());
    EXPECT_TRUE(warning->activeSelf());
    EXPECT_EQ(image->fillAmount(), 0.0f);
    f.runGame(1.0);
    // One second of a two second fill gives 0.5; the tolerance of 0.02 allows 0.04 s of frame
    // timing.
    EXPECT_NEAR(image->fillAmount(), 0.5f, 0.02f);
    // Had this start been accepted, timeToFill would be 0.5 and the fill would not still be at the
    // halfway mark.
    danger->startingTheEffect(0.5f);  // running: changes nothing
    EXPECT_EQ(danger->timeToFill, 2.0f);
    EXPECT_NEAR(image->fillAmount(), 0.5f, 0.02f);
    // About 1.95 s in, the fill is near 0.975; the next 0.1 s carries it past 2 s, where it must
    // stop at exactly 1.
    f.runGame(0.95);
    EXPECT_LT(image->fillAmount(), 1.0f);
    f.runGame(0.1);
    EXPECT_EQ(image->fillAmount(), 1.0f);
    f.runGame(1.0);
    EXPECT_EQ(image->fillAmount(), 1.0f);  // full is full

    // Shots added to the budget end the danger.
    auto* moves = f.make<MovesUiManager>("Moves");
    // The overlay is never handed to the moves manager here, yet adding moves must stop the fill
    // and hide both the image and the warning.
    moves->increaseTheMovesCount(3);
    EXPECT_FALSE(danger->canFill);
    EXPECT_FALSE(image->enabled());
    EXPECT_FALSE(warning->activeSelf());
    danger->startingTheEffect(0.0f);  // no fill time: full at once, never NaN
    f.frame();
    EXPECT_EQ(image->fillAmount(), 1.0f);
    // Both statics would otherwise outlast this test's world.
    DangerEffect::instance = nullptr;
    MovesUiManager::instance = nullptr;
}

TEST(DisableItSelf, SwitchesOffOnceAfterItsTime) {
    WorldFixture f;
    auto* off = f.make<DisableItSelf>("Smoke");
    off->timeToDisable = 0.5f;
    f.runGame(0.45);
    EXPECT_TRUE(off->gameObject().activeSelf());
    f.runGame(0.1);
    EXPECT_FALSE(off->gameObject().activeSelf());
    off->gameObject().setActive(true);  // shown again: it stays
    // Twice timeToDisable, so a countdown that began again on activation would have switched the
    // object off by now.
    f.runGame(1.0);
    EXPECT_TRUE(off->gameObject().activeSelf());
}

// A coin counter at the top of the canvas and an interface coin template at the bottom.
class InterfaceCoins : public ::testing::Test {
public:
    WorldFixture f;
    World& world = f.world();
    GameObject* canvas = nullptr;
    GameObject* counter = nullptr;
    GameObject* coin = nullptr;

    void SetUp() override {
        canvas = world.createObject("Interface");
        canvas->addComponent<Canvas>();
        counter = world.createObject("CoinCounter", canvas);
        // The counter and the coin are 1600 units apart, so at 1600 units a second the flight
        // takes 1 s after the 0.5 s delay.
        counter->addComponent<RectTransform>()->anchoredPosition = {0, 800};
        coin = world.createObject("Coin", canvas);
        coin->addComponent<RectTransform>()->anchoredPosition = {0, -800};
        auto* mover = coin->addComponent<CoinMovingUi>();
        mover->toTarget = counter;
        mover->speed = 1600;
        mover->delay = 0.5f;
        // The template stays inactive, so that only the copies a test activates wait, fly and add
        // to the total.
        coin->setActive(false);
    }
    int64_t coins() { return world.settings().getInt("COINS"); }
};

TEST_F(InterfaceCoins, ACoinCountsAfterItsDelayEvenIfItNeverArrives) {
    world.settings().setInt("COINS", 40);
    GameObject* copy = world.instantiate(*coin, canvas);
    copy->setActive(true);
    Ref<GameObject> alive = copy;
    f.runGame(0.48);
    EXPECT_EQ(coins(), 40);
    EXPECT_FALSE(copy->getComponent<CoinMovingUi>()->canMove);
    f.runGame(0.04);
    EXPECT_EQ(coins(), 41);
    // At about 0.82 s the coin has flown for 0.32 s, roughly 512 of its 1600 units.
    f.runGame(0.3);  // 1600 units away at 1600 a second: still on its way
    ASSERT_TRUE(alive);
    world.destroy(copy);
    f.runGame(2.0);
    // The coin was paid when its delay ended, so destroying it in flight neither takes it back nor
    // adds a second one.
    EXPECT_EQ(coins(), 41);
}

TEST_F(InterfaceCoins, ACoinFliesStraightToTheCounterAndRemovesItselfThere) {
    GameObject* copy = world.instantiate(*coin, canvas);
    copy->setActive(true);
    Ref<GameObject> alive = copy;
    UiSystem& ui = world.system<UiSystem>();
    f.runGame(1.0);  // 0.5 s waiting, then half the way
    Vec2 at;
    ASSERT_TRUE(ui.canvasPosition(*copy, at));
    EXPECT_NEAR(at.x, 540.0f, 1e-3);
    // Half a second of flight covers 800 units, from 800 below the centre to the centre itself, at
    // 960. The tolerance of 40 units is 0.025 s of flight.
    EXPECT_NEAR(at.y, 960.0f, 40.0f);
    f.runGame(0.55);
    EXPECT_FALSE(alive);
    // Arrival adds nothing: the single coin was counted when the delay ended.
    EXPECT_EQ(coins(), 1);
}

TEST(WorldCoins, ACoinJumpsSpinsFliesIntoTheCameraAndCountsAtItsFinalSize) {
    WorldFixture f;
    World& world = f.world();
    GameObject* cam = world.createObject("Main Camera");
    cam->setTag("MainCamera");
    cam->addComponent<Camera>();
    cam->transform().setPosition({0, 5, -10});
    GameObject* chest = world.createObject("Chest");
    chest->transform().setPosition({0, 1, 5});
    GameObject* coinObject = world.createObject("Coin", chest);
    // Without gravity, the upward velocity checked below can only come from the coin's own jump.
    coinObject->addComponent<Rigidbody>()->setUseGravity(false);
    auto* box = coinObject->addComponent<BoxCollider>();
    auto* coin = coinObject->addComponent<CoinMovement>();
    auto* body = coinObject->getComponent<Rigidbody>();

    f.runGame(0.1);
    EXPECT_EQ(coinObject->transform().parent(), nullptr);  // left the chest behind
    EXPECT_GT(body->velocity().y, 0.0f);                   // the jump
    const float yaw = coinObject->transform().eulerAngles().y;
    f.frame();
    // The spin is 15 degrees for one frame; deltaAngle keeps the difference right when the yaw
    // wraps past a full turn.
    EXPECT_NEAR(deltaAngle(yaw, coinObject->transform().eulerAngles().y), 15.0f, 1e-3);
    f.runGame(1.2);
    EXPECT_FALSE(coin->readyToMove);
    EXPECT_EQ(world.settings().getInt("COINS"), 0);

    // Flying: it counts in the first frame its scale is within 0.01 of the final size.
    float lastGap = 1;
    // The 10 s limit ends the loop for a coin that never counts, leaving the check after it to
    // fail instead of hanging the test.
    while (world.settings().getInt("COINS") == 0 && world.time().time < 10) {
        // Taken before the frame runs, so after the loop it holds the gap one frame before the
        // coin counted. Above 0.01 then and within 0.01 afterwards shows that it counted on the
        // first frame that qualified.
        lastGap = (coinObject->transform().localScale() - CoinMovement::kFinalScale).length();
        const bool flying = coin->readyToMove;  // set in the routine stage, acted on from the next update
        f.frame();
        if (flying) {
            EXPECT_EQ(coinObject->transform().parent(), cam);
            EXPECT_TRUE(body->isKinematic());
            EXPECT_FALSE(box->enabled());
        }
    }
    EXPECT_EQ(world.settings().getInt("COINS"), 1);
    EXPECT_GT(lastGap, 0.01f);
    EXPECT_LE((coinObject->transform().localScale() - CoinMovement::kFinalScale).length(), 0.01f);
    // The coin is switched off, not destroyed, so its pointer can still be read here. The further
    // second then shows that it does not count again.
    EXPECT_FALSE(coinObject->activeSelf());
    f.runGame(1.0);
    EXPECT_EQ(world.settings().getInt("COINS"), 1);
}

}  // namespace
}  // namespace pb::test
