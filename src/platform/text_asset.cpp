/*
 * Serves named design texts from memory, reading each from the assets folder on first use.
 * TextAssets::find looks in its map, then has checkTextAssetName vet the name, reads the file and
 * keeps the text only if the path stays inside the folder. Failures are not kept, so a later call
 * tries again. splitLines is a separate helper for turning such a text into entries.
 */
#include "platform/text_asset.h"

#include "platform/safe_file.h"

namespace pb {

std::string checkTextAssetName(std::string_view name) {
    if (name.empty()) return "the text asset name is empty";
    size_t partStart = 0;
    // Runs one past the last character so that the final part is checked like those before a '/'.
    // A leading, trailing or doubled slash therefore shows up as an empty part.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            std::string_view part = name.substr(partStart, i - partStart);
            if (part.empty()) return "the text asset name \"" + std::string(name) + "\" has an empty part";
            // Only a whole part of dots is refused; "a..b" passes.
            if (part == "." || part == "..")
                return "the text asset name \"" + std::string(name) + "\" may not step out of texts/";
            partStart = i + 1;
            continue;
        }
        const char c = name[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return "the text asset name \"" + std::string(name) + "\" may hold only letters, digits, _ - . and /";
    }
    return {};
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.emplace_back(line);
        // Tested after the entry is added, so an empty text gives one empty entry and a final line
        // feed gives an empty last one.
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

const std::string* TextAssets::find(std::string_view name, std::string* error) {
    // Comes before the name check, so a text put in by set() is found whatever its name.
    if (auto it = texts_.find(name); it != texts_.end()) return &it->second;
    if (std::string why = checkTextAssetName(name); !why.empty()) {
        if (error) *error = why;
        return nullptr;
    }
    const std::string& dir = world().config().assetsDir;
    if (dir.empty()) {
        if (error) *error = "there is no assets folder to read texts/" + std::string(name) + ".txt from";
        return nullptr;
    }
    const std::string path = dir + "/texts/" + std::string(name) + ".txt";
    std::string text, why;
    if (!readRegularFile(path, kMaxTextAssetBytes, text, why)) {
        if (error)
            *error =
                "the text asset " + path + (why == "missing" ? std::string(" is missing") : " cannot be used: " + why);
        return nullptr;
    }
    if (!staysInside(path, dir)) {
        if (error) *error = "the text asset " + path + " is a link that leads out of the assets folder";
        return nullptr;
    }
    // Map nodes do not move, so the returned pointer outlasts later insertions; set() on the same
    // name changes the string it points to.
    return &texts_.emplace(std::string(name), std::move(text)).first->second;
}

}  // namespace pb
