// The shipped demo scene as a player meets it headless: a tap on a crate goes through the
// camera ray, pushes the crate and counts on the interface; a tap on the button does not.
#include "app/demo.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/session.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/scene.h"

namespace {

TEST(Demo, TapsKnockPropsAndTheButtonChangesScene) {
    pb::app::Options options;
    options.headless = true;
    options.assetsDir = std::string(PB_SOURCE_DIR) + "/assets";
    options.scene = "Demo";  // the game itself starts from the loading scene
    options.dataDir = (std::filesystem::temp_directory_path() / ("pb-demo-" + std::to_string(::getpid()))).string();
    pb::app::Session session(options, nullptr);
    ASSERT_TRUE(session.start());
    pb::World& w = session.world();
    w.runFor(1.0);  // the pyramid settles

    pb::GameObject* crate = w.find("Crate10");  // the top of the pyramid
    ASSERT_NE(crate, nullptr);
    pb::Vec3 before = crate->transform().position();
    pb::Camera* cam = pb::Camera::main(w);
    ASSERT_NE(cam, nullptr);
    pb::Vec3 at = cam->worldToScreenPoint(before);
    auto& input = w.system<pb::Input>();
    input.pushTap({at.x, at.y});
    w.runFor(1.0);
    EXPECT_GT(pb::distance(crate->transform().position(), before), 0.5f);
    auto* tapper = w.findObjectOfType<pb::app::DemoTapper>();
    ASSERT_NE(tapper, nullptr);
    EXPECT_EQ(tapper->hits(), 1);
    EXPECT_EQ(w.find("Interface/Knocks")->getComponent<pb::Text>()->text, "Knocks: 1");

    // The button sits over the ground: a tap there clicks it and knocks nothing.
    auto& screen = w.system<pb::Screen>();
    input.pushTap({float(screen.width) - 60.0f, 110.0f});
    w.runFor(0.2);
    EXPECT_EQ(w.scenes().activeSceneName(), "Showcase");
    std::filesystem::remove_all(options.dataDir);
}

}  // namespace
