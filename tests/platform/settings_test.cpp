// Stored settings: defaults, persistence across processes, a kill during writes, and a
// corrupt file moved aside.
#include "platform/settings.h"

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pb {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() /
               ("pb-settings-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        fs::remove_all(path);
    }
    ~TempDir() { fs::remove_all(path); }
    static int& counter() {
        static int c = 0;
        return c;
    }
};

TEST(StoredSettings, NeverWrittenKeysReadZeroAndWritesAreSeenAtOnce) {
    StoredSettings s;
    EXPECT_EQ(s.getInt("COINS"), 0);
    EXPECT_EQ(s.getString("name"), "");
    EXPECT_FALSE(s.hasKey("COINS"));
    s.setInt("COINS", 120);
    s.setString("name", "Ada");
    EXPECT_EQ(s.getInt("COINS"), 120);
    EXPECT_EQ(s.getString("name"), "Ada");
    // A key holds one kind of value: reading it as the other kind gives the default.
    EXPECT_EQ(s.getInt("name"), 0);
    EXPECT_EQ(s.getString("COINS"), "");
    s.deleteKey("COINS");
    EXPECT_EQ(s.getInt("COINS"), 0);
}

TEST(StoredSettings, SurviveReopeningAndOnlyFlushedValuesReachTheDisk) {
    TempDir dir;
    {
        StoredSettings s;
        ASSERT_TRUE(s.open(dir.path.string()));
        s.setInt("CURRENTLEVEL", 7);
        s.setString("who", "it's \"me\"");
        s.setInt("gone", 1);
        EXPECT_TRUE(s.flush());
        s.deleteKey("gone");
        EXPECT_EQ(s.pendingWrites(), 1u);
    }  // closing flushes too
    StoredSettings again;
    ASSERT_TRUE(again.open(dir.path.string()));
    EXPECT_EQ(again.getInt("CURRENTLEVEL"), 7);
    EXPECT_EQ(again.getString("who"), "it's \"me\"");
    EXPECT_FALSE(again.hasKey("gone"));
}

// A child process writes and flushes in a loop, reporting each flushed value; it is killed
// with SIGKILL mid-burst. Every value it reported flushed must be readable afterwards.
TEST(StoredSettings, KillDuringWritesKeepsEveryFlushedValue) {
    TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        StoredSettings s;
        if (!s.open(dir.path.string())) _exit(3);
        for (int i = 1;; ++i) {
            for (int k = 0; k < 20; ++k) s.setInt("key" + std::to_string(k), i);
            s.setString("last", std::to_string(i));
            if (!s.flush()) _exit(4);
            if (write(fds[1], &i, sizeof i) != sizeof i) _exit(5);
        }
    }
    close(fds[1]);
    int lastFlushed = 0, v = 0;
    while (lastFlushed < 200 && read(fds[0], &v, sizeof v) == sizeof v) lastFlushed = v;
    kill(pid, SIGKILL);
    // Values flushed between the last read and the kill may also be there.
    while (read(fds[0], &v, sizeof v) == sizeof v) lastFlushed = v;
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own with " << WEXITSTATUS(status);
    ASSERT_GE(lastFlushed, 200);

    StoredSettings after;
    ASSERT_TRUE(after.open(dir.path.string()));
    EXPECT_TRUE(after.movedAside().empty());
    int last = std::stoi(after.getString("last"));
    EXPECT_GE(last, lastFlushed);
    // One flush is one transaction: every key carries the same round.
    for (int k = 0; k < 20; ++k) EXPECT_EQ(after.getInt("key" + std::to_string(k)), last);
}

TEST(StoredSettings, CorruptFileIsMovedAsideAndAFreshStoreStarts) {
    TempDir dir;
    fs::create_directories(dir.path);
    {
        std::ofstream f(dir.path / "settings.db", std::ios::binary);
        f << "this is not a database, it is a shopping list: eggs, flour, more eggs" << std::string(4096, 'x');
    }
    StoredSettings s;
    std::string error;
    ASSERT_TRUE(s.open(dir.path.string(), &error)) << error;
    ASSERT_FALSE(s.movedAside().empty());
    EXPECT_TRUE(fs::exists(s.movedAside()));
    EXPECT_NE(s.movedAside().find("settings.db.corrupt-"), std::string::npos);
    std::ifstream old(s.movedAside());
    std::string firstWord;
    old >> firstWord;
    EXPECT_EQ(firstWord, "this");  // nothing was deleted
    EXPECT_EQ(s.getInt("COINS"), 0);
    s.setInt("COINS", 5);
    EXPECT_TRUE(s.flush());
    StoredSettings again;
    ASSERT_TRUE(again.open(dir.path.string()));
    EXPECT_EQ(again.getInt("COINS"), 5);
    EXPECT_TRUE(again.movedAside().empty());
}

TEST(StoredSettings, FlushIfDueWaitsForTheInterval) {
    TempDir dir;
    StoredSettings s;
    ASSERT_TRUE(s.open(dir.path.string()));
    s.setInt("a", 1);
    s.flushIfDue(1.0, 2.0);
    EXPECT_EQ(s.pendingWrites(), 1u);
    s.flushIfDue(2.5, 2.0);
    EXPECT_EQ(s.pendingWrites(), 0u);
}

// The world calls flushIfDue once a frame: a due commit waits for a frame without writes,
// but writes that never let up are committed once two intervals have passed.
TEST(StoredSettings, FlushIfDueWaitsForAQuietFrame) {
    struct Call {
        double realtime;
        bool writeBefore;  // a write in the frame that ends with this call
        size_t pendingAfter;
    };
    const std::vector<std::pair<const char*, std::vector<Call>>> cases = {
        {"a write in the due frame waits one frame", {{0.5, true, 1}, {2.5, true, 1}, {2.6, false, 0}}},
        {"a quiet due frame commits", {{0.5, true, 1}, {2.5, false, 0}}},
        {"writes every frame commit after two intervals",
         {{0.5, true, 1}, {2.5, true, 1}, {3.9, true, 1}, {4.0, true, 0}, {4.1, true, 1}}},
    };
    for (const auto& [name, calls] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        StoredSettings s;
        ASSERT_TRUE(s.open(dir.path.string()));
        int n = 0;
        for (const Call& c : calls) {
            if (c.writeBefore) s.setInt("k", ++n);
            s.flushIfDue(c.realtime, 2.0);
            EXPECT_EQ(s.pendingWrites(), c.pendingAfter) << "at " << c.realtime;
        }
        s.flush();
        StoredSettings again;
        ASSERT_TRUE(again.open(dir.path.string()));
        EXPECT_EQ(again.getInt("k"), n);
    }
}

}  // namespace
}  // namespace pb
