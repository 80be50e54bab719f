/*
 * Turns the services part of game.json into a ServiceSettings, lets an ads.json file override the
 * ad simulator's knobs, and replaces secret values in text by labels. Reader does the field work:
 * a value is stored only after it passes its check, and a bad one adds an error to a shared list
 * while reading goes on, so one run reports many faults at once. parseBuildFile has to register
 * the keys as hidden before the strict parse can produce messages about the file. ServiceConfig's
 * constructor runs the whole chain, game.json first and ads.json over it, and then collects the
 * secrets that redaction needs.
 */
#include "platform/service_settings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/json_data.h"
#include "platform/log.h"

namespace pb {

namespace {

// The kind of a value without the value itself: settings here may be secrets.
std::string kindOf(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return "a boolean";
        case nlohmann::json::value_t::string: return "a string";
        case nlohmann::json::value_t::array: return "an array";
        case nlohmann::json::value_t::object: return "an object";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float: return "a number";
        // The default takes the kinds left over, binary and discarded values, so the result is
        // never empty.
        default: return "a value of another kind";
    }
}

// Holds references only, so the file name and the error list must outlive it. The methods add to
// the list and return nothing; a caller learns whether anything failed by comparing the list's
// size before and after.
struct Reader {
    const std::string& file;
    std::vector<DataError>& errors;
    void error(const std::string& path, std::string message) { errors.push_back({file, path, std::move(message)}); }

    // A string at `path`; `check` returns why a present string is wrong ("" when good).
    void text(const nlohmann::json& obj, const std::string& base, const char* key, std::string& out,
              std::string (*check)(std::string_view)) {
        const std::string path = base + "/" + key;
        auto it = obj.find(key);
        // A missing string is an error here, while number() accepts a missing key. On each error
        // return `out` keeps the value it had.
        if (it == obj.end()) return error(path, "expected a string, found nothing");
        if (!it->is_string()) return error(path, "expected a string, found " + kindOf(*it));
        const std::string& s = it->get_ref<const std::string&>();
        if (std::string why = check(s); !why.empty()) return error(path, why);
        out = s;
    }

    // The callers make sure `obj` is an object first. An unknown key is an error, so a misspelled
    // optional knob is reported and does not silently leave the default in force.
    void onlyKeys(const nlohmann::json& obj, const std::string& base, std::initializer_list<const char*> known) {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool ok = false;
            for (const char* k : known) ok = ok || it.key() == k;
            if (ok) continue;
            // A key pasted where a name belongs must not reach the console: a name is shown
            // only when it reads as a name (short, no digits).
            const std::string& k = it.key();
            // "fillRat" (7 characters, no digit) is shown by name. A pasted 86-character key fails
            // the length test, and then only its length and the parent's path are reported,
            // because the full path would contain the key too.
            const bool nameLike = k.size() <= 24 && std::none_of(k.begin(), k.end(), [](char c) {
                                      return std::isdigit(static_cast<unsigned char>(c));
                                  });
            if (nameLike)
                error(base + "/" + jsonPointerKey(k), "unknown setting (known: " + list(known) + ")");
            else
                error(base, "an unknown setting of " + std::to_string(k.size()) +
                                " characters, not shown as it may be a key (known: " + list(known) + ")");
        }
    }

    static std::string list(std::initializer_list<const char*> known) {
        std::string out;
        for (const char* k : known) out += (out.empty() ? "" : ", ") + std::string(k);
        return out;
    }

    // Optional setting: with the key absent, `out` keeps what it held, which is the default or,
    // for ads.json, the build's own value.
    void number(const nlohmann::json& obj, const std::string& base, const char* key, double& out, double lo,
                double hi) {
        auto it = obj.find(key);
        if (it == obj.end()) return;
        const std::string path = base + "/" + key;
        if (!it->is_number()) return error(path, "expected a number, found " + describeJson(*it));
        double v = it->get<double>();
        // Both ends are allowed: with the range 0 to 1, the values 0 and 1 pass, while 1.5 is
        // refused and `out` stays as it was.
        if (!std::isfinite(v) || v < lo || v > hi) {
            char range[96];
            std::snprintf(range, sizeof range, "expected a number from %g to %g, found ", lo, hi);
            return error(path, range + describeJson(*it));
        }
        out = v;
    }

    void simulator(const nlohmann::json& obj, const std::string& base, AdSimulatorSettings& sim) {
        // The base is empty when the simulator object is the whole document, as in ads.json; the
        // path then reads "/" so that the error still names a place.
        if (!obj.is_object()) return error(base.empty() ? "/" : base, "expected an object, found " + describeJson(obj));
        onlyKeys(obj, base,
                 {"fillRate", "loadSeconds", "displayFailRate", "rewardRate", "initSeconds", "interstitialSeconds",
                  "rewardedSeconds", "appOpenSeconds"});
        number(obj, base, "fillRate", sim.fillRate, 0, 1);
        number(obj, base, "loadSeconds", sim.loadSeconds, 0, 3600);
        number(obj, base, "displayFailRate", sim.displayFailRate, 0, 1);
        number(obj, base, "rewardRate", sim.rewardRate, 0, 1);
        number(obj, base, "initSeconds", sim.initSeconds, 0, 3600);
        // The ad lengths start at 0.1, unlike the load and start times above, which may be 0, so
        // an ad of no length is refused.
        number(obj, base, "interstitialSeconds", sim.interstitialSeconds, 0.1, 3600);
        number(obj, base, "rewardedSeconds", sim.rewardedSeconds, 0.1, 3600);
        number(obj, base, "appOpenSeconds", sim.appOpenSeconds, 0.1, 3600);
    }
};

// Shares its signature with the other checks so that Reader::text can take any of them as a
// function pointer.
std::string nonEmpty(std::string_view s) {
    if (s.empty()) return "expected a non-empty string, found an empty one";
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        // Space (0x20) is the lowest character accepted and "~" (0x7e) the highest. A UTF-8 byte
        // such as 0xC3 reads as 195 after the cast and is refused by the upper bound.
        if (c < 0x20 || c >= 0x7f) return "expected printable ASCII, found a control or non-ASCII character";
    }
    return {};
}

std::string networkName(std::string_view s) {
    // This runs before the length test, so the text is known to be ASCII and its byte count is
    // also its character count.
    if (std::string why = nonEmpty(s); !why.empty()) return why;
    if (s.size() > 32) return "expected at most 32 characters, found " + std::to_string(s.size());
    return {};
}

}  // namespace

std::string checkAdUnitId(std::string_view id) {
    // Only the length goes into the message, never the text. An empty id is reported as 0
    // characters; uppercase digits fail in the loop below.
    if (id.size() != 16)
        return "expected 16 lowercase hexadecimal digits, found " + std::to_string(id.size()) + " characters";
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return "expected 16 lowercase hexadecimal digits, found another character among them";
    return {};
}

std::string checkAdSdkKey(std::string_view key) {
    if (key.size() != 86)
        return "expected 86 letters, digits or underscores, found " + std::to_string(key.size()) + " characters";
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'))
            return "expected 86 letters, digits or underscores, found another character among them";
    return {};
}

// adUserId and adNetwork are not in the list, so redact() leaves them readable. The pairs are
// copies: after a change to the settings the list must be built again.
std::vector<std::pair<std::string, std::string>> ServiceSettings::secrets() const {
    std::vector<std::pair<std::string, std::string>> out;
    auto add = [&](const std::string& v, const char* label) {
        if (!v.empty()) out.emplace_back(v, label);
    };
    add(adSdkKey, "<ad sdk key>");
    add(adUnits.interstitial, "<interstitial ad unit>");
    add(adUnits.rewarded, "<rewarded ad unit>");
    add(adUnits.banner, "<banner ad unit>");
    add(adUnits.mrec, "<mrec ad unit>");
    add(adUnits.appOpen, "<app-open ad unit>");
    add(analyticsAGameKey, "<analytics A game key>");
    add(analyticsASecretKey, "<analytics A secret key>");
    add(analyticsBAppId, "<analytics B app id>");
    // Longest first, so a secret that holds another is replaced whole.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    return out;
}

bool readServiceSettings(const nlohmann::json& game, const std::string& file, ServiceSettings& out,
                         std::vector<DataError>& errors) {
    // The list may already hold errors from elsewhere, so success is judged by growth: 2 before
    // and 2 after is true, 2 before and 3 after is false.
    const size_t before = errors.size();
    Reader r{file, errors};
    auto it = game.is_object() ? game.find("services") : game.end();
    if (!game.is_object() || it == game.end()) {
        r.error("/services", "expected an object with the service settings, found nothing");
        return false;
    }
    const nlohmann::json& s = *it;
    if (!s.is_object()) {
        r.error("/services", "expected an object, found " + kindOf(s));
        return false;
    }
    r.onlyKeys(s, "/services",
               {"adSdkKey", "adUserId", "adUnits", "adNetwork", "analyticsA", "analyticsB", "remoteConfigSeconds",
                "adSimulator"});
    r.text(s, "/services", "adSdkKey", out.adSdkKey, checkAdSdkKey);
    r.text(s, "/services", "adUserId", out.adUserId, nonEmpty);
    r.text(s, "/services", "adNetwork", out.adNetwork, networkName);
    // A missing or misshapen group gives one error for the group and skips its fields, instead of
    // one more error for each id in it. The two analytics groups below work the same way.
    if (auto u = s.find("adUnits"); u == s.end() || !u->is_object()) {
        r.error("/services/adUnits", "expected an object of five ad unit ids, found " +
                                         (u == s.end() ? std::string("nothing") : kindOf(*u)));
    } else {
        r.onlyKeys(*u, "/services/adUnits", {"interstitial", "rewarded", "banner", "mrec", "appOpen"});
        r.text(*u, "/services/adUnits", "interstitial", out.adUnits.interstitial, checkAdUnitId);
        r.text(*u, "/services/adUnits", "rewarded", out.adUnits.rewarded, checkAdUnitId);
        r.text(*u, "/services/adUnits", "banner", out.adUnits.banner, checkAdUnitId);
        r.text(*u, "/services/adUnits", "mrec", out.adUnits.mrec, checkAdUnitId);
        r.text(*u, "/services/adUnits", "appOpen", out.adUnits.appOpen, checkAdUnitId);
    }
    if (auto a = s.find("analyticsA"); a == s.end() || !a->is_object()) {
        r.error("/services/analyticsA", "expected an object with gameKey and secretKey, found " +
                                            (a == s.end() ? std::string("nothing") : kindOf(*a)));
    } else {
        r.onlyKeys(*a, "/services/analyticsA", {"gameKey", "secretKey"});
        r.text(*a, "/services/analyticsA", "gameKey", out.analyticsAGameKey, nonEmpty);
        r.text(*a, "/services/analyticsA", "secretKey", out.analyticsASecretKey, nonEmpty);
    }
    if (auto b = s.find("analyticsB"); b == s.end() || !b->is_object()) {
        r.error("/services/analyticsB",
                "expected an object with appId, found " + (b == s.end() ? std::string("nothing") : kindOf(*b)));
    } else {
        r.onlyKeys(*b, "/services/analyticsB", {"appId"});
        r.text(*b, "/services/analyticsB", "appId", out.analyticsBAppId, nonEmpty);
    }
    r.number(s, "/services", "remoteConfigSeconds", out.remoteConfigSeconds, 0, 3600);
    // The simulator's knobs are written straight into `out`, so the good ones stay even when
    // another is refused; applyAdSimulatorFile works on a copy instead.
    if (auto sim = s.find("adSimulator"); sim != s.end()) r.simulator(*sim, "/services/adSimulator", out.simulator);
    return errors.size() == before;
}

std::shared_ptr<nlohmann::json> parseBuildFile(const std::string& assetsDir, std::vector<DataError>& errors) {
    const std::string file = assetsDir + "/game.json";
    std::string text;
    if (!readDataText(file, errors, assetsDir, text)) return nullptr;
    // Read leniently first (a key given twice, a value of the wrong form): whatever stands
    // where a key belongs is hidden, so no message about this file can show it.
    const nlohmann::json loose = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    // With exceptions off, bad syntax gives a discarded value, which is not an object, so this
    // block is skipped and the error is left to the parse at the end.
    if (loose.is_object()) {
        // Gives null for a missing key and also when `j` is not an object, so lookups can be
        // chained through a misshapen file. The pointers lead into `loose` and are good only while
        // it lives.
        auto at = [](const nlohmann::json& j, const char* key) -> const nlohmann::json* {
            if (!j.is_object()) return nullptr;
            auto it = j.find(key);
            return it == j.end() ? nullptr : &*it;
        };
        // Takes null and skips whatever is not a string. The form is not checked on purpose: an ad
        // unit id one digit short is still hidden.
        auto hide = [](const nlohmann::json* v, const char* label) {
            if (v && v->is_string()) hideInMessages(v->get_ref<const std::string&>(), label);
        };
        if (const nlohmann::json* s = at(loose, "services")) {
            hide(at(*s, "adSdkKey"), "<ad sdk key>");
            // Goes through all values under adUnits, not just the five known names, so an id under
            // a misspelled name is hidden too. That is why they share one general label.
            if (const nlohmann::json* u = at(*s, "adUnits"); u && u->is_object())
                for (auto it = u->begin(); it != u->end(); ++it) hide(&it.value(), "<ad unit>");
            if (const nlohmann::json* a = at(*s, "analyticsA")) {
                hide(at(*a, "gameKey"), "<analytics A game key>");
                hide(at(*a, "secretKey"), "<analytics A secret key>");
            }
            if (const nlohmann::json* b = at(*s, "analyticsB")) hide(at(*b, "appId"), "<analytics B app id>");
        }
    }
    return parseJsonText(text, file, errors, /*quoteText=*/false);
}

bool loadServiceSettings(const std::string& assetsDir, ServiceSettings& out, std::vector<DataError>& errors) {
    const std::string file = assetsDir + "/game.json";
    auto doc = parseBuildFile(assetsDir, errors);
    // When the file cannot be read or parsed, `out` is left untouched.
    if (!doc) return false;
    return readServiceSettings(*doc, file, out, errors);
}

void checkServiceSettings(const std::string& assetsDir, std::vector<DataError>& errors) {
    const std::string file = assetsDir + "/game.json";
    std::vector<DataError> unread;  // the build list's check reports an unreadable file
    auto doc = parseBuildFile(assetsDir, unread);
    if (!doc || !doc->is_object() || !doc->contains("services")) return;
    // A scratch target: only the errors matter here, and both the values and the result are
    // dropped.
    ServiceSettings s;
    readServiceSettings(*doc, file, s, errors);
}

bool applyAdSimulatorFile(const std::string& path, AdSimulatorSettings& sim, std::vector<DataError>& errors) {
    std::error_code ec;
    // The form with an error code does not throw; a path whose status cannot be read counts as
    // missing.
    if (!std::filesystem::exists(path, ec)) return true;
    const size_t before = errors.size();
    auto doc = parseJsonFile(path, errors);
    if (!doc) return false;
    // Reading into a copy makes the override all or nothing, and the copy supplies the knobs the
    // file leaves out. With fillRate 1 and loadSeconds 2 in the build, a file giving 0.5 and -1
    // puts 0.5 into the copy, fails on -1, and `sim` keeps 1 and 2.
    AdSimulatorSettings read = sim;
    Reader r{path, errors};
    r.simulator(*doc, "", read);
    if (errors.size() != before) return false;
    sim = read;
    return true;
}

// Secrets are replaced in the order given, so the list should come longest first, as secrets()
// returns it. With "abc" ahead of "abcdef", the longer one would lose only its first half and
// leave "def" in the text.
std::string redact(std::string text, const std::vector<std::pair<std::string, std::string>>& secrets) {
    for (const auto& [secret, label] : secrets) {
        // An empty string is found at every position, so the loop below would insert labels
        // without end.
        if (secret.empty()) continue;
        // The search goes on behind the label just written, so a secret that also occurs in its
        // own label is not matched again. With secret "ab" and label "<k>", "x=ab;ab" is hit at 2,
        // resumes at 5, and ends as "x=<k>;<k>".
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + label.size()))
            text.replace(at, secret.size(), label);
    }
    return text;
}

ServiceConfig::ServiceConfig(World& world) : WorldSystem(world) {
    std::vector<DataError> errors;
    const std::string& assets = world.config().assetsDir;
    // With no assets folder valid_ stays false. It speaks for game.json alone: a broken ads.json
    // below is logged but does not change it.
    if (!assets.empty()) valid_ = loadServiceSettings(assets, settings_, errors);
    const std::string& data = world.config().dataDir;
    // Must follow the read of game.json, because the override starts from the build's knobs and
    // replaces only those it names.
    if (!data.empty() && !applyAdSimulatorFile(data + "/ads.json", settings_.simulator, errors))
        logWarning("ads", "ads.json is ignored; the simulator keeps the build's settings");
    for (const DataError& e : errors) logError("services", e.text());
    // Taken last, once the settings are final, since redact() works from this list and not from
    // settings_. Fields that passed their checks are covered even when others failed.
    secrets_ = settings_.secrets();
}

}  // namespace pb
