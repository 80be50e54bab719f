// A scratch assets folder whose build list holds only the showcase scene (the shipped
// scenes and prefabs copied in: the game refuses links out of its assets folder), so a run starts straight in the
// showcase and keeps its stored settings out of the source tree. Used by the showcase test and the rendering benchmark.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace pb::testing_support {

inline std::string makeShowcaseAssets(const std::filesystem::path& dir, const std::string& sourceDir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    std::ofstream(dir / "game.json") << R"({"scenes": ["Showcase"]})"
                                     << "\n";
    const fs::path shipped = fs::path(sourceDir) / "assets";
    for (const char* sub : {"scenes", "prefabs", "fonts"})
        if (fs::exists(shipped / sub)) fs::copy(shipped / sub, dir / sub, fs::copy_options::recursive);
    if (fs::exists(shipped / "sounds.json")) fs::copy_file(shipped / "sounds.json", dir / "sounds.json");
    return dir.string();
}

}  // namespace pb::testing_support
