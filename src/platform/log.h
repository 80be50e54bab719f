// Engine console: tagged lines on stderr. Data errors and device notices go here.
#pragma once

#include <string>
#include <string_view>

namespace pb {

enum class LogLevel { Info, Warning, Error };

void log(LogLevel level, std::string_view tag, std::string_view message);
inline void logInfo(std::string_view tag, std::string_view m) { log(LogLevel::Info, tag, m); }
inline void logWarning(std::string_view tag, std::string_view m) { log(LogLevel::Warning, tag, m); }
inline void logError(std::string_view tag, std::string_view m) { log(LogLevel::Error, tag, m); }
// Quiet mode drops Info lines (tests use it).
void setLogQuiet(bool quiet);

// Values no console line or data error may show (the build's keys, read from game.json):
// each is written as its label ("<ad sdk key>") wherever it appears, whole or in a JSON
// path. Values shorter than 8 characters are not taken (they would garble every message).
// Process-wide, as the console is: a key a build ships with is a key in every world.
void hideInMessages(std::string_view value, std::string_view label);
// `text` with every hidden value replaced by its label.
std::string withoutHidden(std::string text);

}  // namespace pb
