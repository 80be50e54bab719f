// The game's rules where the player meets them: every shipped level and the bonus level,
// played headless by the bot from a fresh install with some misses, until it is won. Each
// attempt is checked against its own trace and against the live world the bot played in:
// stars, fever, focus, walkers, the finale's win and pay, kills, slow motion, the ranking.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "app/session.h"
#include "ending/ending_road.h"
#include "enemies/bird.h"
#include "enemies/bird_behaviour.h"
#include "enemies/hunter.h"
#include "feedback/result_ui.h"
#include "flow/core_loop_ui.h"
#include "flow/level_loader.h"
#include "game/markers.h"
#include "platform/game_object.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/world.h"
#include "props/triggered_props.h"
#include "support/world_fixture.h"
#include "traversal/character_movement.h"
#include "traversal/zone.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Case {
    std::string scene;  // "Level03" or "BonusLevel"
    uint64_t seed;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.scene << " seed " << c.seed; }

std::string caseName(const testing::TestParamInfo<Case>& info) {
    return info.param.scene + "_seed" + std::to_string(info.param.seed);
}

std::vector<Case> allCases() {
    std::vector<Case> out;
    std::vector<std::string> scenes;
    for (int i = 1; i <= 10; ++i) scenes.push_back((i < 10 ? "Level0" : "Level") + std::to_string(i));
    scenes.push_back("BonusLevel");
    for (const std::string& s : scenes)
        for (uint64_t seed : {3u, 11u, 17u, 22u, 29u}) out.push_back({s, seed});
    return out;
}

// What a level scene holds when it starts, read from the live world.
struct LevelFacts {
    int thresholds[3] = {0, 0, 0};
    bool noEnding = false;
    int amountStep = 0, totalRoads = 0;
    std::map<std::string, int> targetNames;  // traced target name -> how many carry it
    struct Walker {
        std::string name;
        pb::Ref<pb::Thehunter> hunter;
        pb::Vec3 start;
        float walked = 0;
        float nearest = 1e9f;          // the nearest it came to the sling
        pb::Ref<pb::GameObject> zone;  // the zone that holds it
        bool metAtStop = false;        // alive while the character stood at its zone's stop
        float startsAt = 0;            // its startMovingAtDistance
    };
    std::vector<Walker> walkers;
    // Birds whose water check fired in their first frame: in their grace, so they never drown.
    std::vector<std::string> bornOverWater;
};

// One attempt at the level: from its level_start to the next one (or the end of the run).
struct Attempt {
    std::string scene;
    LevelFacts facts;
    std::vector<json> lines;
    // Live samples, one per frame: game time and time scale.
    std::vector<std::pair<double, float>> scale;
    std::set<std::string> kindsAtStops;  // kinds of targets alive while the character stood at their stop
    bool rankingShown = false;
    int64_t rankBefore = 0, rankAfter = 0;
    bool firstResultBefore = false;
};

std::string kindOfMarked(pb::GameObject& marker) {
    for (pb::GameObject* g = &marker; g; g = g->transform().parent()) {
        if (g->getComponent<pb::Thehunter>() || g->getComponentInChildren<pb::Thehunter>()) return "hunter";
        if (g->getComponent<pb::ButtonTrigger>() || g->getComponentInChildren<pb::ButtonTrigger>()) return "button";
        if (g->getComponent<pb::TheBird>() || g->getComponentInChildren<pb::TheBird>(true)) return "bird";
    }
    return "";
}

LevelFacts readFacts(pb::World& world) {
    LevelFacts f;
    if (pb::LevelObjectives* o = pb::LevelObjectives::instance.get()) {
        f.thresholds[0] = o->firstObjectiveCount;
        f.thresholds[1] = o->secondObjectiveCount;
        f.thresholds[2] = o->thirdObjectiveCount;
    }
    if (pb::EndingRoadManager* r = pb::EndingRoadManager::instance.get()) {
        f.noEnding = r->isNoEnding;
        f.amountStep = r->amountAdditionPerPlatfrom;
        f.totalRoads = r->totalRoads;
    }
    for (pb::GameObject* root : world.roots()) {
        for (pb::TheBird* b : root->getComponentsInChildren<pb::TheBird>(true))
            ++f.targetNames[std::string(b->traceName())];
        for (pb::BirdAnimation* b : root->getComponentsInChildren<pb::BirdAnimation>())
            if (b->waterLayer != 0 && b->isDead) {
                const pb::TheBird* tb = b->getComponentInParent<pb::TheBird>();
                f.bornOverWater.push_back(tb && tb->rootObject ? tb->rootObject->name() : b->gameObject().name());
            }
        for (pb::Thehunter* h : root->getComponentsInChildren<pb::Thehunter>(true)) {
            const std::string name(h->traceName());
            ++f.targetNames[name];
            if (h->hasAttackPlayer && h->gameObject().activeInHierarchy()) {
                LevelFacts::Walker wk;
                wk.name = name;
                wk.hunter = h;
                wk.start = h->rootObject ? h->rootObject->transform().position() : h->transform().position();
                if (pb::Zone* z = h->getComponentInParent<pb::Zone>()) wk.zone = &z->gameObject();
                wk.startsAt = h->startMovingAtDistance;
                f.walkers.push_back(wk);
            }
        }
    }
    return f;
}

// Plays the game headless with the bot as a player runs it, and keeps every attempt at a level
// with its trace lines and what the live world showed during it.
class PlayedRun {
public:
    PlayedRun() { data_ = pb::test::freshTempPath("rules"); }
    ~PlayedRun() {
        session_.reset();
        fs::remove_all(data_);
    }
    PlayedRun(const PlayedRun&) = delete;
    PlayedRun& operator=(const PlayedRun&) = delete;

    // `args` are the command line's; `bonusFirst` asks the first loader for the bonus level (and
    // each retry of it). Plays until `done()` or `maxSeconds` of game time.
    void play(std::vector<std::string> args, const std::function<bool()>& done, double maxSeconds,
              const std::string& bonusScene = "") {
        args.insert(args.end(), {"--headless", "--autoplay", "--data-dir", data_.string()});
        std::string error;
        auto o = pb::app::parseOptions(args, error);
        ASSERT_TRUE(o) << error;
        o->assetsDir = std::string(PB_SOURCE_DIR) + "/assets";
        pb::LevelLoader::PlayBonusLevel = false;
        session_ = std::make_unique<pb::app::Session>(*o, nullptr);
        pb::World& w = session_->world();
        bool started = false;
        w.trace().addListener([&](std::string_view event, const std::string& line) {
            json j = json::parse(line, nullptr, false);
            if (event == "level_start") {
                attempts.push_back({});
                attempts.back().scene = j.value("scene", "");
                started = true;
            }
            if (!attempts.empty()) attempts.back().lines.push_back(j);
            if (event == "scene_load" && j.value("index", -1) == 0) ++returns;
            if (event == "stuck") stuck = true;
        });
        ASSERT_TRUE(session_->start());
        if (!bonusScene.empty()) pb::LevelLoader::PlayBonusLevel = true;
        while (!done() && !session_->finished() && w.time().time < maxSeconds) {
            session_->beforeFrame();
            w.frame(1.0 / 60.0);
            if (attempts.empty()) continue;
            Attempt& a = attempts.back();
            if (started) {
                started = false;
                a.facts = readFacts(w);
                a.rankBefore = w.settings().getInt("RankPlayerIndex");
                a.firstResultBefore = w.settings().getInt("FirstTimeResult") != 0;
                // A retried bonus level comes back through the loader's flag as the player's would.
                if (!bonusScene.empty() && a.scene != bonusScene) pb::LevelLoader::PlayBonusLevel = true;
            }
            sample(w, a);
        }
    }

    bool finished() const { return session_ && session_->finished(); }

    std::vector<Attempt> attempts;
    int returns = 0;  // loading scenes loaded
    bool stuck = false;

private:
    // What the live world shows this frame.
    static void sample(pb::World& w, Attempt& a) {
        a.scale.push_back({w.time().time, w.time().timeScale});
        a.rankAfter = w.settings().getInt("RankPlayerIndex");
        if (pb::CoreLoopUi* loop = pb::CoreLoopUi::instance.get())
            if (pb::ResultUI* r = loop->leaderBoard.get(); r && r->gameObject().activeInHierarchy())
                a.rankingShown = true;
        // The stop the character stands at: the nearest stop marker along the path.
        pb::GameObject* stop = nullptr;
        if (pb::CharacterMovement* who = pb::CharacterMovement::instance.get(); who && who->isStopped) {
            float best = who->distanceToStop + 0.5f;  // it halts within that of the marker
            for (pb::AimableObject* m : w.findObjectsOfType<pb::AimableObject>()) {
                const float dz = std::fabs(m->transform().position().z - who->transform().position().z);
                if (dz < best) best = dz, stop = &m->gameObject();
            }
        }
        // The kinds of living targets the character faces at this stop: its zone's, or the
        // stop's own (a button is a stop of its own).
        if (stop) {
            pb::Zone* zone = stop->getComponentInParent<pb::Zone>();
            for (pb::EnemyToLookAt* m : w.findObjectsOfType<pb::EnemyToLookAt>()) {
                if (!m->checkIFIsAlive()) continue;
                const bool here = zone ? m->transform().isChildOf(zone->gameObject()) : &m->gameObject() == stop;
                if (here)
                    if (std::string k = kindOfMarked(m->gameObject()); !k.empty()) a.kindsAtStops.insert(k);
            }
        }
        for (LevelFacts::Walker& wk : a.facts.walkers) {
            pb::Thehunter* h = wk.hunter.get();
            if (!h || !h->isAlive) continue;
            if (stop && wk.zone && stop->transform().isChildOf(*wk.zone)) wk.metAtStop = true;
            const pb::Vec3 p = h->rootObject ? h->rootObject->transform().position() : h->transform().position();
            wk.walked = std::max(wk.walked, std::hypot(p.x - wk.start.x, p.z - wk.start.z));
            if (h->distance > 0) wk.nearest = std::min(wk.nearest, h->distance);
        }
    }

    fs::path data_;
    std::unique_ptr<pb::app::Session> session_;
};

std::vector<const json*> eventsOf(const Attempt& a, std::string_view name) {
    std::vector<const json*> out;
    for (const json& l : a.lines)
        if (l.is_object() && l.value("event", "") == name) out.push_back(&l);
    return out;
}

double timeOfFirst(const Attempt& a, std::string_view name) {
    for (const json& l : a.lines)
        if (l.is_object() && l.value("event", "") == name) return l.value("t", 0.0);
    return -1;
}

// Every rule checked on one attempt at a level, from its trace and the live world.
void checkAttempt(const Attempt& a) {
    SCOPED_TRACE(a.scene + " attempt starting at " +
                 std::to_string(a.lines.empty() ? 0.0 : a.lines[0].value("t", 0.0)) + " s");
    const bool won = !eventsOf(a, "level_won").empty();
    const double finaleAt = timeOfFirst(a, "finale");
    std::string finaleKind = finaleAt >= 0 ? eventsOf(a, "finale")[0]->value("kind", "") : "";

    // A bird is placed where a knock can drown it, never over the water from its spawn.
    for (const std::string& b : a.facts.bornOverWater) ADD_FAILURE() << b << " starts over water";

    // One kill per target, whatever kills it and wherever its body falls.
    std::map<std::string, int> kills;
    int headshots = 0;
    for (const json* k : eventsOf(a, "kill")) {
        const std::string kind = k->value("kind", "");
        if (kind != "bird" && kind != "hunter") continue;
        ++kills[k->value("target", "")];
        if (k->value("headshot", false)) ++headshots;
    }
    for (const auto& [name, n] : kills) {
        auto it = a.facts.targetNames.find(name);
        EXPECT_LE(n, it == a.facts.targetNames.end() ? 0 : it->second) << "kills of \"" << name << "\"";
    }

    // No fever shot once the path end has handed over.
    if (finaleAt >= 0)
        for (const json* s : eventsOf(a, "shot"))
            if (s->value("t", 0.0) > finaleAt) {
                EXPECT_FALSE(s->value("fever", false)) << "fever shot after the finale: " << s->dump();
            }

    // The level is won by its finale (or by the path end of a level without one), never before.
    for (const json* s : eventsOf(a, "win_signal")) {
        if (s->value("ignored", false)) continue;
        EXPECT_GE(finaleAt, 0) << "a win with no finale: " << s->dump();
        EXPECT_GE(s->value("t", 0.0), finaleAt) << "won before the path end: " << s->dump();
    }

    // An explosion outside the cool-down slows the game: 0.3 for 0.4 s of real time.
    double lastSlow = -1e9;
    for (const json& l : a.lines) {
        const std::string ev = l.value("event", "");
        const double t = l.value("t", 0.0);
        if (ev == "slow_motion" && std::fabs(l.value("scale", 0.0) - 0.3) < 1e-3) lastSlow = std::max(lastSlow, t);
        if (ev != "hit" || l.value("kind", "") != "barrel") continue;
        if (t - lastSlow < 3.05) continue;  // within (or at the edge of) the cool-down
        bool slowed = false;
        for (const auto& [st, sc] : a.scale)
            if (st >= t - 1e-6 && st <= t + 0.2 && std::fabs(sc - 0.3f) < 1e-3) slowed = true;
        EXPECT_TRUE(slowed) << "no slow motion after the explosion of " << l.value("target", "") << " at " << t << " s";
        lastSlow = t;
    }

    if (!won) return;
    // A won attempt passed every stop. Every walking hunter came at the player while it lived.
    // (One killed from an earlier stop never had its chance.)
    for (const LevelFacts::Walker& wk : a.facts.walkers)
        if (wk.metAtStop) {
            EXPECT_GT(wk.walked, 0.5f) << wk.name << " never walked: it came within " << wk.nearest
                                       << " of the sling and walks from " << wk.startsAt;
            bool told = false;
            for (const json* e : eventsOf(a, "enemy"))
                told = told || (e->value("target", "") == wk.name && e->value("action", "") == "walk");
            EXPECT_TRUE(told) << "no enemy walk line for " << wk.name;
        }

    // Each kind of marked target (bird, hunter, button) met at a stop took the focus there.
    std::set<std::string> focused;
    for (const json* f : eventsOf(a, "focus"))
        if (f->value("t", 0.0) <= finaleAt) focused.insert(f->value("kind", ""));
    // (One brought down before its stop, by a stray stone or a blast, never had its turn.)
    for (const std::string& k : a.kindsAtStops) EXPECT_TRUE(focused.count(k)) << "no " << k << " took the focus";
    EXPECT_FALSE(a.kindsAtStops.empty()) << "the character met no target at any stop";

    // The stars lit are the thresholds the level's headshots reached.
    const auto stars = eventsOf(a, "stars");
    EXPECT_EQ(stars.size(), 1u) << "one stars line per win";
    int met = 0;
    for (int th : a.facts.thresholds) met += headshots >= th ? 1 : 0;
    if (!stars.empty()) {
        EXPECT_EQ(stars[0]->value("headshots", -1), headshots);
        EXPECT_EQ(stars[0]->value("count", -1), met)
            << "thresholds " << a.facts.thresholds[0] << "/" << a.facts.thresholds[1] << "/" << a.facts.thresholds[2]
            << ", " << headshots << " headshots";
    }

    // The finale pays what its rule says.
    // The level's coins as the payout hands them over (a plain level's 50 come just after its win signal).
    const auto payouts = eventsOf(a, "payout");
    ASSERT_EQ(payouts.size(), 1u);
    const int coins = payouts[0]->value("coins", -1);
    if (finaleKind == "none")
        EXPECT_EQ(coins, 50);
    else if (finaleKind == "dummies") {
        EXPECT_GT(a.facts.amountStep, 0);
        EXPECT_EQ(coins, a.facts.amountStep) << "the first fallen dummy sets the road's step";
    } else if (finaleKind == "chicken") {
        std::set<int> amounts{pb::EndingRoadManager::kChestPrize};
        for (int k = 1; k <= a.facts.totalRoads; ++k) amounts.insert(k * a.facts.amountStep);
        EXPECT_TRUE(amounts.count(coins)) << coins << " is no platform's amount";
    } else if (finaleKind == "glass") {
        EXPECT_GE(coins, 10) << "one coin per pane, at least the power bar's smallest target";
    } else if (finaleKind == "roulette") {
        // Each slice struck pays its tens; bonus shots that all missed (the bot misses on
        // purpose now and then, and the hub pays nothing) pay nothing.
        bool sliceHit = false;
        for (const json* h : eventsOf(a, "hit"))
            sliceHit |= h->value("t", 0.0) >= finaleAt && h->value("kind", "") == "slice";
        if (sliceHit)
            EXPECT_GT(coins, 0);
        else
            EXPECT_EQ(coins, 0) << "coins with no slice struck";
        EXPECT_EQ(coins % 10, 0);
    } else if (finaleKind == "gallery") {
        EXPECT_GT(coins, 0) << "the ducks' coins fly only over a level that has coins";
    } else {
        ADD_FAILURE() << "won without a known finale: \"" << finaleKind << "\"";
    }

    // The ranking climbs 97 to 102 places at every showing, and the climb is kept.
    EXPECT_TRUE(a.rankingShown) << "a win shows the ranking";
    const int64_t from = a.firstResultBefore ? a.rankBefore : 17794;
    EXPECT_GE(from - a.rankAfter, 97) << "from " << from << " to " << a.rankAfter;
    EXPECT_LE(from - a.rankAfter, 102) << "from " << from << " to " << a.rankAfter;
}

class RulesInPlay : public testing::TestWithParam<Case> {};

// One level (or the bonus level) from a fresh install, played until it is won.
TEST_P(RulesInPlay, TheLevelKeepsItsRules) {
    const Case& c = GetParam();
    const bool bonus = c.scene == "BonusLevel";
    PlayedRun run;
    bool wonIt = false;
    int returnsAtWin = -1;
    const std::string level = bonus ? "1" : std::to_string(std::stoi(c.scene.substr(5)));
    run.play(
        {"--bot", "bonus=0,video=0.5,miss=0.2", "--seed", std::to_string(c.seed), "--level", level},
        [&] {
            if (!wonIt && !run.attempts.empty() && run.attempts.back().scene == c.scene)
                for (const json& l : run.attempts.back().lines)
                    if (l.value("event", "") == "level_won") wonIt = true, returnsAtWin = run.returns;
            // Done once the won level's return has brought the loading scene back.
            return wonIt && run.returns > returnsAtWin;
        },
        900, bonus ? c.scene : "");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wonIt) << c.scene << " was not won in 900 s of game time (" << run.attempts.size() << " attempts)";
    for (const Attempt& a : run.attempts)
        if (a.scene == c.scene) checkAttempt(a);
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, RulesInPlay, testing::ValuesIn(allCases()), caseName);

// A long session as players have it: thirty levels in a row from a fresh install, the bonus
// level taken now and then, some videos, some misses. It is a practised player's session
// (sharp): from level 11 on, levels are made for an average player to lose
// now and then. Every level played is won (at once or
// at its retry) and keeps every rule; no level holds the run.
class ThirtyLevels : public testing::TestWithParam<uint64_t> {};

TEST_P(ThirtyLevels, EveryLevelPlayedKeepsItsRules) {
    PlayedRun run;
    run.play(
        {"--levels", "30", "--bot", "skill=sharp,bonus=0.3,video=0.5", "--seed", std::to_string(GetParam())},
        [] { return false; }, 30 * 300);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(run.finished() && !run.stuck) << "the run did not end after thirty levels";
    int won = 0;
    std::string lost;  // the scene of a level just lost: its retry comes next and is won
    for (const Attempt& a : run.attempts) {
        checkAttempt(a);
        bool w = false, l = false;
        for (const json& line : a.lines) {
            w = w || line.value("event", "") == "level_won";
            l = l || line.value("event", "") == "level_lost";
        }
        if (!lost.empty()) {
            EXPECT_TRUE(w && a.scene == lost) << "the retry of " << lost << " was not won";
        }
        lost = l ? a.scene : "";
        won += w;
    }
    EXPECT_GE(won, 30 - 1) << "levels won";
}

INSTANTIATE_TEST_SUITE_P(Seeds, ThirtyLevels, testing::Values(1u, 2u, 3u, 4u, 5u));

}  // namespace
