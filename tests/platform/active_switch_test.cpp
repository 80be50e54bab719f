// The switch a button uses to show or hide an object.
#include <gtest/gtest.h>

#include "platform/ui.h"
#include "support/world_fixture.h"

namespace {

// The panel loads inactive. Root indexes follow the order of the JSON list: 0 Panel, 1 Close, 2
// Open, 3 Flip.
TEST(ActiveSwitch, ButtonBindingsShowHideAndToggleTheSwitchObject) {
    pb::test::WorldFixture f;
    auto roots = f.load(R"({"objects": [
        {"name": "Panel", "active": false, "components": [{"type": "ActiveSwitch"}]},
        {"name": "Close", "components": [{"type": "Button", "onClick": [{"target": "/Panel", "op": "SetActive", "arg": false}]}]},
        {"name": "Open", "components": [{"type": "Button", "onClick": [{"target": "/Panel", "op": "SetActive", "arg": true}]}]},
        {"name": "Flip", "components": [{"type": "Button", "onClick": [{"target": "/Panel", "op": "Toggle"}]}]}
    ]})");
    ASSERT_EQ(roots.size(), 4u);
    pb::GameObject* panel = roots[0];
    // A failed ASSERT inside the lambda leaves only the lambda, so the loop still checks the panel
    // for that step.
    auto click = [&](int i) { ASSERT_TRUE(roots[size_t(i)]->getComponent<pb::Button>()->click()); };
    struct Step {
        int button;
        bool after;
    };
    // Open is pressed twice to show that SetActive sets a value and does not flip it; Flip is
    // pressed twice to go both ways.
    for (Step s : {Step{2, true}, Step{2, true}, Step{1, false}, Step{3, true}, Step{3, false}}) {
        click(s.button);
        EXPECT_EQ(panel->activeSelf(), s.after) << "after button " << s.button;
    }
}

}  // namespace
