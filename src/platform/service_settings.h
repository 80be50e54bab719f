// Build settings of the outside services (ad mediation, the two analytics services, remote
// configuration) and the local ad simulator's knobs.
//
// They live in `<assets>/game.json` under "services":
//     "services": {
//       "adSdkKey": "<86 letters, digits or underscores>", "adUserId": "USER_ID",
//       "adUnits": {"interstitial": "<16 lowercase hex>", "rewarded": ..., "banner": ...,
//                   "mrec": ..., "appOpen": ...},
//       "adNetwork": "short name", "analyticsA": {"gameKey": ..., "secretKey": ...},
//       "analyticsB": {"appId": ...}, "remoteConfigSeconds": 1,
//       "adSimulator": {"fillRate": 1, "loadSeconds": 2, ...}
//     }
// and `<data dir>/ads.json` may override the simulator's knobs on one machine.
//
// Keys and ad unit ids are secrets of the build: no message ever quotes them, and every
// writer of outside files (trace, analytics files) passes its text through redact().
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/data.h"
#include "platform/world.h"

namespace pb {

struct AdUnitIds {
    std::string interstitial, rewarded, banner, mrec, appOpen;
};

// How the local stand-in for the ad network behaves. Rates are chances 0..1, drawn from the
// world's seeded generator, so a run with the same seed is repeatable.
struct AdSimulatorSettings {
    double fillRate = 1.0;             // a load finds an ad
    double loadSeconds = 2.0;          // game seconds a load takes
    double displayFailRate = 0.0;      // a show of a loaded ad fails
    double rewardRate = 1.0;           // a rewarded video that plays to its end pays
    double initSeconds = 0.5;          // game seconds the service takes to start
    double interstitialSeconds = 5.0;  // length of each full-screen ad
    double rewardedSeconds = 10.0;
    double appOpenSeconds = 4.0;
};

struct ServiceSettings {
    std::string adSdkKey;
    std::string adUserId;
    AdUnitIds adUnits;
    std::string adNetwork;
    std::string analyticsAGameKey, analyticsASecretKey;
    std::string analyticsBAppId;
    double remoteConfigSeconds = 1.0;  // game seconds a remote-configuration refresh takes
    AdSimulatorSettings simulator;

    // Every secret value with the label written in its place.
    std::vector<std::pair<std::string, std::string>> secrets() const;
};

// "" when `id` is 16 lowercase hexadecimal digits, else why not (never quoting it).
std::string checkAdUnitId(std::string_view id);
// "" when `key` is 86 letters, digits or underscores, else why not (never quoting it).
std::string checkAdSdkKey(std::string_view key);

// Reads the "services" object of a parsed game.json. Errors name `file` and the JSON path;
// the fields read so far are kept, the rest keep their defaults. True when there was none.
bool readServiceSettings(const nlohmann::json& game, const std::string& file, ServiceSettings& out,
                         std::vector<DataError>& errors);
// Reads `<assetsDir>/game.json`.
bool loadServiceSettings(const std::string& assetsDir, ServiceSettings& out, std::vector<DataError>& errors);
// Checks the "services" object of `<assetsDir>/game.json` when there is one (check-data).
void checkServiceSettings(const std::string& assetsDir, std::vector<DataError>& errors);
// Applies an ads.json override file to `sim`. A missing file changes nothing and is no
// error; a broken one (syntax, unknown key, a value out of range) changes nothing at all
// and returns its errors.
bool applyAdSimulatorFile(const std::string& path, AdSimulatorSettings& sim, std::vector<DataError>& errors);

// Reads and parses `<assetsDir>/game.json`, the file that holds the build's keys: it must be
// inside the assets folder like every design file, its text is never quoted, and every key it
// holds (well formed or not, even when the file has other errors) is hidden from the console
// and from data errors before any message about the file is made.
std::shared_ptr<nlohmann::json> parseBuildFile(const std::string& assetsDir, std::vector<DataError>& errors);

// `text` with every secret replaced by its label.
std::string redact(std::string text, const std::vector<std::pair<std::string, std::string>>& secrets);

// The world's service settings: game.json's "services" and the data folder's ads.json, read
// once on first use with every error on the console (never quoting a secret). With no assets
// folder (tests) the defaults stand: empty ids, the simulator's default knobs.
class ServiceConfig final : public WorldSystem {
public:
    explicit ServiceConfig(World& world);
    const ServiceSettings& settings() const { return settings_; }
    // Every setting was present and well formed.
    bool valid() const { return valid_; }
    // Replaces the settings (tests; the simulator's knobs then follow).
    void set(ServiceSettings settings) {
        settings_ = std::move(settings);
        secrets_ = settings_.secrets();
    }
    std::string redact(std::string text) const { return pb::redact(std::move(text), secrets_); }
    const std::vector<std::pair<std::string, std::string>>& secrets() const { return secrets_; }

private:
    ServiceSettings settings_;
    std::vector<std::pair<std::string, std::string>> secrets_;
    bool valid_ = false;
};

}  // namespace pb
