// The bot: plays the game as a person would, through taps at screen points only. It looks at
// what a player sees (the panels that are open, the buttons that are lit, where a target's
// head is on the screen, the power bar's marker) and taps, at a human pace. Its choices come
// from its own seeded generator, so the game's random sequence is the same with or without
// it and a run with the same seed is repeatable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/cli.h"
#include "platform/math.h"
#include "platform/random.h"
#include "platform/ref.h"

namespace pb {
class World;
class GameObject;
class Button;
}  // namespace pb

namespace pb::app {

class Bot {
public:
    Bot(World& world, const BotChances& chances, uint64_t seed);
    // Looks at the world after the last frame and pushes the taps for the next one.
    void beforeFrame();
    // Called on every trace line: the bot keeps its per-level report from the game's events.
    void observe(std::string_view event, const std::string& line);

    int shots() const { return shots_; }
    // One plain line per level played.
    const std::vector<std::string>& summary() const { return summary_; }
    // Headless runs print each level's line as it ends ("bot: level 3 (Level03): won ...").
    void setPrintReports(bool on) { printReports_ = on; }
    // No hit and no zone cleared for this long (game time): the bot gives up on the run.
    static constexpr double kStuckSeconds = 300.0;
    // The bot has given up: the run cannot go on (a `stuck` line says what still held it).
    bool stuck() const { return stuck_; }

private:
    enum class Intent { None, FirstTap, Shoot, Fever, PowerBar, Button };

    bool act();
    bool onServices();
    bool onPanels();
    bool tapObject(GameObject* o);
    bool onPlay();
    bool tapButton(const char* operation, GameObject* under = nullptr);
    // Taps the canvas point or screen point now and waits a human moment before the next.
    void tapScreen(Vec2 screen, float pause);
    Button* findButton(const char* operation, GameObject* under) const;
    bool shootAt(Vec3 world);
    bool shootFinale(Vec2 playfield, bool atPathEnd);
    // The living bird or hunter on screen nearest to `from`, or the skip-th nearest.
    GameObject* nearestLivingTarget(Vec3 from, int skip = 0) const;
    void reportLevel(bool won);
    // What still holds the level: the living targets, the finale, a panel.
    std::vector<std::string> whatIsLeft() const;
    void checkProgress();
    // Follows the roulette wheel's turning and the stones' speed, to lead its slices.
    void watchWheel();

    World& world_;
    BotChances chances_;
    Random rng_;
    double nextActionAt_ = 0;    // real (virtual) time before which the bot waits
    double winShownAt_ = -1;     // when the reward buttons were first seen
    double pathEndSeenAt_ = -1;  // when the character was first seen at its path's end
    bool videoDecided_ = false, videoWanted_ = false, videoTapped_ = false;
    bool bonusDecided_ = false;
    bool deathSeen_ = false;
    bool rankingSeen_ = false;
    // The level being played, for its report line.
    int level_ = 0;
    std::string scene_;
    double levelStartedAt_ = 0;
    int shots_ = 0;
    int tapsSinceShot_ = 0;  // taps at the current target that fired nothing
    int shotsSinceHit_ = 0;  // stones that hit nothing
    bool reported_ = true;
    bool inLevel_ = false;  // a level scene has started since the last loading scene
    std::vector<std::string> summary_;
    bool printReports_ = false;
    float powerWindow_ = 0.08f;  // how near the middle the power bar must be
    double progressAt_ = 0;      // game time of the last hit, cleared zone or level event
    bool stuck_ = false;
    double reactUntil_ = 0;                 // no shot at a target before this real (virtual) time
    bool wasStopped_ = false;               // the character stood at a stop last frame
    Ref<GameObject> wheel_;                 // the roulette's wheel while one is in the scene
    float wheelAngle_ = 0, wheelSpin_ = 0;  // radians; radians per second of game time
    double wheelSeenAt_ = 0;
    float stoneSpeedSeen_ = 40.0f;  // units per second, from the stones seen flying
};

}  // namespace pb::app
