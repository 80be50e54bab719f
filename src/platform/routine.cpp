#include "platform/routine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "platform/component.h"
#include "platform/log.h"

namespace pb {

void Routine::promise_type::unhandled_exception() {
    // Game code does not throw; an escaping exception is a programming error.
    logError("routine", "exception escaped a routine");
    std::terminate();
}

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    if (p.continuation) return p.continuation;
    // The root of a routine ended: the scheduler frees it once the resume returns.
    if (p.scheduler) p.scheduler->finish(p.slot);
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(std::coroutine_handle<promise_type> caller) noexcept {
    promise_type& child = handle_.promise();
    child.scheduler = caller.promise().scheduler;
    child.slot = caller.promise().slot;
    child.continuation = caller;
    return handle_;
}

void WaitFor::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    Routine::promise_type& p = h.promise();
    if (!p.scheduler) return;  // not started through a scheduler: nothing will resume it
    p.scheduler->schedule(clock, seconds, p.slot, h);
}

Scheduler::~Scheduler() {
    for (uint32_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].root) {
            slots_[i].root.destroy();
            slots_[i].root = {};
        }
}

RoutineHandle Scheduler::start(Routine routine, Component* owner) {
    if (!routine.valid()) return {};
    uint32_t slot;
    if (freeHead_ != UINT32_MAX) {
        slot = freeHead_;
        freeHead_ = slots_[slot].nextFree;
    } else {
        slot = uint32_t(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[slot];
    Routine::Handle h = routine.release();
    h.promise().scheduler = this;
    h.promise().slot = slot;
    s.root = h;
    s.owner = owner;
    s.cancelled = false;
    s.finished = false;
    s.nextFree = UINT32_MAX;
    ++liveCount_;
    RoutineHandle handle{slot, s.generation};
    if (owner) owner->routines_.push_back(slot);
    resumeSlot(slot, h);
    return handle;
}

void Scheduler::resumeSlot(uint32_t slot, std::coroutine_handle<> h) {
    slots_[slot].running = true;
    h.resume();
    // `slots_` may have grown during the resume; index again.
    Slot& s = slots_[slot];
    s.running = false;
    if (s.finished || s.cancelled) destroySlot(slot);
}

void Scheduler::finish(uint32_t slot) { slots_[slot].finished = true; }

void Scheduler::detachFromOwner(uint32_t slot) {
    Slot& s = slots_[slot];
    if (!s.owner) return;
    auto& list = s.owner->routines_;
    auto it = std::find(list.begin(), list.end(), slot);
    if (it != list.end()) {
        *it = list.back();
        list.pop_back();
    }
    s.owner = nullptr;
}

void Scheduler::destroySlot(uint32_t slot) {
    detachFromOwner(slot);
    Slot& s = slots_[slot];
    std::coroutine_handle<> root = s.root;
    s.root = {};
    s.generation++;
    s.cancelled = false;
    s.finished = false;
    s.nextFree = freeHead_;
    freeHead_ = slot;
    --liveCount_;
    // Destroying the root frame destroys every awaited child routine with it.
    if (root) root.destroy();
}

void Scheduler::stop(RoutineHandle h) {
    if (!running(h)) return;
    Slot& s = slots_[h.slot];
    if (s.running) {
        s.cancelled = true;  // freed as soon as its resume returns
        return;
    }
    destroySlot(h.slot);
}

bool Scheduler::running(RoutineHandle h) const {
    return h.slot < slots_.size() && slots_[h.slot].generation == h.generation && slots_[h.slot].root &&
           !slots_[h.slot].cancelled;
}

void Scheduler::schedule(WaitClock clock, double seconds, uint32_t slot, std::coroutine_handle<> h) {
    Timer t{0, seq_++, slot, slots_[slot].generation, h};
    switch (clock) {
        case WaitClock::Game:
            t.time = gameNow_ + seconds;
            gameTimers_.push(t);
            break;
        case WaitClock::Real:
            t.time = realNow_ + seconds;
            realTimers_.push(t);
            break;
        case WaitClock::Frame: nextFrame_.push_back(t); break;
    }
}

void Scheduler::invoke(double seconds, std::function<void()> fn, const Object* owner) {
    Call c{gameNow_ + seconds, seq_++, std::move(fn), RefBase(owner), owner != nullptr};
    calls_.push_back(std::move(c));
    std::push_heap(calls_.begin(), calls_.end(), callLater);
}

void Scheduler::cancelInvokes(const Object* owner) {
    for (Call& c : calls_)
        if (c.hasOwner && c.owner.getObject() == owner) c.fn = nullptr;
}

int64_t Scheduler::TimerWheel::bucketOf(double time) const {
    int64_t b = int64_t(std::floor(time / kWidth));
    return b < cursor_ ? cursor_ : b;
}

void Scheduler::TimerWheel::push(const Timer& t) {
    int64_t b = bucketOf(t.time);
    if (b - cursor_ >= kBuckets)
        far_.push(t);
    else
        buckets_[size_t(b % kBuckets)].push_back(t);
}

void Scheduler::TimerWheel::takeDue(double now, std::vector<Timer>& out) {
    const size_t first = out.size();
    const int64_t last = int64_t(std::floor(now / kWidth));
    for (; cursor_ < last; ++cursor_) {
        auto& b = buckets_[size_t(cursor_ % kBuckets)];
        out.insert(out.end(), b.begin(), b.end());
        // A bucket that once held a crowd gives its room back: otherwise each of the 1024
        // keeps the most it ever held, and a long session's memory creeps up with them.
        if (b.capacity() > kKeptCapacity)
            std::vector<Timer>().swap(b);
        else
            b.clear();
    }
    // The current bucket holds timers due now and some due later in the same bucket.
    if (cursor_ == last) {
        auto& b = buckets_[size_t(cursor_ % kBuckets)];
        auto keep = std::partition(b.begin(), b.end(), [now](const Timer& t) { return t.time > now; });
        out.insert(out.end(), keep, b.end());
        b.erase(keep, b.end());
    }
    // Far timers that came within reach of the wheel (or are due).
    while (!far_.empty() && far_.top().time <= now) {
        out.push_back(far_.top());
        far_.pop();
    }
    while (!far_.empty() && bucketOf(far_.top().time) - cursor_ < kBuckets) {
        push(far_.top());
        far_.pop();
    }
    std::sort(out.begin() + long(first), out.end(), [](const Timer& a, const Timer& b) { return b > a; });
}

void Scheduler::setClocks(double gameTime, double realTime) {
    gameNow_ = gameTime;
    realNow_ = realTime;
    frameStartSeq_ = seq_;
}

void Scheduler::wake() {
    // Only waits that began before this frame can end in it: a routine that waits during
    // this frame's update (or while being woken now) goes on in a later frame.
    const uint64_t horizon = frameStartSeq_;
    constexpr double kEps = 1e-9;
    const double gameTime = gameNow_, realTime = realNow_;

    nextFrameSwap_.clear();
    std::swap(nextFrame_, nextFrameSwap_);
    for (const Timer& t : nextFrameSwap_) {
        if (t.seq >= horizon) {
            nextFrame_.push_back(t);
            continue;
        }
        if (slots_[t.slot].generation != t.generation || !slots_[t.slot].root) continue;
        resumeSlot(t.slot, t.resume);
    }

    auto drain = [&](TimerWheel& wheel, double now) {
        due_.clear();
        wheel.takeDue(now + kEps, due_);
        // Routine frames lie all over the heap: fetch a few ahead while this one runs.
        constexpr size_t kAhead = 4;
        for (size_t i = 0; i < due_.size(); ++i) {
            if (i + kAhead < due_.size()) {
                __builtin_prefetch(due_[i + kAhead].resume.address());
                __builtin_prefetch(&slots_[due_[i + kAhead].slot]);
            }
            const Timer& t = due_[i];
            if (t.seq >= horizon) {
                wheel.push(t);
                continue;
            }
            if (slots_[t.slot].generation != t.generation || !slots_[t.slot].root) continue;
            resumeSlot(t.slot, t.resume);
        }
    };
    drain(gameTimers_, gameTime);
    drain(realTimers_, realTime);

    deferredCalls_.clear();
    while (!calls_.empty()) {
        const Call& top = calls_.front();
        if (top.time > gameTime + kEps) break;
        std::pop_heap(calls_.begin(), calls_.end(), callLater);
        Call c = std::move(calls_.back());
        calls_.pop_back();
        if (c.seq >= horizon) {
            deferredCalls_.push_back(std::move(c));
            continue;
        }
        if (!c.fn) continue;
        if (c.hasOwner && !c.owner.getObject()) continue;
        c.fn();
    }
    for (Call& c : deferredCalls_) {
        calls_.push_back(std::move(c));
        std::push_heap(calls_.begin(), calls_.end(), callLater);
    }
    deferredCalls_.clear();
}

}  // namespace pb
