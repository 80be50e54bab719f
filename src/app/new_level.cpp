/*
 * Turns the arguments of new-level into a new scene file by copying the text of an existing one.
 * The parser fills NewLevelOptions, and runNewLevel picks the source and leaves the changes to a
 * LevelInstall. The name has to pass prepare() before the source is read and install() comes last;
 * a failure at any step ends in refuse(), whose result is the exit status.
 */
#include "app/new_level.h"

#include <filesystem>

#include "app/cli.h"
#include "app/level_files.h"
#include "platform/data.h"

namespace pb::app {

namespace fs = std::filesystem;

std::optional<NewLevelOptions> parseNewLevelOptions(const std::vector<std::string>& args, std::string& error) {
    NewLevelOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--from" || a == "--assets") {
            // The value is taken as it stands, even with a leading dash, and a repeated option
            // keeps its last value.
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
    // Also catches an empty argument, which the loop accepts as a name.
    if (o.name.empty()) {
        error = "new-level needs the NAME of the new level scene, e.g. pebbleshot new-level Level11";
        return std::nullopt;
    }
    if (o.assetsDir.empty()) o.assetsDir = defaultAssetsDir();
    return o;
}

int runNewLevel(const NewLevelOptions& o) {
    LevelInstall level("new-level", o.assetsDir);
    std::string why;
    if (!level.prepare(o.name, why)) return level.refuse(why);
    const fs::path assets(o.assetsDir);
    fs::path source;
    if (o.from.empty()) {
        source = assets / kLevelTemplate;
    } else {
        // Checked before it becomes part of a path; the template's path is a constant and needs no
        // check.
        if (!isValidAssetName(o.from)) return level.refuse("--from needs a scene name of scenes/, not \"" + o.from + "\"");
        source = assets / "scenes" / (o.from + ".json");
    }
    std::string sceneText;
    if (!readTextFile(source, sceneText))
        return level.refuse("cannot read " + source.string() +
                            (o.from.empty() ? " (the worked example; or use --from SCENE)" : ""));
    if (!level.install(sceneText, why)) return level.refuse(why);
    level.printNextSteps(source.string());
    return 0;
}

}  // namespace pb::app
