// Parsed design files kept for the whole run: every scene load reads the same scenes and
// prefabs, and parsing them again was a third of a load. A file is still read and checked
// at every load (a link out of the assets folder, a pipe, an oversized file are refused as
// before); only when its bytes are exactly those parsed before is the parse reused, so a
// designer's reload sees every edit, however soon after the last one it was saved. (In the
// page, whose packed assets never change, a file parsed once is not read again.)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/data.h"

namespace pb {

// parseJsonFile with the parse shared between calls on the same bytes. The document is
// shared: it must not be changed.
std::shared_ptr<const nlohmann::json> parseJsonFileCached(const std::string& file, std::vector<DataError>& errors,
                                                          const std::string& inside);

// How many parses the cache holds and how many calls it answered from them.
struct JsonFileCacheStats {
    size_t entries = 0;
    size_t hits = 0;
};
JsonFileCacheStats jsonFileCacheStats();

}  // namespace pb
