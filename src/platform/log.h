// Engine console: tagged lines on stderr. Data errors and device notices go here.
#pragma once

#include <string_view>

namespace pb {

enum class LogLevel { Info, Warning, Error };

void log(LogLevel level, std::string_view tag, std::string_view message);
inline void logInfo(std::string_view tag, std::string_view m) { log(LogLevel::Info, tag, m); }
inline void logWarning(std::string_view tag, std::string_view m) { log(LogLevel::Warning, tag, m); }
inline void logError(std::string_view tag, std::string_view m) { log(LogLevel::Error, tag, m); }
// Quiet mode drops Info lines (tests use it).
void setLogQuiet(bool quiet);

}  // namespace pb
