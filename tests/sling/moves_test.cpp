// The shot budget and its out-of-moves end, the roulette's bonus shots, and the headshot
// objectives with their ticks and stars.
#include "sling_scene.h"

namespace pb::test {
namespace {

// A shot as the sling charges it, without the animation in between.
void fire(SlingScene& s) { s.sling->spawnTheStone(); }

TEST(MovesUiManager, TheLastMoveEndsTheLevelTwoSecondsLaterByTheMarkersLeft) {
    struct Case {
        const char* name;
        bool markersLeft;
        // Shots granted one second after the last move; zero skips the grant.
        int addedAfterOneSecond;
        bool lost, won;
    };
    const Case cases[] = {
        {"markers left: lost", true, 0, true, false},
        {"no markers: won", false, 0, false, true},
        {"three shots added within the 2 s: nothing", true, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlingScene s(1, 1);
        if (!c.markersLeft) s.clearMarkers();
        Text* text = s.moves->movesText.get();
        EXPECT_EQ(text->text, "1");
        // Read before the shot, with no frame run in between, so the signal times below are
        // measured from the moment the budget reached zero.
        const double shotAt = s.f.world().time().time;
        fire(s);
        EXPECT_EQ(s.moves->availableMoves, 0);
        EXPECT_EQ(text->text, "0");
        s.f.runGame(1.0);
        if (c.addedAfterOneSecond) s.moves->increaseTheMovesCount(c.addedAfterOneSecond);
        s.f.runGame(0.9);
        EXPECT_TRUE(s.signals("loss_signal").empty() && s.signals("win_signal").empty());
        s.f.runGame(0.2);
        const auto losses = s.signals("loss_signal"), wins = s.signals("win_signal");
        EXPECT_EQ(losses.size(), c.lost ? 1u : 0u);
        EXPECT_EQ(wins.size(), c.won ? 1u : 0u);
        // The loops pass over an empty list, so these timing checks bind only in the cases whose
        // counts above expect a signal.
        for (const Signal& l : losses) EXPECT_NEAR(l.t - shotAt, 2.0, 0.02);
        for (const Signal& w : wins) {
            EXPECT_NEAR(w.t - shotAt, 2.0, 0.02);
            // The delay is a value carried by the signal. It is not part of the signal's own time,
            // which is still two seconds after the shot.
            EXPECT_EQ(w.delay, 1.0f);
        }
        if (c.addedAfterOneSecond) {
            EXPECT_EQ(text->text, "3");
        }
    }
}

// The markers go at 1.5 s and the check comes at 1.95 s, before the two seconds are up. The win
// seen here therefore comes from the markers going, not from the wait running out.
TEST(MovesUiManager, AKillWithinTheTwoSecondsTurnsTheLossIntoAWin) {
    SlingScene s(1, 1);
    fire(s);
    s.f.runGame(1.5);
    s.clearMarkers();
    s.f.runGame(0.45);
    EXPECT_TRUE(s.signals("loss_signal").empty());
    EXPECT_EQ(s.signals("win_signal").size(), 1u);
}

// The meter has to be raised before the button is clicked. The first two fever shots lower the
// counter from X3 to X2 and X1 and leave the budget at 1; the third leaves fever, hides the
// counter, resets its text to X3 and takes the move.
TEST(MovesUiManager, AThreeBulletFeverStartedWithOneMoveEndsWithThatMoveSpent) {
    SlingScene s(1, 1);
    s.fever->increaseTheFeverMeter(8);
    s.fever->onClickingFeverButton();
    Text* counter = s.fever->counterTxt.get();
    EXPECT_TRUE(counter->gameObject().activeSelf());
    fire(s);
    EXPECT_EQ(counter->text, "X2");
    EXPECT_EQ(s.moves->availableMoves, 1);
    fire(s);
    EXPECT_EQ(counter->text, "X1");
    EXPECT_EQ(s.moves->availableMoves, 1);
    fire(s);
    // The third shot ends the fever and so pays its move.
    EXPECT_FALSE(s.fever->inFeverMode);
    EXPECT_FALSE(counter->gameObject().activeSelf());
    EXPECT_EQ(counter->text, "X3");
    EXPECT_EQ(s.moves->availableMoves, 0);
    EXPECT_FALSE(s.fever->mainButton->interactable);
    // A marker is still standing, so 2.1 s after the budget ran out the level counts as lost.
    s.f.runGame(2.1);
    EXPECT_EQ(s.signals("loss_signal").size(), 1u);
    const auto shots = s.events("shot");
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_NE(shots[0].find("\"fever\":true"), std::string::npos);
    // The event is written after the charge: the third shot reports 0 moves, not the 1 it started
    // with.
    EXPECT_NE(shots[2].find("\"moves\":0"), std::string::npos);
}

// Counting needs both a roulette ending in the scene and the started bonus mode. The budget of ten
// outlasts the three shots, so the out-of-moves end cannot be what produces the win.
TEST(BonusShotsUi, TheRouletteCountsThreeShotsDownAndWinsASecondLater) {
    SlingScene s(10, 1, R"({"name": "Road", "components": [{"type": "EndingRoadManager", "isRouletteEnding": true}]})");
    s.bonus->initPanel(3);
    Text* text = s.bonus->countTxt.get();
    EXPECT_EQ(text->text, " : 3 Left");
    s.bonus->startTheBonusMode();
    EXPECT_TRUE(s.bonus->checkIfIsInBonusShotsMode());
    EXPECT_TRUE(s.bonus->holderObject->activeSelf());
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i) {
        fire(s);
        // Copied straight after the shot, before the multiplier overwrites the text on the first
        // pass.
        shown.push_back(text->text);
        if (i == 0) {
            // The multiplier shows until the next bonus shot rewrites the text.
            s.bonus->IncreaseTheRewardX(4);
            EXPECT_EQ(text->text, "X 4");
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{" : 2 Left", " : 1 Left", " : 0 Left"}));
    EXPECT_FALSE(s.bonus->isInBonusMode);
    EXPECT_TRUE(s.sling->isInputPaused);
    // No frame has run since the third shot, so the signal is raised within that shot itself; the
    // second of waiting is left to its delay.
    const auto wins = s.signals("win_signal");
    ASSERT_EQ(wins.size(), 1u);
    EXPECT_EQ(wins[0].delay, 1.0f);
}

// Each case lacks one of the two conditions: the first starts the mode without a roulette ending,
// the second has the ending but never starts the mode.
TEST(BonusShotsUi, OutsideTheRouletteNothingIsCounted) {
    struct Case {
        const char* name;
        bool roulette;
        bool startMode;
    };
    const Case cases[] = {
        {"another finale", false, true},
        {"roulette before the path's end", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlingScene s(
            10, 1,
            std::string(R"({"name": "Road", "components": [{"type": "EndingRoadManager", "isRouletteEnding": )") +
                (c.roulette ? "true" : "false") + "}]}");
        s.bonus->initPanel(3);
        if (c.startMode) s.bonus->startTheBonusMode();
        EXPECT_FALSE(s.bonus->isInBonusMode);
        EXPECT_FALSE(s.bonus->holderObject->activeSelf());
        fire(s);
        s.bonus->IncreaseTheRewardX(5);
        // Called directly as well as through the shot, so the method itself has to refuse outside
        // the mode; the total stays at 3.
        s.bonus->decreaseTheMoves();
        EXPECT_EQ(s.bonus->totalShots, 3);
        EXPECT_EQ(s.bonus->countTxt->text, " : 3 Left");
        EXPECT_TRUE(s.signals("win_signal").empty());
    }
}

// The objectives as the loading scene lays them out: the counter on the shared root, the
// interface's objectives in the HUD (which the win sequence hides) and the win panel's.
struct Objectives {
    // Owns the world that the two raw pointers below point into, so they must not be used once the
    // fixture is gone.
    GameFixture f{1, sourceAssets()};
    HeadShotCounter* counter = nullptr;
    GameObject* hud = nullptr;
    Objectives() {
        // The four object lists and two label lists run in parallel: index i is the same objective
        // in each. The paths reach into the two prefabs, so renaming an object there breaks the
        // links here.
        f.load(R"({"objects": [{"name": "Root", "components": [{"type": "HeadShotCounter",
                    "hudTicks": ["/Root/Interface/HUD/ObjectivesHud/Row1/Box/Tick", "/Root/Interface/HUD/ObjectivesHud/Row2/Box/Tick", "/Root/Interface/HUD/ObjectivesHud/Row3/Box/Tick"],
                    "hudObjectiveDescriptions": ["/Root/Interface/HUD/ObjectivesHud/Row1/Label", "/Root/Interface/HUD/ObjectivesHud/Row2/Label", "/Root/Interface/HUD/ObjectivesHud/Row3/Label"],
                    "allTicks": ["/Root/Interface/WinObjectives/Objective1/Tick", "/Root/Interface/WinObjectives/Objective2/Tick", "/Root/Interface/WinObjectives/Objective3/Tick"],
                    "innerStars": ["/Root/Interface/WinObjectives/Objective1/Inner", "/Root/Interface/WinObjectives/Objective2/Inner", "/Root/Interface/WinObjectives/Objective3/Inner"],
                    "ObjectiveDescriptions": ["/Root/Interface/WinObjectives/Objective1/Label", "/Root/Interface/WinObjectives/Objective2/Label", "/Root/Interface/WinObjectives/Objective3/Label"],
                    "winScreenHeadShotText": "/Root/Interface/WinObjectives/HeadShotTotal"}],
                  "children": [{"name": "Interface", "components": [{"type": "Canvas"}], "children": [
                    {"name": "HUD", "children": [{"prefab": "hud_objectives"}]},
                    {"prefab": "win_objectives"}]}]}]})");
        counter = HeadShotCounter::instance.get();
        hud = f.world().find("Root/Interface/HUD");
    }
};

// The first headshot meets the threshold of 1. Three more make 4, which meets 3 but not 5, so the
// third tick and star stay dark.
TEST(HeadShotCounter, FourHeadshotsAgainstOneThreeFiveLightTwoTicksAndTwoStarsInTurn) {
    Objectives o;
    ASSERT_NE(o.counter, nullptr);
    HeadShotCounter& c = *o.counter;
    c.initalizeObjectives(1, 3, 5);
    EXPECT_EQ(c.hudObjectiveDescriptions[1]->text, "3 HeadShots");
    EXPECT_EQ(c.ObjectiveDescriptions[2]->text, "5 HeadShots");
    // Reads each object's own flag, which a hidden parent does not change.
    auto lit = [](const std::vector<Ref<GameObject>>& v) {
        std::vector<bool> out;
        for (const auto& r : v) out.push_back(r->activeSelf());
        return out;
    };
    EXPECT_EQ(lit(c.hudTicks), (std::vector<bool>{false, false, false}));
    c.increaseHeadShots();
    EXPECT_EQ(lit(c.hudTicks), (std::vector<bool>{true, false, false}));
    for (int i = 0; i < 3; ++i) c.increaseHeadShots();
    EXPECT_EQ(lit(c.hudTicks), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(c.winScreenHeadShotText->text, "You Scored: 4 HeadShots!");
    EXPECT_EQ(c.returnTotalHeadshots(), 4);

    // The win sequence hides the HUD first; the reveal runs all the same.
    ASSERT_TRUE(o.hud);
    // The counter sits on the root, above the HUD, so hiding the HUD does not deactivate it.
    o.hud->setActive(false);
    c.startTheObjectivesSequence();
    struct Step {
        double at;
        std::vector<bool> stars;
    };
    // Reached objectives appear 0.2 s apart, and each change is bracketed by 0.01 s on either
    // side. The last step, at 1.0 s, shows that the unreached third one never follows.
    const Step steps[] = {{0.19, {false, false, false}},
                          {0.21, {true, false, false}},
                          {0.39, {true, false, false}},
                          {0.41, {true, true, false}},
                          {1.0, {true, true, false}}};
    const double start = o.f.world().time().time;
    // Times are counted from one common start, not from the previous step. The 0.005 s frame is
    // finer than the 0.01 s margin, so stopping at 0.19 cannot overrun the change at 0.2.
    for (const Step& st : steps) {
        while (o.f.world().time().time - start < st.at) o.f.frame(0.005);
        SCOPED_TRACE(st.at);
        EXPECT_EQ(lit(c.innerStars), st.stars);
        EXPECT_EQ(lit(c.allTicks), st.stars);
    }
}

// Two headshots against 4, 1 and 2: each slot is compared with its own threshold, so the unmet
// first does not hold back the others, and the third shows that reaching a threshold exactly is
// enough.
TEST(HeadShotCounter, ThresholdsOutOfOrderLightWhicheverAreReached) {
    Objectives o;
    HeadShotCounter& c = *o.counter;
    c.initalizeObjectives(4, 1, 2);
    c.increaseHeadShots();
    c.increaseHeadShots();
    std::vector<bool> lit;
    for (const auto& r : c.hudTicks) lit.push_back(r->activeSelf());
    EXPECT_EQ(lit, (std::vector<bool>{false, true, true}));
}

}  // namespace
}  // namespace pb::test
