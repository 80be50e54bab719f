// The ads a player meets over the shipped interface: no banner, MREC or full-screen ad ever
// sits over a control that a tap could reach on the panel beneath it, on a 9:16 phone, a
// tall 9:19.5 phone and a 3:4 tablet; the MREC goes when its panel goes; a lost level with
// the MREC up is retried by a tap on RETRY. The overlay is turned on as the window does, so
// ads wait for their close control and the review card for a calm moment.
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "feedback/result_ui.h"
#include "feedback/settings.h"
#include "flow/core_loop_ui.h"
#include "game/signals.h"
#include "platform/ad_simulator.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/review_prompt.h"
#include "platform/service_overlay.h"
#include "platform/ui.h"
#include "platform/ui_system.h"
#include "services/ads_manager.h"
#include "support/edited_assets.h"
#include "support/game_session.h"

namespace pb::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Ads that load at once and close after a second; the remote pacing lets an interstitial
// through from 5 s of game time, so one shows at the first game over.
void fastAds(const fs::path& data) {
    std::ofstream(data / "ads.json") << R"({"loadSeconds": 0.5, "interstitialSeconds": 1, "rewardedSeconds": 1})";
    std::ofstream(data / "remote-config.json") << R"({"adTimer": "5"})";
}

// The shipped assets with level 3 reduced to its zones of attacking birds, so that a player
// who taps once and then waits loses it; every panel stays the shipped one.
struct AttackFirstAssets : EditedAssets {
    fs::path dir;
    AttackFirstAssets() : EditedAssets("attack-assets"), dir(EditedAssets::dir()) {
        editScene("Level03", keepOnlyAttackingZones);
    }
};

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string pathOf(const GameObject& o) {
    std::string p = o.name();
    for (const GameObject* q = o.transform().parent(); q; q = q->transform().parent()) p = q->name() + "/" + p;
    return p;
}

Vec2 centreOf(World& w, const GameObject& o) {
    Rect r;
    EXPECT_TRUE(w.system<UiSystem>().screenRect(o, r)) << pathOf(o);
    return r.center();
}

// What one look at the screen found.
struct Look {
    std::set<std::string> ads;        // "banner", "mrec", "full-screen"
    std::set<std::string> reachable;  // paths of the game's buttons in sight and in reach
};

// Every game button in sight (interactable or dimmed) against every ad on screen, at each
// screen shape. Returns what the 9:16 look saw.
Look expectNoAdOverControls(World& w, const std::string& state) {
    UiSystem& ui = w.system<UiSystem>();
    Screen& screen = w.system<Screen>();
    ServiceOverlay& overlay = w.system<ServiceOverlay>();
    const int width = screen.width, height = screen.height;
    struct Shape {
        const char* name;
        int w, h;
    };
    const Shape shapes[] = {{"9:16", 1080, 1920}, {"tall 9:19.5", 1080, 2340}, {"tablet 3:4", 1440, 1920}};
    Look first;
    for (const Shape& s : shapes) {
        screen.width = s.w;
        screen.height = s.h;
        std::vector<std::pair<std::string, Rect>> ads;
        const std::pair<const char*, GameObject*> views[] = {
            {"banner", overlay.banner()}, {"mrec", overlay.mrec()}, {"full-screen", overlay.fullScreenAd()}};
        for (const auto& [name, o] : views) {
            Rect r;
            if (o && o->activeInHierarchy() && ui.screenRect(*o, r)) ads.push_back({name, r});
        }
        Look look;
        for (const auto& a : ads) look.ads.insert(a.first);
        // The controls in sight of the game's own interface, as if the network's views were
        // not there: a button the game itself covers (under the settings card's dim) is not one.
        GameObject* network = overlay.root();
        network->setActive(false);
        std::vector<std::pair<const GameObject*, Rect>> inSight;
        for (Button* b : w.findObjectsOfType<Button>()) {
            const GameObject& o = b->gameObject();
            if (o.transform().isChildOf(*network) || o.transform().isChildOf(*overlay.modalRoot())) continue;
            Rect r;
            if (!ui.takesPointer(o) || !ui.screenRect(o, r)) continue;
            const GameObject* top = ui.widgetAt(r.center());
            if (top != &o && !(top && top->transform().isChildOf(o))) continue;
            inSight.push_back({&o, r});
            look.reachable.insert(pathOf(o));
        }
        network->setActive(true);
        for (const auto& [o, r] : inSight)
            for (const auto& [name, a] : ads)
                EXPECT_FALSE(overlaps(r, a)) << state << ", " << s.name << ": the " << name << " covers " << pathOf(*o);
        if (s.w == 1080 && s.h == 1920) first = look;
    }
    screen.width = width;
    screen.height = height;
    return first;
}

class InterfaceGame : public GameSession {
public:
    InterfaceGame(const std::string& tag, const Adjust& adjust) : GameSession(tag, fastAds, adjust) {
        world().system<ServiceOverlay>().enable();
    }
    CoreLoopUi& loop() { return *CoreLoopUi::instance; }
    bool shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }
    void tap(Vec2 screen) {
        world().system<Input>().pushTap(screen);
        run(0.1);
    }
    void tapObject(const GameObject& o) { tap(centreOf(world(), o)); }
    GameObject* buttonCalling(const char* operation, GameObject* under = nullptr) {
        for (Button* b : world().findObjectsOfType<Button>()) {
            if (under && !b->transform().isChildOf(*under)) continue;
            for (const Binding& binding : b->onClick)
                if (binding.operation == operation && b->gameObject().activeInHierarchy()) return &b->gameObject();
        }
        return nullptr;
    }
    GameObject* mrec() { return world().system<ServiceOverlay>().mrec(); }
    // From a fresh start of the attack-first level 3 to its death panel.
    void loseLevel3() {
        ASSERT_TRUE(runUntil([&] { return CoreLoopUi::instance && !events("level_start").empty(); }, 5.0));
        ASSERT_TRUE(runUntil([&] { return world().system<ServiceOverlay>().banner()->activeInHierarchy(); }, 5.0));
        tap({270, 430});  // the first tap, on open ground
        ASSERT_FALSE(events("first_tap").empty());
        ASSERT_TRUE(runUntil([&] { return shown(loop().deathPanel); }, 40.0));
    }
};

TEST(AdsOverControls, ALostLevelWithTheMrecUpIsRetriedByATapOnRetryAndNoAdCoversAControl) {
    AttackFirstAssets assets;
    InterfaceGame g("ads-death", [&](app::Options& o) {
        o.assetsDir = assets.dir.string();
        o.level = 3;
    });
    World& w = g.world();
    ASSERT_TRUE(g.runUntil([&] { return CoreLoopUi::instance && !g.events("level_start").empty(); }, 5.0));
    ASSERT_TRUE(g.runUntil([&] { return w.system<ServiceOverlay>().banner()->activeInHierarchy(); }, 5.0));
    Look start = expectNoAdOverControls(w, "the start panel");
    EXPECT_TRUE(start.ads.count("banner"));
    g.tap({270, 430});
    ASSERT_FALSE(g.events("first_tap").empty());
    Look play = expectNoAdOverControls(w, "the level in play");
    EXPECT_TRUE(play.reachable.count("commonLevel/Interface/Settings/PauseButton")) << play.reachable.size();
    // The settings card over the level in play, with the banner below it.
    GameObject* pauseInPlay = g.buttonCalling("On_ToggleSettings");
    ASSERT_NE(pauseInPlay, nullptr);
    g.tapObject(*pauseInPlay);
    ASSERT_EQ(w.time().timeScale, 0.0f);
    Look paused = expectNoAdOverControls(w, "the settings card over the level in play");
    EXPECT_TRUE(paused.ads.count("banner"));
    EXPECT_GE(paused.reachable.size(), 4u);
    w.system<Input>().pushKey(Key::Escape, true);
    g.run(0.05);
    w.system<Input>().pushKey(Key::Escape, false);
    ASSERT_EQ(w.time().timeScale, 1.0f);

    ASSERT_TRUE(g.runUntil([&] { return g.shown(g.loop().deathPanel); }, 40.0));
    // Game over: the interstitial holds the whole game, the MREC waits behind it.
    ASSERT_TRUE(w.system<ServiceOverlay>().fullScreenAd()->activeInHierarchy());
    Look under = expectNoAdOverControls(w, "the death panel under an interstitial");
    EXPECT_TRUE(under.reachable.empty()) << *under.reachable.begin();
    GameObject* close = w.system<ServiceOverlay>().closeControl();
    ASSERT_TRUE(g.runUntil([&] { return close->activeInHierarchy(); }, 3.0));
    g.tapObject(*close);
    ASSERT_TRUE(g.mrec()->activeInHierarchy());
    GameObject* retry = g.buttonCalling("restartTheLevel", g.loop().deathPanel.get());
    ASSERT_NE(retry, nullptr);
    Look death = expectNoAdOverControls(w, "the death panel with the MREC");
    EXPECT_TRUE(death.ads.count("mrec"));
    EXPECT_TRUE(death.reachable.count(pathOf(*retry)));

    // The settings card over it: the MREC steps aside while the card shows.
    GameObject* pause = g.buttonCalling("On_ToggleSettings");
    ASSERT_NE(pause, nullptr);
    g.tapObject(*pause);
    ASSERT_EQ(w.time().timeScale, 0.0f);
    EXPECT_FALSE(g.mrec()->activeInHierarchy());
    Look settings = expectNoAdOverControls(w, "the settings card over the death panel");
    EXPECT_GE(settings.reachable.size(), 4u);  // the toggles, privacy, resume, close
    GameObject* resume = nullptr;
    for (Button* b : w.findObjectsOfType<Button>())
        if (b->gameObject().name() == "Resume") resume = &b->gameObject();
    ASSERT_NE(resume, nullptr);
    g.tapObject(*resume);
    EXPECT_EQ(w.time().timeScale, 1.0f);
    EXPECT_TRUE(g.mrec()->activeInHierarchy());

    // RETRY, tapped where it is drawn, takes the MREC down and plays the level again.
    g.clearTrace();
    g.tapObject(*retry);
    EXPECT_FALSE(g.events("click").empty());
    EXPECT_FALSE(g.mrec()->activeInHierarchy());
    ASSERT_TRUE(g.runUntil([&] { return !g.events("level_start").empty(); }, 5.0));
    EXPECT_NE(g.events("level_start")[0].find("\"scene\":\"Level03\""), std::string::npos);
    EXPECT_FALSE(g.mrec()->activeInHierarchy());
}

TEST(AdsOverControls, TheMrecGoesWithItsPanelWhenTheSkipKeyLeavesItAndAnAppOpenAdHoldsTheNextLevel) {
    AttackFirstAssets assets;
    InterfaceGame g("ads-skip", [&](app::Options& o) {
        o.assetsDir = assets.dir.string();
        o.level = 3;
    });
    World& w = g.world();
    g.loseLevel3();
    GameObject* close = w.system<ServiceOverlay>().closeControl();
    ASSERT_TRUE(g.runUntil([&] { return close->activeInHierarchy(); }, 3.0));
    g.tapObject(*close);
    ASSERT_TRUE(g.mrec()->activeInHierarchy());
    g.clearTrace();
    w.system<Input>().pushKey(Key::N, true);
    g.run(0.05);
    w.system<Input>().pushKey(Key::N, false);
    ASSERT_TRUE(g.runUntil([&] { return !g.events("level_start").empty(); }, 5.0));
    EXPECT_FALSE(g.mrec()->activeInHierarchy());
    ASSERT_NE(AdsManager::instance.get(), nullptr);
    EXPECT_FALSE(AdsManager::instance->isMrecShown());
    EXPECT_FALSE(g.events("level_skipped").empty());

    // Back from the background once the pacing gate is open again: the app-open ad holds
    // the new level's start panel until it is closed.
    g.run(4.0);
    w.setPaused(true);
    w.setPaused(false);
    g.run(0.1);
    ASSERT_TRUE(w.system<ServiceOverlay>().fullScreenAd()->activeInHierarchy());
    Look under = expectNoAdOverControls(w, "the start panel under an app-open ad");
    EXPECT_TRUE(under.reachable.empty()) << *under.reachable.begin();
    ASSERT_TRUE(g.runUntil([&] { return close->activeInHierarchy(); }, 6.0));
    g.tapObject(*close);
    Look back = expectNoAdOverControls(w, "the start panel after the app-open ad");
    EXPECT_TRUE(back.reachable.count("commonLevel/Interface/Settings/PauseButton"));
}

// The bot plays the first five levels as a player would, through the win panel, the ranking,
// rewarded videos and interstitials it closes itself, and the bonus offer of level 5. At
// every change of what is on screen (and twice a second) no ad covers a reachable control.
TEST(AdsOverControls, NoAdCoversAControlOnTheWinRankingAndBonusPanels) {
    InterfaceGame g("ads-win", [](app::Options& o) {
        o.autoplay = true;
        o.levels = 5;
        o.bot.video = 0.5f;
        o.bot.bonus = 0.0f;
    });
    World& w = g.world();
    ServiceOverlay& overlay = w.system<ServiceOverlay>();
    std::set<std::string> seen;
    std::string last;
    int frames = 0;
    ASSERT_TRUE(g.runUntil(
        [&] {
            if (!CoreLoopUi::instance) return g.session().finished();
            CoreLoopUi& loop = g.loop();
            ResultUI* ranking = loop.leaderBoard.get();
            std::string state;
            if (g.shown(loop.startingPanel)) state += "start ";
            if (g.shown(loop.hudCanvas)) state += "play ";
            if (g.shown(loop.WinPanel)) state += "win ";
            if (g.shown(loop.rewardButtonsContainer)) state += "reward-choice ";
            if (ranking && ranking->gameObject().activeInHierarchy()) state += "ranking ";
            if (g.shown(loop.bonusLevelPanel)) state += "bonus-offer ";
            if (overlay.banner()->activeInHierarchy()) state += "+banner ";
            if (overlay.mrec()->activeInHierarchy()) state += "+mrec ";
            if (overlay.fullScreenAd()->activeInHierarchy()) state += "+full-screen ";
            if (overlay.reviewCard()->activeInHierarchy()) state += "+review ";
            if (state != last || ++frames % 30 == 0) {
                expectNoAdOverControls(w, state);
                seen.insert(state);
                last = state;
            }
            return g.session().finished();
        },
        600.0));
    auto any = [&](std::initializer_list<const char*> parts) {
        for (const std::string& s : seen) {
            bool all = true;
            for (const char* p : parts) all &= s.find(p) != std::string::npos;
            if (all) return true;
        }
        return false;
    };
    EXPECT_TRUE(any({"play", "+banner"}));
    EXPECT_TRUE(any({"ranking", "+banner"}));
    EXPECT_TRUE(any({"reward-choice", "+banner"}));
    EXPECT_TRUE(any({"win", "+full-screen"}));
    EXPECT_TRUE(any({"bonus-offer", "+banner"}));
    EXPECT_EQ(g.events("level_won").size(), 5u);
}

// What the player sees while a full-screen ad is up: an opaque backdrop over the whole
// screen, and nothing drawn over it but the ad's own widgets. Empty when that holds, else
// what shows.
std::string whatShowsThroughTheAd(World& w) {
    ServiceOverlay& overlay = w.system<ServiceOverlay>();
    GameObject* ad = overlay.fullScreenAd();
    if (!ad || !ad->activeInHierarchy()) return "no full-screen ad";
    const Screen& screen = w.system<Screen>();
    const auto& list = w.system<UiSystem>().drawList();
    size_t backdrop = list.size();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].object == ad) backdrop = i;
    if (backdrop == list.size()) return "the ad's backdrop is not drawn";
    const WidgetView& b = list[backdrop];
    if (b.color.a < 1.0f)
        return "the backdrop lets " + std::to_string(int((1 - b.color.a) * 100 + 0.5f)) + " % through";
    if (b.clipped || b.screenRect.x > 0 || b.screenRect.y > 0 || b.screenRect.x + b.screenRect.width < screen.width ||
        b.screenRect.y + b.screenRect.height < screen.height)
        return "the backdrop leaves part of the screen uncovered";
    for (size_t i = backdrop + 1; i < list.size(); ++i)
        if (list[i].object && !list[i].object->transform().isChildOf(*ad))
            return pathOf(*list[i].object) + " over the ad";
    return "";
}

// The reward video is paid as its countdown ends and the return to the next level starts
// behind it, while it waits for its close control: the next level loads, but the player sees
// only the video until they close it.
TEST(AdsOverControls, TheNextLevelLoadsBehindTheRewardVideoUnseenUntilItCloses) {
    InterfaceGame g("ads-reward", [](app::Options& o) { o.level = 1; });
    World& w = g.world();
    ServiceOverlay& overlay = w.system<ServiceOverlay>();
    ASSERT_TRUE(g.runUntil([&] { return CoreLoopUi::instance && !g.events("level_start").empty(); }, 5.0));
    ASSERT_TRUE(g.runUntil([&] { return overlay.banner()->activeInHierarchy(); }, 5.0));
    g.tap({270, 430});
    // The level is won with coins to pay; the ranking climbs, then the reward is offered.
    game::signals().coinsEarned.raise(50);
    game::signals().win.raise(0.5f, "test");
    GameObject* watch = nullptr;
    ASSERT_TRUE(g.runUntil(
        [&] {
            // The review card of a fresh install comes at this calm moment: not now.
            if (overlay.reviewNotNow()->activeInHierarchy()) g.tapObject(*overlay.reviewNotNow());
            ResultUI* ranking = g.loop().leaderBoard.get();
            if (ranking && ranking->gameObject().activeInHierarchy()) {
                if (GameObject* next = g.buttonCalling("OnClick_NextLevel", &ranking->gameObject())) g.tapObject(*next);
                return false;
            }
            watch = g.buttonCalling("On_WatchRewardedVideo");
            Button* b = watch ? watch->getComponent<Button>() : nullptr;
            const ReviewPrompt& review = w.system<ReviewPrompt>();
            return b && b->interactable && !review.cardWaiting() && !review.cardShown() &&
                   w.system<UiSystem>().widgetAt(centreOf(w, *watch)) == watch;
        },
        20.0));
    g.tapObject(*watch);
    ASSERT_TRUE(g.runUntil([&] { return overlay.fullScreenAd()->activeInHierarchy(); }, 3.0));
    g.clearTrace();
    // Paid, returned and the next level loaded, all behind the video.
    ASSERT_TRUE(g.runUntil([&] { return !g.events("level_start").empty(); }, 10.0));
    EXPECT_FALSE(g.events("payout").empty());
    g.run(1.0);
    ASSERT_TRUE(overlay.fullScreenAd()->activeInHierarchy()) << "the video waits for its close control";
    EXPECT_EQ(whatShowsThroughTheAd(w), "");
    ASSERT_TRUE(g.shown(g.loop().startingPanel) || g.shown(g.loop().hudCanvas)) << "the next level is behind it";
    GameObject* close = overlay.closeControl();
    ASSERT_TRUE(close->activeInHierarchy());
    g.tapObject(*close);
    EXPECT_FALSE(overlay.fullScreenAd()->activeInHierarchy());
    EXPECT_TRUE(g.shown(g.loop().hudCanvas)) << "the new level's HUD once the video is closed";
}

// A fresh install asks for the review at once, as it always did, but the card that stands in
// for the store's dialog is neither the first thing the player sees nor over the first tap's
// hint: it waits for the first level won, when the reward is offered.
TEST(FirstSession, TheReviewCardWaitsForTheFirstCalmMoment) {
    InterfaceGame g("review", [](app::Options& o) {
        o.autoplay = true;
        o.levels = 1;
    });
    World& w = g.world();
    ReviewPrompt& review = w.system<ReviewPrompt>();
    g.run(1.0 / 60.0);
    ASSERT_EQ(g.events("review_prompt").size(), 1u);
    EXPECT_TRUE(review.cardWaiting());
    GameObject* card = w.system<ServiceOverlay>().reviewCard();
    EXPECT_FALSE(card->activeInHierarchy());
    bool hintSeen = false, cardSeen = false;
    ASSERT_TRUE(g.runUntil(
        [&] {
            if (!CoreLoopUi::instance) return g.session().finished();
            CoreLoopUi& loop = g.loop();
            hintSeen |= g.shown(loop.startingPanel);
            if (card->activeInHierarchy()) {
                cardSeen = true;
                EXPECT_FALSE(g.shown(loop.startingPanel)) << "the card covers the first tap's hint";
                EXPECT_TRUE(g.shown(loop.WinPanel) && g.shown(loop.rewardButtonsContainer)) << "not a calm moment";
            }
            return g.session().finished();
        },
        120.0));
    EXPECT_TRUE(hintSeen);
    EXPECT_TRUE(cardSeen);
    EXPECT_FALSE(review.cardShown());  // the bot dismissed it and went on
    EXPECT_EQ(g.events("review_prompt").size(), 1u);
    // "Not now" is a dismissal, not a rating: nothing was opened.
    const auto answers = g.events("review");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].find(R"("action":"not_now")"), std::string::npos) << answers[0];
    EXPECT_TRUE(g.events("open_url").empty());
}

}  // namespace
}  // namespace pb::test
