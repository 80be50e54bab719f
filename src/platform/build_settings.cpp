/*
 * Answers settings from two sources: overrides set in code come first, then the top-level keys of
 * the build file, parsed on the first lookup that no override answers. Problems end in a log
 * message and an empty string, so callers need no error path of their own.
 */
#include "platform/build_settings.h"

#include <nlohmann/json.hpp>

#include "platform/json_data.h"
#include "platform/log.h"
#include "platform/service_settings.h"

namespace pb {

BuildSettings::BuildSettings(World& world) : WorldSystem(world) {}
// Defined here because the header only forward-declares the JSON type, and deleting doc_ needs the
// complete one.
BuildSettings::~BuildSettings() = default;

const nlohmann::json* BuildSettings::lookup(std::string_view key) {
    if (!loaded_) {
        // Set before parsing, so a failed read is not repeated and its errors are logged once.
        loaded_ = true;
        const std::string& dir = world().config().assetsDir;
        if (!dir.empty()) {
            std::vector<DataError> errors;
            if (auto doc = parseBuildFile(dir, errors); doc && doc->is_object())
                doc_ = std::make_unique<nlohmann::json>(std::move(*doc));
            for (const DataError& e : errors) logError("data", e.text());
        }
    }
    if (!doc_) return nullptr;
    auto it = doc_->find(key);
    return it == doc_->end() ? nullptr : &*it;
}

void BuildSettings::warnOnce(std::string_view key, const std::string& why) {
    // insert reports whether the key is new. Both kinds of complaint share this set, so a key gets
    // one message in all.
    if (warned_.insert(std::string(key)).second)
        logWarning("settings", "build setting \"" + std::string(key) + "\" " + why);
}

// Looks at presence alone: a key holding a number or null counts, though getString returns "" for
// it.
bool BuildSettings::has(std::string_view key) {
    if (overrides_.find(key) != overrides_.end()) return true;
    return lookup(key) != nullptr;
}

std::string BuildSettings::getString(std::string_view key) {
    if (auto it = overrides_.find(key); it != overrides_.end()) return it->second;
    const nlohmann::json* v = lookup(key);
    if (!v) {
        warnOnce(key, "is not in game.json");
        return {};
    }
    if (!v->is_string()) {
        // The kind only: a build setting's value is never quoted (it may be a key).
        warnOnce(key, std::string("should be a string, found ") + (v->is_number()    ? "a number"
                                                                   : v->is_boolean() ? "a bool"
                                                                   : v->is_null()    ? "null"
                                                                   : v->is_array()   ? "an array"
                                                                                     : "an object"));
        return {};
    }
    return v->get<std::string>();
}

}  // namespace pb
