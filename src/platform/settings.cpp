#include "platform/settings.h"

#include <sqlite3.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/log.h"

namespace pb {

namespace fs = std::filesystem;

StoredSettings::StoredSettings() = default;

StoredSettings::~StoredSettings() {
    flush();
    closeDb();
}

void StoredSettings::closeDb() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

static bool exec(sqlite3* db, const char* sql, std::string* error) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        if (error) *error = msg ? msg : sqlite3_errstr(rc);
        sqlite3_free(msg);
        return false;
    }
    return true;
}

bool StoredSettings::load(std::string* error) {
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        if (error) *error = db_ ? sqlite3_errmsg(db_) : "cannot open";
        closeDb();
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    // WAL with NORMAL sync: a committed flush survives the process being killed.
    if (!exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", error) ||
        !exec(db_,
              "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL,"
              " kind INTEGER NOT NULL, ivalue INTEGER, svalue TEXT)",
              error)) {
        closeDb();
        return false;
    }
    sqlite3_stmt* check = nullptr;
    bool ok = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
              sqlite3_step(check) == SQLITE_ROW &&
              std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
    sqlite3_finalize(check);
    if (!ok) {
        if (error) *error = "integrity check failed";
        closeDb();
        return false;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, kind, ivalue, svalue FROM settings", -1, &st, nullptr) != SQLITE_OK) {
        if (error) *error = sqlite3_errmsg(db_);
        closeDb();
        return false;
    }
    int rc;
    std::map<std::string, Value, std::less<>> loaded;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::string key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        Value v;
        v.isString = sqlite3_column_int(st, 1) == 1;
        if (v.isString) {
            const unsigned char* s = sqlite3_column_text(st, 3);
            v.s = s ? reinterpret_cast<const char*>(s) : "";
        } else {
            v.i = sqlite3_column_int64(st, 2);
        }
        loaded[key] = std::move(v);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        if (error) *error = sqlite3_errmsg(db_);
        closeDb();
        return false;
    }
    // Values written before the store was opened are kept over the file's.
    for (auto& [k, v] : values_) loaded[k] = v;
    values_ = std::move(loaded);
    return true;
}

static std::string asideName(const std::string& path) {
    std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::gmtime(&now));
    std::string base = path + ".corrupt-" + stamp;
    std::string name = base;
    for (int n = 1; fs::exists(name); ++n) name = base + "-" + std::to_string(n);
    return name;
}

bool StoredSettings::open(const std::string& dir, std::string* error) {
    closeDb();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        if (error) *error = "cannot create the data folder " + dir + ": " + ec.message();
        return false;
    }
    path_ = (fs::path(dir) / "settings.db").string();
    std::string why;
    if (load(&why)) return true;
    if (!fs::exists(path_)) {
        if (error) *error = "cannot open stored settings " + path_ + ": " + why;
        return false;
    }
    // Unreadable file: keep it for inspection and start over.
    movedAside_ = asideName(path_);
    fs::rename(path_, movedAside_, ec);
    if (ec) {
        if (error) *error = "stored settings " + path_ + " are unreadable (" + why + ") and could not be moved aside: " + ec.message();
        movedAside_.clear();
        return false;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        if (fs::exists(path_ + suffix)) fs::rename(path_ + suffix, movedAside_ + suffix, ec);
    }
    logError("settings", "stored settings " + path_ + " are unreadable (" + why + "); moved the file to " +
                             movedAside_ + " and started a fresh store");
    if (!load(&why)) {
        if (error) *error = "cannot create stored settings " + path_ + ": " + why;
        return false;
    }
    return true;
}

int64_t StoredSettings::getInt(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() || it->second.isString ? 0 : it->second.i;
}

std::string StoredSettings::getString(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() || !it->second.isString ? std::string() : it->second.s;
}

bool StoredSettings::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void StoredSettings::setInt(std::string_view key, int64_t value) {
    auto& v = values_[std::string(key)];
    v.isString = false;
    v.i = value;
    v.s.clear();
    dirty_[std::string(key)] = false;
    if (listener_) listener_(key, std::to_string(value));
}

void StoredSettings::setString(std::string_view key, std::string_view value) {
    auto& v = values_[std::string(key)];
    v.isString = true;
    v.i = 0;
    v.s = std::string(value);
    dirty_[std::string(key)] = false;
    if (listener_) listener_(key, v.s);
}

void StoredSettings::deleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_[std::string(key)] = true;
}

bool StoredSettings::flush() {
    if (dirty_.empty()) return true;
    if (!db_) {
        dirty_.clear();  // memory-only store: nothing to write
        return true;
    }
    std::string error;
    if (!exec(db_, "BEGIN IMMEDIATE", &error)) {
        logError("settings", "cannot save stored settings to " + path_ + ": " + error);
        return false;
    }
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* del = nullptr;
    bool ok = sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO settings(key, kind, ivalue, svalue) VALUES(?,?,?,?)", -1,
                                 &put, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db_, "DELETE FROM settings WHERE key = ?", -1, &del, nullptr) == SQLITE_OK;
    for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) {
        const std::string& key = it->first;
        if (it->second) {
            sqlite3_reset(del);
            sqlite3_bind_text(del, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
            ok = sqlite3_step(del) == SQLITE_DONE;
            continue;
        }
        const Value& v = values_.find(key)->second;
        sqlite3_reset(put);
        sqlite3_bind_text(put, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(put, 2, v.isString ? 1 : 0);
        if (v.isString) {
            sqlite3_bind_null(put, 3);
            sqlite3_bind_text(put, 4, v.s.data(), int(v.s.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(put, 3, v.i);
            sqlite3_bind_null(put, 4);
        }
        ok = sqlite3_step(put) == SQLITE_DONE;
    }
    if (!ok) error = sqlite3_errmsg(db_);
    sqlite3_finalize(put);
    sqlite3_finalize(del);
    if (!ok || !exec(db_, "COMMIT", &error)) {
        exec(db_, "ROLLBACK", nullptr);
        logError("settings", "cannot save stored settings to " + path_ + ": " + error);
        return false;  // the writes stay pending for the next flush
    }
    dirty_.clear();
    return true;
}

void StoredSettings::flushIfDue(double realtime, double interval) {
    if (dirty_.empty() || realtime - lastFlush_ < interval) return;
    lastFlush_ = realtime;
    flush();
}

}  // namespace pb
