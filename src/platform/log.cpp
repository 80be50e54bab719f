/*
 * Writes tagged lines to stderr and keeps a process-wide list of strings that must not be shown.
 * log() first drops Info lines in quiet mode, then runs the message through withoutHidden, which
 * walks the list that hideInMessages fills; both take the same mutex. A value is therefore
 * replaced only in text handled after it was registered.
 */
#include "platform/log.h"

#include <atomic>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pb {

static std::atomic<bool> gQuiet{false};

void setLogQuiet(bool quiet) { gQuiet = quiet; }

namespace {
std::mutex gHiddenLock;
std::vector<std::pair<std::string, std::string>>& hidden() {
    static std::vector<std::pair<std::string, std::string>> values;
    return values;
}
}  // namespace

void hideInMessages(std::string_view value, std::string_view label) {
    if (value.size() < 8) return;
    std::lock_guard<std::mutex> lock(gHiddenLock);
    auto& all = hidden();
    // A value with "/" or "~" is written escaped in a JSON path: both forms are hidden.
    std::string escaped;
    // Each character is escaped once, so the "~" of an inserted "~1" is not escaped again: "a/b~c"
    // becomes "a~1b~0c".
    for (char c : value) escaped += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
    for (const std::string& v : {std::string(value), escaped})
        if (std::none_of(all.begin(), all.end(), [&](const auto& h) { return h.first == v; }))
            all.emplace_back(v, std::string(label));
    // Longest first, so a value that holds another is replaced whole.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

std::string withoutHidden(std::string text) {
    std::lock_guard<std::mutex> lock(gHiddenLock);
    // The search goes on behind the inserted label, so a label that holds the value cannot loop
    // forever.
    for (const auto& [value, label] : hidden())
        for (size_t at = text.find(value); at != std::string::npos; at = text.find(value, at + label.size()))
            text.replace(at, value.size(), label);
    return text;
}

void log(LogLevel level, std::string_view tag, std::string_view rawMessage) {
    if (level == LogLevel::Info && gQuiet) return;
    const std::string message = withoutHidden(std::string(rawMessage));
    const char* prefix = level == LogLevel::Error ? "error: " : (level == LogLevel::Warning ? "warning: " : "");
    std::string line;
    line.reserve(tag.size() + message.size() + 16);
    line += tag;
    line += ": ";
    line += prefix;
    line += message;
    line += '\n';
    // One fwrite for the finished line keeps lines from different threads whole.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace pb
