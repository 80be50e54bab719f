#include "platform/trace.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "platform/log.h"
#include "platform/safe_file.h"

namespace pb {

// Lines are gathered up to this much between writes (and written at once after the events
// a killed run must keep).
static constexpr size_t kTraceBufferBytes = 1 << 16;

void appendJsonString(std::string& out, std::string_view s) {
    out += '"';
    // Unsigned, so that the bytes of UTF-8 text compare above 0x20 and pass through unchanged; a
    // signed char would make them negative.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
}

TraceEvent::TraceEvent(Trace* trace, double t, std::string_view event) : trace_(trace) {
    if (!trace_) return;
    name_ = std::string(event);
    char buf[48];
    std::snprintf(buf, sizeof buf, "{\"t\":%.4f,\"event\":", t);
    line_ = buf;
    appendJsonString(line_, event);
}

TraceEvent::TraceEvent(TraceEvent&& o) noexcept
    : trace_(o.trace_), line_(std::move(o.line_)), name_(std::move(o.name_)) {
    o.trace_ = nullptr;
}

TraceEvent::~TraceEvent() {
    if (!trace_) return;
    line_ += "}\n";
    // A build key that reached a name (an object named after it) is not written out either.
    trace_->write(withoutHidden(std::move(line_)), name_);
}

void TraceEvent::key(std::string_view k) {
    line_ += ',';
    appendJsonString(line_, k);
    line_ += ':';
}

TraceEvent& TraceEvent::field(std::string_view k, std::string_view v) {
    if (!trace_) return *this;
    key(k);
    appendJsonString(line_, v);
    return *this;
}

TraceEvent& TraceEvent::field(std::string_view k, double v) {
    if (!trace_) return *this;
    key(k);
    // JSON has no way to write infinity or NaN as a number.
    if (!std::isfinite(v)) {
        line_ += "null";
        return *this;
    }
    char buf[32];
    // Six significant digits are kept, so 1234567 is written as 1.23457e+06.
    std::snprintf(buf, sizeof buf, "%.6g", v);
    line_ += buf;
    return *this;
}

TraceEvent& TraceEvent::field(std::string_view k, long long v) {
    if (!trace_) return *this;
    key(k);
    line_ += std::to_string(v);
    return *this;
}

TraceEvent& TraceEvent::field(std::string_view k, bool v) {
    if (!trace_) return *this;
    key(k);
    line_ += v ? "true" : "false";
    return *this;
}

TraceEvent& TraceEvent::field(std::string_view k, const std::vector<std::string>& values) {
    if (!trace_) return *this;
    key(k);
    line_ += '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) line_ += ',';
        appendJsonString(line_, values[i]);
    }
    line_ += ']';
    return *this;
}

Trace::~Trace() { close(); }

bool Trace::open(const std::string& path, std::string* error) {
    close();
    // "-" is standard output: a story read as it happens (the page's console, a pipe into a
    // tool), where a named file would have to be a regular one.
    if (path == "-") {
        fd_ = ::dup(STDOUT_FILENO);
        if (fd_ < 0) {
            if (error) *error = std::string("cannot write the trace to standard output: ") + std::strerror(errno);
            return false;
        }
        path_ = "standard output";
        everyLine_ = true;
        failed_ = false;
        return true;
    }
    everyLine_ = false;
    std::string why;
    // Only a new file, an empty one or an earlier trace is written over: a mistyped name must
    // never cost a design file, a save or anything else that happens to be there.
    std::FILE* f = openRegularForWriting(path, /*append=*/false, why, [](std::string_view first) {
        nlohmann::json j = nlohmann::json::parse(first, nullptr, /*allow_exceptions=*/false);
        const bool traceLine = j.is_object() && j.contains("t") && j["t"].is_number() && j.contains("event") &&
                               j["event"].is_string();
        return traceLine ? std::string()
                         : std::string("it holds something other than a trace (its first line is not a trace line); "
                                       "left as it is: name a new file, an empty one or an earlier trace");
    });
    if (!f) {
        if (error) *error = "cannot write trace file " + path + ": " + why;
        return false;
    }
    fd_ = ::dup(::fileno(f));
    std::fclose(f);
    if (fd_ < 0) {
        if (error) *error = "cannot write trace file " + path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    failed_ = false;
    return true;
}

void Trace::close() {
    if (fd_ < 0) return;
    if (!writeOut()) reportFailure();
    ::close(fd_);
    fd_ = -1;
}

bool Trace::writeOut() {
    size_t done = 0;
    while (done < pending_.size()) {
        ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            pending_.clear();
            return false;
        }
        done += size_t(n);
    }
    pending_.clear();
    return true;
}

void Trace::reportFailure() {
    if (failed_) return;
    failed_ = true;
    logError("trace",
             "cannot write trace file " + path_ + ": " + std::strerror(errno) + "; the rest of this run is not traced");
}

void Trace::flush() {
    if (fd_ >= 0 && !failed_ && !writeOut()) reportFailure();
}

void Trace::write(const std::string& line, std::string_view event) {
    if (fd_ >= 0 && !failed_) {
        pending_ += line;
        if (everyLine_ || pending_.size() >= kTraceBufferBytes ||
            std::find(flushEvents_.begin(), flushEvents_.end(), event) != flushEvents_.end())
            flush();
    }
    if (sink_ || !listeners_.empty()) {
        const std::string bare = line.substr(0, line.size() - 1);
        if (sink_) sink_(bare);
        // A listener may write events of its own (they reach every listener in turn); it must
        // not add listeners.
        for (size_t i = 0, n = listeners_.size(); i < n; ++i) listeners_[i](event, bare);
    }
}

}  // namespace pb
