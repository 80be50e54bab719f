// Routines: C++20 coroutines owned by a component.
//
//     Routine Bird::flyAway() {
//         co_await wait(1.0f);          // game time: stretches with the time scale
//         co_await waitRealtime(0.4f);  // real time
//         co_await nextFrame();
//         co_await land();              // another Routine, run to its end
//     }
//     startRoutine(flyAway());
//
// A routine is cancelled when its component is destroyed or its object deactivated; a
// cancelled routine never resumes and its frame (with every local) is freed.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "platform/ref.h"

namespace pb {

class Scheduler;
class Component;

class Routine {
public:
    struct promise_type {
        Scheduler* scheduler = nullptr;
        uint32_t slot = UINT32_MAX;
        std::coroutine_handle<> continuation;  // the routine awaiting this one

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    Handle release() { return std::exchange(handle_, {}); }
    bool valid() const { return bool(handle_); }

    // Awaiting a routine runs it inside the caller's routine until it ends.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> caller) noexcept;
    void await_resume() noexcept {}

private:
    Handle handle_;
};

// Names a running routine so that it can be stopped.
struct RoutineHandle {
    uint32_t slot = UINT32_MAX;
    uint32_t generation = 0;
    bool valid() const { return slot != UINT32_MAX; }
};

enum class WaitClock { Game, Real, Frame };

// The awaitable behind wait / waitRealtime / nextFrame.
struct WaitFor {
    WaitClock clock;
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
    void await_resume() const noexcept {}
};

inline WaitFor wait(double seconds) { return {WaitClock::Game, seconds}; }
inline WaitFor waitRealtime(double seconds) { return {WaitClock::Real, seconds}; }
inline WaitFor nextFrame() { return {WaitClock::Frame, 0.0}; }

// Wakes routines and delayed calls. One per world. Waking is O(log n) per routine.
class Scheduler {
public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    ~Scheduler();

    // Starts a routine owned by `owner` (may be null for world-owned routines) and runs it
    // up to its first wait.
    RoutineHandle start(Routine routine, Component* owner);
    void stop(RoutineHandle h);
    bool running(RoutineHandle h) const;

    // Delayed call in game time; skipped if `owner` (when given) is gone by then.
    void invoke(double seconds, std::function<void()> fn, const Object* owner = nullptr);
    void cancelInvokes(const Object* owner);

    // The world sets the frame's clocks before anything runs, then wakes in its routine stage.
    void setClocks(double gameTime, double realTime);
    void wake();
    double gameNow() const { return gameNow_; }

    size_t waitingCount() const { return liveCount_; }

private:
    friend struct WaitFor;
    friend struct Routine::promise_type::FinalAwaiter;
    friend class Component;

    struct Slot {
        std::coroutine_handle<> root;
        Component* owner = nullptr;
        uint32_t generation = 1;
        uint32_t nextFree = UINT32_MAX;
        bool running = false;
        bool cancelled = false;
        bool finished = false;
    };
    struct Timer {
        double time;
        uint64_t seq;
        uint32_t slot;
        uint32_t generation;
        std::coroutine_handle<> resume;
        bool operator>(const Timer& o) const { return time != o.time ? time > o.time : seq > o.seq; }
    };
    struct Call {
        double time;
        uint64_t seq;
        std::function<void()> fn;
        RefBase owner;
        bool hasOwner;
    };
    // Timers bucketed by their due time (1/128 s per bucket, 8 s ahead; later ones wait in a
    // heap): a wake touches only the buckets that came due, never the whole set.
    class TimerWheel {
    public:
        void push(const Timer& t);
        // Moves every timer due at `now` into `out`, in (time, seq) order.
        void takeDue(double now, std::vector<Timer>& out);

    private:
        static constexpr double kWidth = 1.0 / 128.0;
        static constexpr int64_t kBuckets = 1024;
        static constexpr size_t kKeptCapacity = 16;
        int64_t bucketOf(double time) const;
        std::vector<std::vector<Timer>> buckets_ = std::vector<std::vector<Timer>>(kBuckets);
        int64_t cursor_ = 0;  // first bucket that may still hold timers
        std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> far_;
    };
    static bool callLater(const Call& a, const Call& b) { return a.time != b.time ? a.time > b.time : a.seq > b.seq; }

    void schedule(WaitClock clock, double seconds, uint32_t slot, std::coroutine_handle<> h);
    void resumeSlot(uint32_t slot, std::coroutine_handle<> h);
    void finish(uint32_t slot);
    void destroySlot(uint32_t slot);
    void detachFromOwner(uint32_t slot);

    std::vector<Slot> slots_;
    uint32_t freeHead_ = UINT32_MAX;
    size_t liveCount_ = 0;
    uint64_t seq_ = 0;
    uint64_t frameStartSeq_ = 0;
    double gameNow_ = 0, realNow_ = 0;
    TimerWheel gameTimers_, realTimers_;
    std::vector<Timer> due_;
    std::vector<Timer> nextFrame_, nextFrameSwap_;
    std::vector<Call> calls_;  // a min-heap on (time, seq)
    std::vector<Timer> deferred_;
    std::vector<Call> deferredCalls_;
};

}  // namespace pb
