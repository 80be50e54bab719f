#include "platform/settings.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <sqlite3.h>
#include <sys/stat.h>

#include "platform/log.h"

namespace pb {

namespace fs = std::filesystem;

StoredSettings::StoredSettings() = default;

StoredSettings::~StoredSettings() {
    // The last save: tried once like every other, and a loss is said plainly.
    if (!flush())
        logError("settings", "progress is not saved: " + std::to_string(dirty_.size()) + " change" +
                                 (dirty_.size() == 1 ? "" : "s") + " could not be written to " + path_);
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
            v.s = text ? reinterpret_cast<const char*>(text) : "";
        } else if (sqlite3_column_type(st, 2) == SQLITE_INTEGER) {
            v.i = sqlite3_column_int64(st, 2);
        } else {
            // A number row without a whole number (NULL, text, a fraction) would read as 0 or
            // a cut-off value: the key is treated as never written, and its reader repairs it.
            const double d = sqlite3_column_double(st, 2);
            if (sqlite3_column_type(st, 2) != SQLITE_FLOAT || d != std::floor(d) || std::fabs(d) > 9.0e15) {
                ++skipped;
                continue;
            }
            v.i = int64_t(d);
        }
        out[reinterpret_cast<const char*>(key)] = std::move(v);
    }
    if (rc != SQLITE_DONE && error) *error = sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Whether the file's schema is the one this game writes (any index on the key aside). A
// foreign table (other or missing columns, NOT NULL on a value, a CHECK), a view or a
// trigger would refuse or garble every save, so such a file is set aside like a broken one.
static bool foreignSchema(sqlite3* db, std::string& why) {
    sqlite3_stmt* st = nullptr;
    bool foreign = false;
    auto upper = [](const unsigned char* t) {
        std::string s = t ? reinterpret_cast<const char*>(t) : "";
        for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    if (sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_master", -1, &st, nullptr) != SQLITE_OK)
        return false;
    while (!foreign && sqlite3_step(st) == SQLITE_ROW) {
        const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        const std::string sql = upper(sqlite3_column_text(st, 3));
        if (type == "table" && name == "settings") {
            if (sql.find("CHECK") != std::string::npos)
                foreign = true, why = "the settings table has a CHECK constraint";
        } else if (type == "index" && table == "settings") {
            if (sql.find("UNIQUE") != std::string::npos)
                foreign = true, why = "the settings table has a unique index \"" + name + "\"";
        } else {
            foreign = true;
            why = "it holds a " + type + " \"" + name + "\" this game does not write";
        }
    }
    sqlite3_finalize(st);
    if (foreign) return true;
    static const char* const expected[] = {"key", "kind", "ivalue", "svalue"};
    int n = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(settings)", -1, &st, nullptr) != SQLITE_OK) return false;
    while (!foreign && sqlite3_step(st) == SQLITE_ROW) {
        const std::string col = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        const bool notNull = sqlite3_column_int(st, 3) != 0;
        const bool key = sqlite3_column_int(st, 5) != 0;
        if (n >= 4)
            foreign = true, why = "the settings table has an extra column \"" + col + "\"";
        else if (upper(reinterpret_cast<const unsigned char*>(col.c_str())) !=
                 upper(reinterpret_cast<const unsigned char*>(expected[n])))
            foreign = true,
            why = "the settings table has a column \"" + col + "\" where \"" + expected[n] + "\" belongs";
        else if (key != (n == 0))
            foreign = true, why = "the settings table's key is not \"key\" alone";
        else if (notNull && n >= 2)
            foreign = true, why = "the settings table's column \"" + col + "\" may not be empty";
        ++n;
    }
    sqlite3_finalize(st);
    if (!foreign && n != 4)
        foreign = true, why = "the settings table has " + std::to_string(n) + " columns where 4 belong";
    return foreign;
}

// What stands where the store, its log or the log's index belongs when that is not a plain
// file ("settings.db-wal is a pipe"), or "". SQLite would wait for ever in the open of a pipe
// and fail on a folder or a device, so none of them is ever handed to it.
static const char* const kStoreSuffixes[] = {"", "-wal", "-shm"};

static std::string kindWord(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

static std::string notPlainFile(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return kindWord(st.st_mode);
}

std::string StoredSettings::oddFile() const {
    for (const char* suffix : kStoreSuffixes)
        if (std::string kind = notPlainFile(path_ + suffix); !kind.empty())
            return fs::path(path_ + suffix).filename().string() + " is " + kind + ", not a file";
    return {};
}

int StoredSettings::connect(std::string* error) {
    if (std::string odd = oddFile(); !odd.empty()) {
        if (error) *error = odd;
        return SQLITE_CANTOPEN;
    }
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = db_ ? sqlite3_errmsg(db_) : "cannot open";
        closeDb();
        return rc;
    }
    // Never a busy wait: a store locked by another program fails at once and is tried again
    // at the next save, so a frame never waits on it.
    sqlite3_busy_timeout(db_, 0);
    // WAL with NORMAL sync: a committed flush survives the process being killed, and a save
    // is one append to the log with no wait for the disk.
    if ((rc = exec(db_, "PRAGMA synchronous=NORMAL;", error)) != SQLITE_OK) {
        closeDb();
        return rc;
    }
    return SQLITE_OK;
}

int StoredSettings::load(std::string* error) {
    // The checks run before the file is switched to a log, so a file set aside is left as
    // it was found.
    int rc = connect(error);
    if (rc != SQLITE_OK) return rc;
    if ((rc = exec(db_, "BEGIN IMMEDIATE", error)) != SQLITE_OK ||
        (rc = exec(db_,
                   "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL,"
                   " kind INTEGER NOT NULL, ivalue INTEGER, svalue TEXT)",
                   error)) != SQLITE_OK) {
        closeDb();
        return rc;
    }
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(check);
    if (rc == SQLITE_ROW)
        rc = std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok" ? SQLITE_OK
                                                                                               : SQLITE_CORRUPT;
    if (rc != SQLITE_OK && error) *error = rc == SQLITE_CORRUPT ? "integrity check failed" : sqlite3_errmsg(db_);
    sqlite3_finalize(check);
    std::string foreign;
    if (rc == SQLITE_OK && foreignSchema(db_, foreign)) {
        rc = SQLITE_CORRUPT;
        if (error) *error = "not this game's settings: " + foreign;
    }
    if (rc != SQLITE_OK) {
        closeDb();
        return rc;
    }
    std::map<std::string, Value, std::less<>> loaded;
    int skipped = 0;
    if ((rc = readRows(db_, loaded, skipped, error)) != SQLITE_OK || (rc = exec(db_, "COMMIT", error)) != SQLITE_OK ||
        (rc = exec(db_, "PRAGMA journal_mode=WAL", error)) != SQLITE_OK) {
        closeDb();
        return rc;
    }
    loaded_ = true;
    rememberSideFile();
    if (skipped > 0 && !skippedReported_) {
        skippedReported_ = true;
        logError("settings", "stored settings " + path_ + ": skipped " + std::to_string(skipped) + " malformed row" +
                                 (skipped == 1 ? "" : "s") +
                                 " (no key, an unknown kind or no whole number); kept the rest");
    }
    // Values written before the store was opened are kept over the file's.
    for (auto& [k, v] : values_) loaded[k] = v;
    values_ = std::move(loaded);
    return SQLITE_OK;
}

// A store that cannot be written now: read what the file holds without changing it (a
// read-only open first, then as an unchanging file when even that needs a write).
void StoredSettings::readWhatCanBeRead() {
    if (!oddFile().empty()) return;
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
    for (const std::string& name : {uri, uri + "?immutable=1"}) {
        sqlite3* db = nullptr;
        std::map<std::string, Value, std::less<>> loaded;
        int skipped = 0;
        bool ok = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_busy_timeout(db, 0);  // never a wait: the unchanging read follows at once
            ok = readRows(db, loaded, skipped, nullptr) == SQLITE_OK;
        }
        sqlite3_close(db);
        if (ok) {
            for (auto& [k, v] : values_) loaded[k] = v;
            values_ = std::move(loaded);
            return;
        }
    }
}

void StoredSettings::notSaving(int rc, const std::string& why) {
    retrying_ = true;
    if (notSavingReported_) return;
    notSavingReported_ = true;
    logError("settings", "progress is not being saved: stored settings " + path_ + " are " + faultWords(rc) + " (" +
                             why + "); the game keeps going and tries again at every save");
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

bool StoredSettings::open(const std::string& dir, std::string* error) {
    closeDb();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        if (error) *error = "cannot create the data folder " + dir + ": " + ec.message();
        return false;
    }
    path_ = (fs::path(dir) / "settings.db").string();
    fileBacked_ = true;
    loaded_ = false;
    std::string why;
    // Something other than a file where the log or its index belongs holds nothing of the
    // player's: it is moved aside alone, and the store itself is opened as usual.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string side = path_ + suffix;
        if (std::string kind = notPlainFile(side); !kind.empty()) {
            const std::string aside = asideName(side);
            fs::rename(side, aside, ec);
            if (ec) continue;  // left in place: the store is refused below with the reason
            logError("settings", "stored settings " + path_ + ": " + fs::path(side).filename().string() + " is " +
                                     kind + ", not a file; moved it to " + aside);
        }
    }
    const std::string kind = notPlainFile(path_);
    int rc = kind.empty() ? load(&why) : SQLITE_NOTADB;
    if (!kind.empty()) why = "expected a file, found " + kind;
    if (rc == SQLITE_OK) return true;
    if (!isCorrupt(rc)) {
        // Locked, read-only, full: the player's progress is in that file. Keep it, play on
        // with what can be read, and write it all once the fault clears.
        readWhatCanBeRead();
        notSaving(rc, why);
        return true;
    }
    // A broken file: keep it for inspection and start over.
    movedAside_ = asideName(path_);
    fs::rename(path_, movedAside_, ec);
    if (ec) {
        if (error)
            *error = "stored settings " + path_ + " are unreadable (" + why +
                     ") and could not be moved aside: " + ec.message();
        movedAside_.clear();
        return false;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        if (fs::exists(fs::symlink_status(path_ + suffix))) fs::rename(path_ + suffix, movedAside_ + suffix, ec);
    }
    logError("settings", "stored settings " + path_ + " are unreadable (" + why + "); moved the file to " +
                             movedAside_ + " and started a fresh store");
    if ((rc = load(&why)) != SQLITE_OK) {
        if (error) *error = "cannot create stored settings " + path_ + ": " + why;
        fileBacked_ = false;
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

bool StoredSettings::holdsInt(std::string_view key) const {
    auto it = values_.find(key);
    return it != values_.end() && !it->second.isString;
}

void StoredSettings::setInt(std::string_view key, int64_t value) {
    auto& v = values_[std::string(key)];
    v.isString = false;
    v.i = value;
    v.s.clear();
    dirty_[std::string(key)] = false;
    wroteSinceCheck_ = true;
    if (listener_) listener_(key, std::to_string(value));
}

void StoredSettings::setString(std::string_view key, std::string_view value) {
    auto& v = values_[std::string(key)];
    v.isString = true;
    v.i = 0;
    v.s = std::string(value);
    dirty_[std::string(key)] = false;
    wroteSinceCheck_ = true;
    if (listener_) listener_(key, v.s);
}

void StoredSettings::deleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_[std::string(key)] = true;
    wroteSinceCheck_ = true;
}

// The log's shared index (-shm) is mapped into memory while the store is open. Someone else
// cutting that file short (a cleaner, a sync tool) would fault the next access to the
// mapping, so every save first checks that it is the file, at least the size, it was.
void StoredSettings::rememberSideFile() {
    struct stat st {};
    shmKnown_ = ::stat((path_ + "-shm").c_str(), &st) == 0;
    shmInode_ = shmKnown_ ? uint64_t(st.st_ino) : 0;
    shmSize_ = shmKnown_ ? int64_t(st.st_size) : 0;
}

bool StoredSettings::sideFileChanged() const {
    if (!shmKnown_) return false;
    struct stat st {};
    return ::stat((path_ + "-shm").c_str(), &st) != 0 || uint64_t(st.st_ino) != shmInode_ ||
           int64_t(st.st_size) < shmSize_;
}

void StoredSettings::dropConnectionUnread() {
    // Closed without the usual fold of the log into the file: that would read the mapping.
    if (db_) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    closeDb();
    loaded_ = false;
}

bool StoredSettings::flush() {
    if (dirty_.empty()) return true;
    if (!fileBacked_) {
        dirty_.clear();  // memory-only store: nothing to write
        return true;
    }
    std::string error;
    // The file could not be read for writing at the start: read it now, so that its values
    // join the ones kept meanwhile before anything is written over them.
    if (db_ && sideFileChanged()) {
        logWarning("settings", "stored settings " + path_ +
                                   ": the -shm file beside them was changed by another program; reopened them");
        dropConnectionUnread();
    }
    int rc = loaded_ && db_ ? SQLITE_OK : load(&error);
    if (rc == SQLITE_OK) rc = exec(db_, "BEGIN IMMEDIATE", &error);
    if (rc != SQLITE_OK) {
        notSaving(rc, error);
        return false;  // the writes stay pending for the next flush
    }
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* del = nullptr;
    rc = sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO settings(key, kind, ivalue, svalue) VALUES(?,?,?,?)", -1, &put,
                            nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db_, "DELETE FROM settings WHERE key = ?", -1, &del, nullptr);
    for (auto it = dirty_.begin(); rc == SQLITE_OK && it != dirty_.end(); ++it) {
        const std::string& key = it->first;
        if (it->second) {
            sqlite3_reset(del);
            sqlite3_bind_text(del, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
            if ((rc = sqlite3_step(del)) == SQLITE_DONE) rc = SQLITE_OK;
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
        if ((rc = sqlite3_step(put)) == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) error = sqlite3_errmsg(db_);
    sqlite3_finalize(put);
    sqlite3_finalize(del);
    if (rc == SQLITE_OK) rc = exec(db_, "COMMIT", &error);
    if (rc != SQLITE_OK) {
        exec(db_, "ROLLBACK", nullptr);
        notSaving(rc, error);
        return false;  // the writes stay pending for the next flush
    }
    rememberSideFile();
    dirty_.clear();
    savingAgain();
    return true;
}

void StoredSettings::flushIfDue(double realtime, double interval) {
    const bool wrote = wroteSinceCheck_;
    wroteSinceCheck_ = false;
    if (dirty_.empty() || realtime - lastFlush_ < interval) return;
    // A frame that writes is often a busy one (a win stores its rank and progress while its
    // screens are built): the commit waits for the next frame without writes, unless writes
    // have not let up for a whole further interval.
    if (wrote && realtime - lastFlush_ < 2 * interval) return;
    lastFlush_ = realtime;
    flush();
}

}  // namespace pb
