// The finales of the shipped levels, played from the loading scene: the character walks its
// zones (their targets brought down), hands over at the path's end, and the finale is played
// with stones as the sling would throw them.
#include <atomic>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <unistd.h>

#include "ending/ending_road.h"
#include "ending/finale_targets.h"
#include "ending/gallery.h"
#include "flow/core_loop_ui.h"
#include "flow/level_loader.h"
#include "platform/camera.h"
#include "platform/collider.h"
#include "platform/input.h"
#include "platform/rigidbody.h"
#include "platform/scene.h"
#include "props/triggered_props.h"
#include "sling/fever_mode.h"
#include "sling/the_stone.h"
#include "support/game_session.h"
#include "traversal/character_movement.h"

namespace pb {
namespace {

class FinaleLevel : public test::GameSession {
public:
    explicit FinaleLevel(const std::string& scene) : GameSession("ending") {
        EXPECT_TRUE(runUntil([&] { return !events("level_start").empty(); }, 3.0));
        // The shared root stays; the level itself is swapped for the one under test.
        world().scenes().load(std::string_view(scene));
        run(0.5);
    }
    // Starts the level and walks it to the path's end, bringing each zone's targets down.
    void walkToTheEnd() {
        ASSERT_TRUE(CoreLoopUi::instance);
        CoreLoopUi::instance->hideTutorial();
        CharacterMovement* player = CharacterMovement::instance.get();
        ASSERT_TRUE(player);
        // Buttons hold the walk until shot; these runs are about the finale.
        for (ButtonTrigger* b : world().findObjectsOfType<ButtonTrigger>())
            world().destroy(b->transform().parent() ? b->transform().parent() : &b->gameObject());
        const bool finished = runUntil(
            [&] {
                if (player->hasWon) return true;
                if (player->isStoppedAtPoint() && player->walkerSpeed() < 0.01f)
                    for (int z = 1; z <= 4; ++z) {
                        GameObject* targets = world().find("Zone" + std::to_string(z) + "/Targets");
                        if (!targets || targets->transform().childCount() == 0) continue;
                        for (GameObject* t : targets->transform().children()) world().destroy(t);
                        break;
                    }
                return false;
            },
            180.0);
        ASSERT_TRUE(finished);
        run(0.2);
    }
    // A stone from `from` towards `to`, as fast as the sling throws them.
    GameObject* throwStone(Vec3 from, Vec3 to, float speed = 40.0f) {
        return test::throwStone(
            world(), {.at = from, .velocity = (to - from).normalized() * speed, .radius = 0.2f, .asStone = true});
    }
    std::string winSource() const {
        for (const std::string& l : events("win_signal"))
            if (l.find("\"ignored\"") == std::string::npos) {
                const size_t at = l.find("\"source\":\"") + 10;
                return l.substr(at, l.find('"', at) - at);
            }
        return "";
    }
};

Vec3 characterEye() { return CharacterMovement::instance->transform().position() + Vec3{0, 1.6f, 0.5f}; }

TEST(Level07, ChickenShotDownTheLongRoad) {
    // A weak, a middling and a full-power bar.
    int lastPaid = 0;
    for (float target : {10.0f, 30.0f, 50.0f}) {
        SCOPED_TRACE(target);
        FinaleLevel game("Level07");
        EndingRoadManager* road = EndingRoadManager::instance.get();
        ASSERT_TRUE(road && road->isChickenEnding);
        ASSERT_TRUE(road->lastPlatform);
        EXPECT_EQ(road->lastPlatform->amountTxt->text, "X200");
        game.walkToTheEnd();
        ASSERT_EQ(game.events("finale").size(), 1u);
        EXPECT_NE(game.events("finale")[0].find(R"("kind":"chicken")"), std::string::npos);
        EXPECT_EQ(road->currentlySpawned, 8);
        // The power bar's first tap fixes the target and slides the chicken in.
        ASSERT_TRUE(PowerShotUi::instance);
        PowerShotUi::instance->maxToSmash = target;
        road->moveChickenIn();
        game.run(1.2);
        GameObject* chicken = road->chicken.get();
        ASSERT_TRUE(chicken && chicken->activeInHierarchy());
        EXPECT_NEAR(chicken->transform().position().x, 0.0f, 1e-3f);
        game.throwStone(characterEye(), chicken->transform().position() + Vec3{0, 1, 0});
        ASSERT_TRUE(game.runUntil([&] { return CoreLoopUi::instance->hasWon; }, 30.0))
            << "chicken at z " << chicken->transform().position().z;
        const int paid = CoreLoopUi::instance->coins;
        EXPECT_GE(paid, lastPaid);
        EXPECT_GE(paid, 10);
        // At the chest, the chicken's own end or the chest's, whichever came first.
        if (paid == 200)
            EXPECT_TRUE(road->lastPlatform->chest->getComponent<EndingChest>()->hasKnocked);
        else
            EXPECT_EQ(game.winSource(), "chicken");
        lastPaid = paid;
    }
    EXPECT_EQ(lastPaid, 200) << "a full-power shot reaches the chest";
}

// The chicken road of both chicken levels played with taps: one stops the bar; the chicken,
// come in, asks to be tapped again and again; a tap on it flings it, and with no tap it goes
// by itself once it has waited its 15 s, so the finale always ends.
TEST(ChickenRoad, TheChickenAsksForItsTapAndGoesByItselfWhenNoneComes) {
    struct Case {
        const char* scene;
        double tapAfter;  // seconds after it stands ready; < 0: never
    } cases[] = {{"Level02", -1}, {"Level07", -1}, {"Level02", 5.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + (c.tapAfter < 0 ? ", no tap" : ", a tap"));
        FinaleLevel game(c.scene);
        game.walkToTheEnd();
        EndingRoadManager* road = EndingRoadManager::instance.get();
        ASSERT_TRUE(road && road->chicken);
        BouncyChicken* chicken = road->chicken->getComponent<BouncyChicken>();
        ASSERT_TRUE(chicken);
        const Screen& screen = game.world().system<Screen>();
        Input& input = game.world().system<Input>();
        // A tap on the road ahead stops the bar.
        input.pushTap({screen.width * 0.5f, screen.height * 0.6f});
        ASSERT_TRUE(game.runUntil([&] { return chicken->isWaitingForTheShot(); }, 3.0)) << "never called in";
        const double ready = game.world().time().time;
        if (c.tapAfter >= 0) {
            game.run(c.tapAfter);
            const Vec3 at = road->chicken->transform().position() + Vec3{0, 0.95f, 0};
            const Vec3 p = Camera::main(game.world())->worldToScreenPoint(at);
            input.pushTap({p.x, p.y});
            ASSERT_TRUE(game.runUntil([&] { return chicken->gotHit; }, 2.0)) << "the tap did not reach the chicken";
        } else {
            ASSERT_TRUE(game.runUntil([&] { return chicken->gotHit; }, chicken->letGoAfter + 1.0));
            EXPECT_NEAR(game.world().time().time - ready, chicken->letGoAfter, 0.1);
        }
        const double flew = game.world().time().time;
        const int asked = int(game.events("prompt").size());
        ASSERT_TRUE(game.runUntil([&] { return CoreLoopUi::instance->hasWon; }, 30.0)) << "the finale never ended";
        EXPECT_EQ(game.events("prompt").size(), size_t(asked)) << "asked again once flying";
        EXPECT_EQ(game.events("finale_timeout").size(), c.tapAfter < 0 ? 1u : 0u);
        EXPECT_EQ(game.events("hit").empty() || game.events("hit").back().find("chicken") == std::string::npos,
                  c.tapAfter < 0);
        // Asked once for every 3.5 s of waiting: shown 2.5 s, then 1 s off.
        EXPECT_EQ(asked, 1 + int((flew - ready) / 3.5));
        EXPECT_GE(CoreLoopUi::instance->coins, 10);
    }
}

// The roulette of Level04: a stone on a slice pays; a stone on the yellow hub in the middle,
// where the eye aims first, pays nothing and says so: a "MISS" over the wheel, a puff and a
// sound, and a `miss` line in the trace.
TEST(Level04, AStoneOnTheHubIsAVisibleAndAudibleMiss) {
    for (const bool onHub : {true, false}) {
        SCOPED_TRACE(onHub ? "on the hub" : "on a slice");
        FinaleLevel game("Level04");
        game.walkToTheEnd();
        ASSERT_EQ(game.winSource(), "");
        RouletteHub* hub = game.world().findObjectOfType<RouletteHub>();
        ASSERT_TRUE(hub && hub->missTxt);
        const Vec3 aim =
            onHub ? hub->transform().position() : game.world().findObjectOfType<BonusSlice>()->transform().position();
        const int coins = CoreLoopUi::instance->coins;
        Ref<GameObject> stone = game.throwStone(characterEye(), aim);
        ASSERT_TRUE(game.runUntil([&] { return !stone; }, 2.0)) << "the stone was never stopped";
        game.run(0.1);
        const bool missed = !game.events("miss").empty();
        EXPECT_EQ(missed, onHub);
        EXPECT_EQ(hub->missTxt->activeInHierarchy(), onHub);
        bool heard = false;
        for (const std::string& l : game.events("sound"))
            heard = heard || l.find(R"("clip":"miss")") != std::string::npos;
        EXPECT_EQ(heard, onHub);
        if (onHub) {
            EXPECT_NE(game.events("miss")[0].find(R"("kind":"hub")"), std::string::npos);
            EXPECT_EQ(CoreLoopUi::instance->coins, coins) << "the hub paid";
            game.run(RouletteHub::kMissShown);
            EXPECT_FALSE(hub->missTxt->activeInHierarchy()) << "the miss stays up";
        } else {
            EXPECT_GT(CoreLoopUi::instance->coins, coins);
        }
    }
}

TEST(Level05, GalleryOpensAtThePathEndAndEndsWhenItsDucksAreDown) {
    FinaleLevel game("Level05");
    EndingGallery* gallery = EndingGallery::instance.get();
    ASSERT_TRUE(gallery);
    // The gallery stands from the start, its doors closed: a stone thrown at a duck stops at them.
    std::vector<Ref<GameObject>> early;
    for (EndingTarget* t : game.world().findObjectsOfType<EndingTarget>()) early.emplace_back(&t->gameObject());
    ASSERT_FALSE(early.empty());
    for (Ref<GameObject>& d : early) {
        const Vec3 at = d->transform().position() + Vec3{0, 0.3f, 0};
        game.throwStone(at - Vec3{0, 0, 10}, at);
    }
    game.run(1.0);
    for (Ref<GameObject>& d : early)
        EXPECT_TRUE(d && d->getComponent<EndingTarget>()) << "a duck fell behind the closed doors";
    game.walkToTheEnd();
    ASSERT_EQ(game.events("finale").size(), 1u);
    EXPECT_NE(game.events("finale")[0].find(R"("kind":"gallery")"), std::string::npos) << game.events("finale")[0];
    ASSERT_TRUE(gallery->hadMoreThanZeroInTheStarting);
    game.run(1.0);  // the doors slide open
    std::vector<Ref<GameObject>> ducks;
    for (EndingTarget* t : game.world().findObjectsOfType<EndingTarget>()) ducks.emplace_back(&t->gameObject());
    ASSERT_EQ(int(ducks.size()), gallery->returnTheTotalGalleryDucks());
    for (Ref<GameObject>& d : ducks) {
        ASSERT_TRUE(d);
        game.throwStone(characterEye(), d->transform().position() + Vec3{0, 0.3f, 0});
        ASSERT_TRUE(game.runUntil([&] { return !d->getComponent<EndingTarget>(); }, 2.0)) << d->name();
    }
    ASSERT_TRUE(game.runUntil([&] { return CoreLoopUi::instance->hasWon; }, 1.0));
    EXPECT_EQ(game.winSource(), "gallery");
    // The level has coins of its own for the video to multiply, so the ducks' coins fly too.
    EXPECT_GT(CoreLoopUi::instance->coins, 0);
    game.run(3.0);
    EXPECT_GT(game.key("COINS"), 0);
}

}  // namespace
}  // namespace pb
