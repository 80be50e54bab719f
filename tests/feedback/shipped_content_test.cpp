// The shipped feedback prefabs work as the game uses them: the settings panel clicked
// through the interface, the ranking screen with the shipped flags and names, and the
// flag pictures the board names.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/session.h"
#include "feedback/audio_manager.h"
#include "feedback/haptic_manager.h"
#include "feedback/result_ui.h"
#include "feedback/settings.h"
#include "platform/browser.h"
#include "platform/data.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "platform/ui_system.h"
#include "platform/world.h"

namespace pb {
namespace {

namespace fs = std::filesystem;
// The path is built from the source directory given by the build, so the tests read the assets of
// the source tree.
const std::string kAssets = std::string(PB_SOURCE_DIR) + "/assets";

// A world on the shipped assets with one interface canvas.
class Shipped : public ::testing::Test {
public:
    std::unique_ptr<World> world;
    GameObject* canvas = nullptr;

    void SetUp() override {
        WorldConfig config;
        config.assetsDir = kAssets;
        // The registry supplies the game's component types, which the loader needs to turn the
        // type names in the prefabs into components.
        config.registry = &app::gameRegistry();
        world = std::make_unique<World>(config);
        // This name is the first part of the paths given to click(), and interface prefabs are
        // placed below this object.
        canvas = world->createObject("Interface");
        canvas->addComponent<Canvas>();
    }
    // Both instances are static. Cleared here, they do not make the players of the next test's
    // world take themselves for duplicates.
    void TearDown() override {
        AudioManager::instance = nullptr;
        HapticManager::instance = nullptr;
    }
    // Data errors are reported as test failures but do not stop the test. A null parent puts the
    // prefab at the top level of the world, as the sound and haptic players need.
    GameObject* prefab(std::string_view name, GameObject* parent) {
        DataLoader loader(*world, kAssets);
        std::vector<DataError> errors;
        GameObject* o = loader.instantiatePrefab(name, parent, errors);
        for (const DataError& e : errors) ADD_FAILURE() << e.text();
        return o;
    }
    // Presses and releases the pointer on the middle of a widget, a frame each.
    void click(const std::string& path) {
        // The search starts at the canvas, so its own name is cut off first:
        // "Interface/Settings/PauseButton" is looked up as "Settings/PauseButton".
        GameObject* target = canvas->transform().find(path.substr(path.find('/') + 1));
        // A failed ASSERT leaves only this helper, and the calling test carries on with its next
        // line.
        ASSERT_NE(target, nullptr) << path;
        Rect r;
        ASSERT_TRUE(world->system<UiSystem>().screenRect(*target, r)) << path;
        Input& in = world->system<Input>();
        // Press and release each get a frame of their own, so that the interface sees the button
        // go down and then up over the same widget.
        in.pushMouseDown(r.center());
        world->frame(1.0 / 60);
        in.pushMouseUp(r.center());
        world->frame(1.0 / 60);
    }
};

TEST_F(Shipped, TheSettingsPanelPausesAndItsTogglesSwitchTheStoredChoices) {
    world->settings().setInt("SOUND", 1);
    world->settings().setInt("VIBRATION", 1);
    prefab("settings_panel", canvas);
    // The panel is hidden when its manager starts, which takes this first frame.
    world->frame(1.0 / 60);
    GameObject* panel = canvas->transform().find("Settings/Panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->activeSelf());

    // The pause button lies beside the panel and not inside it, so it can be clicked while the
    // panel is hidden.
    click("Interface/Settings/PauseButton");
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(world->time().timeScale, 0.0f);
    // The toggles swap the sprite on the same Image, so these pointers are fetched once and read
    // again after each click.
    Image* soundToggle = canvas->transform().find("Settings/Panel/Card/SoundRow/Toggle")->getComponent<Image>();
    Image* vibrationToggle = canvas->transform().find("Settings/Panel/Card/VibrationRow/Toggle")->getComponent<Image>();
    EXPECT_EQ(soundToggle->sprite, "toggleOn");
    EXPECT_EQ(vibrationToggle->sprite, "toggleOn");

    // The time scale is 0 from here until Resume, so these clicks also show that the interface
    // works while the game is paused.
    click("Interface/Settings/Panel/Card/SoundRow/Toggle");
    EXPECT_EQ(world->settings().getInt("SOUND"), 0);
    EXPECT_EQ(soundToggle->sprite, "toggleOff");
    EXPECT_EQ(world->settings().getInt("VIBRATION"), 1);
    click("Interface/Settings/Panel/Card/VibrationRow/Toggle");
    EXPECT_EQ(world->settings().getInt("VIBRATION"), 0);
    EXPECT_EQ(vibrationToggle->sprite, "toggleOff");
    click("Interface/Settings/Panel/Card/SoundRow/Toggle");
    EXPECT_EQ(world->settings().getInt("SOUND"), 1);
    EXPECT_EQ(soundToggle->sprite, "toggleOn");

    // Recording starts before the click so that the address is caught in the list. The test sets
    // no address itself; the expected one comes with the shipped data.
    RecordingBrowser& browser = world->system<Browser>().record();
    click("Interface/Settings/Panel/Card/Privacy");
    EXPECT_EQ(browser.opened, (std::vector<std::string>{"https://www.example.com/pebbleshot/privacy"}));

    click("Interface/Settings/Panel/Card/Resume");
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(world->time().timeScale, 1.0f);
}

TEST_F(Shipped, TheRankingScreenBuildsItsBoardFromTheShippedNamesAndFlags) {
    GameObject* screenObject = prefab("ranking_screen", canvas);
    auto* screen = screenObject->getComponent<ResultUI>();
    ASSERT_NE(screen, nullptr);
    // The prefab arrives switched off, and ShowResult() both activates it and fills the board.
    EXPECT_FALSE(screenObject->activeSelf());
    screen->ShowResult(4);
    EXPECT_TRUE(screenObject->activeSelf());
    ASSERT_EQ(screen->listPlayerResult.size(), 120u);
    for (auto& row : screen->listPlayerResult) EXPECT_FALSE(row->nameText->text.empty());
    // 400 frames of 1/60 second are about 6.7 seconds, time for the board to finish moving before
    // the rank is read.
    for (int i = 0; i < 400; ++i) world->frame(1.0 / 60);
    const std::string rank = screen->myResult->sttText->text;
    // The rank text has one character before its number, which substr(1) drops. Six ranks are
    // allowed, 17802 to 17807 with both ends included.
    EXPECT_GE(std::stoi(rank.substr(1)), 17802);
    EXPECT_LE(std::stoi(rank.substr(1)), 17807);
    click("Interface/RankingScreen/Panel/Continue");
    EXPECT_FALSE(screenObject->activeSelf());

    // Every flag the board can draw is a picture in the game, and no two are the same file.
    std::set<std::string> contents;
    for (const std::string& flag : screen->flagArray) {
        // A flag is named without folder or extension: "x" in the array stands for pictures/x.png.
        const fs::path file = fs::path(kAssets) / "pictures" / (flag + ".png");
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in) << file;
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // A PNG file begins with one non-text byte followed by the letters PNG, hence the three
        // characters from index 1.
        EXPECT_EQ(bytes.substr(1, 3), "PNG") << file;
        contents.insert(bytes);
    }
    // The set keeps equal contents once, so a flag listed twice or two files with the same bytes
    // would make it smaller than the array.
    EXPECT_EQ(contents.size(), screen->flagArray.size());

    // A flag that is no picture of the game is a data error at its entry.
    std::vector<DataError> errors;
    // The unchanged board is checked first and must give no error. The same list is then used
    // again, so the single error below can only come from the entry changed in between.
    screen->checkData(errors);
    EXPECT_TRUE(errors.empty());
    screen->flagArray[5] = "flag_none";
    screen->checkData(errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].path, "/flagArray/5");
}

TEST_F(Shipped, TheSoundAndHapticPlayersPlayTheGamesClips) {
    world->settings().setInt("SOUND", 1);
    world->settings().setInt("VIBRATION", 1);
    RecordingAudio& audio = world->system<Audio>().record();
    RecordingHaptics& haptics = world->system<Haptics>().record();
    // No frame is run in this test: the instances must be set as soon as the prefab is created,
    // and the plays are recorded during the calls.
    prefab("sound_and_haptics", nullptr);
    ASSERT_TRUE(AudioManager::instance);
    ASSERT_TRUE(HapticManager::instance);
    // The clip name is taken from the component's field, so the check covers the value the prefab
    // gives it.
    AudioManager::instance->playMyClip(AudioManager::instance->fiveXCoin);
    AudioManager::instance->playCooledDownSound("crate");
    HapticManager::instance->playTheHeavyHaptics();
    // Stops the test on a wrong count, before the entries are read by index.
    ASSERT_EQ(audio.played.size(), 2u);
    EXPECT_EQ(audio.played[0].clip, "fiveXCoin");
    EXPECT_EQ(audio.played[0].channel, "Fx");
    EXPECT_EQ(audio.played[1].channel, "SecondaryFx");
    EXPECT_EQ(haptics.played, (std::vector<HapticImpact>{HapticImpact::Heavy}));
}

TEST_F(Shipped, ClipsNamedInDataMustBeOnesTheGameMakes) {
    struct Case {
        const char* component;
        const char* field;
        const char* clip;
        bool ok;
    };
    // Each field is tried with a clip the game has and with a near miss, so a refusal is due to
    // the name and not to the field or the component.
    const Case cases[] = {
        {"PlayAudioClip", "audioClip", "glass", true},
        {"PlayAudioClip", "audioClip", "glas", false},
        {"AudioManager", "fiveXCoin", "fiveXCoin", true},
        {"AudioManager", "fiveXCoin", "fivex", false},
    };
    for (const Case& c : cases) {
        // Builds a scene with one object and one component, for example {"type": "PlayAudioClip",
        // "audioClip": "glas"}. That places the field at /objects/0/components/0/audioClip, the
        // path expected in the error.
        const std::string json = std::string(R"({"objects": [{"name": "Fx", "components": [{"type": ")") + c.component +
                                 R"(", ")" + c.field + R"(": ")" + c.clip + R"("}]}]})";
        DataLoader loader(*world, kAssets);
        std::vector<DataError> errors;
        EXPECT_EQ(loader.loadSceneText(json, "clips.json", errors), c.ok) << c.clip;
        if (!c.ok) {
            ASSERT_EQ(errors.size(), 1u) << c.clip;
            EXPECT_EQ(errors[0].path, std::string("/objects/0/components/0/") + c.field);
            // The message has to quote the wrong name, so that whoever edits the data can find it.
            EXPECT_NE(errors[0].message.find(c.clip), std::string::npos) << errors[0].message;
        }
        // Loading a case with an AudioManager can set the instance; it is cleared so that the next
        // case starts without one.
        AudioManager::instance = nullptr;
    }
}

}  // namespace
}  // namespace pb
