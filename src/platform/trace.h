// Trace: JSON lines of what happened, one object per line with the game time `t` and an
// `event` name. Tests and diagnosis read it; a trace without a file records nothing.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pb {

class Trace;

// Builds one line; written when it goes out of scope.
class TraceEvent {
public:
    TraceEvent(Trace* trace, double t, std::string_view event);
    TraceEvent(TraceEvent&& o) noexcept;
    TraceEvent(const TraceEvent&) = delete;
    ~TraceEvent();
    TraceEvent& field(std::string_view key, std::string_view value);
    TraceEvent& field(std::string_view key, const char* value) { return field(key, std::string_view(value)); }
    TraceEvent& field(std::string_view key, const std::string& value) { return field(key, std::string_view(value)); }
    TraceEvent& field(std::string_view key, double value);
    TraceEvent& field(std::string_view key, float value) { return field(key, double(value)); }
    TraceEvent& field(std::string_view key, long long value);
    TraceEvent& field(std::string_view key, int value) { return field(key, (long long)value); }
    TraceEvent& field(std::string_view key, bool value);
    // An array of strings.
    TraceEvent& field(std::string_view key, const std::vector<std::string>& values);

private:
    void key(std::string_view k);
    Trace* trace_;
    std::string line_;
    std::string name_;
};

class Trace {
public:
    Trace() = default;
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // Opens (truncates) the file, or standard output for "-"; false with a message on failure.
    bool open(const std::string& path, std::string* error = nullptr);
    void close();
    bool enabled() const { return fd_ >= 0 || sink_ != nullptr || !listeners_.empty(); }
    // Lines also go to this function (tests use it).
    void setSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }
    // Runners that act on what happened (the bot, run limits) listen to every line.
    using Listener = std::function<void(std::string_view event, const std::string& line)>;
    void addListener(Listener listener) { listeners_.push_back(std::move(listener)); }
    void setClock(std::function<double()> gameTime) { clock_ = std::move(gameTime); }

    TraceEvent event(std::string_view name) { return TraceEvent(enabled() ? this : nullptr, now(), name); }
    // Writes what is buffered to the file. A failed write (a full disk) is reported once.
    void flush();
    // Events after which the file is flushed at once, so a killed run keeps its story up to
    // the last of them.
    void setFlushEvents(std::vector<std::string> names) { flushEvents_ = std::move(names); }
    bool failed() const { return failed_; }

private:
    friend class TraceEvent;
    double now() const { return clock_ ? clock_() : 0.0; }
    void write(const std::string& line, std::string_view event);
    void reportFailure();
    // Whole lines wait here and reach the file only whole, so a run killed at any moment
    // leaves a trace whose every line can be read.
    bool writeOut();
    int fd_ = -1;
    std::string pending_;
    std::string path_;
    std::vector<std::string> flushEvents_;
    bool everyLine_ = false;  // standard output: read as it happens, so no line waits
    bool failed_ = false;
    std::function<void(const std::string&)> sink_;
    std::vector<Listener> listeners_;
    std::function<double()> clock_;
};

// JSON string escaping shared by the trace and other writers.
void appendJsonString(std::string& out, std::string_view s);

}  // namespace pb
