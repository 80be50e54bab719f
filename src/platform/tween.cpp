/*
 * Changes positions, rotations, scales, anchored positions and plain values over time, alone or as
 * parts of timed sequences. A maker function takes a slot in the world's TweenStore and returns a
 * handle of index and generation, which stops resolving once that slot is killed. Each frame
 * TweenManager::tween() calls update(), which advances elapsed and calls render(); that reads the
 * start values on the first move, draws the state and runs callbacks. A sequence draws its parts
 * through the same render(), so nesting works by recursion. Callbacks may kill, restart or create
 * tweens, so code that has run one looks the tween up again before going on.
 */
#include "platform/tween.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/rect_transform.h"
#include "platform/tween_animation.h"

namespace pb {

namespace {

// Stands for "no parent" in TweenData::parent, because 0 is a valid slot index.
constexpr uint32_t kNone = UINT32_MAX;
// A frame long enough to hold more loops of a short sequence than this runs only the
// last ones; the values still end right.
constexpr int64_t kMaxLoopsPerFrame = 64;

// Decides which fields of TweenData count: most kinds mix from and to, Rotate also keeps
// quaternions, shakes add an offset to the start value, and Sequence only drives its parts.
enum class TweenKind : uint8_t {
    Move,
    Rotate,
    Scale,
    ShakePosition,
    ShakeRotation,
    ShakeScale,
    AnchorPos,
    Value,
    Sequence
};

// Every kind of value travels as a Vec4, so one mix() serves them all; components that a type
// lacks are zero.
Vec4 v4(Vec3 v) { return {v.x, v.y, v.z, 0.0f}; }
Vec4 v4(Vec2 v) { return {v.x, v.y, 0.0f, 0.0f}; }
Vec4 v4(Color c) { return {c.r, c.g, c.b, c.a}; }
Vec3 v3(Vec4 v) { return {v.x, v.y, v.z}; }
Vec4 add(Vec4 a, Vec4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }

// Exact at both ends, unclamped between (eases may overshoot).
float mix(float a, float b, float e) { return e == 0.0f ? a : (e == 1.0f ? b : a + (b - a) * e); }
Vec4 mix(Vec4 a, Vec4 b, float e) { return {mix(a.x, b.x, e), mix(a.y, b.y, e), mix(a.z, b.z, e), mix(a.w, b.w, e)}; }

// Spherical interpolation the short way round, not clamped (eases such as Back overshoot).
Quat slerpUnclamped(Quat a, Quat b, float e) {
    // Returning the ends unchanged keeps rounding out of the final pose and leaves the sign of b
    // as given.
    if (e == 0.0f) return a;
    if (e == 1.0f) return b;
    float d = dot(a, b);
    // q and -q are the same rotation, so flipping b when the dot product is negative picks the
    // shorter arc.
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // For nearly equal rotations sin(theta) approaches zero and the division below would lose
    // precision, so a normalized straight mix is used. The limit 0.9995 is a theta of about 0.03
    // radians.
    if (d > 0.9995f) {
        return Quat{a.x + (b.x - a.x) * e, a.y + (b.y - a.y) * e, a.z + (b.z - a.z) * e, a.w + (b.w - a.w) * e}
            .normalized();
    }
    float theta = std::acos(std::min(d, 1.0f));
    float s = std::sin(theta);
    // The weights stay valid outside 0..1: at e = 1.1 wa turns negative and the result swings past
    // b along the same arc.
    float wa = std::sin((1.0f - e) * theta) / s, wb = std::sin(e * theta) / s;
    return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

// An even z and an even angle around the z axis spread the directions evenly over the sphere. Each
// call takes two numbers from the generator.
Vec3 randomUnit(Random& rng) {
    float z = rng.range(-1.0f, 1.0f);
    float a = rng.range(0.0f, 2.0f * std::numbers::pi_v<float>);
    // Rounding could push 1 - z * z slightly below zero, and the root of that would be NaN.
    float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * std::cos(a), r * std::sin(a), z};
}

// Keeps only the axes that shake, at unit length.
Vec3 masked(Vec3 v, Vec3 strength) {
    // An axis with zero strength is dropped before the length is restored. Callers test for a zero
    // result, which means that v had nothing left on the shaking axes.
    Vec3 m{strength.x != 0.0f ? v.x : 0.0f, strength.y != 0.0f ? v.y : 0.0f, strength.z != 0.0f ? v.z : 0.0f};
    return m.normalized();
}

}  // namespace

// A part is named by index and generation, so one that was killed separately is noticed and
// skipped. The length covers its delay and all its loops, in sequence seconds.
struct SeqChild {
    uint32_t index, generation;
    double start, length;
};
// Kept sorted by time; callbacks at the same time stay in the order they were inserted.
struct SeqCallback {
    double at;
    std::function<void()> fn;
};

// What few tweens need; kept apart so that the common ones stay small.
struct TweenExtra {
    std::string id;
    std::function<void()> onComplete, onStepComplete, onUpdate;
    // progress() uses the curve only when this is set and the ease is Ease::Curve.
    bool hasCurve = false;
    AnimationCurve curve;
    ShakeSettings shake;
    // Filled by makeShake() when the tween starts, then reused by every loop and restart.
    std::vector<Vec3> shakePoints;
    std::function<void(const Vec4&)> setter;
    // Sequences: parts sorted by start time, callbacks, length of one pass.
    std::vector<SeqChild> children;
    std::vector<SeqCallback> callbacks;
    // length grows as parts, intervals and callbacks are added, and is copied to
    // TweenData::duration each time. lastStart is where the latest part was inserted, which is
    // where join() places the next one.
    double length = 0, lastStart = 0;
    int64_t loop = 0;     // loop last drawn
    double position = 0;  // sequence time last drawn
    // True until the first draw, so that parts and callbacks at time 0 exactly are taken in once
    // and not passed over as already done.
    bool freshPass = true;
};

// The state of one slot. Slots are reused, and everything but the generation is reset when a new
// tween moves in.
struct TweenData {
    // Raised at each kill, so handles to the tween that used the slot before no longer match.
    uint32_t generation = 1;
    bool used = false;
    TweenKind kind = TweenKind::Move;
    // With relative set, the goal is an offset that startup() adds to the start value.
    bool local = false, relative = false, realTime = false, autoKill = true;
    bool playing = true, started = false, complete = false;
    bool orphan = false;  // its target or link was already destroyed when it was given
    // Bit 1 is x, 2 is y and 4 is z; 7 moves all three.
    uint8_t axes = 7;
    RotateMode rotateMode = RotateMode::Shortest;
    LoopType loopType = LoopType::Restart;
    Ease ease = kDefaultEase;
    float overshoot = kEaseDefault, period = kEaseDefault;
    int loops = 1;  // -1: for ever
    // The duration is that of one loop. The delay comes once, before the first loop, and not
    // between loops.
    float duration = 0, delay = 0;
    // Seconds since the start, delay included. It is not advanced for a part of a sequence, whose
    // time comes from the sequence.
    double elapsed = 0;
    // update() leaves a tween alone in the frame that made it, so callers can finish setting it up
    // before it moves.
    uint64_t spawnFrame = 0;
    uint32_t parent = kNone;
    RefBase target;         // what moves; the tween dies with it
    Ref<GameObject> owner;  // the object the tween belongs to, for ids
    RefBase link;           // a second object the tween dies with
    // goal keeps what the caller asked for; to is worked out from it in startup(), once the start
    // value is known.
    Vec4 goal{}, from{}, to{};
    Quat qFrom, qTo;
    std::unique_ptr<TweenExtra> extra;

    // Creates the extra data on first use, so merely reading through it would allocate; readers
    // test the pointer first where it may be empty.
    TweenExtra& x() {
        if (!extra) extra = std::make_unique<TweenExtra>();
        return *extra;
    }
    bool finite() const { return loops >= 0; }
    // Leaves out the delay. It is negative for an endless tween, so check finite() before relying
    // on it.
    double total() const { return double(duration) * loops; }
    // Loops count from 0, so unless the type is Restart the odd ones run backward.
    bool forwardLoop(int64_t loop) const { return loopType == LoopType::Restart || loop % 2 == 0; }
    // A reference that was never set does not count as dead: value tweens and sequences have no
    // target. One that was set and now yields nothing ends the tween.
    bool alive() const {
        return !orphan && (!target.wasSet() || target.getObject()) && (!link.wasSet() || link.getObject());
    }
    // The cast holds only for kinds that target a GameObject; an AnchorPos tween targets a
    // RectTransform.
    GameObject* targetObject() const { return static_cast<GameObject*>(target.getObject()); }
};

// Tweens in fixed blocks: indexing costs two loads, and references stay good while
// callbacks add tweens.
class TweenSlots {
public:
    // The upper bits choose the block and the low eight the place in it: index 300 is block 1,
    // place 44.
    TweenData& operator[](size_t i) { return blocks_[i >> kShift][i & kMask]; }
    const TweenData& operator[](size_t i) const { return blocks_[i >> kShift][i & kMask]; }
    size_t size() const { return size_; }
    void emplace_back() {
        // A new block is due when the size is a multiple of 256. Growing blocks_ moves only the
        // pointers, so the TweenData objects stay where they are.
        if ((size_ & kMask) == 0) blocks_.push_back(std::make_unique<TweenData[]>(kBlock));
        ++size_;
    }

private:
    static constexpr size_t kShift = 8, kBlock = size_t(1) << kShift, kMask = kBlock - 1;
    std::vector<std::unique_ptr<TweenData[]>> blocks_;
    size_t size_ = 0;
};

// Holds all tweens of one world and does the work behind the handles. Handles refer to it weakly,
// so they can outlast it.
class TweenStore {
public:
    explicit TweenStore(World& w) : world(w) {}

    World& world;
    // Copied into each handle. TweenManager sets it right after construction, before any handle
    // can be made.
    std::weak_ptr<TweenStore> self;
    TweenSlots slots;
    std::vector<uint32_t> freeList;
    struct Entry {
        uint32_t index, generation;
    };
    // May hold stale entries, since kill() leaves them in place and update() removes them after
    // its loop.
    std::vector<Entry> active;  // tweens that run on their own, in creation order
    // Counts used slots, parts of sequences included.
    size_t alive = 0;
    // Above 0 while callbacks may run: a tween killed then (maybe by its own callback)
    // keeps its callbacks and parts in the graveyard until the outermost call ends.
    int busy = 0;
    std::vector<std::unique_ptr<TweenExtra>> graveyard;

    void enter() { ++busy; }
    // Calls nest, for example when a callback completes another tween; only the outermost leave()
    // empties the graveyard.
    void leave() {
        if (--busy == 0) graveyard.clear();
    }

    // Null when the slot was freed or has since passed to another tween.
    TweenData* get(uint32_t i, uint32_t gen) {
        if (i >= slots.size()) return nullptr;
        TweenData& t = slots[i];
        return t.used && t.generation == gen ? &t : nullptr;
    }
    // `keep` holds the store alive for as long as the caller uses the returned pointer, so it must
    // stay in scope beside it.
    static TweenData* resolve(const Tween& h, std::shared_ptr<TweenStore>& keep) {
        keep = h.store_.lock();
        return keep ? keep->get(h.index_, h.generation_) : nullptr;
    }
    static uint32_t indexOf(const Tween& h) { return h.index_; }
    static uint32_t generationOf(const Tween& h) { return h.generation_; }
    // Uses the slot's present generation, so i must be a slot in use.
    Tween handle(uint32_t i) { return Tween(self, i, slots[i].generation); }
    Sequence sequenceHandle(uint32_t i) { return Sequence(self, i, slots[i].generation); }

    uint32_t create(TweenKind kind) {
        uint32_t i;
        if (!freeList.empty()) {
            i = freeList.back();
            freeList.pop_back();
        } else {
            i = uint32_t(slots.size());
            slots.emplace_back();
        }
        TweenData& t = slots[i];
        uint32_t gen = t.generation;
        // The reset would set the generation back to 1 and could bring old handles to life again,
        // so it is saved and restored around it.
        t = TweenData{};
        t.generation = gen;
        t.used = true;
        t.kind = kind;
        t.spawnFrame = world.time().frameCount;
        // Linear keeps the parts at their given times, where the default ease could warp them. The
        // extra data is made now because the sequence code uses it unchecked.
        if (kind == TweenKind::Sequence) {
            t.ease = Ease::Linear;
            t.x();
        }
        // Every tween begins as one that runs by itself; insert() may later give it a parent, and
        // update() then drops the entry.
        active.push_back({i, gen});
        ++alive;
        return i;
    }

    // Frees the slot and, for a sequence, those of its parts. It runs no callbacks and leaves the
    // target as last drawn.
    void kill(uint32_t i) {
        TweenData& t = slots[i];
        if (!t.used) return;
        // Marked dead before anything else, so the handles are void at once and a second kill of
        // the same tween does nothing.
        t.used = false;
        t.generation++;
        --alive;
        if (t.extra) {
            for (const SeqChild& c : t.extra->children)
                if (get(c.index, c.generation)) kill(c.index);
            // Further up the call stack a callback may be running from this data or walk() may be
            // looping over its children, so it has to outlive the kill.
            if (busy > 0)
                graveyard.push_back(std::move(t.extra));
            else
                t.extra.reset();
        }
        t.target.reset();
        t.owner.reset();
        t.link.reset();
        t.parent = kNone;
        freeList.push_back(i);
    }

    // --- values ---

    float progress(const TweenData& t, float frac) const {
        // The curve's value is used as it comes and may leave 0..1; mix() accepts that.
        if (t.ease == Ease::Curve && t.extra && t.extra->hasCurve) return t.extra->curve.evaluate(frac);
        return easeValue(t.ease, frac, t.overshoot, t.period);
    }

    // Reads the start values (the first time the tween moves).
    void startup(TweenData& t) {
        // Stays set through restart() and rewind(), so a replay uses the first start values and
        // does not read the target again.
        t.started = true;
        // These kinds have no GameObject target, so o stays null and their cases must not use it.
        GameObject* o = t.kind == TweenKind::AnchorPos || t.kind == TweenKind::Value || t.kind == TweenKind::Sequence
                            ? nullptr
                            : t.targetObject();
        switch (t.kind) {
            case TweenKind::Move: {
                Vec3 p = t.local ? o->transform().localPosition() : o->transform().position();
                t.from = v4(p);
                // With a start of x = 2 and a goal of 3, a relative move ends at 5 and an absolute
                // one at 3.
                t.to = t.relative ? add(t.from, t.goal) : t.goal;
                break;
            }
            case TweenKind::Rotate: {
                Quat q = t.local ? o->transform().localRotation() : o->transform().rotation();
                t.qFrom = q;
                // Both forms are prepared: the quaternions serve the shortest turn, the Euler
                // angles the other modes. A relative goal is added angle by angle.
                t.from = v4(q.eulerAngles());
                t.to = t.relative ? add(t.from, t.goal) : t.goal;
                t.qTo = Quat::euler(v3(t.to));
                break;
            }
            case TweenKind::Scale:
                t.from = v4(o->transform().localScale());
                t.to = t.relative ? add(t.from, t.goal) : t.goal;
                break;
            case TweenKind::ShakePosition:
                t.from = v4(o->transform().localPosition());
                makeShake(t);
                break;
            case TweenKind::ShakeRotation:
                t.qFrom = o->transform().localRotation();
                makeShake(t);
                break;
            case TweenKind::ShakeScale:
                t.from = v4(o->transform().localScale());
                makeShake(t);
                break;
            case TweenKind::AnchorPos: {
                auto* rect = static_cast<RectTransform*>(t.target.getObject());
                t.from = v4(rect->anchoredPosition);
                t.to = t.relative ? add(t.from, t.goal) : t.goal;
                break;
            }
            // The start value was given by the maker, so only the goal remains to be worked out.
            case TweenKind::Value: t.to = t.relative ? add(t.from, t.goal) : t.goal; break;
            case TweenKind::Sequence: {
                TweenExtra& x = t.x();
                x.loop = 0;
                x.position = 0;
                x.freshPass = true;
                break;
            }
        }
    }

    // Offsets from the start, one per shake, each turned from the one before by up to
    // `randomness` degrees; fading ones shrink toward the end.
    void makeShake(TweenData& t) {
        TweenExtra& x = t.x();
        const ShakeSettings& s = x.shake;
        Random& rng = world.random();
        // The count is shakes per second times seconds, rounded, and at least one: vibrato 10 over
        // 0.5 s gives 5 points.
        int n = std::max(1, int(std::lround(double(std::max(0, s.vibrato)) * t.duration)));
        float randomness = std::clamp(s.randomness, 0.0f, 180.0f);
        x.shakePoints.assign(size_t(n), Vec3{});
        // Without strength the points stay zero, the target holds still and no random numbers are
        // used.
        if (s.strength == Vec3{}) return;
        Vec3 dir = masked(randomUnit(rng), s.strength);
        // The random direction may have nothing on the shaking axes; the diagonal across those
        // axes then stands in.
        if (dir == Vec3{}) dir = masked({1, 1, 1}, s.strength);
        for (int k = 0; k < n; ++k) {
            // With 5 points the factors are 1, 0.8, 0.6, 0.4 and 0.2.
            float amp = s.fadeOut ? float(n - k) / float(n) : 1.0f;
            x.shakePoints[size_t(k)] = scale(dir, s.strength) * amp;
            // Each shake swings to the opposite side of the one before. The random turn is added
            // to that, so a randomness of 0 gives a plain back and forth.
            Vec3 back = -dir;
            // Crossing with a random direction gives a random axis at right angles to `back`; it
            // is zero if the two happen to be parallel.
            Vec3 axis = cross(back, randomUnit(rng)).normalized();
            Vec3 next = axis == Vec3{} ? back : Quat::angleAxis(rng.range(-randomness, randomness), axis) * back;
            // The turn can bring in an axis that should not shake, so the mask is applied again.
            next = masked(next, s.strength);
            dir = next == Vec3{} ? back : next;
        }
    }

    static Vec3 shakeOffset(const TweenExtra& x, float e) {
        const auto& pts = x.shakePoints;
        // No offset at or beyond either end, so the target rests exactly on its start value there,
        // even when an ease overshoots.
        if (e <= 0.0f || e >= 1.0f || pts.empty()) return {};
        size_t n = pts.size();
        // The n points plus rest at both ends make n + 1 equal stretches. With 3 points and e =
        // 0.5, s is 2 and the result is exactly the second point.
        float s = e * float(n + 1);
        size_t k = std::min(size_t(s), n);
        Vec3 a = k == 0 ? Vec3{} : pts[k - 1];
        Vec3 b = k == n ? Vec3{} : pts[k];
        return lerpUnclamped(a, b, s - float(k));
    }

    // Sets the target to the state at time fraction `frac` of a loop.
    void apply(TweenData& t, float frac) {
        // Needs a started tween with a living target; render() and resetToStart() see to both
        // first.
        float e = progress(t, frac);
        switch (t.kind) {
            case TweenKind::Move: {
                Transform& tr = t.targetObject()->transform();
                Vec3 p = v3(mix(t.from, t.to, e));
                // Axes outside the mask keep whatever value they have now, read afresh at each
                // draw, so a tween on x and another on y can run together.
                if (t.axes != 7) {
                    // A root's world position is its local one, without rebuilding its matrix.
                    Vec3 cur = t.local || !tr.parent() ? tr.localPosition() : tr.position();
                    for (int a = 0; a < 3; ++a)
                        if (!(t.axes & (1 << a))) p[a] = cur[a];
                }
                if (t.local)
                    tr.setLocalPosition(p);
                else
                    tr.setPosition(p);
                break;
            }
            case TweenKind::Rotate: {
                Transform& tr = t.targetObject()->transform();
                // Mixing Euler angles can turn further than half a circle: from 0 to 360 degrees
                // is a full turn, while the shortest way between the same two is no movement.
                Quat q = t.rotateMode == RotateMode::Shortest ? slerpUnclamped(t.qFrom, t.qTo, e)
                                                              : Quat::euler(v3(mix(t.from, t.to, e)));
                if (t.local)
                    tr.setLocalRotation(q);
                else
                    tr.setRotation(q);
                break;
            }
            case TweenKind::Scale: t.targetObject()->transform().setLocalScale(v3(mix(t.from, t.to, e))); break;
            case TweenKind::ShakePosition:
                t.targetObject()->transform().setLocalPosition(v3(t.from) + shakeOffset(*t.extra, e));
                break;
            case TweenKind::ShakeRotation: {
                Vec3 off = shakeOffset(*t.extra, e);
                // With no offset the start rotation is set unchanged, so the shake ends on it
                // exactly.
                t.targetObject()->transform().setLocalRotation(off == Vec3{} ? t.qFrom : t.qFrom * Quat::euler(off));
                break;
            }
            case TweenKind::ShakeScale:
                t.targetObject()->transform().setLocalScale(v3(t.from) + shakeOffset(*t.extra, e));
                break;
            case TweenKind::AnchorPos: {
                auto* rect = static_cast<RectTransform*>(t.target.getObject());
                Vec4 p = mix(t.from, t.to, e);
                // Only the masked components are written, so the other keeps its present value.
                if (t.axes & 1) rect->anchoredPosition.x = p.x;
                if (t.axes & 2) rect->anchoredPosition.y = p.y;
                break;
            }
            case TweenKind::Value:
                if (t.extra && t.extra->setter) t.extra->setter(mix(t.from, t.to, e));
                break;
            case TweenKind::Sequence: break;  // drawn by renderSequence
        }
    }

    // --- timeline ---

    struct LoopPoint {
        int64_t loop;
        double local;  // time into the loop, 0..duration
    };
    // Turns time without the delay into a loop and a time inside it. With duration 2 and 3 loops,
    // 3 s is loop 1 at 1 s.
    static LoopPoint pointAt(const TweenData& t, double p) {
        if (t.duration <= 0.0f) return {t.finite() ? std::max(0, t.loops - 1) : 0, 0.0};
        // The very end belongs to the last loop at its full length, not to the start of a loop
        // that does not exist: 6 s in that example is loop 2 at 2 s.
        if (t.finite() && p >= t.total()) return {t.loops - 1, double(t.duration)};
        auto loop = int64_t(std::floor(p / t.duration));
        // The clamp takes up rounding in the division, which could leave the local time just
        // outside the loop.
        return {loop, std::clamp(p - double(loop) * t.duration, 0.0, double(t.duration))};
    }
    // Time fraction of a loop point, turned round on the backward loops of a yoyo.
    static float fracAt(const TweenData& t, LoopPoint pt) {
        // A tween without duration counts as at the end of its loop, so it jumps straight to its
        // end value. A yoyo with an even number of loops therefore finishes on its start value.
        float f = t.duration > 0.0f ? float(pt.local / t.duration) : 1.0f;
        return t.forwardLoop(pt.loop) ? f : 1.0f - f;
    }
    static int64_t loopsDone(const TweenData& t, double p) {
        // An endless tween without duration has no countable loops; render() reports one step for
        // each draw instead.
        if (t.duration <= 0.0f) return t.finite() ? t.loops : 0;
        if (t.finite() && p >= t.total()) return t.loops;
        return int64_t(std::floor(p / t.duration));
    }

    // Puts a started tween back on its start values.
    void resetToStart(uint32_t i) {
        TweenData& t = slots[i];
        if (!t.started) return;
        if (t.kind == TweenKind::Sequence) {
            TweenExtra& x = t.x();
            // Walking back to 0 returns the parts to their own starts in reverse order, with
            // callbacks off.
            walk(i, t.generation, x.position, 0.0, false, false);
            // The walk can run a value setter, which may kill the sequence.
            if (!get(i, t.generation)) return;
            x.loop = 0;
            x.position = 0;
            x.freshPass = true;
        } else if (t.alive()) {
            // Draws the start state without touching elapsed or playing; restart() and rewind()
            // set those afterwards.
            apply(t, 0.0f);
        }
        t.complete = false;
    }

    // Moves tween i along its own timeline (delay included) from `prev` to `pos`, draws it
    // there and, going forward with `callbacks`, runs its callbacks. Returns false when the
    // tween was killed on the way.
    bool render(uint32_t i, double prev, double pos, bool callbacks) {
        // The slot is looked up by index and generation after each callback, because the tween may
        // be dead or the slot taken by a new one.
        TweenData* t = &slots[i];
        const uint32_t gen = t->generation;
        if (!t->alive()) {
            kill(i);
            return false;
        }
        // Nothing is drawn during the delay, and the start values are not read until it ends.
        // Coming back over that edge puts the target on its start values.
        if (pos < t->delay) {
            if (t->started && prev >= t->delay) resetToStart(i);
            return get(i, gen) != nullptr;
        }
        if (!t->started) startup(*t);
        // pp and p are the old and new times with the delay taken off.
        const double pp = std::max(prev - t->delay, 0.0), p = pos - t->delay;
        // True when this draw takes in the very beginning; loops are then counted from zero, not
        // from the previous time.
        const bool fromStart = prev < t->delay || prev <= 0.0;
        if (t->kind == TweenKind::Sequence) {
            if (!renderSequence(i, gen, p, callbacks)) return false;
            t = &slots[i];
        } else {
            apply(*t, fracAt(*t, pointAt(*t, p)));
        }
        // Remembered so that completion is reported once, on the draw that reaches the end. Moving
        // back before the end clears the flag and it can be reported again.
        const bool wasComplete = t->complete;
        t->complete = t->finite() && p >= t->total();
        // Going backward is silent. A draw that does not move in time counts only at the
        // beginning, which lets parts without length report.
        if (!callbacks || pos < prev || (pos == prev && !fromStart)) return true;

        if (t->extra && t->extra->onUpdate) {
            if (!call(i, gen, &TweenExtra::onUpdate)) return false;
            t = &slots[i];
        }
        if (t->extra && t->extra->onStepComplete) {
            int64_t steps;
            if (t->duration <= 0.0f && !t->finite())
                steps = 1;
            else
                steps = loopsDone(*t, p) - (fromStart ? 0 : loopsDone(*t, pp));
            // loopsDone() gives the full count for a tween without duration at any time, so one
            // already complete must not report those loops again.
            if (t->duration <= 0.0f && t->finite() && wasComplete) steps = 0;
            for (int64_t k = 0; k < steps; ++k) {
                if (!call(i, gen, &TweenExtra::onStepComplete)) return false;
                t = &slots[i];
                if (!t->extra->onStepComplete) break;
            }
        }
        if (t->complete && !wasComplete) {
            // A part is neither stopped nor killed when it ends, since its sequence may loop or be
            // rewound and draw it again. It goes when the sequence is killed.
            if (t->parent == kNone) t->playing = false;
            if (t->extra && t->extra->onComplete) {
                if (!call(i, gen, &TweenExtra::onComplete)) return false;
                t = &slots[i];
            }
            // A callback may have restarted it.
            if (t->complete && t->autoKill && t->parent == kNone) {
                kill(i);
                return false;
            }
        }
        return true;
    }

    // Runs a callback of tween i (which has it); false when the tween died in it. The
    // function is held aside while it runs, so it may replace itself or kill its tween.
    bool call(uint32_t i, uint32_t gen, std::function<void()> TweenExtra::*member) {
        std::function<void()> fn = std::move(slots[i].extra.get()->*member);
        // The member is emptied so that a function set during the call can be told apart from the
        // old one.
        slots[i].extra.get()->*member = nullptr;
        fn();
        TweenData* t = get(i, gen);
        if (!t) return false;
        // A function that the callback set stays; otherwise the old one is put back for the next
        // time.
        std::function<void()>& now = t->x().*member;
        if (!now) now = std::move(fn);
        return true;
    }

    // Sequence time of a loop point (the sequence's own ease shapes it).
    double seqTime(const TweenData& t, LoopPoint pt) {
        double len = t.extra->length;
        if (len <= 0.0) return 0.0;
        // With length 4 and a linear ease, a quarter of the loop is sequence time 1. On a backward
        // loop fracAt() has already turned the fraction round.
        return len * double(progress(t, fracAt(t, pt)));
    }

    // Brings the parts from the time last drawn to time p. It returns false when the sequence was
    // killed on the way, and its saved position is then left alone.
    bool renderSequence(uint32_t i, uint32_t gen, double p, bool callbacks) {
        TweenData& t = slots[i];
        TweenExtra& x = *t.extra;
        const LoopPoint b = pointAt(t, p);
        const double target = seqTime(t, b);
        // Within the same loop, or going back to an earlier one, a single walk from the last
        // position is enough.
        if (b.loop <= x.loop) {
            if (!walk(i, gen, x.position, target, callbacks, x.freshPass)) return false;
        } else {
            const double len = x.length;
            auto endOf = [&](int64_t loop) { return t.forwardLoop(loop) ? len : 0.0; };
            // The loop last drawn is finished first, so that its remaining parts and callbacks are
            // not lost.
            double cur = endOf(x.loop);
            if (!walk(i, gen, x.position, cur, callbacks, x.freshPass)) return false;
            // Going from loop 0 to loop 100 begins again at loop 37, which leaves 64 loops to
            // play; the callbacks of the loops passed over do not run.
            for (int64_t k = std::max(x.loop + 1, b.loop - kMaxLoopsPerFrame + 1); k <= b.loop; ++k) {
                const bool fwd = t.forwardLoop(k);
                // A restarting pass begins from the start values; a yoyo pass from where
                // the one before it ended.
                const double begin = fwd ? 0.0 : len;
                // Jumping to the start of the pass is done without callbacks, as it is not playing
                // time.
                if (cur != begin && !walk(i, gen, cur, begin, false, false)) return false;
                cur = k == b.loop ? target : endOf(k);
                // A forward pass begins at 0 and includes what lies exactly there; otherwise a
                // part or callback at time 0 would be left out after the first loop.
                if (!walk(i, gen, begin, cur, callbacks, fwd)) return false;
            }
        }
        TweenExtra& y = *slots[i].extra;
        y.loop = b.loop;
        y.position = target;
        y.freshPass = false;
        return true;
    }

    // Draws the parts of a sequence from sequence time `from` to `to`, in time order
    // (reverse order going backward); `inclusive` also takes in parts starting at `from`.
    bool walk(uint32_t i, uint32_t gen, double from, double to, bool callbacks, bool inclusive) {
        // No time passes, so there is nothing to draw, except on a first pass that may have parts
        // at this very time.
        if (from == to && !inclusive) return true;
        // Parts cannot be added once a sequence has started, and a sequence killed on the
        // way keeps its parts in the graveyard, so this reference stays good.
        const TweenExtra& x = *slots[i].extra;
        auto draw = [&](const SeqChild& c) {
            // A part killed by itself is left out and the sequence goes on without it.
            if (!get(c.index, c.generation)) return true;
            // Turns sequence time into the part's own time: for a part at 1 s lasting 2 s, a walk
            // from 0.5 to 2 becomes 0 to 1.
            double cf = std::clamp(from - c.start, 0.0, c.length), ct = std::clamp(to - c.start, 0.0, c.length);
            // The result is ignored on purpose, because losing one part does not end the walk;
            // only the death of the sequence does.
            render(c.index, cf, ct, callbacks);
            return get(i, gen) != nullptr;
        };
        if (to >= from) {
            for (const SeqChild& c : x.children) {
                double end = c.start + c.length;
                // A part that ended at or before `from` was already drawn to its end. Only an
                // inclusive walk takes in one ending right at `from`, such as a part without
                // length at time 0.
                bool touched = c.start <= to && (end > from || (inclusive && end >= from));
                if (touched && !draw(c)) return false;
            }
            // The sequence's own callbacks run after all parts of this walk are drawn, so they see
            // the state at `to` and not the one at their own time.
            if (callbacks)
                for (const SeqCallback& cb : x.callbacks)
                    if ((cb.at > from || (inclusive && cb.at >= from)) && cb.at <= to) {
                        cb.fn();
                        if (!get(i, gen)) return false;
                    }
        } else {
            // Going backward, the earliest part is drawn last, so its values win when several
            // parts move the same target.
            for (auto it = x.children.rbegin(); it != x.children.rend(); ++it) {
                double end = it->start + it->length;
                if (it->start < from && end >= to && !draw(*it)) return false;
            }
        }
        return true;
    }

    // --- control ---

    void completeNow(uint32_t i) {
        TweenData& t = slots[i];
        if (t.complete) return;
        // With duration 2 and 5 s played, the tween is in loop 2, so it becomes one of 3 loops
        // ending at 6 s. It stays finite after that.
        if (!t.finite()) {
            // An endless tween stops at the end of the loop it is in.
            LoopPoint pt = pointAt(t, std::max(t.elapsed - t.delay, 0.0));
            t.loops = int(std::min<int64_t>(pt.loop + 1, INT32_MAX));
        }
        double prev = t.elapsed;
        // Stored before render(), so a callback that restarts the tween has the last word on
        // elapsed.
        t.elapsed = t.delay + t.total();
        enter();
        render(i, prev, t.elapsed, true);
        leave();
    }

    // Every tween that runs on its own and belongs to `o` (with `id`, when given).
    template <class F>
    int forOwned(const GameObject& o, const std::string_view* id, F&& f) {
        // The matches are gathered first because f may run callbacks that kill tweens or add to
        // `active`.
        std::vector<Entry> hits;
        for (const Entry& e : active) {
            TweenData* t = get(e.index, e.generation);
            // Parts are left out, since their sequence controls them. The owner is the target's
            // object, or the linked one after setLink().
            if (!t || t->parent != kNone || t->owner.getObject() != &o) continue;
            if (id && (!t->extra || t->extra->id != *id)) continue;
            hits.push_back(e);
        }
        int n = 0;
        for (const Entry& e : hits)
            if (get(e.index, e.generation)) {
                f(e.index);
                ++n;
            }
        return n;
    }

    void update(float dt, float unscaledDt) {
        enter();
        const uint64_t frame = world.time().frameCount;
        // Tweens added by callbacks during the loop lie beyond n and wait for a later update.
        const size_t n = active.size();
        for (size_t k = 0; k < n; ++k) {
            // Copied, since a callback that creates a tween can make `active` reallocate.
            Entry e = active[k];
            TweenData* t = get(e.index, e.generation);
            if (!t || t->parent != kNone) continue;
            double d = t->realTime ? unscaledDt : dt;
            if (!t->playing || d <= 0.0 || t->spawnFrame == frame) {
                // Paused, finished or held: it does not move, but dies with its target.
                if (!t->alive()) kill(e.index);
                continue;
            }
            double prev = t->elapsed;  // render() kills it if its target is gone
            // Advanced before drawing, so that a restart() from a callback is not overwritten
            // afterwards.
            t->elapsed += d;
            render(e.index, prev, t->elapsed, true);
        }
        leave();
        // Entries go only after the loop, as removing them earlier would shift the ones still to
        // come. A tween with a parent does not return to this list.
        std::erase_if(active, [this](const Entry& e) {
            TweenData* t = get(e.index, e.generation);
            return !t || t->parent != kNone;
        });
    }

    // --- making ---

    uint32_t makeOn(TweenKind kind, GameObject& o, Vec4 goal, float duration) {
        uint32_t i = create(kind);
        TweenData& t = slots[i];
        t.orphan = !o.alive();  // made on an object destroyed earlier in the frame
        t.target.assign(&o);
        t.owner = &o;
        t.goal = goal;
        t.duration = std::max(0.0f, duration);
        return i;
    }
};

// --- Tween handle ---

bool Tween::isActive() const {
    std::shared_ptr<TweenStore> s;
    return TweenStore::resolve(*this, s) != nullptr;
}
// True as well while the delay runs, since only pausing or finishing ends it.
bool Tween::isPlaying() const {
    std::shared_ptr<TweenStore> s;
    TweenData* t = TweenStore::resolve(*this, s);
    return t && t->playing && !t->complete;
}
bool Tween::isComplete() const {
    std::shared_ptr<TweenStore> s;
    TweenData* t = TweenStore::resolve(*this, s);
    return t && t->complete;
}
// The length of one loop, without delay or repeats.
float Tween::duration() const {
    std::shared_ptr<TweenStore> s;
    TweenData* t = TweenStore::resolve(*this, s);
    return t ? t->duration : 0.0f;
}
float Tween::elapsed() const {
    std::shared_ptr<TweenStore> s;
    TweenData* t = TweenStore::resolve(*this, s);
    return t ? float(t->elapsed) : 0.0f;
}
int Tween::completedLoops() const {
    std::shared_ptr<TweenStore> s;
    TweenData* t = TweenStore::resolve(*this, s);
    if (!t || !t->started) return 0;
    // The delay is taken off first, and the count is capped because an endless tween could outgrow
    // an int.
    return int(std::min<int64_t>(TweenStore::loopsDone(*t, std::max(t->elapsed - t->delay, 0.0)), INT32_MAX));
}

namespace {
// A handle whose tween is gone changes nothing and is still returned, so a chain of setters works
// either way.
template <class F>
Tween& editTween(Tween& h, F&& f) {
    std::shared_ptr<TweenStore> s;
    if (TweenData* t = TweenStore::resolve(h, s)) f(*t);
    return h;
}
}  // namespace

Tween& Tween::setEase(Ease ease, float overshoot, float period) {
    return editTween(*this, [&](TweenData& t) {
        t.ease = ease;
        t.overshoot = overshoot;
        t.period = period;
    });
}
Tween& Tween::setEase(AnimationCurve curve) {
    return editTween(*this, [&](TweenData& t) {
        // The curve is evaluated at each draw, so its keys are put in order once here.
        if (!curve.isSorted()) curve.sort();
        t.ease = Ease::Curve;
        t.x().curve = std::move(curve);
        t.x().hasCurve = true;
    });
}
Tween& Tween::setDelay(float seconds) {
    return editTween(*this, [&](TweenData& t) { t.delay = std::max(0.0f, seconds); });
}
Tween& Tween::setLoops(int loops, LoopType type) {
    return editTween(*this, [&](TweenData& t) {
        // Any negative number means endless and 0 becomes 1, so a stored count of 0 cannot occur.
        t.loops = loops < 0 ? -1 : std::max(1, loops);
        t.loopType = type;
    });
}
Tween& Tween::setRealTime(bool realTime) {
    return editTween(*this, [&](TweenData& t) { t.realTime = realTime; });
}
Tween& Tween::setRelative(bool relative) {
    // Read once, in startup(); changing it after the tween has started has no effect.
    return editTween(*this, [&](TweenData& t) { t.relative = relative; });
}
Tween& Tween::setId(std::string id) {
    return editTween(*this, [&](TweenData& t) { t.x().id = std::move(id); });
}
Tween& Tween::setAutoKill(bool autoKill) {
    return editTween(*this, [&](TweenData& t) { t.autoKill = autoKill; });
}
Tween& Tween::setLink(const GameObject& object) {
    return editTween(*this, [&](TweenData& t) {
        if (!object.alive()) t.orphan = true;
        t.link.assign(&object);
        // From here on the functions that look up tweens by object find this one through the
        // linked object, not through its target.
        t.owner = &object;
    });
}
Tween& Tween::onComplete(std::function<void()> fn) {
    return editTween(*this, [&](TweenData& t) { t.x().onComplete = std::move(fn); });
}
Tween& Tween::onStepComplete(std::function<void()> fn) {
    return editTween(*this, [&](TweenData& t) { t.x().onStepComplete = std::move(fn); });
}
Tween& Tween::onUpdate(std::function<void()> fn) {
    return editTween(*this, [&](TweenData& t) { t.x().onUpdate = std::move(fn); });
}

// A finished tween is not resumed, as there is nothing left to play; restart() is the way to run
// it again. Parts of a sequence are left to their sequence.
void Tween::play() {
    std::shared_ptr<TweenStore> s;
    TweenData* t = TweenStore::resolve(*this, s);
    if (t && t->parent == kNone && !t->complete) t->playing = true;
}
void Tween::pause() {
    std::shared_ptr<TweenStore> s;
    TweenData* t = TweenStore::resolve(*this, s);
    if (t && t->parent == kNone) t->playing = false;
}
void Tween::restart(bool includeDelay) {
    std::shared_ptr<TweenStore> s;
    TweenData* t = TweenStore::resolve(*this, s);
    if (!t || t->parent != kNone) return;
    s->resetToStart(index_);
    // Putting the values back can run a value setter, which may kill the tween.
    if (!(t = s->get(index_, generation_))) return;
    // Without the delay the tween picks up right where its movement begins.
    t->elapsed = includeDelay ? 0.0 : t->delay;
    t->complete = false;
    t->playing = true;
}
// Does the same as restart() but goes back before the delay and stays paused until play().
void Tween::rewind() {
    std::shared_ptr<TweenStore> s;
    TweenData* t = TweenStore::resolve(*this, s);
    if (!t || t->parent != kNone) return;
    s->resetToStart(index_);
    if (!(t = s->get(index_, generation_))) return;
    t->elapsed = 0.0;
    t->complete = false;
    t->playing = false;
}
void Tween::complete() {
    std::shared_ptr<TweenStore> s;
    TweenData* t = TweenStore::resolve(*this, s);
    if (t && t->parent == kNone) s->completeNow(index_);
}
void Tween::kill(bool complete) {
    std::shared_ptr<TweenStore> s;
    TweenData* t = TweenStore::resolve(*this, s);
    if (!t) return;
    if (complete && t->parent == kNone) s->completeNow(index_);
    // Completing may already have killed the tween through autoKill or a callback, so it is looked
    // up again.
    if (s->get(index_, generation_)) s->kill(index_);
}

// --- Sequence ---

namespace {
// Why a tween cannot go into a sequence, or nullptr when it can.
const char* refuseAppend(TweenStore& s, uint32_t seq, const TweenData* part, uint32_t partIndex) {
    const TweenData& q = s.slots[seq];
    // A running sequence loops over its parts and callbacks by reference, so the set must not
    // change once it has started.
    if (q.started || q.elapsed > 0.0) return "the sequence has already started";
    if (!part) return "the tween is no longer active";
    if (part->parent != kNone) return "the tween is already in a sequence";
    if (part->started || part->elapsed > 0.0) return "the tween has already started";
    // Climbs from the sequence through its parents. Adding one of these as a part would close a
    // ring, and drawing it would recurse without end.
    for (uint32_t a = seq; a != kNone; a = s.slots[a].parent)
        if (a == partIndex) return "a sequence cannot contain itself";
    return nullptr;
}
}  // namespace

Sequence& Sequence::insert(float atSeconds, Tween tween) {
    std::shared_ptr<TweenStore> s;
    TweenData* q = TweenStore::resolve(*this, s);
    if (!q) return *this;
    std::shared_ptr<TweenStore> s2;
    TweenData* part = TweenStore::resolve(tween, s2);
    // Indices mean something only within their own store, so a tween of another world is treated
    // as missing.
    if (part && s2 != s) part = nullptr;
    if (const char* why = refuseAppend(*s, index_, part, TweenStore::indexOf(tween))) {
        logError("tween", std::string("cannot add a tween to a sequence: ") + why);
        return *this;
    }
    // A sequence needs a definite length for each part, and an endless tween has none.
    if (!part->finite()) {
        logWarning("tween", "an endless tween added to a sequence runs once");
        part->loops = 1;
    }
    // From now on update() passes over the tween, and its handle can no longer play, pause or
    // restart it.
    part->parent = index_;
    part->playing = true;
    double start = std::max(0.0, double(atSeconds));
    // Delay 0.5, duration 1 and 2 loops take 2.5 s. This is read once, so later changes to the
    // part do not alter the room it gets.
    double length = double(part->delay) + part->total();
    TweenExtra& x = q->x();
    SeqChild c{TweenStore::indexOf(tween), TweenStore::generationOf(tween), start, length};
    // upper_bound puts a part behind those with the same start, so among equals the later one is
    // drawn last going forward.
    auto at = std::upper_bound(x.children.begin(), x.children.end(), start,
                               [](double v, const SeqChild& e) { return v < e.start; });
    x.children.insert(at, c);
    x.lastStart = start;
    // A part that fits inside the present length does not make the sequence longer.
    x.length = std::max(x.length, start + length);
    q->duration = float(x.length);
    return *this;
}

Sequence& Sequence::append(Tween tween) {
    // Starts the tween at the present end, which includes intervals and late callbacks as well as
    // parts.
    std::shared_ptr<TweenStore> s;
    TweenData* q = TweenStore::resolve(*this, s);
    return q ? insert(float(q->x().length), std::move(tween)) : *this;
}

Sequence& Sequence::join(Tween tween) {
    // Starts the tween together with the part inserted last, even when an interval was appended in
    // between.
    std::shared_ptr<TweenStore> s;
    TweenData* q = TweenStore::resolve(*this, s);
    return q ? insert(float(q->x().lastStart), std::move(tween)) : *this;
}

Sequence& Sequence::appendInterval(float seconds) {
    std::shared_ptr<TweenStore> s;
    TweenData* q = TweenStore::resolve(*this, s);
    if (!q) return *this;
    if (q->started) {
        logError("tween", "cannot add an interval to a sequence that has already started");
        return *this;
    }
    TweenExtra& x = q->x();
    // Only the end moves: after 2 s of parts and an interval of 1, the next append() starts at 3.
    // A negative interval counts as 0.
    x.length += std::max(0.0f, seconds);
    q->duration = float(x.length);
    return *this;
}

Sequence& Sequence::insertCallback(float atSeconds, std::function<void()> fn) {
    std::shared_ptr<TweenStore> s;
    TweenData* q = TweenStore::resolve(*this, s);
    if (!q) return *this;
    if (q->started) {
        logError("tween", "cannot add a callback to a sequence that has already started");
        return *this;
    }
    TweenExtra& x = q->x();
    double at = std::max(0.0, double(atSeconds));
    auto pos = std::upper_bound(x.callbacks.begin(), x.callbacks.end(), at,
                                [](double v, const SeqCallback& e) { return v < e.at; });
    x.callbacks.insert(pos, SeqCallback{at, std::move(fn)});
    // A callback beyond the end makes the sequence longer, so that its time is reached.
    x.length = std::max(x.length, at);
    q->duration = float(x.length);
    return *this;
}

Sequence& Sequence::appendCallback(std::function<void()> fn) {
    std::shared_ptr<TweenStore> s;
    TweenData* q = TweenStore::resolve(*this, s);
    return q ? insertCallback(float(q->x().length), std::move(fn)) : *this;
}

// --- making tweens ---

namespace {
TweenStore& storeOf(World& w) { return w.system<TweenManager>().store(); }

Tween makeMove(GameObject& o, Vec3 to, float duration, bool local, uint8_t axes) {
    TweenStore& s = storeOf(o.world());
    uint32_t i = s.makeOn(TweenKind::Move, o, v4(to), duration);
    s.slots[i].local = local;
    // For a move on one axis the other coordinates of `to` are just filler, which apply() ignores
    // by this mask.
    s.slots[i].axes = axes;
    return s.handle(i);
}

Tween makeRotate(GameObject& o, Vec3 euler, float duration, RotateMode mode, bool local) {
    TweenStore& s = storeOf(o.world());
    // The angles are kept as given, not turned into a quaternion, so that the Euler modes can make
    // turns beyond half a circle.
    uint32_t i = s.makeOn(TweenKind::Rotate, o, v4(euler), duration);
    s.slots[i].local = local;
    s.slots[i].rotateMode = mode;
    return s.handle(i);
}

Tween makeShake(TweenKind kind, GameObject& o, float duration, const ShakeSettings& shake) {
    TweenStore& s = storeOf(o.world());
    uint32_t i = s.makeOn(kind, o, {}, duration);
    // Only the settings are stored; the points are drawn at random when the tween starts.
    s.slots[i].x().shake = shake;
    return s.handle(i);
}

Tween makeValue(World& w, Vec4 from, Vec4 to, float duration, std::function<void(const Vec4&)> setter) {
    TweenStore& s = storeOf(w);
    // A value tween has no target or owner, so no object's death ends it and the lookups by object
    // miss it unless setLink() is used.
    uint32_t i = s.create(TweenKind::Value);
    TweenData& t = s.slots[i];
    t.from = from;
    t.goal = to;
    t.duration = std::max(0.0f, duration);
    t.x().setter = std::move(setter);
    return s.handle(i);
}
}  // namespace

Tween tweenMove(GameObject& o, Vec3 to, float d) { return makeMove(o, to, d, false, 7); }
Tween tweenMoveX(GameObject& o, float x, float d) { return makeMove(o, {x, 0, 0}, d, false, 1); }
Tween tweenMoveY(GameObject& o, float y, float d) { return makeMove(o, {0, y, 0}, d, false, 2); }
Tween tweenMoveZ(GameObject& o, float z, float d) { return makeMove(o, {0, 0, z}, d, false, 4); }
Tween tweenLocalMove(GameObject& o, Vec3 to, float d) { return makeMove(o, to, d, true, 7); }

Tween tweenRotate(GameObject& o, Vec3 euler, float d, RotateMode mode) { return makeRotate(o, euler, d, mode, false); }
Tween tweenLocalRotate(GameObject& o, Vec3 euler, float d, RotateMode mode) {
    return makeRotate(o, euler, d, mode, true);
}

Tween tweenScale(GameObject& o, Vec3 to, float d) {
    TweenStore& s = storeOf(o.world());
    return s.handle(s.makeOn(TweenKind::Scale, o, v4(to), d));
}
Tween tweenScale(GameObject& o, float to, float d) { return tweenScale(o, Vec3{to, to, to}, d); }

Tween tweenShakePosition(GameObject& o, float d, ShakeSettings shake) {
    return makeShake(TweenKind::ShakePosition, o, d, shake);
}
Tween tweenShakeRotation(GameObject& o, float d, ShakeSettings shake) {
    return makeShake(TweenKind::ShakeRotation, o, d, shake);
}
Tween tweenShakeScale(GameObject& o, float d, ShakeSettings shake) {
    return makeShake(TweenKind::ShakeScale, o, d, shake);
}

Tween tweenAnchorPos(RectTransform& rect, Vec2 to, float d) {
    TweenStore& s = storeOf(rect.world());
    uint32_t i = s.makeOn(TweenKind::AnchorPos, rect.gameObject(), v4(to), d);
    // makeOn() has only checked the game object. The target then becomes the RectTransform itself,
    // while the owner stays the game object.
    if (!rect.alive()) s.slots[i].orphan = true;
    s.slots[i].target.assign(&rect);
    s.slots[i].axes = 3;
    return s.handle(i);
}

Tween tweenValue(World& w, float from, float to, float d, std::function<void(float)> set) {
    // A single number travels in x; the wrapper hands just that component to the caller's
    // function.
    return makeValue(w, {from, 0, 0, 0}, {to, 0, 0, 0}, d, [set = std::move(set)](const Vec4& v) { set(v.x); });
}
Tween tweenValue(World& w, Vec3 from, Vec3 to, float d, std::function<void(Vec3)> set) {
    return makeValue(w, v4(from), v4(to), d, [set = std::move(set)](const Vec4& v) { set(v3(v)); });
}
Tween tweenValue(World& w, Color from, Color to, float d, std::function<void(Color)> set) {
    return makeValue(w, v4(from), v4(to), d, [set = std::move(set)](const Vec4& v) { set(Color{v.x, v.y, v.z, v.w}); });
}

Sequence makeSequence(World& w) {
    TweenStore& s = storeOf(w);
    // It runs without play(), from the next update after the frame that made it, so its parts have
    // to be added before then.
    return s.sequenceHandle(s.create(TweenKind::Sequence));
}

// --- by object and id ---

namespace {
// Tween components on the object make their tweens first, so that an id reaches them
// before they have ever played.
void prepareComponents(GameObject& o, std::string_view id) {
    for (TweenAnimation* c : o.getComponents<TweenAnimation>())
        if (c->id == id) c->tween();
}
}  // namespace

// Returns how many tweens matched, also counting those on which play() changes nothing, such as
// finished ones.
int playTweens(GameObject& o, std::string_view id) {
    prepareComponents(o, id);
    TweenStore& s = storeOf(o.world());
    return s.forOwned(o, &id, [&](uint32_t i) { s.handle(i).play(); });
}
int restartTweens(GameObject& o, std::string_view id) {
    prepareComponents(o, id);
    TweenStore& s = storeOf(o.world());
    return s.forOwned(o, &id, [&](uint32_t i) { s.handle(i).restart(); });
}
int pauseTweens(GameObject& o, std::string_view id) {
    prepareComponents(o, id);
    TweenStore& s = storeOf(o.world());
    return s.forOwned(o, &id, [&](uint32_t i) { s.handle(i).pause(); });
}
// Takes every tween of the object whatever its id, and does not ask the components to make theirs
// first. A tween inside a sequence is reached only through that sequence.
int killTweens(GameObject& o, bool complete) {
    TweenStore& s = storeOf(o.world());
    return s.forOwned(o, nullptr, [&](uint32_t i) { s.handle(i).kill(complete); });
}

// --- manager ---

TweenManager::TweenManager(World& world) : WorldSystem(world), store_(std::make_shared<TweenStore>(world)) {
    // Can be set only once the shared pointer exists. Being weak, it does not keep the store alive
    // by itself.
    store_->self = store_;
}
// Handles hold the store weakly, so they simply stop resolving once it is gone.
TweenManager::~TweenManager() = default;

void TweenManager::tween(float dt, float unscaledDt) { store_->update(dt, unscaledDt); }

// Paused tweens, finished ones that are kept, and parts of sequences all count.
size_t TweenManager::activeCount() const { return store_->alive; }

void TweenManager::killAll() {
    // Parts are passed over because kill() on their sequence takes them along. No completion
    // callbacks run.
    for (uint32_t i = 0; i < store_->slots.size(); ++i)
        if (store_->slots[i].used && store_->slots[i].parent == kNone) store_->kill(i);
}

}  // namespace pb
