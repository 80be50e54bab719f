/*
 * Keeps integers and strings by key in values_ and mirrors them to an SQLite file. The setters and
 * deleteKey change values_ at once and mark the key in dirty_; flush later writes the marked keys
 * in one transaction and empties dirty_ only after the commit. open acts on the result code of
 * load: it carries on, moves a corrupt file aside and loads again, or falls back to reading alone
 * with retrying_ set. While db_ is null, retrying_ decides whether flush reopens the file through
 * load or treats the store as memory-only.
 */
#include "platform/settings.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/log.h"

namespace pb {

namespace fs = std::filesystem;

StoredSettings::StoredSettings() = default;

// The flush has to come first: with db_ null and retrying_ false, flush takes the store for
// memory-only and drops the pending writes.
StoredSettings::~StoredSettings() {
    flush();
    closeDb();
}

// persistent() and flush() take a null db_ to mean that no file is open, so the pointer is cleared
// along with the close. load relies on this after each failed step, and calling it twice is
// harmless.
void StoredSettings::closeDb() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

// SQLite allocates msg and leaves it to the caller to free, so the text is copied into error
// before sqlite3_free. Without a message the generic text for the code is used. On success error
// keeps its old content.
static int exec(sqlite3* db, const char* sql, std::string* error) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK && error) *error = msg ? msg : sqlite3_errstr(rc);
    sqlite3_free(msg);
    return rc;
}

// Only these say the file itself is broken; every other failure (locked, busy, read-only,
// full, no permission) is a passing fault of the disk or of another program, and the file
// is kept and tried again.
static bool isCorrupt(int rc) {
    // The low byte is the primary code and extended codes add detail above it: 267 & 0xff is 11,
    // which is SQLITE_CORRUPT.
    rc &= 0xff;
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

// Plain words for a player reading the console.
static std::string faultWords(int rc) {
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return "locked by another program";
        case SQLITE_READONLY: return "read-only";
        case SQLITE_FULL: return "on a full disk";
        case SQLITE_IOERR: return "on a disk that refuses writes (full or failing)";
        case SQLITE_CANTOPEN:
        case SQLITE_PERM: return "not writable";
        default: return "not writable";
    }
}

// Reads every well-formed row of an open database into `out`; malformed rows (a NULL or
// empty key, an unknown kind) are counted and skipped so that one bad row never costs the
// rest. Returns the SQLite result of the read.
static int readRows(sqlite3* db, std::map<std::string, StoredSettings::Value, std::less<>>& out, int& skipped,
                    std::string* error) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT key, kind, ivalue, svalue FROM settings", -1, &st, nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = sqlite3_errmsg(db);
        return rc;
    }
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // Column text belongs to the statement and lasts only until the next step, so key and
        // value are both copied into `out` within this pass.
        const unsigned char* key = sqlite3_column_text(st, 0);
        int kind = sqlite3_column_int(st, 1);
        if (!key || !*key || sqlite3_column_type(st, 1) != SQLITE_INTEGER || (kind != 0 && kind != 1)) {
            ++skipped;
            continue;
        }
        StoredSettings::Value v;
        v.isString = kind == 1;
        if (v.isString) {
            const unsigned char* text = sqlite3_column_text(st, 3);
            // A string row whose svalue is NULL is kept as an empty string, not counted as
            // malformed.
            v.s = text ? reinterpret_cast<const char*>(text) : "";
        } else {
            v.i = sqlite3_column_int64(st, 2);
        }
        out[reinterpret_cast<const char*>(key)] = std::move(v);
    }
    if (rc != SQLITE_DONE && error) *error = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    // SQLITE_DONE is the normal end of the rows. With any other code the read broke off and `out`
    // may hold only some of them, which is why the callers read into a local map and adopt it only
    // on SQLITE_OK.
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Each failing step closes the connection and returns before values_ is touched, so a failed load
// leaves the cache as it was and db_ null. It runs at open, again after a corrupt file was moved
// aside, and at each flush that finds the store retrying without a connection.
int StoredSettings::load(std::string* error) {
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; it carries the message and
        // still has to be closed.
        if (error) *error = db_ ? sqlite3_errmsg(db_) : "cannot open";
        closeDb();
        return rc;
    }
    // Set before the first statement, because the switch to WAL may already have to wait for
    // another program's lock.
    sqlite3_busy_timeout(db_, busyTimeoutMs_);
    // WAL with NORMAL sync: a committed flush survives the process being killed.
    if ((rc = exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", error)) != SQLITE_OK ||
        (rc = exec(db_,
                   "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL,"
                   " kind INTEGER NOT NULL, ivalue INTEGER, svalue TEXT)",
                   error)) != SQLITE_OK) {
        closeDb();
        return rc;
    }
    // quick_check answers with a single row "ok" for a sound file and with descriptions of the
    // damage otherwise. Damage is turned into SQLITE_CORRUPT, so that open moves the file aside
    // just as it does when SQLite reports that code itself.
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(check);
    if (rc == SQLITE_ROW)
        rc = std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
    if (rc != SQLITE_OK && error) *error = rc == SQLITE_CORRUPT ? "integrity check failed" : sqlite3_errmsg(db_);
    sqlite3_finalize(check);
    if (rc != SQLITE_OK) {
        closeDb();
        return rc;
    }
    std::map<std::string, Value, std::less<>> loaded;
    int skipped = 0;
    if ((rc = readRows(db_, loaded, skipped, error)) != SQLITE_OK) {
        closeDb();
        return rc;
    }
    // load can run many times while a fault lasts; the flag keeps the same bad rows from being
    // logged at each retry.
    if (skipped > 0 && !skippedReported_) {
        skippedReported_ = true;
        logError("settings", "stored settings " + path_ + ": skipped " + std::to_string(skipped) +
                                 " malformed row" + (skipped == 1 ? "" : "s") + " (no key or an unknown kind); kept the rest");
    }
    // Values written before the store was opened are kept over the file's.
    for (auto& [k, v] : values_) loaded[k] = v;
    values_ = std::move(loaded);
    return SQLITE_OK;
}

// A store that cannot be written now: read what the file holds without changing it (a
// read-only open first, then as an unchanging file when even that needs a write).
void StoredSettings::readWhatCanBeRead() {
    // The path becomes a URI so that a parameter can be added to it. Characters with a meaning in
    // URIs are escaped, or a folder name holding '?' would cut the path short: '?' becomes %3F.
    std::string uri = "file:";
    for (char c : path_) {
        if (c == '?' || c == '#' || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            uri += hex;
        } else {
            uri += c;
        }
    }
    // The plain read-only open comes first because it still respects locks and sees other
    // programs' changes; immutable=1 makes SQLite skip locking and change detection.
    for (const std::string& name : {uri, uri + "?immutable=1"}) {
        sqlite3* db = nullptr;
        std::map<std::string, Value, std::less<>> loaded;
        int skipped = 0;
        bool ok = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_busy_timeout(db, 200);
            ok = readRows(db, loaded, skipped, nullptr) == SQLITE_OK;
        }
        // Needed after a failed open too, since a handle may have been allocated. db_ stays null
        // throughout, so flush still knows that it has to reopen the file for writing.
        sqlite3_close(db);
        if (ok) {
            for (auto& [k, v] : values_) loaded[k] = v;
            values_ = std::move(loaded);
            return;
        }
    }
}

// retrying_ is set on every failure, but the log line appears once per fault: notSavingReported_
// holds it back until savingAgain clears it after a successful commit.
void StoredSettings::notSaving(int rc, const std::string& why) {
    retrying_ = true;
    if (notSavingReported_) return;
    notSavingReported_ = true;
    logError("settings", "progress is not being saved: stored settings " + path_ + " are " + faultWords(rc) + " (" + why +
                             "); the game keeps going and tries again at every save");
}

void StoredSettings::savingAgain() {
    if (notSavingReported_) logInfo("settings", "stored settings " + path_ + " are being saved again");
    notSavingReported_ = false;
    retrying_ = false;
}

// The UTC stamp has a resolution of one second, so a second corrupt file within the same second
// would get the same name. The loop then tries -1, -2 and so on, because a rename could replace
// the earlier file.
static std::string asideName(const std::string& path) {
    std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::gmtime(&now));
    std::string base = path + ".corrupt-" + stamp;
    std::string name = base;
    for (int n = 1; fs::exists(name); ++n) name = base + "-" + std::to_string(n);
    return name;
}

// Returns true in the locked or read-only case as well: the game can run, but persistent() is
// false until a later flush manages to reopen the file. False means that the folder, the move
// aside or the fresh store failed.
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
    int rc = load(&why);
    if (rc == SQLITE_OK) return true;
    if (!isCorrupt(rc)) {
        // Locked, read-only, full: the player's progress is in that file. Keep it, play on
        // with what can be read, and write it all once the fault clears.
        readWhatCanBeRead();
        // No connection is open here, so the shorter wait takes effect when flush next calls load:
        // 20 ms in place of the initial 2000.
        busyTimeoutMs_ = kRetryBusyTimeoutMs;
        notSaving(rc, why);
        return true;
    }
    // A broken file: keep it for inspection and start over.
    movedAside_ = asideName(path_);
    fs::rename(path_, movedAside_, ec);
    if (ec) {
        if (error) *error = "stored settings " + path_ + " are unreadable (" + why + ") and could not be moved aside: " + ec.message();
        movedAside_.clear();
        return false;
    }
    // The side files belong to the old database and must go with it. Left behind, they would sit
    // beside the fresh settings.db under the names SQLite expects for its own log.
    for (const char* suffix : {"-wal", "-shm"}) {
        if (fs::exists(path_ + suffix)) fs::rename(path_ + suffix, movedAside_ + suffix, ec);
    }
    logError("settings", "stored settings " + path_ + " are unreadable (" + why + "); moved the file to " +
                             movedAside_ + " and started a fresh store");
    if ((rc = load(&why)) != SQLITE_OK) {
        if (error) *error = "cannot create stored settings " + path_ + ": " + why;
        return false;
    }
    return true;
}

// A string stored under the key also reads as 0, with no conversion; hasKey tells a stored 0 from
// an absent key.
int64_t StoredSettings::getInt(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() || it->second.isString ? 0 : it->second.i;
}

std::string StoredSettings::getString(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() || !it->second.isString ? std::string() : it->second.s;
}

bool StoredSettings::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

// The key may have held a string, so the unused half is cleared. Marking it false in dirty_ also
// cancels a pending deletion, and several writes before a flush leave one entry holding the last
// value. The listener runs last and finds the new value in place.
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

// An absent key leaves no mark in dirty_. Otherwise the mark replaces a pending write of the same
// key, so flush issues only the DELETE. The listener is not called.
void StoredSettings::deleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_[std::string(key)] = true;
}

// Commits all of dirty_ or nothing. On each failure path dirty_ is kept, so the next call writes
// the same keys again together with newer ones.
bool StoredSettings::flush() {
    if (dirty_.empty()) return true;
    if (!db_ && retrying_) {
        std::string why;
        int rc = load(&why);
        if (rc != SQLITE_OK) {
            notSaving(rc, why);
            return false;  // the writes stay pending for the next flush
        }
    }
    if (!db_) {
        dirty_.clear();  // memory-only store: nothing to write
        return true;
    }
    std::string error;
    // IMMEDIATE takes the write lock up front, so a lock held by another program shows here,
    // before any row has been written.
    int rc = exec(db_, "BEGIN IMMEDIATE", &error);
    if (rc != SQLITE_OK) {
        notSaving(rc, error);
        return false;
    }
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* del = nullptr;
    rc = sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO settings(key, kind, ivalue, svalue) VALUES(?,?,?,?)", -1, &put, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db_, "DELETE FROM settings WHERE key = ?", -1, &del, nullptr);
    for (auto it = dirty_.begin(); rc == SQLITE_OK && it != dirty_.end(); ++it) {
        const std::string& key = it->first;
        if (it->second) {
            sqlite3_reset(del);
            sqlite3_bind_text(del, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
            if ((rc = sqlite3_step(del)) == SQLITE_DONE) rc = SQLITE_OK;
            continue;
        }
        // The lookup cannot miss: a false mark is set only by the setters, which store the value
        // too, and deleteKey turns the mark true when it erases one.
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
        if ((rc = sqlite3_step(put)) == SQLITE_DONE) rc = SQLITE_OK;
    }
    // Read before the finalize calls and the rollback, which could replace the connection's last
    // error message.
    if (rc != SQLITE_OK) error = sqlite3_errmsg(db_);
    sqlite3_finalize(put);
    sqlite3_finalize(del);
    if (rc == SQLITE_OK) rc = exec(db_, "COMMIT", &error);
    if (rc != SQLITE_OK) {
        // Ends the transaction if it is still open; otherwise BEGIN would fail at the next flush
        // on this connection.
        exec(db_, "ROLLBACK", nullptr);
        busyTimeoutMs_ = kRetryBusyTimeoutMs;
        sqlite3_busy_timeout(db_, busyTimeoutMs_);
        notSaving(rc, error);
        return false;  // the writes stay pending for the next flush
    }
    dirty_.clear();
    savingAgain();
    return true;
}

void StoredSettings::flushIfDue(double realtime, double interval) {
    if (dirty_.empty() || realtime - lastFlush_ < interval) return;
    // Set before the attempt and whatever its result, so a failing disk is tried once per interval
    // and not on every call. With an interval of 2 and a last attempt at 10, a call at 11.5
    // returns and one at 12 flushes.
    lastFlush_ = realtime;
    flush();
}

}  // namespace pb
