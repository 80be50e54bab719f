// The whole game as the player starts it, with an ads.json in its data folder when given.
#pragma once

#include <fstream>
#include <string>

#include "support/game_session.h"

namespace pb::test {

class ServiceGame : public GameSession {
public:
    explicit ServiceGame(const std::string& adsJson = {})
        : GameSession("services-game", [adsJson](const std::filesystem::path& data) {
              if (!adsJson.empty()) std::ofstream(data / "ads.json") << adsJson;
          }) {}
};

}  // namespace pb::test
