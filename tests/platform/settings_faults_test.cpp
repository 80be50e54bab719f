// Stored settings under faults of the disk or of other programs: a locked, read-only or full
// store keeps the player's values, says once that progress is not being saved, and saves
// everything once the fault clears; malformed rows are skipped, never fatal.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/settings.h"

namespace pb {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        static int n = 0;
        path = fs::temp_directory_path() /
               ("pb-settings-faults-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() {
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(path);
    }
    std::string db() const { return (path / "settings.db").string(); }
};

// A store with COINS = 5, flushed and closed.
void seed(const TempDir& dir) {
    StoredSettings s;
    ASSERT_TRUE(s.open(dir.path.string()));
    s.setInt("COINS", 5);
    s.setString("NAME", "Pip");
    ASSERT_TRUE(s.flush());
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

int asideFiles(const TempDir& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir.path))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos) ++n;
    return n;
}

// Runs `body` in a child process with stderr going to a file; returns the child's exit
// status and what it printed. Used where the fault needs process-wide state (a user id, a
// file-size limit) that must not leak into the other tests.
std::pair<int, std::string> inChild(const TempDir& dir, const std::function<int()>& body) {
    const std::string out = (dir.path.parent_path() / (dir.path.filename().string() + ".err")).string();
    pid_t pid = fork();
    if (pid == 0) {
        FILE* f = std::freopen(out.c_str(), "w", stderr);
        (void)f;
        int rc = body();
        std::fflush(stderr);
        std::_Exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    fs::remove(out);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 100, ss.str()};
}

TEST(StoredSettingsFaults, LockedStoreKeepsItsValuesAndSavesWhenTheLockGoes) {
    TempDir dir;
    seed(dir);
    // Another program holds the file exclusively (in this process: SQLite locks per file).
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dir.db().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE settings SET ivalue = ivalue;",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);

    testing::internal::CaptureStderr();
    {
        StoredSettings s;
        EXPECT_TRUE(s.open(dir.path.string()));
        EXPECT_TRUE(s.notSavingNow());
        s.setInt("LEVEL", 3);
        EXPECT_FALSE(s.flush());
        EXPECT_FALSE(s.flush());
        EXPECT_EQ(s.pendingWrites(), 1u);
        // The lock goes: the next flush point saves what was kept.
        ASSERT_EQ(sqlite3_exec(other, "COMMIT; PRAGMA locking_mode=NORMAL;", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        other = nullptr;
        EXPECT_TRUE(s.flush());
        EXPECT_FALSE(s.notSavingNow());
    }
    std::string log = testing::internal::GetCapturedStderr();
    if (other) sqlite3_close(other);
    EXPECT_EQ(count(log, "progress is not being saved"), 1u) << log;
    EXPECT_NE(log.find("locked by another program"), std::string::npos) << log;
    EXPECT_EQ(asideFiles(dir), 0);

    StoredSettings after;
    ASSERT_TRUE(after.open(dir.path.string()));
    EXPECT_EQ(after.getInt("COINS"), 5);
    EXPECT_EQ(after.getString("NAME"), "Pip");
    EXPECT_EQ(after.getInt("LEVEL"), 3);
}

TEST(StoredSettingsFaults, ReadOnlyFolderKeepsTheValuesAndSaysSoOnce) {
    TempDir dir;
    seed(dir);
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir.db(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto [status, log] = inChild(dir, [&] {
        // Root writes anywhere: play the part of an ordinary player.
        if (geteuid() == 0 && setuid(65534) != 0) return 90;
        StoredSettings s;
        if (!s.open(dir.path.string())) return 91;
        if (s.getInt("COINS") != 5 || s.getString("NAME") != "Pip") return 92;
        s.setInt("COINS", 6);
        for (int i = 0; i < 4; ++i)
            if (s.flush()) return 93;
        return s.getInt("COINS") == 6 ? 0 : 94;
    });
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(count(log, "progress is not being saved"), 1u) << log;
    EXPECT_EQ(asideFiles(dir), 0);
    fs::permissions(dir.path, fs::perms::owner_all, fs::perm_options::add);
    StoredSettings after;
    ASSERT_TRUE(after.open(dir.path.string()));
    EXPECT_EQ(after.getInt("COINS"), 5);
}

TEST(StoredSettingsFaults, FullDiskKeepsWritesPendingUntilThereIsRoom) {
    TempDir dir;
    seed(dir);
    auto [status, log] = inChild(dir, [&] {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails like a full disk
        StoredSettings s;
        if (!s.open(dir.path.string())) return 91;
        rlimit small{uintmax_t(fs::file_size(dir.db())) + 8192, RLIM_INFINITY};
        rlimit roomy{RLIM_INFINITY, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 90;
        s.setString("BIG", std::string(1 << 20, 'x'));
        s.setInt("COINS", 7);
        if (s.flush() || s.flush()) return 92;
        if (s.pendingWrites() != 2) return 93;
        if (setrlimit(RLIMIT_FSIZE, &roomy) != 0) return 90;
        return s.flush() ? 0 : 94;
    });
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(count(log, "progress is not being saved"), 1u) << log;
    EXPECT_NE(log.find("full"), std::string::npos) << log;
    StoredSettings after;
    ASSERT_TRUE(after.open(dir.path.string()));
    EXPECT_EQ(after.getInt("COINS"), 7);
    EXPECT_EQ(after.getString("BIG").size(), size_t(1) << 20);
    EXPECT_EQ(asideFiles(dir), 0);
}

TEST(StoredSettingsFaults, MalformedRowsAreSkippedWithOneMessage) {
    TempDir dir;
    {
        // A table as an older or foreign writer might leave it: no NOT NULL on the key.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dir.db().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(
                      db,
                      "CREATE TABLE settings(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, ivalue INTEGER, svalue TEXT);"
                      "INSERT INTO settings VALUES(NULL, 0, 1, NULL);"
                      "INSERT INTO settings VALUES('', 0, 2, NULL);"
                      "INSERT INTO settings VALUES('ODD', 7, 3, NULL);"
                      "INSERT INTO settings VALUES('COINS', 0, 5, NULL);"
                      "INSERT INTO settings VALUES('NAME', 1, NULL, 'Pip');",
                      nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    testing::internal::CaptureStderr();
    StoredSettings s;
    EXPECT_TRUE(s.open(dir.path.string()));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.getInt("COINS"), 5);
    EXPECT_EQ(s.getString("NAME"), "Pip");
    EXPECT_FALSE(s.hasKey("ODD"));
    EXPECT_EQ(count(log, "skipped 3 malformed rows"), 1u) << log;
    EXPECT_EQ(asideFiles(dir), 0);
    s.setInt("COINS", 6);
    EXPECT_TRUE(s.flush());
}

// Another program's table (or more than a table) in the store's file would refuse or garble
// every save: the file is set aside with a message, like a corrupt one, and a fresh store
// keeps what is saved from then on.
TEST(StoredSettingsFaults, AForeignSchemaIsSetAsideAndAFreshStoreSaves) {
    struct Case {
        const char* what;
        const char* sql;
        const char* reason;
    };
    const Case cases[] = {
        {"other columns", "CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT)", "a column \"name\""},
        {"a view",
         "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, ivalue INTEGER, svalue TEXT);"
         "CREATE VIEW everything AS SELECT * FROM settings",
         "a view \"everything\""},
        {"an extra NOT NULL column",
         "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, ivalue INTEGER, svalue TEXT,"
         " owner TEXT NOT NULL)",
         "an extra column \"owner\""},
        {"a CHECK constraint",
         "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, ivalue INTEGER CHECK (ivalue < "
         "3),"
         " svalue TEXT)",
         "a CHECK constraint"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dir.db().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.what;
        sqlite3_close(db);
        testing::internal::CaptureStderr();
        {
            StoredSettings s;
            EXPECT_TRUE(s.open(dir.path.string())) << c.what;
            EXPECT_FALSE(s.movedAside().empty()) << c.what;
            s.setInt("CURRENTLEVEL", 4);
            EXPECT_TRUE(s.flush()) << c.what;
        }
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("moved the file to"), std::string::npos) << c.what << ": " << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(asideFiles(dir), 1) << c.what;
        StoredSettings after;
        ASSERT_TRUE(after.open(dir.path.string()));
        EXPECT_EQ(after.getInt("CURRENTLEVEL"), 4) << c.what;
    }
}

// Someone else's hands on the store's side files between two saves (a cleaner, a sync tool)
// never fault the game, and the next save still lands.
TEST(StoredSettingsFaults, SideFilesChangedDuringALevelNeverFaultTheGame) {
    TempDir dir;
    seed(dir);
    auto [status, log] = inChild(dir, [&] {
        StoredSettings s;
        if (!s.open(dir.path.string())) return 91;
        s.setInt("CURRENTLEVEL", 2);
        if (!s.flush()) return 92;
        // The shared-memory file a store may keep beside the database, cut to nothing.
        const std::string shm = dir.db() + "-shm";
        if (fs::exists(shm))
            fs::resize_file(shm, 0);
        else
            std::ofstream(shm).flush();
        s.setInt("CURRENTLEVEL", 3);
        return s.flush() ? 0 : 93;
    });
    EXPECT_EQ(status, 0) << log;
    StoredSettings after;
    ASSERT_TRUE(after.open(dir.path.string()));
    EXPECT_EQ(after.getInt("CURRENTLEVEL"), 3);
}

// A number row whose value is not a whole number reads as never written, not as 0 or a
// cut-off value; texts and sound rows are kept.
TEST(StoredSettingsFaults, NumberRowsWithoutAWholeNumberReadAsUnwritten) {
    TempDir dir;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dir.db().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, ivalue "
                               "INTEGER, svalue TEXT);"
                               "INSERT INTO settings VALUES('NULLED', 0, NULL, NULL);"
                               "INSERT INTO settings VALUES('WORDS', 0, 'seven', NULL);"
                               "INSERT INTO settings VALUES('HALF', 0, 2.5, NULL);"
                               "INSERT INTO settings VALUES('WHOLE', 0, 6.0, NULL);"
                               "INSERT INTO settings VALUES('BIG', 0, 9223372036854775807, NULL);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    testing::internal::CaptureStderr();
    StoredSettings s;
    EXPECT_TRUE(s.open(dir.path.string()));
    std::string log = testing::internal::GetCapturedStderr();
    for (const char* k : {"NULLED", "WORDS", "HALF"}) EXPECT_FALSE(s.hasKey(k)) << k;
    EXPECT_EQ(s.getInt("WHOLE"), 6);
    EXPECT_EQ(s.getInt("BIG"), INT64_MAX);  // a whole number: its reader judges its range
    EXPECT_NE(log.find("skipped 3 malformed rows"), std::string::npos) << log;
}

// A pipe, a folder or a device where the store, its log or the log's index belongs is never
// handed to SQLite (a pipe would block its open for ever): the odd file is moved aside, the
// player's values in a sound store are kept, and saving works at once.
TEST(StoredSettingsFaults, SpecialFilesInTheStoresPlaceAreMovedAsideWithoutAHang) {
    struct Case {
        const char* what;
        const char* suffix;
        bool folder;
        bool keepsValues;  // the store itself was sound
    };
    const Case cases[] = {
        {"the store a pipe", "", false, false},
        {"the store a folder", "", true, false},
        {"the log a pipe", "-wal", false, true},
        {"the log's index a pipe", "-shm", false, true},
        {"the log a folder", "-wal", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.keepsValues) seed(dir);
        const std::string odd = dir.db() + c.suffix;
        fs::remove(odd);
        if (c.folder)
            fs::create_directories(odd);
        else
            ASSERT_EQ(::mkfifo(odd.c_str(), 0600), 0);
        auto [status, log] = inChild(dir, [&] {
            alarm(20);  // a hang ends the child, and the case fails
            StoredSettings s;
            if (!s.open(dir.path.string()) || s.notSavingNow()) return 1;
            if (s.getInt("COINS") != (c.keepsValues ? 5 : 0)) return 2;
            s.setInt("LEVEL", 4);
            return s.flush() ? 0 : 3;
        });
        EXPECT_EQ(status, 0) << log;
        EXPECT_NE(log.find(std::string(c.folder ? "a folder" : "a pipe")), std::string::npos) << log;
        EXPECT_NE(log.find("moved"), std::string::npos) << log;
        EXPECT_EQ(asideFiles(dir), 1);
        StoredSettings after;
        ASSERT_TRUE(after.open(dir.path.string()));
        EXPECT_EQ(after.getInt("LEVEL"), 4);
        EXPECT_EQ(after.getInt("COINS"), c.keepsValues ? 5 : 0);
    }
}

}  // namespace
}  // namespace pb
