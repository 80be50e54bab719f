// The real game from the loading scene, for whole-level tests.
#pragma once

#include "support/game_session.h"

namespace pb::test {

class LevelGame : public GameSession {
public:
    LevelGame() : GameSession("traversal") {}
};

}  // namespace pb::test
