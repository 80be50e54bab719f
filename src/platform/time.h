// Clocks and the world's time. Real time comes from a Clock the world is given: a steady
// clock on the desktop, a virtual clock in headless runs and tests.
#pragma once

#include <chrono>
#include <cstdint>

namespace pb {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary start, never decreasing.
    virtual double now() = 0;
};

class SteadyClock final : public Clock {
public:
    double now() override { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Moves only when told; headless runs advance it by one frame length per frame.
class VirtualClock final : public Clock {
public:
    double now() override { return now_; }
    void advance(double seconds) { now_ += seconds > 0 ? seconds : 0; }
    void set(double t) { now_ = t > now_ ? t : now_; }

private:
    double now_ = 0;
};

struct Time {
    // Multiplies game time; 0 holds everything in game time.
    float timeScale = 1.0f;
    // Game time since start: the sum of scaled frame lengths.
    double time = 0;
    // Real time since start.
    double realtime = 0;
    // This frame's game and real length in seconds.
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    // Fixed step in game time, and what fixedUpdate sees whatever the scale.
    float fixedDeltaTime = 0.02f;
    // Longest real frame length taken into game time (a hitch is cut to this).
    float maximumDeltaTime = 1.0f / 3.0f;
    int targetFrameRate = 60;
    uint64_t frameCount = 0;
    // Game time of the fixed step being run (valid inside fixed steps).
    double fixedTime = 0;
    bool inFixedStep = false;
};

}  // namespace pb
