// The settings panel, its toggles and the privacy policy; the effect player and the haptic
// player with their cool-downs.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feedback/audio_manager.h"
#include "feedback/haptic_manager.h"
#include "feedback/settings.h"
#include "platform/browser.h"
#include "platform/build_settings.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "support/world_fixture.h"

namespace pb::test {
namespace {

// Counts down a game-time wait, like every timed sequence of the game.
class Waiter : public Component {
    // A coroutine started by begin() sets `done` after its wait ends, so a test can see from
    // outside whether game time has passed. The flag stays true afterwards, which makes each
    // Waiter good for one measurement.
    PB_COMPONENT(Waiter, Component)
public:
    bool done = false;
    void begin(float seconds) { startRoutine(run(seconds)); }

private:
    Routine run(float seconds) {
        co_await wait(seconds);
        done = true;
    }
};

// The persistent players and the settings panel, with sound and vibration on as after the
// first run.
class FeedbackPlayers : public ::testing::Test {
public:
    // Declared first because the members below are initialized in declaration order: `world`
    // refers into the fixture, and `audio` and `haptics` come out of `world`. Moving `f` below
    // them would make them use a fixture that is not built yet.
    WorldFixture f;
    World& world = f.world();
    // record() hands back the recorder, and since this is a reference the tests see each new play
    // in `played` and can clear the list between steps.
    RecordingAudio& audio = world.system<Audio>().record();
    RecordingHaptics& haptics = world.system<Haptics>().record();
    AudioManager* sound = nullptr;
    HapticManager* haptic = nullptr;
    SettingsManager* settings = nullptr;
    GameObject* panel = nullptr;

    void SetUp() override {
        world.settings().setInt("SOUND", 1);
        world.settings().setInt("VIBRATION", 1);
        GameObject* players = world.createObject("Players");
        sound = players->addComponent<AudioManager>();
        // The names of these two objects matter: they come back as the channel of a recorded play,
        // so the tests can tell "Fx" from "SecondaryFx".
        sound->fxSource = world.createObject("Fx", players)->addComponent<AudioChannel>();
        sound->secondaryFxSource = world.createObject("SecondaryFx", players)->addComponent<AudioChannel>();
        haptic = world.createObject("Haptics")->addComponent<HapticManager>();
        GameObject* ui = world.createObject("Settings");
        // The panel is a child of the object that holds the manager. Hiding the panel therefore
        // leaves the manager active, and it can still react to Escape or to the next toggle.
        panel = world.createObject("Panel", ui);
        settings = ui->addComponent<SettingsManager>();
        settings->settingsPanel = panel;
        // The first frame lets the components start with their references already set; after it
        // the panel is expected to be hidden.
        f.frame();
    }
    // The instances are static and would carry over into the next test, where a new player would
    // then find the place taken and remove itself.
    void TearDown() override {
        AudioManager::instance = nullptr;
        HapticManager::instance = nullptr;
    }
    // Gives the plays in the order they were made, each as "channel:clip", so one comparison
    // checks routing, order and count together.
    std::vector<std::string> channelsPlayed() const {
        std::vector<std::string> out;
        for (const AudioPlay& p : audio.played) out.push_back(p.channel + ":" + p.clip);
        return out;
    }
};

TEST_F(FeedbackPlayers, TheOpenPanelHoldsEveryGameTimeWaitUntilItCloses) {
    EXPECT_FALSE(panel->activeSelf());  // hidden from the start
    auto* waiter = f.make<Waiter>("Sequence");
    waiter->begin(0.5f);
    // Uses up 0.2 of the 0.5 seconds, so the wait is caught halfway, with 0.3 left when the panel
    // opens.
    f.runGame(0.2);
    settings->On_ToggleSettings();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(world.time().timeScale, 0.0f);
    // Ten times the whole wait passes in real time. With a time scale of 0 none of it may count
    // towards the waiter.
    f.runReal(5.0);
    EXPECT_FALSE(waiter->done);
    // Escape closes it on a desktop, like the close control.
    world.system<Input>().pushKey(Key::Escape, true);
    f.frame();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(world.time().timeScale, 1.0f);
    // The wait goes on from where it stood: 0.2 + 0.25 = 0.45 is still short of 0.5, and the next
    // 0.1 brings it to 0.55. Had it started again on closing, only 0.35 would have passed by the
    // end.
    f.runGame(0.25);
    EXPECT_FALSE(waiter->done);
    f.runGame(0.1);
    EXPECT_TRUE(waiter->done);
}

TEST_F(FeedbackPlayers, WithSoundOffNothingPlaysAndNoCoolDownStarts) {
    world.settings().setInt("SOUND", 0);
    sound->playMyClip("coin");
    // The refused request has to leave the cool-down flag alone; otherwise the crate sound
    // requested right after switching sound back on would be dropped.
    sound->playCooledDownSound("crate");
    EXPECT_TRUE(audio.played.empty());
    EXPECT_TRUE(sound->isReadyAfterCoolDown);
    world.settings().setInt("SOUND", 1);
    sound->playCooledDownSound("crate");  // at once: no cool-down was running
    sound->playMyClip("coin");
    sound->playMyClip("coin");  // ordinary effects overlap freely
    EXPECT_EQ(channelsPlayed(), (std::vector<std::string>{"SecondaryFx:crate", "Fx:coin", "Fx:coin"}));
}

TEST_F(FeedbackPlayers, CrashesAndHeavyHapticsWithinTheCoolDownAreDropped) {
    struct Case {
        double apart;
        size_t plays;
    };
    // The two gaps lie on either side of the cool-down: after 0.05 seconds the second request is
    // still refused, after 0.15 it is played.
    const Case cases[] = {{0.05, 1}, {0.15, 2}};
    // A dropped request is not in the trace either: `sound` and `haptic` say what was felt.
    std::vector<std::string> lines;
    // The sink holds a reference to the local `lines`, while the world belongs to the fixture and
    // outlives the test body. That is why the sink is replaced by an empty one at the end.
    world.trace().setSink([&](const std::string& line) { lines.push_back(line); });
    for (const Case& c : cases) {
        audio.played.clear();
        haptics.played.clear();
        f.runGame(0.5);  // every cool-down over
        // Cleared after the half second has run, so that only lines from this case's requests are
        // counted.
        lines.clear();
        sound->playCooledDownSound("crate");
        haptic->playTheHeavyHaptics();
        f.runGame(c.apart);
        sound->playCooledDownSound("crate");
        haptic->playTheHeavyHaptics();
        EXPECT_EQ(audio.played.size(), c.plays) << c.apart;
        EXPECT_EQ(haptics.played.size(), c.plays) << c.apart;
        size_t sounds = 0, felt = 0;
        for (const std::string& l : lines) {
            // The comparison gives a bool, which adds 1 for a line with this event and 0 for any
            // other.
            sounds += l.find(R"("event":"sound","clip":"crate")") != std::string::npos;
            felt += l.find(R"("event":"haptic","preset":"heavy")") != std::string::npos;
        }
        EXPECT_EQ(sounds, c.plays) << c.apart;
        EXPECT_EQ(felt, c.plays) << c.apart;
    }
    world.trace().setSink({});
}

TEST_F(FeedbackPlayers, OneCoolDownCoversEveryStrengthAndLightIsMediumOnAndroid) {
    struct Case {
        DeviceFamily family;
        HapticImpact light;
    };
    // In each round three requests come at once and a fourth 0.15 seconds later. Only the first
    // and the fourth are felt, so Android records Medium then Soft, and the other two families
    // Light then Soft.
    for (const Case& c :
         {Case{DeviceFamily::Desktop, HapticImpact::Light}, Case{DeviceFamily::Ios, HapticImpact::Light},
          Case{DeviceFamily::Android, HapticImpact::Medium}}) {
        world.system<Haptics>().setDeviceFamily(c.family);
        haptics.played.clear();
        f.runGame(0.5);
        haptic->playTheLightHaptics();
        haptic->playTheSoftHaptics();  // blocked by the light one's cool-down
        haptic->playTheHeavyHaptics();
        f.runGame(0.15);
        haptic->playTheSoftHaptics();
        EXPECT_EQ(haptics.played, (std::vector<HapticImpact>{c.light, HapticImpact::Soft}))
            << deviceFamilyName(c.family);
    }
    world.settings().setInt("VIBRATION", 0);
    // Lets the cool-down of the last soft haptic run out first. The ready flag checked below then
    // shows that the refused request started no new one.
    f.runGame(0.5);
    haptics.played.clear();
    haptic->playTheHeavyHaptics();
    EXPECT_TRUE(haptics.played.empty());
    EXPECT_TRUE(haptic->readyAfterCoolDown);
}

TEST_F(FeedbackPlayers, WhileThePanelIsOpenCoolDownsDoNotRunOut) {
    sound->playCooledDownSound("crate");
    haptic->playTheHeavyHaptics();
    settings->On_ToggleSettings();
    // Three real seconds are far more than the cool-down, yet the requests that follow are still
    // dropped because no game time has passed.
    f.runReal(3.0);
    sound->playCooledDownSound("crate");
    haptic->playTheHeavyHaptics();
    EXPECT_EQ(audio.played.size(), 1u);
    EXPECT_EQ(haptics.played.size(), 1u);
    settings->On_ToggleSettings();
    // Once the panel is closed, 0.12 seconds of game time are enough to finish the cool-downs
    // begun before it opened.
    f.runGame(0.12);
    sound->playCooledDownSound("crate");
    haptic->playTheHeavyHaptics();
    EXPECT_EQ(audio.played.size(), 2u);
    EXPECT_EQ(haptics.played.size(), 2u);
}

TEST_F(FeedbackPlayers, ASecondPlayerRemovesItselfAndTheFirstOutlivesSceneLoads) {
    AudioManager* second = f.make<AudioManager>("Players (2)");
    HapticManager* secondHaptic = f.make<HapticManager>("Haptics (2)");
    EXPECT_EQ(AudioManager::instance.get(), sound);
    EXPECT_EQ(HapticManager::instance.get(), haptic);
    // A Ref to a component that has been removed tests false, so these lines check that the
    // newcomers are gone, while `instance` still names the first ones.
    EXPECT_FALSE(Ref<AudioManager>(second));
    EXPECT_FALSE(Ref<HapticManager>(secondHaptic));
    // No scene is loaded here; the persistent mark on the object stands for surviving a load.
    EXPECT_TRUE(sound->gameObject().persistent());
    EXPECT_TRUE(haptic->gameObject().persistent());
}

TEST_F(FeedbackPlayers, ADelayedClipPlaysOnceThroughThePlayer) {
    GameObject* effect = world.createObject("Pop");
    // The template is switched off before the component is added, so it makes no sound itself. Its
    // copies start inactive too and begin their wait when activated.
    effect->setActive(false);
    auto* clip = effect->addComponent<PlayAudioClip>();
    clip->audioClip = "glass";
    clip->delay = 0.3f;
    GameObject* copy = world.instantiate(*effect);
    copy->setActive(true);  // created now: the wait starts
    // 0.25 seconds is short of the 0.3 delay; the following 0.1 takes the total to 0.35 and the
    // clip is due.
    f.runGame(0.25);
    EXPECT_TRUE(audio.played.empty());
    f.runGame(0.1);
    copy->setActive(false);
    copy->setActive(true);  // a later activation is no new creation
    // Longer than the delay, so a wait wrongly restarted by the second activation would show up as
    // a second play.
    f.runGame(1.0);
    EXPECT_EQ(channelsPlayed(), (std::vector<std::string>{"Fx:glass"}));
    // Without a delay the copy is heard as it appears, even when it is gone in that frame.
    audio.played.clear();
    // Changes the template, which affects the copy made next.
    clip->delay = 0.0f;
    GameObject* blast = world.instantiate(*effect);
    blast->setActive(true);
    world.destroy(blast);
    f.frame();
    EXPECT_EQ(channelsPlayed(), (std::vector<std::string>{"Fx:glass"}));
}

// The toggles with their images, built as the settings prefab builds them.
class Toggles : public FeedbackPlayers {
public:
    HapticAndSounds* toggles = nullptr;
    GameObject* soundToggle = nullptr;
    GameObject* vibrationToggle = nullptr;

    void build() {
        toggles = panel->addComponent<HapticAndSounds>();
        toggles->onSprite = "toggleOn";
        toggles->offSprite = "toggleOff";
        soundToggle = world.createObject("Sound", panel);
        vibrationToggle = world.createObject("Vibration", panel);
        toggles->soundImage = soundToggle->addComponent<Image>();
        toggles->vibrationImage = vibrationToggle->addComponent<Image>();
    }
    // The order counts: the first two calls choose the setting and the picture, and
    // onSwitchingState(), which takes no arguments, acts on that choice.
    void press(bool isSound) {
        toggles->onGettingTheButtonType(isSound);
        toggles->onGettingTheImage(isSound ? soundToggle : vibrationToggle);
        toggles->onSwitchingState();
    }
    std::string picture(GameObject* toggle) { return toggle->getComponent<Image>()->sprite; }
};

TEST_F(Toggles, EachToggleShowsItsStoredChoiceAndTwoPressesReturnToIt) {
    struct Case {
        const char* key;
        int stored;
        const char* shown;
    };
    const Case cases[] = {
        {"SOUND", 1, "toggleOn"},     {"SOUND", 0, "toggleOff"},     {"SOUND", 7, "toggleOff"},
        {"VIBRATION", 1, "toggleOn"}, {"VIBRATION", 0, "toggleOff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        const bool isSound = std::string(c.key) == "SOUND";
        // Both choices are set to on before the one under test is overwritten, so the other toggle
        // has a known picture to keep.
        world.settings().setInt("SOUND", 1);
        world.settings().setInt("VIBRATION", 1);
        world.settings().setInt(c.key, c.stored);
        // From the second case on, the old toggles are removed and a frame is run before new ones
        // are built, because a toggle that has already started would not show that it reads the
        // store at its start.
        if (toggles) {
            world.destroy(toggles);
            world.destroy(soundToggle);
            world.destroy(vibrationToggle);
            f.frame();
        }
        build();
        settings->On_ToggleSettings();  // shown: the toggles read the store before their first frame
        f.frame();
        GameObject* mine = isSound ? soundToggle : vibrationToggle;
        GameObject* other = isSound ? vibrationToggle : soundToggle;
        EXPECT_EQ(picture(mine), c.shown);
        EXPECT_EQ(picture(other), "toggleOn");

        press(isSound);
        // A stored 1 goes 1, 0, 1 over the two presses. A stored 7 counts as off and goes 7, 1, 0,
        // so the picture returns although the number does not.
        EXPECT_EQ(world.settings().getInt(c.key), c.stored == 1 ? 0 : 1);
        EXPECT_EQ(picture(mine), c.stored == 1 ? "toggleOff" : "toggleOn");
        // Any value but 1 is off, so two presses from off come back to 0.
        press(isSound);
        EXPECT_EQ(world.settings().getInt(c.key), c.stored == 1 ? 1 : 0);
        EXPECT_EQ(picture(mine), c.shown);
        EXPECT_EQ(picture(other), "toggleOn");  // the other choice is left alone
        // Closes the panel again; left open, the toggle call of the next case would hide it
        // instead of showing it.
        settings->On_ToggleSettings();
    }
}

TEST_F(FeedbackPlayers, ThePrivacyPolicyOpensOnlyAWebAddress) {
    RecordingBrowser& browser = world.system<Browser>().record();
    struct Case {
        const char* address;
        bool opens;
    };
    const Case cases[] = {
        {"https://www.example.com/pebbleshot/privacy", true},
        {"http://example.org/p", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://example.org/a b", false},
        {"", false},
    };
    for (const Case& c : cases) {
        browser.opened.clear();
        // The address changes between calls on a manager that has long started, so it has to be
        // read when the policy is requested and not kept from the start.
        world.system<BuildSettings>().setString("privacyPolicyUrl", c.address);
        settings->On_ShowPrivacyPolicy();
        // Compares the whole list: an accepted address is opened exactly once and unchanged, a
        // refused one leaves the list empty.
        EXPECT_EQ(browser.opened, c.opens ? std::vector<std::string>{c.address} : std::vector<std::string>{})
            << c.address;
    }
}

}  // namespace
}  // namespace pb::test
