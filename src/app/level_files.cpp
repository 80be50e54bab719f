/*
 * Adds one level scene to the assets on disk in two phases that must run in order. The first
 * validates the name and works out the new text of the build list and loading scene in memory,
 * writing nothing. The second writes the scene and both edited files, then loads the result
 * through a temporary World and restores the old text if that reports errors. The fields filled by
 * the first phase are the second's only source for paths, new contents and rollback text.
 */
#include "app/level_files.h"

#include <cstdio>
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

// Binary mode keeps line endings as they are, so text that is edited or put back later differs
// only where it was meant to. An empty file counts as success and gives an empty string.
bool readTextFile(const fs::path& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return bool(in) || in.eof();
}

namespace {

// Written beside the file and moved over it, so a full disk never leaves half a file.
bool writeText(const fs::path& file, const std::string& text) {
    // The suffix extends the file name rather than adding a folder, so the temporary file sits in
    // the target's own directory and the rename stays within one file system.
    fs::path tmp = file;
    tmp += ".new-level.tmp";
    {
        // The inner scope closes the stream before the rename below; Windows can refuse to move a
        // file that is still open.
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
    // The parse only proves that the text is JSON with a "scenes" array; the edit itself works on
    // the raw text, because dumping `doc` would lose the layout.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array()) {
        error = "game.json has no \"scenes\" list to add the level to";
        return {};
    }
    const size_t key = text.find("\"scenes\"");
    // The search starts at the "scenes" key and a hit past the next ']' is rejected, so a
    // "BonusLevel" elsewhere in the file is not taken for the list entry.
    const size_t bonus = key == std::string::npos ? key : text.find("\"" + std::string(kBonusLevelScene) + "\"", key);
    const size_t close = key == std::string::npos ? key : text.find(']', key);
    if (bonus == std::string::npos || bonus > close) {
        error = "game.json's \"scenes\" list has no \"BonusLevel\" to put the level before";
        return {};
    }
    std::string out = text;
    // For a name Cave, `"Level2", "BonusLevel"` becomes `"Level2", "Cave", "BonusLevel"`; dump()
    // supplies the quotes.
    out.insert(bonus, nlohmann::json(name).dump() + ", ");
    return out;
}

// Loading.json with the loader's totalLevels set to `levels`. Empty on failure.
std::string setTotalLevels(const std::string& text, int levels, std::string& error) {
    // Group 1 holds the key, colon and spacing, so only the number of the first match is replaced:
    // `"totalLevels" : 2` with `levels` 3 becomes `"totalLevels" : 3`.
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

int LevelInstall::refuse(const std::string& why) const {
    std::fprintf(stderr, "pebbleshot %s: %s; nothing was changed\n", tool_.c_str(), why.c_str());
    return 1;
}

bool LevelInstall::prepare(const std::string& name, std::string& why) {
    name_ = name;
    const fs::path assets(assets_);
    // A name is a file name in scenes/: no folders, no "..", nothing the loader would refuse.
    if (!isValidAssetName(name) || name.find("..") != std::string::npos) {
        why = "\"" + name + "\" is not a scene name (letters, digits, _ - and spaces only, no folders)";
        return false;
    }
    if (name == kBonusLevelScene) {
        why = "\"BonusLevel\" is the bonus level's own name";
        return false;
    }
    WorldConfig cfg;
    cfg.registry = &gameRegistry();
    cfg.assetsDir = assets_;
    // Declared outside the block because the World that loads the list is gone when the block
    // ends.
    std::vector<std::string> list;
    {
        World world(cfg);
        std::vector<DataError> errors;
        if (!world.scenes().loadBuildList(assets_, &errors)) {
            why = "the build list " + (assets / "game.json").string() + " could not be read" +
                  (errors.empty() ? std::string() : ": " + errors.front().text());
            return false;
        }
        list = world.scenes().buildList();
    }
    for (const std::string& s : list)
        if (s == name) {
            why = "\"" + name + "\" is already in the build list";
            return false;
        }
    target_ = assets / "scenes" / (name + ".json");
    // Rolling back an install deletes target_, so a file already there has to be refused here or a
    // failed install would destroy it.
    std::error_code ec;
    if (fs::exists(target_, ec)) {
        why = target_.string() + " already exists";
        return false;
    }
    if (list.empty()) {
        why = "the build list is empty: it needs the loading scene first";
        return false;
    }
    listFile_ = assets / "game.json";
    loadingFile_ = assets / "scenes" / (list.front() + ".json");
    // The original texts are kept for two uses: the edits below start from them, and install
    // writes them back on failure.
    if (!readTextFile(listFile_, listText_)) {
        why = "cannot read " + listFile_.string();
        return false;
    }
    if (!readTextFile(loadingFile_, loadingText_)) {
        why = "cannot read " + loadingFile_.string();
        return false;
    }
    newList_ = insertIntoBuildList(listText_, name, why);
    if (newList_.empty()) return false;
    // The level scenes are the ones between the loading scene and "BonusLevel"; the new scene
    // takes the bonus level's old place, and the count grows by one: bonus - 1 + 1.
    levelIndex_ = -1;
    // With Loading, Level1, Level2, BonusLevel the bonus level has index 3. The new scene takes
    // index 3, and the levels now number three, so one value serves as both index and total.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == kBonusLevelScene) levelIndex_ = int(i);
    newLoading_ = setTotalLevels(loadingText_, levelIndex_, why);
    return !newLoading_.empty();
}

bool LevelInstall::install(const std::string& sceneText, std::string& why) {
    if (!writeText(target_, sceneText)) {
        why = "cannot write " + target_.string();
        return false;
    }
    // Puts back both files whichever write failed, since rewriting an untouched one with its own
    // text changes nothing in it. It needs the texts read by prepare.
    auto rollBack = [&] {
        std::error_code ec;
        fs::remove(target_, ec);
        writeText(listFile_, listText_);
        writeText(loadingFile_, loadingText_);
    };
    if (!writeText(listFile_, newList_) || !writeText(loadingFile_, newLoading_)) {
        rollBack();
        why = "cannot write the build list or the loading scene";
        return false;
    }
    // The check comes last because it loads the build list and scenes from the assets folder,
    // where the new versions must already be in place.
    std::vector<DataError> errors = checkNewLevel(assets_, name_);
    if (!errors.empty()) {
        for (const DataError& e : errors) std::fprintf(stderr, "%s\n", e.text().c_str());
        rollBack();
        why = "the new level would not pass check-data (see above)";
        return false;
    }
    return true;
}

void LevelInstall::printNextSteps(const std::string& madeFrom) const {
    // The flag is added only for a non-default folder, so the printed commands act on the same
    // assets as this run.
    const std::string assetsFlag = assets_ == defaultAssetsDir() ? "" : " --assets " + assets_;
    // The index is printed twice on purpose: the new scene is the last level before the bonus, so
    // its number equals the total.
    std::printf("new level \"%s\" is level scene %d of %d: %s\n", name_.c_str(), levelIndex_, levelIndex_,
                target_.string().c_str());
    std::printf("  built from  %s\n", madeFrom.c_str());
    std::printf("  build list  %s (before \"BonusLevel\"), totalLevels %d in %s\n", listFile_.string().c_str(),
                levelIndex_, loadingFile_.string().c_str());
    std::printf("  play it     pebbleshot --level %d%s\n", levelIndex_, assetsFlag.c_str());
    std::printf("  reload it   press F5 in the game window after saving the file\n");
    std::printf("  check it    pebbleshot check-data%s\n", assetsFlag.c_str());
}

}  // namespace pb::app
