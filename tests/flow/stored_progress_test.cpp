// A store whose progress keys hold what the game cannot use (a text, a fraction, nothing, a
// number past any level) is repaired from the keys that are sound, with a message, on the
// shipped game's first start: nothing plays a level below 1.
#include <regex>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/input.h"
#include "support/game_session.h"

namespace pb {
namespace {

namespace fs = std::filesystem;

// A store as an earlier run (or an editor) left it: start = 1, then the rows given.
void writeStore(const fs::path& dir, const std::string& rows) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "settings.db").c_str(), &db), SQLITE_OK);
    const std::string sql =
        "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, ivalue INTEGER, svalue TEXT);"
        "INSERT INTO settings VALUES('start', 0, 1, NULL);"
        "INSERT INTO settings VALUES('SCENEX', 0, 2, NULL);" +
        rows;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << rows;
    sqlite3_close(db);
}

TEST(StoredProgress, BrokenLevelKeysAreRepairedFromTheSoundOnes) {
    struct Case {
        const char* what;
        const char* rows;
        int current, next;
    };
    const Case cases[] = {
        {"level as text",
         "INSERT INTO settings VALUES('CURRENTLEVEL', 1, NULL, 'six'); INSERT INTO settings VALUES('NEXTLEVEL', 0, 7, "
         "NULL);",
         6, 7},
        {"level as a fraction",
         "INSERT INTO settings VALUES('CURRENTLEVEL', 0, 5.5, NULL); INSERT INTO settings VALUES('NEXTLEVEL', 0, 7, "
         "NULL);",
         6, 7},
        {"level as nothing",
         "INSERT INTO settings VALUES('CURRENTLEVEL', 0, NULL, NULL); INSERT INTO settings VALUES('NEXTLEVEL', 0, 7, "
         "NULL);",
         6, 7},
        {"level past any int",
         "INSERT INTO settings VALUES('CURRENTLEVEL', 0, 9223372036854775807, NULL); INSERT INTO settings "
         "VALUES('NEXTLEVEL', 0, 7, NULL);",
         6, 7},
        {"next level broken",
         "INSERT INTO settings VALUES('CURRENTLEVEL', 0, 6, NULL); INSERT INTO settings VALUES('NEXTLEVEL', 0, -4, "
         "NULL);",
         6, 7},
        {"levels apart, the current one far ahead",
         "INSERT INTO settings VALUES('CURRENTLEVEL', 0, 99999, NULL); INSERT INTO settings VALUES('NEXTLEVEL', 0, 4, "
         "NULL);",
         99999, 100000},
        {"levels apart, the next one far ahead",
         "INSERT INTO settings VALUES('CURRENTLEVEL', 0, 3, NULL); INSERT INTO settings VALUES('NEXTLEVEL', 0, 99999, "
         "NULL);",
         3, 4},
        {"both broken",
         "INSERT INTO settings VALUES('CURRENTLEVEL', 0, -1, NULL); INSERT INTO settings VALUES('NEXTLEVEL', 1, NULL, "
         "'x');",
         1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        test::GameSession game("progress-keys", [&](const fs::path& dir) { writeStore(dir, c.rows); });
        ASSERT_TRUE(game.runUntil([&] { return !game.events("level_start").empty(); }, 5.0));
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string start = game.events("level_start")[0];
        EXPECT_NE(start.find("\"level\":" + std::to_string(c.current) + ","), std::string::npos) << start;
        EXPECT_EQ(game.key("CURRENTLEVEL"), c.current);
        EXPECT_EQ(game.key("NEXTLEVEL"), c.next);
        EXPECT_NE(said.find("held values the game cannot use; repaired:"), std::string::npos) << said;
    }
}

// Coins pushed past the cap again by every payout are capped at every return to the loading
// scene, and the player is told once a run.
TEST(StoredProgress, CappedCoinsAreSaidOnceARun) {
    testing::internal::CaptureStderr();
    test::GameSession game("progress-coins", [&](const fs::path& dir) {
        writeStore(dir,
                   "INSERT INTO settings VALUES('CURRENTLEVEL', 0, 2, NULL); INSERT INTO settings VALUES('NEXTLEVEL', "
                   "0, 3, NULL); INSERT INTO settings VALUES('COINS', 0, 5000000000, NULL);");
    });
    for (int visit = 0; visit < 3; ++visit) {
        SCOPED_TRACE(visit);
        game.clearTrace();
        ASSERT_TRUE(game.runUntil([&] { return !game.events("level_start").empty(); }, 5.0));
        EXPECT_EQ(game.key("COINS"), 1'000'000'000);
        game.world().settings().setInt("COINS", 1'000'000'250);  // a payout past the cap
        // Back to the loading scene as a skipped level goes.
        game.world().system<Input>().pushKey(Key::N, true);
        game.run(0.05);
        game.world().system<Input>().pushKey(Key::N, false);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    const size_t first = said.find("COINS = 1000000000");
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("COINS = 1000000000", first + 1), std::string::npos) << said;
}

TEST(StoredProgress, ASoundStoreIsLeftAsItIsAndSaysNothing) {
    testing::internal::CaptureStderr();
    test::GameSession game("progress-sound", [&](const fs::path& dir) {
        writeStore(
            dir,
            "INSERT INTO settings VALUES('CURRENTLEVEL', 0, 6, NULL); INSERT INTO settings VALUES('NEXTLEVEL', 0, 7, "
            "NULL);"
            "INSERT INTO settings VALUES('WORLD', 0, 2, NULL); INSERT INTO settings VALUES('COINS', 0, 40, NULL);");
    });
    ASSERT_TRUE(game.runUntil([&] { return !game.events("level_start").empty(); }, 5.0));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("repaired"), std::string::npos) << said;
    EXPECT_EQ(game.key("CURRENTLEVEL"), 6);
    EXPECT_EQ(game.key("WORLD"), 2);
    EXPECT_EQ(game.key("COINS"), 40);
}

}  // namespace
}  // namespace pb
