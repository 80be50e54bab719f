// docs/trace.md lists every event and field the game writes: the trace-writing calls of
// src/ are read as written (an event's name and the fields chained onto it), a level played
// by the bot is read as traced, and each must be in the document's tables. A new event
// written without its row fails here; so does a row for an event nothing writes any more.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/game_session.h"

namespace pb::test {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Event name -> its fields.
using Vocabulary = std::map<std::string, std::set<std::string>>;

// The string literals of a piece of code, in order.
std::vector<std::string> literals(std::string_view code) {
    std::vector<std::string> out;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] != '"') continue;
        std::string s;
        for (++i; i < code.size() && code[i] != '"'; ++i) {
            if (code[i] == '\\' && i + 1 < code.size()) ++i;
            s += code[i];
        }
        out.push_back(s);
    }
    return out;
}

// Where the bracket opened at `open` closes (npos when it does not), skipping strings.
size_t closing(std::string_view code, size_t open) {
    int depth = 0;
    for (size_t i = open; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            for (++i; i < code.size() && code[i] != '"'; ++i)
                if (code[i] == '\\') ++i;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth == 0) return i;
        }
    }
    return std::string_view::npos;
}

// What a source file writes to the trace: every `.event(...)` call with the `.field("...")`
// calls chained onto it in the same statement. A name that is not a literal (or a choice of
// literals) cannot be checked and is reported in `unread`.
void scanSource(std::string_view code, const std::string& where, Vocabulary& out,
                std::map<std::string, std::string>& firstSeen, std::vector<std::string>& unread) {
    for (size_t at = code.find(".event("); at != std::string_view::npos; at = code.find(".event(", at + 1)) {
        const size_t open = at + 6;
        const size_t close = closing(code, open);
        const std::string line =
            where + ":" + std::to_string(1 + std::count(code.begin(), code.begin() + long(at), '\n'));
        if (close == std::string_view::npos) {
            unread.push_back(line);
            continue;
        }
        const std::vector<std::string> names = literals(code.substr(open, close - open));
        if (names.empty()) unread.push_back(line);
        // The statement goes on to the first ';' outside brackets.
        size_t end = close + 1;
        for (int depth = 0; end < code.size(); ++end) {
            const char c = code[end];
            if (c == '"') {
                for (++end; end < code.size() && code[end] != '"'; ++end)
                    if (code[end] == '\\') ++end;
            } else if (c == '(' || c == '[' || c == '{') {
                ++depth;
            } else if (c == ')' || c == ']' || c == '}') {
                if (--depth < 0) break;
            } else if (c == ';' && depth == 0) {
                break;
            }
        }
        std::set<std::string> fields;
        const std::string_view statement = code.substr(close, end - close);
        for (size_t f = statement.find(".field(\""); f != std::string_view::npos;
             f = statement.find(".field(\"", f + 1))
            fields.insert(literals(statement.substr(f + 7, statement.find('"', f + 8) - f - 6)).at(0));
        for (const std::string& n : names) {
            out[n].insert(fields.begin(), fields.end());
            firstSeen.emplace(n, line);
        }
    }
}

// The document's tables: each row names its events in the first column and their fields in
// the second, in backquotes.
Vocabulary documented(const std::string& doc) {
    Vocabulary out;
    std::istringstream in(doc);
    for (std::string row; std::getline(in, row);) {
        if (row.rfind("| `", 0) != 0) continue;
        const size_t first = row.find('|', 1), second = row.find('|', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        auto quoted = [](std::string_view cell) {
            std::vector<std::string> names;
            for (size_t a = cell.find('`'); a != std::string_view::npos; a = cell.find('`', a + 1)) {
                const size_t b = cell.find('`', a + 1);
                if (b == std::string_view::npos) break;
                names.emplace_back(cell.substr(a + 1, b - a - 1));
                a = b;
            }
            return names;
        };
        const std::string_view line(row);
        for (const std::string& e : quoted(line.substr(1, first - 1)))
            for (const std::string& f : quoted(line.substr(first + 1, second - first - 1))) out[e].insert(f);
        for (const std::string& e : quoted(line.substr(1, first - 1))) out[e];
    }
    return out;
}

// What the written vocabulary has that the documented one lacks, one line each.
std::vector<std::string> missing(const Vocabulary& written, const Vocabulary& docs,
                                 const std::map<std::string, std::string>& where) {
    std::vector<std::string> out;
    for (const auto& [event, fields] : written) {
        const auto w = where.find(event);
        const std::string at = w == where.end() ? "" : " (" + w->second + ")";
        const auto d = docs.find(event);
        if (d == docs.end()) {
            out.push_back("event \"" + event + "\"" + at);
            continue;
        }
        for (const std::string& f : fields)
            if (!d->second.count(f)) out.push_back("field \"" + f + "\" of \"" + event + "\"" + at);
    }
    return out;
}

std::string lines(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& l : v) s += "  " + l + "\n";
    return s;
}

const std::string kDocs = std::string(PB_SOURCE_DIR) + "/docs/trace.md";

// The checker itself on small pieces of code: each way of writing a line is read, and what is
// not listed is found.
TEST(TraceDocs, TheScanReadsEveryWayTheCodeWritesALine) {
    const std::string docs = "| `shot` | `moves`, `fever` | ... |\n| `pause`, `resume` | — | ... |\n";
    struct Case {
        const char* code;
        std::vector<std::string> missing;  // what the checker must report
        bool unread = false;
    };
    const Case cases[] = {
        {R"(w.trace().event("shot").field("moves", left).field("fever", f);)", {}},
        {"world_.trace()\n    .event(\"shot\")\n    .field(\"moves\", 1)\n    .field(\"final\", true);",
         {"field \"final\" of \"shot\" (x.cpp:2)"}},
        {R"(trace.event(paused ? "pause" : "resume");)", {}},
        {R"(trace.event(hit ? "pause" : "miss");)", {"event \"miss\" (x.cpp:1)"}},
        {R"(w.trace().event("balance").field("coins", c); w.trace().event("shot");)", {"event \"balance\" (x.cpp:1)"}},
        {R"(w.trace().event("shot").field("moves", f(a, g(b))).field("x", std::string("y;z"));)",
         {"field \"x\" of \"shot\" (x.cpp:1)"}},
        {R"(w.trace().event(name).field("moves", 1);)", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Vocabulary written;
        std::map<std::string, std::string> where;
        std::vector<std::string> unread;
        scanSource(c.code, "x.cpp", written, where, unread);
        EXPECT_EQ(missing(written, documented(docs), where), c.missing);
        EXPECT_EQ(unread.size(), c.unread ? 1u : 0u);
    }
}

TEST(TraceDocs, EveryEventAndFieldTheCodeWritesIsListed) {
    const std::string doc = readFile(kDocs);
    ASSERT_FALSE(doc.empty()) << kDocs;
    const Vocabulary docs = documented(doc);
    Vocabulary written;
    std::map<std::string, std::string> where;
    std::vector<std::string> unread;
    const fs::path src = fs::path(PB_SOURCE_DIR) / "src";
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        scanSource(readFile(entry.path()), fs::relative(entry.path(), PB_SOURCE_DIR).string(), written, where, unread);
    }
    EXPECT_TRUE(unread.empty()) << "trace events whose name is no literal, which this test cannot read:\n"
                                << lines(unread);
    // The scan found the game's story, the engine's lines and the window's.
    for (const char* e : {"tap", "shot", "hit", "kill", "level_won", "payout", "panel", "review", "scene_load", "pause",
                          "resume", "quit"})
        EXPECT_TRUE(written.count(e)) << e;
    const std::vector<std::string> gaps = missing(written, docs, where);
    EXPECT_TRUE(gaps.empty()) << "written but not in docs/trace.md:\n" << lines(gaps);
    std::vector<std::string> stale;
    for (const auto& [event, fields] : docs)
        if (!written.count(event)) stale.push_back(event);
    EXPECT_TRUE(stale.empty()) << "in docs/trace.md but written nowhere in src/:\n" << lines(stale);
}

// The lines of a real run, fields set apart from the chain included: a level played by the
// bot, won and paid.
TEST(TraceDocs, EveryEventAndFieldOfAPlayedLevelIsListed) {
    const Vocabulary docs = documented(readFile(kDocs));
    GameSession game("trace-docs", {}, [](app::Options& o) {
        o.autoplay = true;
        o.levels = 1;
        o.level = 2;
        o.bot.video = 1.0;
    });
    ASSERT_TRUE(game.runUntil([&] { return game.session().finished(); }, 300.0));
    Vocabulary seen;
    for (const std::string& line : game.trace()) {
        const nlohmann::json j = nlohmann::json::parse(line);
        ASSERT_TRUE(j.contains("t") && j.contains("event")) << line;
        std::set<std::string>& fields = seen[j["event"].get<std::string>()];
        for (const auto& [key, value] : j.items())
            if (key != "t" && key != "event") fields.insert(key);
    }
    EXPECT_GT(seen.size(), 15u);
    const std::vector<std::string> gaps = missing(seen, docs, {});
    EXPECT_TRUE(gaps.empty()) << "traced but not in docs/trace.md:\n" << lines(gaps);
}

}  // namespace
}  // namespace pb::test
