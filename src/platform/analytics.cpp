/*
 * Carries game events to two analytics services and answers questions about remotely configured
 * values. The service-specific calls build a list of text fields and pass it to send, which stamps
 * it with game time, writes it to the trace and hands it to the back end, if one is set. Remote
 * values take a separate path: a refresh is queued with a due time, and input() later fetches from
 * the source, replaces the stored values and then runs the caller's callback. Without a data
 * folder neither a back end nor a source is created, so events reach the trace alone until one is
 * set.
 */
#include "platform/analytics.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/data.h"
#include "platform/json_data.h"
#include "platform/log.h"
#include "platform/safe_file.h"
#include "platform/service_settings.h"

namespace pb {

const char* analyticsServiceName(AnalyticsService service) { return service == AnalyticsService::A ? "A" : "B"; }

// Start-up records such as "initialize" and "push" are left out, so a record of A with the fields
// start and Level3 becomes {"A", "start", "Level3"}.
std::vector<std::vector<std::string>> RecordingAnalytics::events() const {
    std::vector<std::vector<std::string>> out;
    for (const AnalyticsRecord& r : records) {
        if (r.kind != "progression" && r.kind != "ad") continue;
        std::vector<std::string> line{analyticsServiceName(r.service)};
        line.insert(line.end(), r.fields.begin(), r.fields.end());
        out.push_back(std::move(line));
    }
    return out;
}

int RecordingAnalytics::count(AnalyticsService service, std::string_view kind) const {
    int n = 0;
    for (const AnalyticsRecord& r : records) n += r.service == service && r.kind == kind;
    return n;
}

// --- JSON lines ---

JsonLinesAnalytics::JsonLinesAnalytics(std::string dir, std::vector<std::pair<std::string, std::string>> secrets)
    : dir_(std::move(dir)), secrets_(std::move(secrets)) {}

JsonLinesAnalytics::~JsonLinesAnalytics() {
    // Taken by reference so that the array slot itself is nulled, not a copy of the pointer.
    for (std::FILE*& f : files_)
        if (f) {
            std::fclose(f);
            f = nullptr;
        }
}

std::string JsonLinesAnalytics::path(AnalyticsService service) const {
    return dir_ + (service == AnalyticsService::A ? "/analytics-a.jsonl" : "/analytics-b.jsonl");
}

void JsonLinesAnalytics::record(const AnalyticsRecord& r) {
    // The enum value is the index into the per-service arrays (A is 0, B is 1), so a further
    // service would need larger arrays.
    const int i = int(r.service);
    // A failed open is final for this object, unlike a failed write, which is tried again with the
    // next event.
    if (failed_[i]) return;
    if (!files_[i]) {
        std::error_code ec;
        // The result is not looked at here, because a folder that could not be made shows up as a
        // failed open just below, with its reason.
        std::filesystem::create_directories(dir_, ec);
        std::string why;
        files_[i] = openRegularForWriting(path(r.service), /*append=*/true, why);
        if (!files_[i]) {
            failed_[i] = true;
            logWarning("analytics", "cannot write " + path(r.service) + ": " + why + "; its events are dropped");
            return;
        }
    }
    std::string line = "{\"t\":";
    char t[32];
    // Four decimals are written, so a time of 12.5 appears as 12.5000.
    std::snprintf(t, sizeof t, "%.4f", r.time);
    line += t;
    line += ",\"kind\":";
    appendJsonString(line, r.kind);
    line += ",\"fields\":[";
    for (size_t k = 0; k < r.fields.size(); ++k) {
        if (k) line += ',';
        // Redaction comes before escaping, so secrets are looked for in the text as sent and not
        // in its JSON form.
        appendJsonString(line, redact(r.fields[k], secrets_));
    }
    line += "]}\n";
    // One event, one line on disk: a crash loses nothing sent.
    const bool written =
        std::fwrite(line.data(), 1, line.size(), files_[i]) == line.size() && std::fflush(files_[i]) == 0;
    // Messages are tied to the change of state: two failed writes followed by a good one give one
    // warning and one info line.
    if (!written && !dropping_[i]) {
        dropping_[i] = true;
        logWarning("analytics", "cannot write " + path(r.service) + ": " + std::strerror(errno) +
                                    "; its events are dropped until there is room again");
    } else if (written && dropping_[i]) {
        dropping_[i] = false;
        logInfo("analytics", path(r.service) + " is being written again");
    }
    // The stream's error flag stays set until cleared. The file is kept open and the next event
    // tries it again.
    if (!written) std::clearerr(files_[i]);
}

// --- remote configuration ---

bool FileRemoteConfig::fetch(std::map<std::string, std::string>& values, std::string& problem) {
    std::string text, why;
    if (!readRegularFile(path_, kMaxRemoteConfigBytes, text, why)) {
        // input() recognises a missing file by the words "there is no " at the start of this text
        // and then stays silent, so the two must change together.
        problem = why == "missing" ? "there is no " + path_ : path_ + " cannot be used: " + why;
        return false;
    }
    // Parsed as design data is, so a name given twice is refused rather than the last one
    // silently counting.
    std::vector<DataError> errors;
    std::shared_ptr<nlohmann::json> parsed = parseJsonText(text, path_, errors, /*quoteText=*/false);
    if (!parsed) {
        // Syntax errors get one general message, while other errors, such as a name given twice,
        // keep their own text.
        const bool syntax = errors.empty() || errors.front().message.rfind("invalid JSON", 0) == 0;
        problem = syntax ? path_ + " is not a JSON object of names to values" : errors.front().text();
        return false;
    }
    const nlohmann::json& doc = *parsed;
    if (!doc.is_object()) {
        problem = path_ + " is not a JSON object of names to values";
        return false;
    }
    std::map<std::string, std::string> read;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        // A number is kept as its JSON text, so 3 becomes "3" and 2.5 becomes "2.5". A bool, null,
        // array or nested object refuses the whole file.
        if (it->is_string())
            read[it.key()] = it->get<std::string>();
        else if (it->is_number())
            read[it.key()] = it->dump();
        else {
            problem = path_ + ": the value of \"" + it.key() + "\" is neither a text nor a number";
            return false;
        }
    }
    // The caller's map is touched only after each entry has passed, so a refused file leaves it as
    // it was.
    values = std::move(read);
    return true;
}

// --- Analytics ---

Analytics::Analytics(World& world) : WorldSystem(world) {
    const ServiceConfig& config = world.system<ServiceConfig>();
    latency_ = config.settings().remoteConfigSeconds;
    const std::string& data = world.config().dataDir;
    if (!data.empty()) {
        backend_ = std::make_unique<JsonLinesAnalytics>(data, config.secrets());
        source_ = std::make_unique<FileRemoteConfig>(data + "/remote-config.json");
    }
}

Analytics::~Analytics() = default;

void Analytics::send(AnalyticsService service, std::string kind, std::vector<std::string> fields) {
    AnalyticsRecord r{service, std::move(kind), std::move(fields), world().time().time};
    // Gameplay events are traced with their fields, other kinds by kind alone. Only the traced
    // copy is redacted here: the back end receives the fields as sent and must do its own
    // redaction before writing them out.
    if (r.kind == "progression" || r.kind == "ad") {
        const ServiceConfig& config = world().system<ServiceConfig>();
        std::vector<std::string> shown;
        for (const std::string& f : r.fields) shown.push_back(config.redact(f));
        world().trace().event("analytics").field("service", analyticsServiceName(service)).field("fields", shown);
    } else {
        world().trace().event("service_start").field("service", analyticsServiceName(service)).field("what", r.kind);
    }
    if (backend_) backend_->record(r);
}

void Analytics::initializeA() { send(AnalyticsService::A, "initialize", {}); }

void Analytics::progressionA(std::string_view status, std::string_view progression) {
    // Fields carry no names, so a reader of the records depends on the order given here.
    send(AnalyticsService::A, "progression", {std::string(status), std::string(progression)});
}

void Analytics::adEventA(std::string_view action, std::string_view adType, std::string_view network,
                         std::string_view placement) {
    send(AnalyticsService::A, "ad",
         {std::string(action), std::string(adType), std::string(network), std::string(placement)});
}

void Analytics::initializeB() { send(AnalyticsService::B, "initialize", {}); }

void Analytics::startPushNotifications() { send(AnalyticsService::B, "push", {}); }

void Analytics::progressionB(std::string_view type, std::string_view environment, std::string_view stage) {
    send(AnalyticsService::B, "progression", {std::string(type), std::string(environment), std::string(stage)});
}

void Analytics::adEventB(std::string_view adType, std::string_view location, std::string_view adId) {
    send(AnalyticsService::B, "ad", {std::string(adType), std::string(location), std::string(adId)});
}

void Analytics::refreshRemoteConfig(std::function<void()> done, const Object* owner) {
    // The due time is fixed now: asked at 10 s with a latency of 1 s it is 11 s, even if the
    // latency changes meanwhile. Whether an owner was given is stored separately, to tell "no
    // owner" from "owner gone" later.
    refreshes_.push_back({world().time().time + latency_, owner != nullptr, RefBase(owner), std::move(done)});
}

std::string Analytics::remoteValue(std::string_view key, std::string_view fallback) const {
    auto it = remote_.find(std::string(key));
    // A key fetched with an empty text counts as present and gives that empty text, not the
    // fallback.
    return it == remote_.end() ? std::string(fallback) : it->second;
}

void Analytics::input() {
    if (refreshes_.empty()) return;
    const double now = world().time().time;
    // Due refreshes are moved out before any callback runs, since a callback may queue another
    // refresh and so change refreshes_. Request order is kept: with due times 5, 9 and 6 at time
    // 6, the first and third run and the 9 stays.
    std::vector<Refresh> due;
    for (size_t i = 0; i < refreshes_.size();) {
        if (refreshes_[i].at <= now) {
            due.push_back(std::move(refreshes_[i]));
            refreshes_.erase(refreshes_.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    for (Refresh& r : due) {
        std::map<std::string, std::string> values;
        std::string problem = "no remote configuration source";
        if (source_ && source_->fetch(values, problem)) {
            remote_ = std::move(values);
        } else {
            // Values from an earlier successful fetch are dropped too, so a failure brings readers
            // back to their fallbacks.
            remote_.clear();
            // No file is the usual case on a desktop and needs no word; a broken one is
            // worth a warning, once.
            const bool missing = problem.rfind("there is no ", 0) == 0;
            // The flag is not cleared by a later success, so this system warns at most once.
            if (!missing && !noticeGiven_) {
                noticeGiven_ = true;
                logWarning("remote-config", problem + "; the game's defaults apply");
            }
        }
        world().trace().event("remote_config").field("values", (long long)remote_.size());
        // The owner is checked only now because an earlier callback in this loop may have
        // destroyed it. The fetched values stay in force; only the callback is skipped.
        if (r.owned && !r.owner.getObject()) continue;
        if (r.done) r.done();
    }
}

AnalyticsBackend* Analytics::setBackend(std::unique_ptr<AnalyticsBackend> backend) {
    backend_ = std::move(backend);
    return backend_.get();
}

RecordingAnalytics& Analytics::record() {
    auto rec = std::make_unique<RecordingAnalytics>();
    // The reference is taken before the move empties rec. It is valid until the back end is
    // replaced or this system ends.
    RecordingAnalytics& out = *rec;
    backend_ = std::move(rec);
    return out;
}

}  // namespace pb
