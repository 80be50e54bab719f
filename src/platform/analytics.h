// The two analytics services, service B's remote configuration and push notifications.
//
// Service A takes progression events (status, progression name) and ad events (action, ad
// type, network, placement); service B takes progression events (type, environment, stage)
// and ad events (ad type, location, ad id). Each event is handed to the back end with its
// fields in the order sent: by default the JSON-lines writer, which appends one line per
// event to `analytics-a.jsonl` / `analytics-b.jsonl` in the data folder; a recording one in
// tests. Every event also goes to the trace as `analytics` (service, fields). The files and
// the trace never hold a key or an ad unit id: those are written as their labels.
//
// Remote configuration is read from `remote-config.json` in the data folder (an object of
// keys to texts or numbers), as if fetched: the refresh completes after the build's
// remote-configuration latency in game time, delivered at the systems' input stage. A
// missing or broken file gives no values (each reader's default applies), with one notice.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ref.h"
#include "platform/world.h"

namespace pb {

enum class AnalyticsService : uint8_t { A, B };
const char* analyticsServiceName(AnalyticsService service);  // "A", "B"

struct AnalyticsRecord {
    AnalyticsService service = AnalyticsService::A;
    // "initialize", "push" (service B's notifications started), "progression" or "ad".
    std::string kind;
    std::vector<std::string> fields;
    double time = 0;  // game time
};

class AnalyticsBackend {
public:
    virtual ~AnalyticsBackend() = default;
    virtual void record(const AnalyticsRecord& record) = 0;
};

// Keeps every record as sent.
class RecordingAnalytics final : public AnalyticsBackend {
public:
    std::vector<AnalyticsRecord> records;
    void record(const AnalyticsRecord& r) override { records.push_back(r); }
    // Fields of the progression and ad events, each prefixed with its service: {"A", ...}.
    std::vector<std::vector<std::string>> events() const;
    int count(AnalyticsService service, std::string_view kind) const;
};

// Appends to `<dir>/analytics-a.jsonl` and `<dir>/analytics-b.jsonl`:
//     {"t": 12.5, "kind": "progression", "fields": ["start", "Level3"]}
// with every secret of the build replaced by its label. A file that cannot be opened is
// reported once and its events are dropped; the game goes on.
class JsonLinesAnalytics final : public AnalyticsBackend {
public:
    JsonLinesAnalytics(std::string dir, std::vector<std::pair<std::string, std::string>> secrets);
    ~JsonLinesAnalytics() override;
    void record(const AnalyticsRecord& r) override;
    std::string path(AnalyticsService service) const;

private:
    std::string dir_;
    std::vector<std::pair<std::string, std::string>> secrets_;
    std::FILE* files_[2] = {nullptr, nullptr};
    bool failed_[2] = {false, false};
    bool dropping_[2] = {false, false};  // told once that writes fail (a full disk), until they work again
};

// Where remote values come from.
class RemoteConfigSource {
public:
    virtual ~RemoteConfigSource() = default;
    // Fills `values`; false with the reason in `problem` when there are none.
    virtual bool fetch(std::map<std::string, std::string>& values, std::string& problem) = 0;
};

// Reads a JSON object of key -> text (numbers are taken as their text).
// A remote configuration is a handful of named values; a file past this is refused unread.
inline constexpr uintmax_t kMaxRemoteConfigBytes = uintmax_t(1) << 20;

class FileRemoteConfig final : public RemoteConfigSource {
public:
    explicit FileRemoteConfig(std::string path) : path_(std::move(path)) {}
    bool fetch(std::map<std::string, std::string>& values, std::string& problem) override;

private:
    std::string path_;
};

// Fixed values (tests).
class FixedRemoteConfig final : public RemoteConfigSource {
public:
    explicit FixedRemoteConfig(std::map<std::string, std::string> values) : values_(std::move(values)) {}
    bool fetch(std::map<std::string, std::string>& values, std::string&) override {
        values = values_;
        return true;
    }

private:
    std::map<std::string, std::string> values_;
};

class Analytics final : public WorldSystem {
public:
    explicit Analytics(World& world);
    ~Analytics() override;

    // --- service A ---
    void initializeA();
    void progressionA(std::string_view status, std::string_view progression);
    void adEventA(std::string_view action, std::string_view adType, std::string_view network,
                  std::string_view placement);
    // --- service B ---
    void initializeB();
    void startPushNotifications();
    void progressionB(std::string_view type, std::string_view environment, std::string_view stage);
    void adEventB(std::string_view adType, std::string_view location, std::string_view adId);

    // Fetches the remote values; `done` runs on the main thread once the refresh is over,
    // unless `owner` (when given) is gone by then.
    void refreshRemoteConfig(std::function<void()> done, const Object* owner = nullptr);
    // The value fetched by the last refresh, or `fallback`.
    std::string remoteValue(std::string_view key, std::string_view fallback) const;
    bool hasRemoteValue(std::string_view key) const { return remote_.count(std::string(key)) > 0; }
    void setRemoteConfigSource(std::unique_ptr<RemoteConfigSource> source) { source_ = std::move(source); }
    // Game seconds a refresh takes (the build's setting by default).
    void setRemoteConfigSeconds(double s) { latency_ = s < 0 ? 0 : s; }

    // Replaces the back end (null: none). Returns the new one.
    AnalyticsBackend* setBackend(std::unique_ptr<AnalyticsBackend> backend);
    AnalyticsBackend* backend() const { return backend_.get(); }
    RecordingAnalytics& record();

    void input() override;

private:
    void send(AnalyticsService service, std::string kind, std::vector<std::string> fields);
    struct Refresh {
        double at;
        bool owned;
        RefBase owner;
        std::function<void()> done;
    };

    std::unique_ptr<AnalyticsBackend> backend_;
    std::unique_ptr<RemoteConfigSource> source_;
    std::map<std::string, std::string> remote_;
    std::vector<Refresh> refreshes_;
    double latency_ = 1.0;
    bool noticeGiven_ = false;
};

}  // namespace pb
