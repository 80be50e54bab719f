// Shared pieces of the design-data readers (scenes, prefabs, controllers, the build list,
// sound clips), so every file reports errors the same way: file, JSON path, what was
// expected, what was found.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/data.h"

namespace pb {

// Limits that keep hostile or broken files from exhausting the stack or the memory.
inline constexpr size_t kMaxJsonDepth = 200;
// Thirty times the largest shipped scene: any file up to it is checked in well under two
// seconds and 200 MB (docs/data-format.md states it for designers).
inline constexpr uintmax_t kMaxDataFileBytes = uintmax_t(2) << 20;

// "a string (\"fast\")", "a number (3)", "an array of 2", ... for "found ..." in messages.
std::string describeJson(const nlohmann::json& j);
// A key escaped for a JSON pointer ("a/b" -> "a~1b").
std::string jsonPointerKey(std::string_view key);
// Parses text; on a syntax error adds one error at "line:column" and returns null. A key
// given twice in one object is an error at its JSON path. `quoteText` false keeps the
// text around a syntax error out of the message (files that hold keys).
std::shared_ptr<nlohmann::json> parseJsonText(std::string_view text, const std::string& file,
                                              std::vector<DataError>& errors, bool quoteText = true);
// Reads and parses a regular file of at most kMaxDataFileBytes; a missing, unreadable,
// special or oversized file is one error, and so is a file that a link leads out of the
// folder `inside` (when given).
std::shared_ptr<nlohmann::json> parseJsonFile(const std::string& file, std::vector<DataError>& errors,
                                              const std::string& inside = "", bool quoteText = true);
// The reading half of parseJsonFile: the file's text, or false with one error.
bool readDataText(const std::string& file, std::vector<DataError>& errors, const std::string& inside,
                  std::string& text);

}  // namespace pb
