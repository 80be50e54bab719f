/*
 * Reads the taps out of a trace and pushes them into a running world's Input. load() fills taps_
 * and sets next_ back to 0, and feed(), called before each frame, moves next_ forward through the
 * list without going back. feed() stops at the first tap not yet due, which is why load() insists
 * on frame order.
 */
#include "app/replay.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/camera.h"
#include "platform/input.h"
#include "platform/safe_file.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace pb::app {

bool TapReplay::load(const std::string& path, std::string& error) {
    std::string text, why;
    if (!readRegularFile(path, kMaxReplayBytes, text, why)) {
        error = "cannot read the trace " + path + ": " + why;
        return false;
    }
    taps_.clear();
    next_ = 0;
    size_t events = 0;
    size_t start = 0;
    for (int n = 1; start < text.size(); ++n) {
        size_t end = text.find('\n', start);
        const bool cut = end == std::string::npos;  // a run killed mid-write leaves its last line cut
        std::string_view line(text.data() + start, (cut ? text.size() : end) - start);
        start = cut ? text.size() : end + 1;
        if (line.empty()) continue;
        const std::string where = path + ":" + std::to_string(n) + ": ";
        // With exceptions off, broken text gives a discarded value, which is not an object and so
        // fails the test below.
        nlohmann::json j = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (!j.is_object() || !j.contains("event") || !j["event"].is_string()) {
            // A broken last line is forgiven only after at least one good line; a file holding
            // nothing but a cut line is refused.
            if (cut && events > 0) break;
            error = where + "expected a JSON object with an \"event\" on each line, found " +
                    (j.is_discarded() ? std::string("text that is not JSON") : "other JSON");
            return false;
        }
        // Counts lines of each event, so a run without taps still loads as a trace.
        ++events;
        if (j["event"] != "tap") continue;
        // Leaves `out` untouched on failure, so a tap without a finger keeps -1, the mouse.
        auto number = [&](const char* key, double& out) {
            auto it = j.find(key);
            if (it == j.end() || !it->is_number() || !std::isfinite(it->get<double>())) return false;
            out = it->get<double>();
            return true;
        };
        double x, y, frame, finger = -1;
        // The upper bound lies below 2^53, where a double still holds each whole number exactly,
        // and well within uint64_t.
        if (!number("x", x) || !number("y", y) || !number("frame", frame) || frame < 0 || frame > 1e15 ||
            (j.contains("finger") && !number("finger", finger))) {
            error = where + "expected a tap with numbers x, y, frame (and finger)";
            return false;
        }
        taps_.push_back({uint64_t(frame), {float(x), float(y)}, int(finger)});
    }
    if (events == 0) {
        error = path + ": expected a trace of a run (JSON lines), found no trace line";
        return false;
    }
    // Taps of one frame keep their order; frames must not go back.
    if (!std::is_sorted(taps_.begin(), taps_.end(), [](const Tap& a, const Tap& b) { return a.frame < b.frame; })) {
        error = path + ": the taps are not in frame order";
        return false;
    }
    return true;
}

void TapReplay::feed(World& world) {
    // With 41 frames done the next is 42, so taps marked 42 or lower are pushed now.
    const uint64_t upcoming = world.time().frameCount + 1;
    // A tap whose frame has passed (a trace of another build) goes in at once, in order.
    Input& input = world.system<Input>();
    const Screen& s = world.system<Screen>();
    const CanvasMapping map = fitCanvas(s);
    while (next_ < taps_.size() && taps_[next_].frame <= upcoming) {
        const Tap& t = taps_[next_++];
        // Taps are stored as canvas points, so they land on the same widget spot even when the
        // screen size differs from the traced run.
        const Vec2 screen = map.toScreen(t.canvas);
        if (t.finger < 0) {
            input.pushMouseDown(screen);
            input.pushMouseUp(screen);
        } else {
            input.pushTap(screen, t.finger);
        }
    }
}

}  // namespace pb::app
