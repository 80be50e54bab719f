// Feeding the taps of an earlier trace back into a run: each `tap` line (canvas point,
// finger, frame) is pushed just before the frame it took effect in, so the same seed, data
// and taps give the same trace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math.h"

namespace pb {
class World;
}

namespace pb::app {

class TapReplay {
public:
    // Far past any real run's trace; a device or a runaway file stops here.
    static constexpr uintmax_t kMaxReplayBytes = uintmax_t(256) << 20;
    struct Tap {
        uint64_t frame = 0;
        Vec2 canvas;
        int finger = -1;  // -1: the mouse
    };
    // Reads the tap lines of a trace file; false with `error` naming the file and line.
    bool load(const std::string& path, std::string& error);
    // Pushes the taps due in the world's next frame.
    void feed(World& world);
    const std::vector<Tap>& taps() const { return taps_; }
    bool done() const { return next_ >= taps_.size(); }

private:
    std::vector<Tap> taps_;
    size_t next_ = 0;
};

}  // namespace pb::app
