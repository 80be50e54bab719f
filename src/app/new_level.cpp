#include "app/new_level.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/cli.h"
#include "app/level_rules.h"
#include "app/session.h"
#include "flow/level_loader.h"
#include "platform/data.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace pb::app {

namespace fs = std::filesystem;

std::optional<NewLevelOptions> parseNewLevelOptions(const std::vector<std::string>& args, std::string& error) {
    NewLevelOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--from" || a == "--assets") {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return std::nullopt;
            }
            (a == "--from" ? o.from : o.assetsDir) = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            error = "new-level takes NAME, --from SCENE and --assets DIR, not " + a;
            return std::nullopt;
        } else if (o.name.empty()) {
            o.name = a;
        } else {
            error = "new-level takes one NAME, found a second one: " + a;
            return std::nullopt;
        }
    }
    if (o.name.empty()) {
        error = "new-level needs the NAME of the new level scene, e.g. pebbleshot new-level Level11";
        return std::nullopt;
    }
    if (o.assetsDir.empty()) o.assetsDir = defaultAssetsDir();
    return o;
}

namespace {

bool readText(const fs::path& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return bool(in) || in.eof();
}

// Written beside the file and moved over it, so a full disk never leaves half a file.
bool writeText(const fs::path& file, const std::string& text) {
    fs::path tmp = file;
    tmp += ".new-level.tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, file, ec);
    return !ec;
}

// The build list with `name` inserted before "BonusLevel", edited in the text so that the
// file keeps its layout. Empty on failure, with `error` set.
std::string insertIntoBuildList(const std::string& text, const std::string& name, std::string& error) {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array()) {
        error = "game.json has no \"scenes\" list to add the level to";
        return {};
    }
    const size_t key = text.find("\"scenes\"");
    const size_t bonus = key == std::string::npos ? key : text.find("\"" + std::string(kBonusLevelScene) + "\"", key);
    const size_t close = key == std::string::npos ? key : text.find(']', key);
    if (bonus == std::string::npos || bonus > close) {
        error = "game.json's \"scenes\" list has no \"BonusLevel\" to put the level before";
        return {};
    }
    std::string out = text;
    out.insert(bonus, nlohmann::json(name).dump() + ", ");
    return out;
}

// Loading.json with the loader's totalLevels set to `levels`. Empty on failure.
std::string setTotalLevels(const std::string& text, int levels, std::string& error) {
    static const std::regex field("(\"totalLevels\"\\s*:\\s*)-?[0-9]+");
    std::smatch m;
    if (!std::regex_search(text, m, field)) {
        error = "the loading scene has no LevelLoader \"totalLevels\" to raise";
        return {};
    }
    return std::string(m.prefix()) + std::string(m[1]) + std::to_string(levels) + std::string(m.suffix());
}

// check-data's view of the loading scene and the new level: every error, level rules included.
std::vector<DataError> checkNewLevel(const std::string& assetsDir, const std::string& name) {
    WorldConfig cfg;
    cfg.registry = &gameRegistry();
    cfg.assetsDir = assetsDir;
    World world(cfg);
    std::vector<DataError> errors;
    if (!world.scenes().loadBuildList(assetsDir, &errors)) return errors;
    LevelRules rules(world.scenes());
    DataLoader loader(world, assetsDir);
    loader.addSceneCheck(rules.asCheck());
    loader.checkScene(world.scenes().buildList().front(), errors);
    loader.checkScene(name, errors);
    world.frame(0);
    return errors;
}

}  // namespace

int runNewLevel(const NewLevelOptions& o) {
    auto refuse = [](const std::string& why) {
        std::fprintf(stderr, "pebbleshot new-level: %s; nothing was changed\n", why.c_str());
        return 1;
    };
    const fs::path assets(o.assetsDir);
    const fs::path scenes = assets / "scenes";
    // A name is a file name in scenes/: no folders, no "..", nothing the loader would refuse.
    if (!isValidAssetName(o.name) || o.name.find("..") != std::string::npos)
        return refuse("\"" + o.name + "\" is not a scene name (letters, digits, _ - and spaces only, no folders)");
    if (o.name == kBonusLevelScene) return refuse("\"BonusLevel\" is the bonus level's own name");

    WorldConfig cfg;
    cfg.registry = &gameRegistry();
    cfg.assetsDir = o.assetsDir;
    std::vector<std::string> list;
    {
        World world(cfg);
        std::vector<DataError> errors;
        if (!world.scenes().loadBuildList(o.assetsDir, &errors))
            return refuse("the build list " + (assets / "game.json").string() + " could not be read" +
                          (errors.empty() ? std::string() : ": " + errors.front().text()));
        list = world.scenes().buildList();
    }
    for (const std::string& s : list)
        if (s == o.name) return refuse("\"" + o.name + "\" is already in the build list");
    const fs::path target = scenes / (o.name + ".json");
    std::error_code ec;
    if (fs::exists(target, ec)) return refuse(target.string() + " already exists");
    if (list.empty()) return refuse("the build list is empty: it needs the loading scene first");

    fs::path source;
    if (o.from.empty()) {
        source = assets / kLevelTemplate;
    } else {
        if (!isValidAssetName(o.from)) return refuse("--from needs a scene name of scenes/, not \"" + o.from + "\"");
        source = scenes / (o.from + ".json");
    }
    std::string sceneText, listText, loadingText;
    if (!readText(source, sceneText))
        return refuse("cannot read " + source.string() +
                      (o.from.empty() ? " (the worked example; or use --from SCENE)" : ""));
    const fs::path listFile = assets / "game.json";
    const fs::path loadingFile = scenes / (list.front() + ".json");
    if (!readText(listFile, listText)) return refuse("cannot read " + listFile.string());
    if (!readText(loadingFile, loadingText)) return refuse("cannot read " + loadingFile.string());

    std::string error;
    const std::string newList = insertIntoBuildList(listText, o.name, error);
    if (newList.empty()) return refuse(error);
    // The level scenes are the ones between the loading scene and "BonusLevel".
    int bonus = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == kBonusLevelScene) bonus = int(i);
    const int levelIndex = bonus;   // the new scene takes the bonus level's old place
    const int totalLevels = bonus;  // one more than before: bonus - 1 + 1
    const std::string newLoading = setTotalLevels(loadingText, totalLevels, error);
    if (newLoading.empty()) return refuse(error);

    if (!writeText(target, sceneText)) return refuse("cannot write " + target.string());
    auto rollBack = [&] {
        fs::remove(target, ec);
        writeText(listFile, listText);
        writeText(loadingFile, loadingText);
    };
    if (!writeText(listFile, newList) || !writeText(loadingFile, newLoading)) {
        rollBack();
        return refuse("cannot write the build list or the loading scene");
    }
    std::vector<DataError> errors = checkNewLevel(o.assetsDir, o.name);
    if (!errors.empty()) {
        for (const DataError& e : errors) std::fprintf(stderr, "%s\n", e.text().c_str());
        rollBack();
        return refuse("the new level would not pass check-data (see above)");
    }
    std::printf("new level \"%s\" is level scene %d of %d: %s\n", o.name.c_str(), levelIndex, totalLevels,
                target.string().c_str());
    std::printf("  built from  %s\n", source.string().c_str());
    std::printf("  build list  %s (before \"BonusLevel\"), totalLevels %d in %s\n", listFile.string().c_str(),
                totalLevels, loadingFile.string().c_str());
    std::printf("  play it     pebbleshot --level %d%s\n", levelIndex,
                o.assetsDir == defaultAssetsDir() ? "" : (" --assets " + o.assetsDir).c_str());
    std::printf("  reload it   press F5 in the game window after saving the file\n");
    std::printf("  check it    pebbleshot check-data%s\n",
                o.assetsDir == defaultAssetsDir() ? "" : (" --assets " + o.assetsDir).c_str());
    return 0;
}

}  // namespace pb::app
