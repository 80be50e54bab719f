// `pebbleshot new-level NAME [--from SCENE] [--assets DIR]`: starts a level scene for a
// designer. It writes scenes/NAME.json (the worked example of docs/data-format.md, kept in
// templates/Level.json, or a copy of SCENE), adds NAME to the build list before
// "BonusLevel", raises the loader's `totalLevels` to match, checks the result as check-data
// does and says how to open and reload it. A refused name or a result that does not pass the
// check changes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pb::app {

struct NewLevelOptions {
    std::string name;
    std::string from;       // a scene of scenes/ to copy; empty: the worked example
    std::string assetsDir;  // as check-data takes it
};

// Parses the arguments after "new-level"; on a bad one returns nullopt and sets `error`.
std::optional<NewLevelOptions> parseNewLevelOptions(const std::vector<std::string>& args, std::string& error);

// Does the work and prints what it did (or why not) to stdout / stderr. Exit status: 0 done,
// 1 refused (nothing changed).
int runNewLevel(const NewLevelOptions& options);

// The scene file of the worked example, relative to the assets folder.
inline constexpr const char* kLevelTemplate = "templates/Level.json";

}  // namespace pb::app
