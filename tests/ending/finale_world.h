// A small world for the finale tests: the finale components beside the real core loop,
// sling, power bar, shot budgets, follow camera and pop-ups they call, with the trace
// captured as lines.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ending/dummies.h"
#include "ending/ending_road.h"
#include "ending/finale_targets.h"
#include "ending/gallery.h"
#include "feedback/gameplay_feedback.h"
#include "flow/core_loop_ui.h"
#include "platform/collider.h"
#include "platform/physics.h"
#include "platform/rigidbody.h"
#include "platform/ui.h"
#include "sling/fever_mode.h"
#include "sling/moves.h"
#include "sling/sling_controller.h"
#include "sling/the_stone.h"
#include "support/game_fixture.h"
#include "traversal/camera_rigs.h"

namespace pb::finaletest {

struct FinaleWorld {
    test::GameFixture f;
    World& w;
    CoreLoopUi* core = nullptr;
    SlingController* sling = nullptr;
    PowerShotUi* power = nullptr;
    MovesUiManager* moves = nullptr;
    BonusShotsUi* bonus = nullptr;
    FollowLastShot* follow = nullptr;
    GameplayUiFeedback* feedback = nullptr;
    GameObject* flyingCoin = nullptr;
    GameObject* customText = nullptr;

    // With `assets`, scenes given as text may instantiate the game's prefabs.
    explicit FinaleWorld(uint64_t seed = 1, bool assets = false)
        : f(seed, assets ? test::shippedAssets() : std::string()), w(f.world()) {}
    // The parts of the game a level scene holds; tests that leave them out check that
    // the finales get along without them.
    void addGame() {
        GameObject* ui = w.createObject("commonLevel");
        core = ui->addComponent<CoreLoopUi>();
        flyingCoin = w.createObject("FlyingCoin", ui);
        flyingCoin->setActive(false);
        core->flyingCoin = flyingCoin;
        moves = ui->addComponent<MovesUiManager>();
        bonus = ui->addComponent<BonusShotsUi>();
        bonus->countTxt = w.createObject("BonusCount", ui)->addComponent<Text>();
        power = ui->addComponent<PowerShotUi>();
        feedback = ui->addComponent<GameplayUiFeedback>();
        customText = w.createObject("CustomText", ui);
        customText->addComponent<Text>();
        customText->setActive(false);
        feedback->customText = customText;
        follow = f.make<FollowLastShot>("Follow Camera");
        sling = f.make<SlingController>("Sling");
    }
    // The chicken finale's road of five platforms from the shipped prefabs, its first platform
    // out and the chicken come in and settled on the road; the roots are the platform
    // template, the chicken and the road. `platformOverrides` edits the template's prefab.
    std::vector<GameObject*> chickenRoadReady(const std::string& platformOverrides = "") {
        auto roots = f.load(R"({"objects": [
            {"prefab": "ending_platform", "id": "tpl", "position": [0, 0, 10], "active": false)" +
                            (platformOverrides.empty() ? "" : ", \"overrides\": " + platformOverrides) + R"(},
            {"prefab": "chicken", "id": "chicken", "position": [-25, 0, 3], "active": false},
            {"name": "EndingRoad", "components": [{"type": "EndingRoadManager", "isChickenEnding": true,
              "templatePlatfrom": "#tpl", "chicken": "#chicken", "totalRoads": 5, "amountAdditionPerPlatfrom": 10}]}]})");
        f.frame();
        EndingRoadManager* road = EndingRoadManager::instance.get();
        EXPECT_TRUE(road);
        if (!road) return roots;
        road->spawnNewPlatform();
        road->moveChickenIn();
        f.runGame(1.2);
        return roots;
    }
    // Trace lines naming `event`.
    std::vector<std::string> events(std::string_view event) const { return f.events(event); }
    // The win signal the core loop acted on: its source and delay.
    std::string winSource() const { return f.traceLines().winSource(); }
    float winDelay() const { return f.traceLines().winDelay(); }
    // Active copies of a template (flying coins, pop-ups) made next to it.
    static int copiesOf(const GameObject& tmpl) {
        int n = 0;
        if (GameObject* parent = tmpl.transform().parent())
            for (GameObject* c : parent->transform().children())
                if (c != &tmpl && c->alive() && c->activeSelf() && c->name() == tmpl.name()) ++n;
        return n;
    }
    std::vector<std::string> popupTexts() const {
        std::vector<std::string> out;
        for (GameObject* c : customText->transform().parent()->transform().children())
            if (c != customText && c->alive() && c->name() == customText->name())
                out.push_back(c->getComponent<Text>()->text);
        return out;
    }
    // A stone: a small fast sphere on the stones' layer.
    GameObject* stone(Vec3 at, Vec3 velocity, bool withComponent = true) {
        return test::throwStone(w, {.at = at, .velocity = velocity, .radius = 0.2f, .asStone = withComponent});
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
