#include "platform/trace.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace pb {

void appendJsonString(std::string& out, std::string_view s) {
    out += '"';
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
    char buf[48];
    std::snprintf(buf, sizeof buf, "{\"t\":%.4f,\"event\":", t);
    line_ = buf;
    appendJsonString(line_, event);
}

TraceEvent::TraceEvent(TraceEvent&& o) noexcept : trace_(o.trace_), line_(std::move(o.line_)) { o.trace_ = nullptr; }

TraceEvent::~TraceEvent() {
    if (!trace_) return;
    line_ += "}\n";
    trace_->write(line_);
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
    if (!std::isfinite(v)) {
        line_ += "null";
        return *this;
    }
    char buf[32];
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
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        if (error) *error = "cannot write trace file " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void Trace::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void Trace::flush() {
    if (file_) std::fflush(file_);
}

void Trace::write(const std::string& line) {
    if (file_) std::fwrite(line.data(), 1, line.size(), file_);
    if (sink_) sink_(line.substr(0, line.size() - 1));
}

}  // namespace pb
