// Stored settings: the persistent key-value store of integers and strings.
//
// Reads come from an in-memory cache; writes go to the cache at once and reach the SQLite
// file (WAL) in one transaction at flush points: flush(), scene loads, quit, and at most
// every few seconds (the world calls flushIfDue). A key never written reads 0 or "".
// A corrupt file is moved aside (never deleted) and a fresh store is started. A file that
// cannot be written for now (locked by another program, read-only, a full disk) is kept:
// its values are read as far as they can be, the player is told once that progress is not
// being saved, and every flush point tries again, so nothing is lost when the fault clears.
// No save ever waits for a lock: a locked file fails at once and is tried at the next flush
// point, so a frame never stalls on another program. A file with another program's schema is
// set aside like a corrupt one, and so is a pipe, a folder or a device in the file's place
// (SQLite is never handed one: a pipe would block its open for ever).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

namespace pb {

class StoredSettings {
public:
    // In-memory store (tests, or when no data folder is given).
    StoredSettings();
    ~StoredSettings();
    StoredSettings(const StoredSettings&) = delete;
    StoredSettings& operator=(const StoredSettings&) = delete;

    // Opens (or creates) `<dir>/settings.db`, creating the folder. On failure the store
    // stays in memory and `error` says why.
    bool open(const std::string& dir, std::string* error = nullptr);
    bool persistent() const { return fileBacked_; }
    const std::string& path() const { return path_; }
    // Where a corrupt file was moved at open, or "".
    const std::string& movedAside() const { return movedAside_; }

    int64_t getInt(std::string_view key) const;
    std::string getString(std::string_view key) const;
    bool hasKey(std::string_view key) const;
    // True when the key holds a number (not a text, not unwritten).
    bool holdsInt(std::string_view key) const;
    void setInt(std::string_view key, int64_t value);
    void setString(std::string_view key, std::string_view value);
    void deleteKey(std::string_view key);

    // Commits every pending write; false (with the reason logged) when the disk refused.
    bool flush();
    // Flushes when writes are pending and `interval` seconds passed since the last flush, at
    // the first call with no write since the call before (a quiet frame, when the world calls
    // it once a frame), or at the latest once two intervals passed.
    void flushIfDue(double realtime, double interval = 2.0);
    size_t pendingWrites() const { return dirty_.size(); }
    // True while writes cannot reach the file (they are kept and retried at flush points).
    bool notSavingNow() const { return retrying_ || notSavingReported_; }

    // Called after every write (the world traces writes through it).
    void setWriteListener(std::function<void(std::string_view key, const std::string& shown)> f) {
        listener_ = std::move(f);
    }

    struct Value {
        bool isString = false;
        int64_t i = 0;
        std::string s;
    };

private:
    // Opens the connection the store keeps while it runs; the SQLite result code.
    int connect(std::string* error);
    // Why the store's file, log or index is not a plain file ("settings.db is a pipe..."), or "".
    std::string oddFile() const;
    void rememberSideFile();
    bool sideFileChanged() const;
    void dropConnectionUnread();
    // Opens the file for writing, checks it and reads it; the SQLite result code.
    int load(std::string* error);
    void readWhatCanBeRead();
    void notSaving(int rc, const std::string& why);
    void savingAgain();
    void closeDb();

    std::map<std::string, Value, std::less<>> values_;
    std::map<std::string, bool, std::less<>> dirty_;  // key -> deleted
    sqlite3* db_ = nullptr;
    std::string path_;
    std::string movedAside_;
    double lastFlush_ = 0;
    bool wroteSinceCheck_ = false;  // a write since the last flushIfDue
    bool fileBacked_ = false;       // open() named a file (it may be unwritable for now)
    bool loaded_ = false;           // the file was read with write access
    bool shmKnown_ = false;         // the log's index file as it was after the last save
    uint64_t shmInode_ = 0;
    int64_t shmSize_ = 0;
    bool retrying_ = false;           // the file exists but could not be opened for writing
    bool notSavingReported_ = false;  // the player was told; said again only after a recovery
    bool skippedReported_ = false;
    std::function<void(std::string_view, const std::string&)> listener_;
};

}  // namespace pb
