// What the player hears in the shipped game: every shot, every strike on a bird or a hunter
// and every press of a control is heard at once with sound on, and nothing is with it off;
// a tap the sling cannot take yet gets its dry click, and only while the level is played.
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/session.h"
#include "enemies/hunter.h"
#include "feedback/coins.h"
#include "flow/core_loop_ui.h"
#include "flow/level_loader.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "sling/sling_controller.h"
#include "support/mixed_sound.h"
#include "support/world_fixture.h"
#include "traversal/character_movement.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The game as the player starts it, the bot playing, every trace line kept.
struct SoundRun {
    fs::path data;
    std::unique_ptr<pb::app::Session> session;
    std::vector<json> lines;

    SoundRun(const std::vector<std::string>& extra, const std::string& tag) {
        data = pb::test::freshTempPath("sounds-" + tag);
        std::vector<std::string> args = {"--headless", "--data-dir", data.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string error;
        auto o = pb::app::parseOptions(args, error);
        EXPECT_TRUE(o) << error;
        o->assetsDir = std::string(PB_SOURCE_DIR) + "/assets";
        pb::LevelLoader::PlayBonusLevel = false;
        session = std::make_unique<pb::app::Session>(*o, nullptr);
        session->world().trace().addListener(
            [this](std::string_view, const std::string& line) { lines.push_back(json::parse(line, nullptr, false)); });
        EXPECT_TRUE(session->start());
    }
    ~SoundRun() {
        session.reset();
        fs::remove_all(data);
    }
    pb::World& world() { return session->world(); }
    void frame() {
        session->beforeFrame();
        world().frame(1.0 / 60.0);
    }
    template <class Pred>
    bool runUntil(Pred done, double maxGameSeconds) {
        const double end = world().time().time + maxGameSeconds;
        while (!session->finished() && world().time().time < end) {
            frame();
            if (done()) return true;
        }
        return false;
    }
    std::vector<json> events(const std::string& name) const {
        std::vector<json> out;
        for (const json& l : lines)
            if (l.is_object() && l.value("event", "") == name) out.push_back(l);
        return out;
    }
    // A finger on the middle of the playfield, where no control sits.
    void tapPlayfield() {
        const pb::Screen& s = world().system<pb::Screen>();
        const pb::CanvasMapping map = pb::fitCanvas(s.width, s.height);
        world().system<pb::Input>().pushTap(map.toScreen(pb::Vec2{540, 1100}), 0);
    }
};

// The clips heard from `from` up to 0.1 s later.
std::vector<std::string> heardAfter(const std::vector<json>& sounds, double from) {
    std::vector<std::string> out;
    for (const json& s : sounds) {
        const double t = s.value("t", -1.0);
        if (t >= from - 1e-6 && t <= from + 0.1 + 1e-6) out.push_back(s.value("clip", ""));
    }
    return out;
}

TEST(GameSounds, EveryShotStrikeAndPressOfTenBotLevelsIsHeardWithSoundOnAndNothingWithItOff) {
    for (const bool soundOn : {true, false}) {
        SCOPED_TRACE(soundOn ? "SOUND on" : "SOUND off");
        SoundRun run({"--autoplay", "--levels", "10", "--seed", "1", "--bot", "bonus=0,video=0.5,miss=0.1"}, "bot");
        // The first start has switched sound on; the player turns it off before playing.
        if (!soundOn) run.world().settings().setInt("SOUND", 0);
        // What reaches the speaker, to hold the trace to it.
        pb::RecordingAudio& speaker = run.world().system<pb::Audio>().record();
        while (!run.session->finished() && run.world().time().time < 3600) run.frame();
        ASSERT_TRUE(run.session->finished()) << "the bot did not finish ten levels";
        ASSERT_EQ(run.events("level_won").size(), 10u);

        const std::vector<json> sounds = run.events("sound");
        std::vector<std::string> traced;
        for (const json& s : sounds) traced.push_back(s.value("clip", ""));
        EXPECT_EQ(speaker.clips(), traced) << "a sound played without its trace line, or the other way round";
        if (!soundOn) {
            EXPECT_TRUE(speaker.played.empty())
                << speaker.played.size() << " sounds, the first " << speaker.played.front().clip;
            // Vibration is its own choice: the strikes are still felt.
            EXPECT_FALSE(run.events("haptic").empty());
            continue;
        }
        // What must be heard, and how much of it there was: a run that shot, struck both
        // kinds of enemy, and pressed controls.
        std::map<std::string, int> seen, silent;
        for (const json& l : run.lines) {
            const std::string event = l.value("event", "");
            const std::string kind = l.value("kind", "");
            if (event != "shot" && event != "click" && !(event == "hit" && (kind == "bird" || kind == "hunter")))
                continue;
            const std::string what = event == "hit" ? "hit " + kind + " " + l.value("part", "") : event;
            ++seen[what];
            if (heardAfter(sounds, l.value("t", 0.0)).empty()) {
                if (silent[what]++ == 0) ADD_FAILURE() << "nothing heard within 0.1 s of " << l.dump();
            }
        }
        for (const char* must : {"shot", "click", "hit bird head", "hit bird body", "hit hunter head"})
            EXPECT_GT(seen[must], 0) << "the run had no " << must;
        EXPECT_TRUE(silent.empty());
        // A shot is heard as a shot, a strike as a strike.
        for (const json& shot : run.events("shot")) {
            const auto heard = heardAfter(sounds, shot.value("t", 0.0));
            EXPECT_NE(std::find(heard.begin(), heard.end(), "shot"), heard.end()) << shot.dump();
        }
        // Each won level is heard as won: the win jingle before the next level starts.
        const auto won = run.events("level_won");
        const auto started = run.events("level_start");
        for (size_t i = 0; i < won.size(); ++i) {
            const double from = won[i].value("t", 0.0);
            const double until = i + 1 < started.size() ? started[i + 1].value("t", 0.0) : 1e9;
            const bool jingle = std::any_of(sounds.begin(), sounds.end(), [&](const json& s) {
                return s.value("clip", "") == "win" && s.value("t", 0.0) >= from && s.value("t", 0.0) <= until;
            });
            EXPECT_TRUE(jingle) << "no win sound after " << won[i].dump();
        }
    }
}

// What the speaker gets over ten bot levels with sound on: not one clipped sample, peaks at
// or under -1 dBFS, and a mix loud enough to hear over a phone's small speaker.
TEST(GameMix, TenBotLevelsWithSoundOnNeverClip) {
    SoundRun run({"--autoplay", "--levels", "10", "--seed", "1", "--bot", "bonus=0,video=0.5,miss=0.1"}, "mix");
    auto* speaker = static_cast<pb::test::MixedSound*>(
        run.world().system<pb::Audio>().setBackend(std::make_unique<pb::test::MixedSound>()));
    while (!run.session->finished() && run.world().time().time < 3600) {
        run.frame();
        speaker->mixUntil(run.world().time().realtime);
    }
    ASSERT_TRUE(run.session->finished()) << "the bot did not finish ten levels";
    ASSERT_EQ(run.events("level_won").size(), 10u);
    const pb::test::MixLevels& out = speaker->levels;
    SCOPED_TRACE(std::to_string(run.events("sound").size()) + " sounds over " + std::to_string(speaker->seconds()) +
                 " s: peak " + std::to_string(out.peakDbfs()) + " dBFS, rms " + std::to_string(out.rmsDbfs()) +
                 " dBFS");
    EXPECT_GT(run.events("sound").size(), 500u);
    EXPECT_EQ(out.clipped, 0);
    EXPECT_LE(out.peakDbfs(), -1.0);
    EXPECT_GE(out.rmsDbfs(), -20.0) << "the whole game is too quiet";
}

// The loudest moments of the game, one level each, played by the bot: a headshot kill starts
// four clips at once (headshot, hit, kill, thud), and Level08's barrels go off in chains.
// Every such moment stays under -1 dBFS without a clipped sample, and is still heard.
TEST(GameMix, HeadshotKillsAndBarrelChainsStayUnderTheCeiling) {
    struct Case {
        int level;
        std::string clip;                   // the big clip of the moment
        std::vector<std::string> together;  // what must start with it (in the same frame)
        int atLeast;                        // moments the level must have
    } cases[] = {
        {1, "headshot", {"hit", "kill", "thud"}, 3},
        {6, "headshot", {"hit", "kill", "thud"}, 3},
        {8, "explosion", {"explosion"}, 1},  // a chain: a second barrel within a frame or a few
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        SoundRun run({"--level", std::to_string(c.level), "--autoplay", "--levels", "1", "--seed", "3", "--bot",
                      "bonus=0,video=0,miss=0"},
                     "moments");
        auto* speaker = static_cast<pb::test::MixedSound*>(
            run.world().system<pb::Audio>().setBackend(std::make_unique<pb::test::MixedSound>()));
        speaker->keep = true;
        // When each clip started, on the sound's clock.
        std::vector<std::pair<std::string, double>> starts;
        size_t seen = 0;
        while (!run.session->finished() && run.world().time().time < 300) {
            run.frame();
            const auto sounds = run.events("sound");
            for (; seen < sounds.size(); ++seen)
                starts.emplace_back(sounds[seen].value("clip", ""), speaker->seconds());
            speaker->mixUntil(run.world().time().realtime);
        }
        ASSERT_TRUE(run.session->finished()) << "the bot did not finish the level";
        int moments = 0;
        for (size_t i = 0; i < starts.size(); ++i) {
            if (starts[i].first != c.clip) continue;
            const double at = starts[i].second;
            // The clips started within a frame of it (a chain: within a quarter second).
            const double span = c.clip == "explosion" ? 0.25 : 1.0 / 60.0 + 1e-9;
            std::vector<std::string> with;
            for (size_t k = 0; k < starts.size(); ++k)
                if (k != i && std::fabs(starts[k].second - at) <= span) with.push_back(starts[k].first);
            const bool all = std::all_of(c.together.begin(), c.together.end(), [&](const std::string& t) {
                return std::find(with.begin(), with.end(), t) != with.end();
            });
            if (!all) continue;
            ++moments;
            const pb::test::MixLevels m = speaker->levelsBetween(at, at + 0.6);
            EXPECT_EQ(m.clipped, 0) << c.clip << " at " << at;
            EXPECT_LE(m.peakDbfs(), -1.0) << c.clip << " at " << at;
            EXPECT_GE(m.peakDbfs(), -9.0) << "the moment at " << at << " is hardly heard";
            EXPECT_GE(m.rmsDbfs(), -24.0) << "the moment at " << at << " is hardly heard";
        }
        EXPECT_GE(moments, c.atLeast);
        EXPECT_EQ(speaker->levels.clipped, 0);
        EXPECT_LE(speaker->levels.peakDbfs(), -1.0);
    }
}

// The coins of a won level reach the counter before the next level replaces them, and
// clink as they land: at most once per cool-down, however many land together.
TEST(GameSounds, FlyingCoinsLandAndClinkAtTheCoolDownsPace) {
    SoundRun run({"--level", "1", "--autoplay", "--levels", "2", "--seed", "3", "--bot", "bonus=0,video=0,miss=0"},
                 "coins");
    auto paid = [&] {
        const auto sounds = run.events("sound");
        return std::any_of(sounds.begin(), sounds.end(),
                           [](const json& s) { return s.value("clip", "") == "fiveXCoin"; });
    };
    ASSERT_TRUE(run.runUntil(paid, 300)) << "the level paid no coins";
    ASSERT_NE(run.world().findObjectOfType<pb::CoinMovingUi>(), nullptr) << "no coin flies";
    const double spawned = run.world().time().time;
    // The return takes the coins away 1 s after the payout: by then every one has landed.
    run.runUntil([] { return false; }, 0.95);
    EXPECT_EQ(run.world().findObjectOfType<pb::CoinMovingUi>(), nullptr) << "a coin was still in flight";
    std::vector<double> clinks;
    for (const json& s : run.events("sound"))
        if (s.value("clip", "") == "coin") clinks.push_back(s.value("t", 0.0));
    ASSERT_FALSE(clinks.empty()) << "fifty coins landed without a sound";
    EXPECT_GT(clinks.front(), spawned) << "a coin clinked before any landed";
    EXPECT_LT(clinks.size(), 10u) << "a clink per coin, not per cool-down";
    for (size_t i = 1; i < clinks.size(); ++i)
        EXPECT_GE(clinks[i] - clinks[i - 1], 0.1 - 1e-6) << "two clinks inside one cool-down at " << clinks[i];
}

// A lost level is heard as lost: the player provokes the dog of level 6 with a stone, and
// the loss sounds as the death card comes up.
TEST(GameSounds, ALostLevelSoundsItsLoss) {
    SoundRun run({"--level", "6"}, "loss");
    ASSERT_TRUE(run.runUntil([&] { return !run.events("level_start").empty(); }, 5));
    run.frame();
    run.tapPlayfield();  // the walk starts; the character halts at the first stop
    pb::CharacterMovement* walker = nullptr;
    ASSERT_TRUE(run.runUntil(
        [&] {
            walker = run.world().findObjectOfType<pb::CharacterMovement>();
            return walker && walker->isStopped;
        },
        15));
    run.runUntil([] { return false; }, 0.5);
    pb::DogEnemy* dog = run.world().findObjectOfType<pb::DogEnemy>();
    ASSERT_NE(dog, nullptr);
    const pb::Camera* cam = pb::Camera::main(run.world());
    ASSERT_NE(cam, nullptr);
    const pb::Vec3 at = cam->worldToScreenPoint(dog->transform().position() + pb::Vec3{0, 0.5f, 0});
    ASSERT_GT(at.z, 0.0f) << "the dog is behind the camera";
    run.world().system<pb::Input>().pushTap({at.x, at.y}, 0);
    ASSERT_TRUE(run.runUntil([&] { return !run.events("level_lost").empty(); }, 10))
        << "the stone did not provoke the dog";
    const double lost = run.events("level_lost").front().value("t", 0.0);
    run.runUntil([] { return false; }, 3.0);
    int heard = 0;
    for (const json& s : run.events("sound"))
        heard += s.value("clip", "") == "loss" && s.value("t", 0.0) >= lost && s.value("t", 0.0) <= lost + 3.0;
    EXPECT_EQ(heard, 1);
}

int dryClicks(const SoundRun& run) {
    int n = 0;
    for (const json& s : run.events("sound")) n += s.value("clip", "") == "dryFire";
    return n;
}

// A refused tap while the sling reloads: the player's second quick tap lands while the
// shooting clip still plays. It clicks dry and fires nothing.
TEST(GameSounds, ATapDuringTheReloadClicksDryAndFiresNothing) {
    SoundRun run({"--level", "1"}, "reload");
    ASSERT_TRUE(run.runUntil([&] { return !run.events("level_start").empty(); }, 5));
    run.frame();
    run.tapPlayfield();
    run.frame();
    ASSERT_EQ(run.events("first_tap").size(), 1u);
    EXPECT_EQ(dryClicks(run), 0) << "the accepted tap clicked dry";
    run.frame();
    run.tapPlayfield();
    run.frame();
    EXPECT_EQ(dryClicks(run), 1);
    run.runUntil([] { return false; }, 1.0);
    EXPECT_EQ(run.events("shot").size(), 1u) << "the refused tap fired";
    EXPECT_EQ(run.events("tap").size(), 2u);
}

// While the sling rests between the last zone and the ending road a tap clicks dry; once the
// level is won it is silent. The bot plays level 1; the extra taps are the player's.
TEST(GameSounds, ATapBeforeTheEndingRoadClicksDryAndAfterTheWinDoesNot) {
    SoundRun run({"--level", "1", "--autoplay", "--levels", "1", "--seed", "3"}, "rest");
    bool tappedResting = false, tappedWon = false;
    while (!run.session->finished() && run.world().time().time < 300) {
        run.frame();
        const pb::SlingController* sling = pb::SlingController::instance.get();
        const pb::CharacterMovement* walker = run.world().findObjectOfType<pb::CharacterMovement>();
        const pb::CoreLoopUi* core = pb::CoreLoopUi::instance.get();
        if (!sling || !walker || !core) continue;
        if (!tappedResting && sling->isInputPaused && !walker->hasWon && !core->hasWon) {
            tappedResting = true;
            const int before = dryClicks(run);
            const size_t shots = run.events("shot").size();
            run.tapPlayfield();
            run.frame();
            EXPECT_GE(dryClicks(run), before + 1) << "no dry click between the last zone and the ending road";
            EXPECT_EQ(run.events("shot").size(), shots);
        }
        if (tappedResting && !tappedWon && core->hasWon) {
            tappedWon = true;
            const int before = dryClicks(run);
            run.tapPlayfield();
            run.frame();
            EXPECT_EQ(dryClicks(run), before) << "a dry click after the level was won";
        }
    }
    EXPECT_TRUE(tappedResting) << "the sling never rested before the ending road";
    EXPECT_TRUE(tappedWon);
}

}  // namespace
