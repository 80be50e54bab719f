// How a subsystem reaches one above it. The game's folders form a one-way graph (see
// docs/architecture.md): a folder calls the folders below it directly, through their
// `instance`; what it owes the rules of a folder above it (the win and loss signals, the
// coins, the path end, the ending being played) goes through the typed signals and
// questions here, which the owner of that rule hears and answers.
//
// A signal is heard at once, inside the raise, by every listener in the order it started
// listening, so a raise stands exactly where the direct call stood and every order between
// calls still holds. A question has one answerer; unanswered (its subsystem is not in this
// program) it gives the fallback it was declared with, the same as an absent `instance`.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/math.h"

namespace pb {

class Component;
class GameObject;
class World;

namespace game {

template <class... A>
class Signal {
public:
    using Listener = std::function<void(A...)>;
    void listen(Listener l) { listeners_.push_back(std::move(l)); }
    void raise(A... a) const {
        for (const Listener& l : listeners_) l(a...);
    }

private:
    std::vector<Listener> listeners_;
};

template <class R, class... A>
class Question {
public:
    using Answer = std::function<R(A...)>;
    explicit Question(R fallback = R{}) : fallback_(std::move(fallback)) {}
    void answer(Answer a) { answer_ = std::move(a); }
    R ask(A... a) const { return answer_ ? answer_(a...) : fallback_; }

private:
    Answer answer_;
    R fallback_;
};

// Which finale the level ends on.
struct EndingKind {
    bool glass = false;
    bool chicken = false;
    bool roulette = false;
};

struct Signals {
    // --- the core loop (flow) ---
    // The win signal: after `delay`, the first one wins; `source` names the sender for the trace.
    Signal<float, std::string_view> win;
    // The loss signal; `source` names who lost the level ("bird", "moves", ...).
    Signal<std::string_view> loss;
    // The walking character reached the end of its path.
    Signal<> pathEnd;
    // A zone's last target went: the zone is cleared (after its trace line and removal).
    Signal<> zoneCleared;
    // Coins earned on top of the level's count; `coinsSet` replaces the count.
    Signal<int> coinsEarned;
    Signal<int> coinsSet;
    // Coins that fly to the counter.
    Signal<int> coinsSpawned;
    // A shot was taken: the tutorial hand has done its job.
    Signal<> shot;
    Question<bool> levelWon{false};
    Question<bool> levelLost{false};
    // A rewarded video's result; true when the core loop (enabled and in the level) heard it.
    Question<bool, bool> rewardedVideo{false};
    // The level's helmet roll: whether random helmets are on, and one roll (won without a
    // level configuration, so a designer's helmet stays on).
    Question<bool> randomHelmets{false};
    Question<bool> helmetRoll{true};

    // --- the shot budgets and their counters (sling) ---
    // A headshot kill, announced by its pop-up: the counter counts it. `headshots` is the
    // level's count so far (0 without a counter).
    Signal<> headshotKill;
    Question<int> headshots{0};

    // --- the walking character and its camera (traversal) ---
    Question<std::optional<Vec3>> playerPosition{std::nullopt};
    Question<bool> playerStopped{false};
    // Target markers the character still has to clear (0 without a character).
    Question<int> targetsLeft{0};
    // The character the sling watches (found once, at the sling's start) and whether, on
    // it, the last target is gone before the level is won.
    Question<Component*, World&> pathCharacter{nullptr};
    Question<bool, const Component&> targetsClearedBeforeWin{false};
    // The follow camera takes this object as its target.
    Signal<GameObject&> followShot;

    // --- the finales (ending) ---
    Question<EndingKind> ending{EndingKind{}};
    // The power bar's first tap in a finale: the chicken comes in.
    Signal<> finaleFirstTap;
    // A pane broken by the object, which may be the glass finale's big ball.
    Signal<GameObject&> paneSmashed;
};

// The program's signals: one set, like the `instance` of each component they stand for.
inline Signals& signals() {
    static Signals s;
    return s;
}

}  // namespace game
}  // namespace pb
