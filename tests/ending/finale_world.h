// A small world for the finale tests: the finale components, stand-ins for the parts of
// the game they call (core loop, sling, power bar, shot budgets, follow camera, pop-ups,
// stone) that record what they were asked, and the trace captured as lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ending/dummies.h"
#include "ending/ending_road.h"
#include "ending/finale_targets.h"
#include "ending/gallery.h"
#include "platform/collider.h"
#include "platform/physics.h"
#include "platform/rigidbody.h"
#include "support/world_fixture.h"

namespace pb {
void registerEndingTypes(TypeRegistry& registry);
}

namespace pb::finaletest {

// Stand-ins carry the type names and the operations the finales call by name.
class CoreLoopUi : public Component {
    PB_COMPONENT(CoreLoopUi, Component)
public:
    bool hasWon = false;
    bool hasLost = false;
    int coins = 0;
    float winDelay = -1;
    double winTime = -1;
    int winCalls = 0;
    std::vector<int> spawned;
    void fields(FieldVisitor& v) override {
        v.field("hasWon", hasWon);
        v.field("hasLost", hasLost);
        v.field("coins", coins);
        v.op("onWinningGame", &CoreLoopUi::onWinningGame);
        v.op("setCoinAmount", &CoreLoopUi::setCoinAmount);
        v.op("IncreaseCoinAmount", &CoreLoopUi::IncreaseCoinAmount);
        v.op("spawnCoins", &CoreLoopUi::spawnCoins);
    }
    void onWinningGame(float delay) {
        ++winCalls;
        if (hasWon) return;
        hasWon = true;
        winDelay = delay;
        winTime = world().time().time;
    }
    // The first payout of a finale counts: later ones change nothing.
    void setCoinAmount(int amount) {
        if (coins <= 0) coins = amount;
    }
    void IncreaseCoinAmount(int amount) { coins += amount; }
    void spawnCoins(int amount) { spawned.push_back(amount); }
};

class SlingController : public Component {
    PB_COMPONENT(SlingController, Component)
public:
    bool isInputPaused = false;
    void fields(FieldVisitor& v) override {
        v.field("isInputPaused", isInputPaused);
        v.op("pauseTheInput", &SlingController::pauseTheInput);
    }
    void pauseTheInput() { isInputPaused = true; }
};

class PowerShotUi : public Component {
    PB_COMPONENT(PowerShotUi, Component)
public:
    float maxToSmash = 0;
    void fields(FieldVisitor& v) override { v.field("maxToSmash", maxToSmash); }
};

class MovesUiManager : public Component {
    PB_COMPONENT(MovesUiManager, Component)
public:
    int availableMoves = 0;
    void fields(FieldVisitor& v) override {
        v.field("availableMoves", availableMoves);
        v.op("increaseTheMovesCount", &MovesUiManager::increaseTheMovesCount);
    }
    void increaseTheMovesCount(int n) { availableMoves += n; }
};

class BonusShotsUi : public Component {
    PB_COMPONENT(BonusShotsUi, Component)
public:
    std::vector<int> rewards;
    void fields(FieldVisitor& v) override { v.op("IncreaseTheRewardX", &BonusShotsUi::IncreaseTheRewardX); }
    void IncreaseTheRewardX(int n) { rewards.push_back(n); }
};

class FollowLastShot : public Component {
    PB_COMPONENT(FollowLastShot, Component)
public:
    Ref<GameObject> target;
    void fields(FieldVisitor& v) override { v.op("updateTheTarget", &FollowLastShot::updateTheTarget); }
    void updateTheTarget(GameObject* t) { target = t; }
};

class GameplayUiFeedback : public Component {
    PB_COMPONENT(GameplayUiFeedback, Component)
public:
    std::vector<std::string> texts;
    void fields(FieldVisitor& v) override { v.op("showCustomText", &GameplayUiFeedback::showCustomText); }
    void showCustomText(std::string s) { texts.push_back(std::move(s)); }
};

class TheStone : public Component {
    PB_COMPONENT(TheStone, Component)
};

struct FinaleWorld {
    test::WorldFixture f;
    World& w;
    std::vector<std::string> trace;
    CoreLoopUi* core = nullptr;
    SlingController* sling = nullptr;
    PowerShotUi* power = nullptr;
    MovesUiManager* moves = nullptr;
    BonusShotsUi* bonus = nullptr;
    FollowLastShot* follow = nullptr;
    GameplayUiFeedback* feedback = nullptr;

    explicit FinaleWorld(uint64_t seed = 1) : f(seed), w(f.world()) {
        registerEndingTypes(f.types());
        f.types().add<CoreLoopUi>();
        f.types().add<SlingController>();
        f.types().add<PowerShotUi>();
        f.types().add<MovesUiManager>();
        f.types().add<BonusShotsUi>();
        f.types().add<FollowLastShot>();
        f.types().add<GameplayUiFeedback>();
        f.types().add<TheStone>();
        w.trace().setSink([this](const std::string& line) { trace.push_back(line); });
        w.trace().setClock([this] { return w.time().time; });
    }
    // The parts of the game a level scene holds; tests that leave them out check that
    // the finales get along without them.
    void addGame() {
        GameObject* ui = w.createObject("commonLevel");
        core = ui->addComponent<CoreLoopUi>();
        moves = ui->addComponent<MovesUiManager>();
        bonus = ui->addComponent<BonusShotsUi>();
        power = ui->addComponent<PowerShotUi>();
        feedback = ui->addComponent<GameplayUiFeedback>();
        follow = f.make<FollowLastShot>("Follow Camera");
        sling = f.make<SlingController>("Sling");
    }
    // Trace lines naming `event`.
    std::vector<std::string> events(std::string_view event) const {
        std::vector<std::string> out;
        const std::string key = "\"event\":\"" + std::string(event) + "\"";
        for (const std::string& l : trace)
            if (l.find(key) != std::string::npos) out.push_back(l);
        return out;
    }
    // A stone: a small fast sphere on the stones' layer.
    GameObject* stone(Vec3 at, Vec3 velocity, bool withComponent = true) {
        GameObject* s = w.createObject("Stone");
        s->setLayer(10);
        s->transform().setPosition(at);
        s->addComponent<SphereCollider>()->setRadius(0.2f);
        Rigidbody* rb = s->addComponent<Rigidbody>();
        rb->setUseGravity(false);
        rb->setCollisionDetection(CollisionDetection::Continuous);
        rb->setVelocity(velocity);
        if (withComponent) s->addComponent<TheStone>();
        return s;
    }
    // Frames until `done` or `seconds` of game time; the game time it held, or -1.
    template <class Pred>
    double until(Pred done, double seconds) {
        const double end = w.time().time + seconds;
        while (w.time().time < end) {
            f.frame();
            if (done()) return w.time().time;
        }
        return -1;
    }
};

}  // namespace pb::finaletest
