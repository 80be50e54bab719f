// Going to the background reaches every active component, and is a flush point.
#include <gtest/gtest.h>

#include "platform/settings.h"
#include "support/world_fixture.h"

namespace pb::test {
namespace {

// Records each pause notice a component gets, to check that both pause and resume reach active
// objects and that no settings write stays pending.
class PauseProbe : public Component {
    PB_COMPONENT(PauseProbe, Component)
public:
    std::vector<bool> heard;
    void onApplicationPause(bool paused) override { heard.push_back(paused); }
};

TEST(WorldPause, ReachesActiveComponentsOnly) {
    WorldFixture f;
    PauseProbe* on = f.make<PauseProbe>("On");
    PauseProbe* off = f.make<PauseProbe>("Off");
    off->gameObject().setActive(false);
    // Gives the pause something to flush; without it the zero checked at the end would prove
    // little.
    f.world().settings().setInt("COINS", 4);
    f.world().setPaused(true);
    f.world().setPaused(false);
    EXPECT_EQ(on->heard, (std::vector<bool>{true, false}));
    EXPECT_TRUE(off->heard.empty());
    EXPECT_EQ(f.world().settings().pendingWrites(), 0u);
}

}  // namespace
}  // namespace pb::test
