#include "app/bot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "ending/finale_aim.h"
#include "ending/finale_targets.h"
#include "enemies/bird.h"
#include "enemies/hunter.h"
#include "feedback/result_ui.h"
#include "flow/core_loop_ui.h"
#include "game/markers.h"
#include "platform/ad_simulator.h"
#include "platform/ads.h"
#include "platform/camera.h"
#include "platform/collider.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/review_prompt.h"
#include "platform/rigidbody.h"
#include "platform/service_overlay.h"
#include "platform/trace.h"
#include "platform/ui.h"
#include "platform/ui_system.h"
#include "platform/world.h"
#include "props/triggered_props.h"
#include "sling/fever_mode.h"
#include "sling/sling_controller.h"
#include "sling/the_stone.h"
#include "traversal/character_movement.h"

namespace pb::app {

namespace {
// A person needs a moment to see a panel and move a thumb: the pauses after each kind of tap.
constexpr float kPanelPause = 0.6f;
constexpr float kShotPause = 0.35f;
constexpr double kFinaleLook = 0.75;  // seconds to take in a finale before its first shot
constexpr float kTapToShot = 0.18f;   // a tap's stone leaves the sling this much later
constexpr float kPi = 3.14159265f;
constexpr float kSliceEdge = 0.17f;  // radians from a slice's centre that a tap still lands on it

bool shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }
}  // namespace

Bot::Bot(World& world, const BotChances& chances, uint64_t seed)
    : world_(world), chances_(chances), rng_(seed * 0x9E3779B97F4A7C15ull + 0xB07) {}

void Bot::observe(std::string_view event, const std::string& line) {
    // What counts as the game moving on, for the stuck check.
    if (event == "hit" || event == "zone_cleared" || event == "level_start" || event == "level_won" ||
        event == "level_lost" || event == "scene_load")
        progressAt_ = world_.time().time;
    if (event == "scene_load") {
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.value("index", -1) == 0) inLevel_ = false;  // back in the loading scene
    } else if (event == "level_start") {
        inLevel_ = true;
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        level_ = j.is_object() ? j.value("level", 0) : 0;
        scene_ = j.is_object() ? j.value("scene", std::string()) : std::string();
        levelStartedAt_ = world_.time().time;
        shots_ = 0;
        shotsSinceHit_ = tapsSinceShot_ = 0;
        reported_ = false;
        videoDecided_ = videoTapped_ = bonusDecided_ = deathSeen_ = rankingSeen_ = false;
        winShownAt_ = -1;
        pathEndSeenAt_ = -1;
    } else if (event == "shot") {
        ++shots_;
        ++shotsSinceHit_;
        tapsSinceShot_ = 0;
    } else if (event == "hit") {
        shotsSinceHit_ = 0;
    } else if (event == "enemy" && (line.find("\"action\":\"fly\"") != std::string::npos ||
                                    line.find("\"action\":\"walk\"") != std::string::npos)) {
        // An attacker sets off: a person needs a moment to see it.
        reactUntil_ = std::max(reactUntil_, world_.time().realtime + chances_.reaction);
    } else if (event == "level_won") {
        reportLevel(true);
    } else if (event == "level_lost") {
        reportLevel(false);
        // A player who lost tries harder on the retry.
        chances_.miss *= 0.25;
    }
}

void Bot::reportLevel(bool won) {
    if (reported_) return;
    reported_ = true;
    char line[160];
    std::snprintf(line, sizeof line, "level %d (%s): %s with %d shot%s in %.1f s of play", level_, scene_.c_str(),
                  won ? "won" : "lost", shots_, shots_ == 1 ? "" : "s", world_.time().time - levelStartedAt_);
    summary_.push_back(line);
    if (printReports_) {
        std::printf("bot: %s\n", line);
        std::fflush(stdout);
    }
    world_.trace()
        .event("bot_level")
        .field("level", level_)
        .field("scene", scene_)
        .field("won", won)
        .field("shots", shots_)
        .field("seconds", world_.time().time - levelStartedAt_);
}

void Bot::beforeFrame() {
    // The character comes to a stop: a person takes in the new targets before the first shot.
    if (const CharacterMovement* who = CharacterMovement::instance.get()) {
        if (who->isStopped && !wasStopped_)
            reactUntil_ = std::max(reactUntil_, world_.time().realtime + chances_.reaction);
        wasStopped_ = who->isStopped;
    }
    checkProgress();
    watchWheel();
    if (stuck_ || world_.time().realtime < nextActionAt_) return;
    act();
}

void Bot::watchWheel() {
    // How fast stones fly, from the last one seen in the air.
    for (TheStone* st : world_.findObjectsOfType<TheStone>())
        if (const Rigidbody* body = st->rb.get()) {
            const float v = body->velocity().length();
            if (v > 5.0f) stoneSpeedSeen_ = v;
        }
    const Roulette* roulette = world_.findObjectOfType<Roulette>();
    GameObject* wheel = roulette ? roulette->tweenObject.get() : nullptr;
    const auto slices = world_.findObjectsOfType<BonusSlice>();
    if (!wheel || slices.empty()) {
        wheel_ = nullptr;
        return;
    }
    // The angle of one slice about the wheel's centre, frame to frame, gives its turning speed.
    const Vec3 c = wheel->transform().position(), p = slices[0]->transform().position();
    const float angle = std::atan2(p.y - c.y, p.x - c.x);
    const double now = world_.time().time;
    if (wheel_.get() == wheel && now > wheelSeenAt_) {
        float d = angle - wheelAngle_;
        while (d > kPi) d -= 2 * kPi;
        while (d < -kPi) d += 2 * kPi;
        wheelSpin_ = float(d / (now - wheelSeenAt_));
    }
    wheel_ = wheel;
    wheelAngle_ = angle;
    wheelSeenAt_ = now;
}

void Bot::checkProgress() {
    if (stuck_ || world_.time().time - progressAt_ < kStuckSeconds) return;
    stuck_ = true;
    const std::vector<std::string> left = whatIsLeft();
    world_.trace()
        .event("stuck")
        .field("level", level_)
        .field("scene", scene_)
        .field("seconds", world_.time().time - progressAt_)
        .field("left", left);
    std::string list;
    for (const std::string& l : left) list += (list.empty() ? "" : ", ") + l;
    std::fprintf(stderr, "bot: stuck in level %d (%s): nothing happened for %.0f s of play; left: %s\n", level_,
                 scene_.c_str(), world_.time().time - progressAt_, list.empty() ? "nothing" : list.c_str());
}

bool Bot::act() {
    if (onServices()) return true;
    if (!CoreLoopUi::instance || !inLevel_) return false;  // between scenes
    return onPanels() || onPlay();
}

// What the outside services put over the game: a full-screen ad is watched to its end and
// closed with its control, the review card is dismissed.
bool Bot::onServices() {
    AdService* ads = world_.findSystem<AdService>();
    AdSimulator* sim = ads ? ads->simulator() : nullptr;
    ServiceOverlay* overlay = world_.findSystem<ServiceOverlay>();
    const bool drawn = overlay && overlay->enabled();
    if (sim && sim->fullScreen().showing) {
        if (drawn && sim->fullScreen().closable) tapObject(overlay->closeControl());
        return true;  // nothing else can be tapped while the ad covers the screen
    }
    if (drawn && world_.system<ReviewPrompt>().cardShown()) {
        // The bot rates nothing: it answers "Not now" (and closes a thanks card).
        tapObject(world_.system<ReviewPrompt>().thanking() ? overlay->reviewCard() : overlay->reviewNotNow());
        return true;
    }
    return false;
}

bool Bot::tapObject(GameObject* o) {
    Rect r;
    if (!o || !world_.system<UiSystem>().screenRect(*o, r)) return false;
    tapScreen({r.x + r.width * 0.5f, r.y + r.height * 0.5f}, float(chances_.look));
    return true;
}

Button* Bot::findButton(const char* operation, GameObject* under) const {
    UiSystem& ui = world_.system<UiSystem>();
    for (Button* b : world_.findObjectsOfType<Button>()) {
        if (!b->interactable || !b->gameObject().activeInHierarchy()) continue;
        if (under && !b->transform().isChildOf(*under)) continue;
        // Only a button in sight: the pause button under the open settings card is not.
        Rect r;
        if (!ui.screenRect(b->gameObject(), r)) continue;
        GameObject* top = ui.widgetAt({r.x + r.width * 0.5f, r.y + r.height * 0.5f});
        if (top && top != &b->gameObject() && !top->transform().isChildOf(b->gameObject())) continue;
        for (const Binding& binding : b->onClick)
            if (binding.operation == operation) return b;
    }
    return nullptr;
}

bool Bot::tapButton(const char* operation, GameObject* under) {
    Button* b = findButton(operation, under);
    return b && tapObject(&b->gameObject());
}

void Bot::tapScreen(Vec2 screen, float pause) {
    // A finger lands on a whole canvas unit, like a pixel of a real screen: the trace then
    // holds the point exactly and a replay taps the very same spot.
    const Screen& s = world_.system<Screen>();
    const CanvasMapping map = fitCanvas(s);
    Vec2 canvas = map.toCanvas(screen);
    canvas = {std::round(canvas.x), std::round(canvas.y)};
    world_.system<Input>().pushTap(map.toScreen(canvas), 0);
    nextActionAt_ = world_.time().realtime + pause;
}

bool Bot::onPanels() {
    CoreLoopUi& loop = *CoreLoopUi::instance;
    const double now = world_.time().realtime;
    // The settings are open (the game holds still): back to the game.
    if (world_.time().timeScale == 0.0f && tapButton("On_ToggleSettings")) return true;
    // The bonus offer comes over a freshly loaded level: take it or close it, once.
    if (shown(loop.bonusLevelPanel) && !loop.hasWon && !loop.hasLost) {
        if (!bonusDecided_) {
            bonusDecided_ = true;
            nextActionAt_ = now + chances_.look;  // look at it first
            return true;
        }
        const bool take = rng_.value() < chances_.bonus;
        if (take && tapButton("PlayBonusLevel", loop.bonusLevelPanel.get())) return true;
        return tapButton("SetActive", loop.bonusLevelPanel.get());
    }
    if (shown(loop.deathPanel) && !loop.hasWon) {
        if (!deathSeen_) {
            deathSeen_ = true;
            nextActionAt_ = now + chances_.look;
            return true;
        }
        if (!tapButton("restartTheLevel", loop.deathPanel.get())) return false;
        nextActionAt_ += 1.5;  // the way back to the level takes a moment
        return true;
    }
    if (shown(loop.WinPanel)) {
        // The ranking comes over the win panel: a look at the climb, then on.
        GameObject* ranking = loop.leaderBoard ? &loop.leaderBoard->gameObject() : nullptr;
        if (ranking && ranking->activeInHierarchy()) {
            if (!rankingSeen_) {
                rankingSeen_ = true;
                nextActionAt_ = now + chances_.look * 2;
                return true;
            }
            tapButton("OnClick_NextLevel", ranking);
            return true;
        }
        if (!shown(loop.rewardButtonsContainer)) return true;  // the stars still coming
        if (winShownAt_ < 0) winShownAt_ = now;
        if (!videoDecided_) {
            videoDecided_ = true;
            videoWanted_ = rng_.value() < chances_.video;
            nextActionAt_ = now + chances_.look;
            return true;
        }
        if (videoWanted_ && !videoTapped_ && tapButton("On_WatchRewardedVideo", loop.rewardButtonsContainer.get())) {
            videoTapped_ = true;
            return true;
        }
        // No video came (none was ready): a person gives up after a while.
        if (videoWanted_ && videoTapped_ && now - winShownAt_ < 4.0) return true;
        return tapButton("On_NoThanks", loop.rewardButtonsContainer.get());
    }
    return false;
}

// The part of a target a player aims at: a collider named like the part ("Head", "Body"),
// searched from the target's top object down.
namespace {
GameObject* partNamed(GameObject& top, std::string_view part) {
    std::vector<GameObject*> stack{&top};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        if (!o->activeInHierarchy()) continue;
        std::string name = o->name();
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (name.find(part) != std::string::npos && o->getComponent<Collider>()) return o;
        for (GameObject* ch : o->transform().children()) stack.push_back(ch);
    }
    return nullptr;
}

// A target's marker sits two levels under the object that carries the target.
GameObject& targetTop(GameObject& marker) {
    GameObject* g = &marker;
    for (int i = 0; i < 2 && g->transform().parent(); ++i) g = g->transform().parent();
    return *g;
}

// A marked target as the trace names it, "Robin (bird)": found from the nearest object at or
// above its marker that holds a bird, a hunter or a button.
std::string describeTarget(GameObject& marker) {
    for (GameObject* g = &marker; g; g = g->transform().parent()) {
        if (const Thehunter* h = g->getComponentInChildren<Thehunter>())
            return std::string(h->traceName()) + " (hunter)";
        if (const ButtonTrigger* b = g->getComponentInChildren<ButtonTrigger>())
            return b->gameObject().name() + " (button)";
        if (const TheBird* b = g->getComponentInChildren<TheBird>(true)) return std::string(b->traceName()) + " (bird)";
    }
    return marker.name();
}
}  // namespace

bool Bot::onPlay() {
    CoreLoopUi& loop = *CoreLoopUi::instance;
    if (loop.hasWon || loop.hasLost) return false;
    const Screen& screen = world_.system<Screen>();
    const Vec2 playfield{screen.width * 0.5f, screen.height * 0.55f};
    if (!loop.firstClick) {
        // The start panel asks for a tap anywhere: the middle of the playfield.
        tapScreen(playfield, kPanelPause * 2);
        return true;
    }
    // A lit fever button is worth pressing at once.
    if (FeverMode* fever = FeverMode::instance.get()) {
        Button* b = fever->mainButton.get();
        if (b && b->interactable && !fever->inFeverMode && b->gameObject().activeInHierarchy() &&
            tapObject(&b->gameObject()))
            return true;
    }
    SlingController* sling = SlingController::instance.get();
    if (!sling || !sling->canEvenTakeInput()) return false;
    // The power bar of a finale: shoot when its marker is near the middle.
    if (PowerShotUi* power = PowerShotUi::instance.get()) {
        if (power->isEnabled && power->canPingPong && power->holder && power->holder->activeInHierarchy()) {
            const float v = power->slider ? power->slider->value() : 0.5f;
            if (std::fabs(v - 0.5f) > powerWindow_) return false;
            tapScreen(playfield, kShotPause);
            return true;
        }
    }
    CharacterMovement* who = CharacterMovement::instance.get();
    if (!who) return false;
    // The character may still hold an object whose target is gone (its marker removed itself,
    // the object stays: a dead hunter, a pushed button); that is nothing to shoot at.
    // A bird or hunter just killed keeps its marker until its body goes, a second later; a
    // person does not shoot at it (the stone flies on past its fall).
    auto live = [](GameObject* g) -> GameObject* {
        EnemyToLookAt* m = g ? g->getComponent<EnemyToLookAt>() : nullptr;
        if (!m || !m->checkIFIsAlive()) return nullptr;
        GameObject& top = targetTop(*g);
        if (const TheBird* b = top.getComponentInChildren<TheBird>(); b && b->isDead) return nullptr;
        if (const Thehunter* h = top.getComponentInChildren<Thehunter>(); h && !h->isAlive) return nullptr;
        return g;
    };
    GameObject* marker = live(who->currentFocusedEnemyTransform.get());
    if (!marker) marker = live(who->closestEnemyTransform.get());
    // While walking there is nothing to shoot; a person waits for the stop (at a zone, or in
    // front of a finale that holds the way).
    const bool standing = who->hasWon || who->isStopped || std::fabs(who->walkerSpeed()) < 0.05f;
    if (!standing) return false;
    // The camera's target, unless it is down or taps at it do nothing: then whichever living
    // bird or hunter is nearest on the screen, as a person would pick one.
    GameObject* top = nullptr;
    const bool fruitless = tapsSinceShot_ >= 3 || shotsSinceHit_ >= 4;
    if (marker && !fruitless) top = &targetTop(*marker);
    // Stones that hit nothing: another target, the next nearest each time.
    if (!top)
        top = nearestLivingTarget(who->transform().position(), fruitless ? (shotsSinceHit_ + tapsSinceShot_) / 4 : 0);
    // The finale's targets wait for the path's end: dummies in sight beyond the last stop are
    // not shot while a zone still holds the way.
    if (!top) {
        if (!who->hasWon) return false;
        // At the path's end the character and camera turn to the finale first: a person looks
        // before shooting at a target that is still swinging into view.
        if (pathEndSeenAt_ < 0) pathEndSeenAt_ = world_.time().realtime;
        if (world_.time().realtime - pathEndSeenAt_ < kFinaleLook) return false;
        return shootFinale(playfield, true);
    }
    if (world_.time().realtime < reactUntil_) return false;
    const bool body = rng_.value() < chances_.body;
    GameObject* part = partNamed(*top, body ? "body" : "head");
    if (!part) part = partNamed(*top, body ? "head" : "body");
    // Stones keep missing (the target lies oddly, something stands in the way): try each of
    // its colliders in turn.
    if (fruitless) {
        std::vector<GameObject*> colliders;
        std::vector<GameObject*> stack{top};
        while (!stack.empty()) {
            GameObject* o = stack.back();
            stack.pop_back();
            if (!o->activeInHierarchy()) continue;
            if (o->getComponent<Collider>()) colliders.push_back(o);
            for (GameObject* ch : o->transform().children()) stack.push_back(ch);
        }
        if (!colliders.empty()) part = colliders[size_t(shotsSinceHit_) % colliders.size()];
    }
    // A target that takes the stone on its own object (a button, an egg) is aimed at its
    // middle; another, without named parts, a little above its feet.
    Vec3 aim = part ? part->transform().position()
                    : top->transform().position() + (top->getComponent<Collider>() ? Vec3{} : Vec3{0, 1, 0});
    // Each round of tries aims at another edge of the part: a bird lying behind a post still
    // shows a side past it.
    if (fruitless) {
        static constexpr Vec3 kEdges[] = {{0, 0, 0}, {-0.35f, 0, 0}, {0.35f, 0, 0}, {0, 0.35f, 0}};
        aim += kEdges[(size_t(shotsSinceHit_) / 3) % 4];
    }
    // A miss goes over the target's head, into the sky.
    if (rng_.value() < chances_.miss) aim += Vec3{(rng_.value() - 0.5f) * 4.0f, 6.0f + rng_.value() * 4.0f, 0.0f};
    // A target out of reach (off the screen, behind a button) counts as a fruitless try too.
    ++tapsSinceShot_;
    return shootAt(aim);
}

// The finale's targets: the nearest standing duck of the gallery or dummy's bull's-eye, else
// a slice of the roulette; a chicken or glass finale is a shot at the middle.
bool Bot::shootFinale(Vec2 playfield, bool atPathEnd) {
    Camera* cam = Camera::main(world_);
    if (!cam) return false;
    Vec3 aim;
    bool found = finaleAimPoint(world_, cam->transform().position(), aim);
    if (!found) {
        const auto slices = world_.findObjectsOfType<BonusSlice>();
        if (!slices.empty()) {
            // The wheel turns while the stone flies, and the tap must land on a slice to aim at
            // the wheel at all: a player taps the edge of a slice so that the stone arrives as
            // a slice comes round to that spot.
            const bool miss = rng_.value() < chances_.miss;
            const size_t first = size_t(rng_.range(0, int(slices.size())));
            for (size_t i = 0; i < slices.size(); ++i) {
                Vec3 p = slices[(first + i) % slices.size()]->transform().position();
                if (const SlingController* sling = SlingController::instance.get(); wheel_ && sling) {
                    const Vec3 c = wheel_->transform().position();
                    const float r = std::hypot(p.x - c.x, p.y - c.y);
                    const float spacing = 2 * kPi / float(slices.size());
                    const float lead =
                        wheelSpin_ * (kTapToShot + distance(sling->transform().position(), p) / stoneSpeedSeen_);
                    // Where, measured from this slice's centre, a slice centre will be on arrival.
                    float offset = std::remainder(lead, spacing);
                    offset = std::clamp(offset, -kSliceEdge, kSliceEdge);
                    const float a = std::atan2(p.y - c.y, p.x - c.x) + offset;
                    p = {c.x + r * std::cos(a), c.y + r * std::sin(a), p.z};
                }
                if (miss) p += Vec3{0, 6.0f, 0};
                if (shootAt(p)) return true;
            }
        }
    }
    if (found) {
        if (rng_.value() < chances_.miss) aim += Vec3{0, 6.0f, 0};
        if (shootAt(aim)) return true;
    }
    if (!atPathEnd) return false;
    tapScreen(playfield, kShotPause * 2);
    return true;
}

GameObject* Bot::nearestLivingTarget(Vec3 from, int skip) const {
    Camera* cam = Camera::main(world_);
    if (!cam) return nullptr;
    const Screen& screen = world_.system<Screen>();
    std::vector<std::pair<float, GameObject*>> seen;
    auto consider = [&](GameObject& o) {
        const Vec3 p = cam->worldToScreenPoint(o.transform().position());
        if (p.z <= 0 || p.x < 0 || p.y < 0 || p.x > float(screen.width) || p.y > float(screen.height)) return;
        seen.push_back({distance(o.transform().position(), from), &o});
    };
    for (TheBird* b : world_.findObjectsOfType<TheBird>())
        if (!b->isDead) consider(b->gameObject());
    for (Thehunter* h : world_.findObjectsOfType<Thehunter>())
        if (h->isAlive) consider(h->gameObject());
    // A button still out is a target too: it holds the way like a bird.
    for (ButtonTrigger* b : world_.findObjectsOfType<ButtonTrigger>())
        if (!b->hasTriggered) consider(b->gameObject());
    if (seen.empty()) return nullptr;
    std::stable_sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return seen[size_t(skip) % seen.size()].second;
}

std::vector<std::string> Bot::whatIsLeft() const {
    std::vector<std::string> left;
    const CoreLoopUi* loop = CoreLoopUi::instance.get();
    if (!loop || !inLevel_) return {"the loading scene"};
    if (loop->hasWon) left.push_back("the win sequence");
    if (loop->hasLost) left.push_back("the fail sequence");
    for (EnemyToLookAt* m : world_.findObjectsOfType<EnemyToLookAt>())
        if (m->checkIFIsAlive()) left.push_back(describeTarget(m->gameObject()));
    const CharacterMovement* who = CharacterMovement::instance.get();
    if (who && who->hasWon && !loop->hasWon && !loop->hasLost) left.push_back("the finale");
    return left;
}

bool Bot::shootAt(Vec3 world) {
    Camera* cam = Camera::main(world_);
    if (!cam) return false;
    const Vec3 p = cam->worldToScreenPoint(world);
    const Screen& screen = world_.system<Screen>();
    if (p.z <= 0 || p.x < 0 || p.y < 0 || p.x > float(screen.width) || p.y > float(screen.height)) return false;
    // A target behind a button is not shot through it: that tap would press the button. A
    // person keeps a finger's width away from the buttons' edges too.
    UiSystem& ui = world_.system<UiSystem>();
    const float finger = 0.04f * float(std::min(screen.width, screen.height));
    for (Vec2 d : {Vec2{0, 0}, Vec2{finger, 0}, Vec2{-finger, 0}, Vec2{0, finger}, Vec2{0, -finger}})
        if (ui.isOverWidget({p.x + d.x, p.y + d.y})) return false;
    // Nor one whose line of fire meets the sleeping dog: a stone that wakes it loses the level.
    RaycastHit hit;
    if (world_.system<PhysicsWorld>().raycast(*cam, {p.x, p.y}, hit) && hit.gameObject() &&
        hit.gameObject()->getComponentInParent<DogEnemy>())
        return false;
    tapScreen({p.x, p.y}, float(chances_.pace));
    return true;
}

}  // namespace pb::app
