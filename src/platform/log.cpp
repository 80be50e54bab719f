/*
 * Builds one tagged line per call and writes it to stderr with a single fwrite; the quiet flag is
 * atomic, so one thread may switch it while others log.
 */
#include "platform/log.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace pb {

static std::atomic<bool> gQuiet{false};

void setLogQuiet(bool quiet) { gQuiet = quiet; }

void log(LogLevel level, std::string_view tag, std::string_view message) {
    if (level == LogLevel::Info && gQuiet) return;
    const char* prefix = level == LogLevel::Error ? "error: " : (level == LogLevel::Warning ? "warning: " : "");
    std::string line;
    line.reserve(tag.size() + message.size() + 16);
    line += tag;
    line += ": ";
    line += prefix;
    line += message;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace pb
