#include "app/session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "app/demo.h"
#include "app/level_rules.h"
#include "flow/core_loop_ui.h"
#include "flow/level_loader.h"
#include "platform/anim_controller.h"
#include "platform/browser.h"
#include "platform/data.h"
#include "platform/desktop/synth.h"
#include "platform/json_data.h"
#include "platform/log.h"
#include "platform/pictures.h"
#include "platform/scene.h"
#include "platform/service_settings.h"
#include "platform/settings.h"

namespace pb {
void registerGameTypes(TypeRegistry& registry);
}

namespace pb::app {

const TypeRegistry& gameRegistry() {
    static const TypeRegistry registry = [] {
        TypeRegistry r;
        registerPlatformTypes(r);
        registerGameTypes(r);
        registerDemoTypes(r);
        return r;
    }();
    return registry;
}

Session::Session(const Options& options, Clock* clock) : options_(options) {
    WorldConfig cfg;
    cfg.clock = clock;
    cfg.seed = options.seed;
    cfg.dataDir = options.dataDir;
    cfg.assetsDir = options.assetsDir;
    cfg.registry = &gameRegistry();
    world_ = std::make_unique<World>(cfg);
    world_->trace().addListener([this](std::string_view event, const std::string& line) { watch(event, line); });
    if (!options.tracePath.empty()) {
        std::string error;
        if (!world_->trace().open(options.tracePath, &error)) logError("trace", error);
        // A killed run keeps its story up to the last scene load or level event.
        world_->trace().setFlushEvents({"scene_load", "scene_load_failed", "level_start", "first_tap", "win_signal",
                                        "loss_signal", "level_won", "level_lost", "payout", "bot_level", "panel",
                                        "quit"});
    }
}

void Session::watch(std::string_view event, const std::string& line) {
    if (bot_) bot_->observe(event, line);
    if (event == "level_start" || event == "level_won" || event == "level_lost" || event == "scene_load" ||
        event == "tap")
        progressAt_ = world_->time().realtime;
    if (event == "level_start") {
        ++levelsStarted_;
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        level_ = j.is_object() ? j.value("level", 0) : 0;
        scene_ = j.is_object() ? j.value("scene", std::string()) : std::string();
        levelDecided_ = false;
        // The last level is gone by now: give the memory it freed back to the system, so a
        // long session's footprint is what it holds, not what it once held.
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    } else if (event == "level_won" || event == "level_lost") {
        levelDecided_ = true;
    } else if (event == "scene_load" && levelDecided_) {
        // Back in the loading scene after a level that was won or lost: its return is done and
        // its advance is stored. (A level left for the bonus offer was not played.)
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.value("index", -1) == 0) {
            levelDecided_ = false;
            ++levelsPlayed_;
            if (options_.levels && levelsPlayed_ >= *options_.levels) finished_ = true;
        }
    }
}

void Session::beforeFrame() {
    // --level N: each fresh loader plays scene N, whatever the stored progress says; it
    // chooses 0.1 s after its creation, so the frame after it appears is in time.
    if (options_.level)
        if (LevelLoader* loader = LevelLoader::instance.get()) {
            loader->isDebug = true;
            loader->levelIndex = *options_.level;
        }
    if (replay_) replay_->feed(*world_);
    if (bot_) bot_->beforeFrame();
    checkReplayRanOut();
}

void Session::checkReplayRanOut() {
    if (!replay_ || !replay_->done() || !options_.levels || finished_ || replayRanOut_ ||
        world_->time().realtime - progressAt_ < kReplayGraceSeconds)
        return;
    replayRanOut_ = true;
    const double idle = world_->time().realtime - progressAt_;
    world_->trace()
        .event("stuck")
        .field("level", level_)
        .field("scene", scene_)
        .field("seconds", idle)
        .field("left", std::vector<std::string>{})
        .field("cause", "replay_taps_ran_out");
    std::fprintf(stderr,
                 "replay: the taps of %s ran out with %d of %d level%s played; nothing happened for %.0f s after "
                 "the last one in level %d (%s), so the run ends here\n",
                 options_.replayPath.c_str(), levelsPlayed_, *options_.levels, *options_.levels == 1 ? "" : "s", idle,
                 level_, scene_.empty() ? "no level" : scene_.c_str());
}

bool Session::reloadLevel(std::vector<std::string>& errors) {
    World& w = *world_;
    const std::string level = w.scenes().activeSceneName();
    std::vector<DataError> found;
    LevelRules rules(w.scenes());
    {
        DataLoader loader(w, options_.assetsDir);
        loader.addSceneCheck(rules.asCheck());
        loader.checkScene("Loading", found);
        if (level != "Loading") loader.checkScene(level, found);
    }
    for (const DataError& e : found) errors.push_back(e.text());
    if (!errors.empty()) {
        for (const std::string& e : errors) logError("reload", e);
        return false;
    }
    CoreLoopUi* loop = CoreLoopUi::instance.get();
    if (!loop || level == "Loading") {
        w.scenes().loadAsync(std::string_view(level));
        return true;
    }
    // Back through the loading scene, like a retry: the counters stay as they are.
    if (level == "BonusLevel") LevelLoader::PlayBonusLevel = true;
    loop->restartTheLevel(false);
    w.trace().event("level_reload").field("scene", level);
    return true;
}

bool Session::start() {
    if (options_.autoplay) {
        bot_ = std::make_unique<Bot>(*world_, options_.bot, options_.seed);
        bot_->setPrintReports(options_.headless);
    }
    if (!options_.replayPath.empty()) {
        replay_ = std::make_unique<TapReplay>();
        std::string error;
        if (!replay_->load(options_.replayPath, error)) {
            logError("replay", error);
            return false;
        }
    }
    std::vector<DataError> errors;
    if (!world_->scenes().loadBuildList(options_.assetsDir, &errors)) {
        for (const auto& e : errors) logError("data", e.text());
        return false;
    }
    bool ok =
        options_.scene.empty() ? world_->scenes().load(0) : world_->scenes().load(std::string_view(options_.scene));
    world_->scenes().takeFailure();
    return ok;
}

int runHeadless(const Options& options) {
    Session session(options, nullptr);
    if (!session.start()) {
        std::fprintf(stderr, "pebbleshot: the first scene could not be loaded (see above)\n");
        return 1;
    }
    World& world = session.world();
    const double dt = 1.0 / 60.0;
    // A run bounded by levels has no time limit of its own unless one is given.
    const double limit = options.seconds.value_or(options.levels ? 1e300 : 10.0);
    long frames = 0;
    while (world.time().realtime + 1e-9 < limit && !world.quitRequested() && !session.finished()) {
        session.beforeFrame();
        world.frame(dt);
        ++frames;
        if (world.scenes().takeFailure()) {
            std::fprintf(stderr, "pebbleshot: a scene could not be loaded (see above)\n");
            world.settings().flush();
            return 1;
        }
    }
    world.settings().flush();
    world.trace().event("quit").field("frames", (long long)frames);
    std::printf("pebbleshot: ran %ld frames (%.2f s of game time) headless; scene \"%s\", %zu objects\n", frames,
                world.time().time, world.scenes().activeSceneName().c_str(), world.objectCount());
    return session.stuck() ? kExitStuck : 0;
}

// The sound list the desktop synthesizes its clips from: a broken one plays silence, so it
// is checked like any design file.
static void checkSoundClips(const std::string& assetsDir, std::vector<DataError>& errors) {
    desktop::loadClipParams(assetsDir + "/sounds.json", errors);
}

// The top level of game.json: every setting known, the privacy address one the game opens.
// Values are never quoted: the file holds keys.
static void checkBuildSettingsFile(const std::string& assetsDir, std::vector<DataError>& errors) {
    const std::string file = assetsDir + "/game.json";
    std::vector<DataError> unread;  // the build list's check reports an unreadable file
    auto doc = parseBuildFile(assetsDir, unread);
    if (!doc || !doc->is_object()) return;
    static const char* const known[] = {"scenes", "privacyPolicyUrl", "storePageUrl", "services"};
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        if (std::find(std::begin(known), std::end(known), it.key()) != std::end(known)) continue;
        const std::string& k = it.key();
        const bool nameLike = k.size() <= 24 && std::none_of(k.begin(), k.end(), [](char c) {
                                  return std::isdigit(static_cast<unsigned char>(c));
                              });
        errors.push_back(
            {file, nameLike ? "/" + jsonPointerKey(k) : "",
             std::string(nameLike ? "unknown setting" : "an unknown setting, not shown as it may be a key") +
                 " (known: scenes, privacyPolicyUrl, storePageUrl, services)"});
    }
    // The pages the game opens: the privacy policy and the store's page a good rating goes on to.
    const std::pair<const char*, const char*> pages[] = {{"privacyPolicyUrl", "the privacy page's address"},
                                                         {"storePageUrl", "the store page's address"}};
    for (const auto& [key, what] : pages) {
        auto url = doc->find(key);
        if (url == doc->end()) continue;
        const std::string pointer = std::string("/") + key;
        if (!url->is_string())
            errors.push_back({file, pointer,
                              std::string("expected ") + what + " as a string, found " +
                                  std::string(url->is_number()    ? "a number"
                                              : url->is_boolean() ? "a bool"
                                              : url->is_null()    ? "null"
                                              : url->is_array()   ? "an array"
                                                                  : "an object")});
        else if (std::string why = checkWebAddress(url->get<std::string>()); !why.empty())
            errors.push_back({file, pointer, "expected an http or https address the game can open: " + why});
    }
}

int runCheckData(const Options& options) {
    const TypeRegistry& registry = gameRegistry();
    if (options.listTypes) {
        std::fputs(describeTypes(registry).c_str(), stdout);
        return 0;
    }
    WorldConfig cfg;
    cfg.registry = &registry;
    cfg.assetsDir = options.assetsDir;
    World world(cfg);
    std::vector<DataError> errors;
    int checked = 0;
    LevelRules rules(world.scenes());
    if (world.scenes().loadBuildList(options.assetsDir, &errors)) {
        DataLoader loader(world, options.assetsDir);
        loader.addSceneCheck(rules.asCheck());
        for (const std::string& name : world.scenes().buildList()) {
            loader.checkScene(name, errors);
            ++checked;
        }
        std::error_code ec;
        std::filesystem::path prefabs = std::filesystem::path(options.assetsDir) / "prefabs";
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(prefabs, ec)) {
            if (entry.path().extension() != ".json") continue;
            std::string name = entry.path().stem().string();
            // A name the game would refuse, or something that is not a file (a pipe would
            // block the checker), is an error of its own.
            if (!isValidAssetName(name))
                errors.push_back(
                    {entry.path().string(), "", "expected a prefab file name of letters, digits, _ - and spaces"});
            else
                names.push_back(std::move(name));
        }
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            // Prefabs built inside an earlier file were checked there.
            if (!loader.prefabBuilt(n)) loader.checkPrefab(n, errors);
            ++checked;
        }
        // Controllers no scene uses yet are checked too.
        checkAnimatorControllers(options.assetsDir, errors);
        // So are picture files no widget names yet.
        for (const DataError& e : world.system<Pictures>().errors()) errors.push_back(e);
        // The service settings, when the build has them (ad units, keys; never quoted).
        checkServiceSettings(options.assetsDir, errors);
        checkSoundClips(options.assetsDir, errors);
        checkBuildSettingsFile(options.assetsDir, errors);
        world.frame(0);
    }
    // One line per broken spot: a prefab used by several files reports the same error each time.
    std::set<std::string> printed;
    size_t shown = 0;
    for (const DataError& e : errors)
        if (printed.insert(e.text()).second) {
            std::printf("%s\n", e.text().c_str());
            ++shown;
        }
    for (const DataError& w : rules.warnings()) std::printf("warning: %s\n", w.text().c_str());
    const size_t warned = rules.warnings().size();
    std::printf("check-data: %d files checked, %zu error%s", checked, shown, shown == 1 ? "" : "s");
    if (warned) std::printf(", %zu warning%s", warned, warned == 1 ? "" : "s");
    std::printf("\n");
    return errors.empty() ? 0 : 1;
}

}  // namespace pb::app
