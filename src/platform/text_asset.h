// Text assets: plain text files of design data in `<assets>/texts/<name>.txt` (lists of
// names and the like), read once per world and kept.
//
// Names are relative paths without the ".txt": letters, digits, '_', '-', '.' and '/'
// between non-empty parts, never "." or ".." as a part, so data can only reach files
// under texts/.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/world.h"

namespace pb {

// Empty when `name` is a usable text asset name; otherwise why it is not.
std::string checkTextAssetName(std::string_view name);

// The text split at every line feed, empty entries kept ("a\n\nb\n" gives "a", "", "b", "").
// A carriage return ending an entry (a file saved with CRLF line ends) is dropped.
std::vector<std::string> splitLines(std::string_view text);

// A list of names is a few KB; anything near this is not a text asset.
inline constexpr uintmax_t kMaxTextAssetBytes = uintmax_t(1) << 20;

class TextAssets final : public WorldSystem {
public:
    using WorldSystem::WorldSystem;

    // The text of texts/<name>.txt under the world's assets folder; null with the reason in
    // `error` when the name is refused, there is no assets folder or the file is missing.
    const std::string* find(std::string_view name, std::string* error = nullptr);
    // Puts a text in place of a file (tests, generated content).
    void set(std::string name, std::string text) { texts_[std::move(name)] = std::move(text); }

private:
    std::map<std::string, std::string, std::less<>> texts_;
};

}  // namespace pb
