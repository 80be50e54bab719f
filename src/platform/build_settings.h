// Build settings: the fixed values a build ships with, read from `<assets>/game.json` beside
// its scene list (the privacy-policy address, service identifiers and the like):
//     {"scenes": [...], "privacyPolicyUrl": "https://example.org/privacy"}
// Read once per world, on first use. A setting that is missing, or of another type, reads
// as "" / the given fallback, with one console message per key, so a build without it still
// runs.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/world.h"

namespace pb {

class BuildSettings final : public WorldSystem {
public:
    explicit BuildSettings(World& world);
    ~BuildSettings() override;

    std::string getString(std::string_view key);
    bool has(std::string_view key);
    // Replaces the file's value (tests; command-line overrides).
    void setString(std::string key, std::string value) { overrides_[std::move(key)] = std::move(value); }

private:
    const nlohmann::json* lookup(std::string_view key);
    void warnOnce(std::string_view key, const std::string& why);

    bool loaded_ = false;
    std::unique_ptr<nlohmann::json> doc_;
    std::map<std::string, std::string, std::less<>> overrides_;
    std::set<std::string, std::less<>> warned_;
};

}  // namespace pb
