// A scene whose animator names an operation or a child that is not there fails to load,
// like any other broken binding.
#include <gtest/gtest.h>

#include "anim_test_util.h"
#include "platform/data.h"

namespace pb {
namespace {

TEST(AnimatorData, BrokenEventOrTrackPathIsALoadError) {
    World world;
    animtest::addController(world, "Flap", R"({
        "states": [{"name": "Idle", "loop": true, "length": 1,
                    "tracks": [{"path": "Wing", "property": "rotation", "keys": [{"time": 0, "value": [0, 0, 0]}]}],
                    "events": [{"time": 0.5, "op": "squawk"}]}]})");
    DataLoader loader(world, "");
    std::vector<DataError> errors;
    EXPECT_FALSE(loader.loadSceneText(R"({"objects": [{"name": "Bird",
        "components": [{"type": "Animator", "controller": "Flap"}]}]})",
                                      "birds.json", errors));
    bool wing = false, op = false;
    for (const DataError& e : errors) {
        wing |= e.message.find("found \"Wing\", which names none") != std::string::npos;
        op |= e.message.find("found \"squawk\", which none of them has") != std::string::npos;
    }
    EXPECT_TRUE(wing);
    EXPECT_TRUE(op);
    world.frame(animtest::kFrame);
    EXPECT_EQ(world.objectCount(), 0u);
}

}  // namespace
}  // namespace pb
