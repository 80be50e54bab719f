// The shot counters as the game starts them: from the loading scene's interface into the
// first level, with the budget the level hands over and the win panel's stars linked.
#include "flow/flow_game.h"
#include "sling/fever_mode.h"
#include "sling/moves.h"

namespace pb::test {
namespace {

TEST(SlingLevelHud, TheLoadingInterfaceCarriesTheShotCountersIntoTheLevel) {
    FlowGame game;
    ASSERT_TRUE(game.runUntil([&] { return game.inScene("Level01"); }, 5.0));
    game.run(0.5);
    MovesUiManager* moves = MovesUiManager::instance.get();
    ASSERT_NE(moves, nullptr);
    EXPECT_EQ(moves->movesText->text, std::to_string(moves->availableMoves));
    // The level grants an unlimited budget: its seven-digit count is not shown at all.
    EXPECT_GT(moves->availableMoves, 999999);
    ASSERT_NE(moves->holderObject.get(), nullptr);
    EXPECT_FALSE(moves->holderObject->activeInHierarchy());
    EXPECT_TRUE(moves->gameObject().activeInHierarchy());  // the budget itself still counts
    ASSERT_NE(BonusShotsUi::instance.get(), nullptr);
    EXPECT_EQ(BonusShotsUi::instance->countTxt->text, " : 3 Left");  // the level's three bonus shots
    EXPECT_FALSE(BonusShotsUi::instance->holderObject->activeInHierarchy());

    HeadShotCounter* heads = HeadShotCounter::instance.get();
    ASSERT_NE(heads, nullptr);
    // The win panel's ticks, stars and texts are the ones inside its stars slot.
    for (const auto* list : {&heads->allTicks, &heads->innerStars, &heads->hudTicks}) {
        ASSERT_EQ(list->size(), 3u);
        for (const auto& r : *list) {
            ASSERT_NE(r.get(), nullptr);
            EXPECT_FALSE(r->activeSelf());
        }
    }
    ASSERT_NE(heads->winScreenHeadShotText.get(), nullptr);
    EXPECT_NE(heads->allTicks[0]->transform().parent(), nullptr);

    FeverMode* fever = FeverMode::instance.get();
    ASSERT_NE(fever, nullptr);
    EXPECT_FALSE(fever->slider->gameObject().activeSelf());
    EXPECT_FALSE(fever->mainButton->interactable);
    EXPECT_EQ(fever->counterTxt->text, "X3");
    PowerShotUi* power = PowerShotUi::instance.get();
    ASSERT_NE(power, nullptr);
    EXPECT_TRUE(power->canPingPong);
    EXPECT_FALSE(power->holder->activeInHierarchy());
}

}  // namespace
}  // namespace pb::test
