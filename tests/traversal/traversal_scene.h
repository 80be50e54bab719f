// A small level for the walking tests: a straight path along +z, the character on a speed
// walker with its sling-and-camera object, and room for markers and targets.
#pragma once

#include <string>

#include "support/game_fixture.h"
#include "traversal/character_movement.h"

namespace pb::test {

// The character starts at z = 1, where the first tap puts the walker (0.025 of 40 units).
// With `ownWalker` off the character is carried by "/Walker", which `extraObjects` supplies.
inline std::string walkScene(const std::string& extraObjects = "", const std::string& characterFields = "",
                             bool ownWalker = true) {
    return R"({"objects": [
  {"name": "Path", "components": [{"type": "BezierSpline", "points": [{"position": [0, 0, 0], "outHandle": [0, 0, 13.333333]}, {"position": [0, 0, 40], "inHandle": [0, 0, -13.333333]}]}]},
  {"name": "Player", "position": [0, 0, 1], "components": [)" +
           std::string(ownWalker ? R"({"type": "SplineSpeedWalker", "spline": "/Path", "speed": 0},)" : "") + R"(
    {"type": "CharacterMovement", "moveSpeed": 4, "distanceToStop": 4, "bezierWalker": ")" +
           std::string(ownWalker ? "." : "/Walker") + R"(",
     "lookAtTransform": "/LookAt", "confetti": "Confetti", "deathFx": "DeathFx",
     "slingAndCam": "SlingAndCam", "cameraStaticPosition": "CamSpot", "cameraStaticFOV": 55)" +
           characterFields + R"(}],
   "children": [
    {"name": "SlingAndCam", "children": [
      {"name": "Camera", "tag": "MainCamera", "position": [9, 9, 9], "components": [{"type": "Camera"}]}]},
    {"name": "CamSpot", "position": [0, 2.5, -4]},
    {"name": "Confetti", "active": false},
    {"name": "DeathFx", "active": false}]},
  {"name": "LookAt"})" +
           extraObjects + R"(
]})";
}

class WalkFixture : public GameFixture {
public:
    explicit WalkFixture(std::string assetsDir = {}) : GameFixture(1, std::move(assetsDir)) {}
    CharacterMovement& player() { return *world().findObjectOfType<CharacterMovement>(); }
    float z() { return player().transform().position().z; }
};

}  // namespace pb::test
