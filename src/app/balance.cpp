/*
 * Turns a list of options into many child processes of this same executable and their traces into
 * a table of figures. The options become a fixed list of Run records; a polling loop starts
 * children up to the job limit, collects the finished ones and fills in each record from its
 * trace. The records are then summed per level and skill into JSON and CSV, and a Python script is
 * started on the output folder. The traces live in a temporary folder that is removed once the
 * last child has ended, so whatever the summary needs must be in the Run records by then.
 */
#include "app/balance.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/cli.h"
#include "app/level_rules.h"
#include "app/session.h"
#include "platform/data.h"
#include "platform/game_object.h"
#include "platform/world.h"

extern char** environ;

namespace pb::app {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Game seconds a run may play before it counts as undecided (the bot gives up on a level
// that stands still long before).
constexpr int kRunPlaySeconds = 900;
// Where the plots are drawn: beside the assets the game was built with.
fs::path reportScript() {
#ifdef PB_DEFAULT_ASSETS
    // parent_path drops the last part of the path: /x/assets leads to
    // /x/scripts/balance_report.py.
    return fs::path(PB_DEFAULT_ASSETS).parent_path() / "scripts" / "balance_report.py";
#else
    // Without a built-in assets path the script is looked for relative to the current folder.
    return "scripts/balance_report.py";
#endif
}

// Accepts a string only when the number fills it whole: "12x" fails because r.ptr stops at the x,
// and an overflow shows in r.ec. The range is tested after the number is stored, so out may
// already hold a rejected value when this returns false.
bool parseInt(const std::string& s, int lo, int hi, int& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= lo && out <= hi;
}

// Empty items are kept for the caller to reject: "a,,b" gives three items. An empty string gives
// an empty list.
std::vector<std::string> splitList(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, ',');) out.push_back(item);
    // getline reports no item after a final comma, so "sharp," would pass as a clean list of one
    // without this extra empty item.
    if (!s.empty() && s.back() == ',') out.push_back("");
    return out;
}

// A word as a POSIX shell reads it back: bare when it is plain, else in single quotes.
std::string shellWord(const std::string& s) {
    // An empty word counts as not plain: written bare it would vanish from the command line and
    // shift the arguments after it.
    const bool plain = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("-_./=,:+").find(c) != std::string_view::npos;
    });
    if (plain) return s;
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so a quote closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// One child process from plan to result. Everything down to args is fixed before the first child
// starts, spawn sets pid and started, and the rest is filled in when the child has ended. skill is
// an index into the skills of the options, not a fixed number for a skill.
struct Run {
    int level = 0, skill = 0, index = 0;
    uint64_t seed = 0;
    fs::path dir;
    std::vector<std::string> args;  // after the executable, with the data folder and trace
    pid_t pid = -1;
    std::chrono::steady_clock::time_point started;
    // What came of it.
    enum class Outcome { Won, Lost, Crashed, Hung } outcome = Outcome::Crashed;
    std::string why;    // a crash's or hang's description
    std::string cause;  // a loss's: bird, hunter, dog, moves
    double seconds = 0;
    int shots = 0, headshots = 0, stars = 0, coins = 0;
    // A set, so an attacker that sets off several times in one run still counts once for that run.
    std::set<std::string> acted;  // attackers that set off
};

// Builds the arguments for the real child and again for the printed repeat command, where only the
// data folder and trace differ. A flag added here therefore reaches both.
std::vector<std::string> childArgs(const Run& r, const BalanceOptions& o, const std::string& dataDir,
                                   const std::string& trace) {
    return {"--headless", "--autoplay",
            "--level",    std::to_string(r.level),
            "--levels",   "1",
            "--seconds",  std::to_string(kRunPlaySeconds),
            "--bot",      "skill=" + o.skills[size_t(r.skill)] + ",bonus=0,video=0",
            "--seed",     std::to_string(r.seed),
            "--assets",   o.assetsDir,
            "--data-dir", dataDir,
            "--trace",    trace};
}

// Starts the child with its output going to a file in r.dir, which must exist already. After true
// the caller has to collect r.pid with waitpid; after false there is no child to wait for.
bool spawn(Run& r, const std::string& exe) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string out = (r.dir / "output.txt").string();
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the order they were added, so error output joins the file just opened as
    // standard output. Placed before that open, it would follow the parent's output instead.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    // Standard input is empty, so a child cannot take keys from the terminal or wait for them.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // These pointers lead into arg0 and r.args, which must stay unchanged until posix_spawn
    // returns; the null pointer marks the end of the list.
    std::vector<char*> argv;
    std::string arg0 = exe;
    argv.push_back(arg0.data());
    for (std::string& a : r.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The result is an error number, not -1 with errno, so 0 is the one value that means success.
    const int rc = posix_spawn(&r.pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    r.started = std::chrono::steady_clock::now();
    return rc == 0;
}

// What a failed child said: its first line (the fault, as a rule) and its last (how it ended).
std::string outputGist(const fs::path& file) {
    // A file that cannot be opened yields no lines and so an empty gist, which the caller leaves
    // out of the message.
    std::ifstream in(file);
    std::string line, first, last;
    while (std::getline(in, line))
        if (!line.empty()) (first.empty() ? first : last) = line;
    // With a single non-empty line, last stays empty and the line is not repeated.
    std::string gist = last.empty() ? first : first + " / " + last;
    return gist.size() > 400 ? gist.substr(0, 400) + "..." : gist;
}

// Reads a finished child's trace into its outcome and figures (the run plays one attempt at
// one level: it ends back in the loading scene after the win or the loss).
void readTrace(Run& r) {
    std::ifstream in(r.dir / "trace.jsonl");
    bool decided = false;
    for (std::string line; std::getline(in, line);) {
        // Exceptions are off: a line cut short, as by a child that ended while writing, parses to
        // a discarded value, which is not an object and is skipped below.
        const json j = json::parse(line, nullptr, false);
        if (!j.is_object()) continue;
        const std::string event = j.value("event", "");
        if (event == "bot_level" && !decided) {
            // The first result stands; later bot_level events are passed over.
            decided = true;
            r.outcome = j.value("won", false) ? Run::Outcome::Won : Run::Outcome::Lost;
            r.seconds = j.value("seconds", 0.0);
            r.shots = j.value("shots", 0);
        } else if (event == "loss_signal" && !j.value("ignored", false) && r.cause.empty()) {
            // The first loss signal that was not ignored names the cause, since later ones find it
            // already set.
            r.cause = j.value("source", "");
        } else if (event == "kill" && j.value("headshot", false)) {
            ++r.headshots;
        } else if (event == "stars") {
            // The last star count replaces earlier ones, while payouts below add up.
            r.stars = j.value("count", 0);
        } else if (event == "payout") {
            r.coins += j.value("coins", 0);
        } else if (event == "enemy") {
            // An attacker sets off: a bird flies, a hunter walks, the dog wakes (or any arrives).
            const std::string kind = j.value("kind", ""), action = j.value("action", "");
            if (action == "attack" || (kind == "bird" && action == "fly") || (kind == "hunter" && action == "walk") ||
                (kind == "dog" && action == "wake"))
                r.acted.insert(j.value("target", ""));
        }
    }
    // The child ended with status 0 but its trace holds no result. A missing trace file lands here
    // too, because the loop then reads nothing.
    if (!decided) {
        r.outcome = Run::Outcome::Hung;
        r.why = "the level was neither won nor lost in " + std::to_string(kRunPlaySeconds) + " s of play";
    }
}

// The attackers a level holds, by the names the trace gives them, from the scene as built.
std::vector<std::string> attackersOf(const std::string& assets, const std::string& scene) {
    // The scene is built in a world of its own and not played, just to learn the names. They let
    // the report show an attacker that set off in no run as 0 instead of leaving it out.
    WorldConfig cfg;
    cfg.registry = &gameRegistry();
    cfg.assetsDir = assets;
    World world(cfg);
    std::vector<DataError> errors;
    std::vector<GameObject*> roots;
    DataLoader loader(world, assets);
    // A scene that cannot be built gives an empty list; the report then knows just the attackers
    // named in the traces.
    if (!loader.buildScene(scene, errors, roots)) return {};
    std::vector<std::string> out;
    for (const EnemyReach& e : enemyReachFromStops(roots)) out.push_back(e.name);
    return out;
}

// Interpolates between the two nearest sorted values. For 10, 20, 40 and p = 0.9, at is 1.8, so
// the result is 20 + (40 - 20) * 0.8 = 36. The vector is a copy because it gets sorted, and an
// empty one gives 0, as for a level without wins.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double at = p * double(v.size() - 1);
    const size_t lo = size_t(std::floor(at)), hi = size_t(std::ceil(at));
    return v[lo] + (v[hi] - v[lo]) * (at - double(lo));
}

double round2(double v) { return std::round(v * 100.0) / 100.0; }

// Rounds before splitting into minutes, so 59.6 becomes 60 and prints as "1m00s", never as "60s";
// 125.4 prints as "2m05s".
std::string duration(double s) {
    char buf[32];
    const int t = int(std::lround(s));
    if (t >= 60)
        std::snprintf(buf, sizeof buf, "%dm%02ds", t / 60, t % 60);
    else
        std::snprintf(buf, sizeof buf, "%ds", t);
    return buf;
}

// Draws the progress on standard error, which keeps standard output for the results. On a terminal
// one line is redrawn in place.
class Progress {
public:
    explicit Progress(int total) : total_(total), tty_(isatty(2)), start_(std::chrono::steady_clock::now()) {}
    void show(int done, int failed) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // Whole-number division rounds down: 7 of 20 runs fill 7 * 30 / 20 = 10 marks. A total of
        // 0 shows a full bar instead of dividing by zero.
        const int width = 30, filled = total_ ? done * width / total_ : width;
        std::string bar(size_t(filled), '#');
        bar.resize(size_t(width), '.');
        // Time left is the real time per finished run times the runs still open: 4 of 10 done in
        // 20 s gives 5 * 6 = 30 s. Running several at once is already part of that rate.
        std::string left = done ? duration(elapsed / done * (total_ - done)) : std::string("?");
        char line[200];
        std::snprintf(line, sizeof line, "balance [%s] %d/%d runs, %s left%s", bar.c_str(), done, total_, left.c_str(),
                      failed ? (", " + std::to_string(failed) + " failed").c_str() : "");
        if (tty_) {
            // The carriage return goes back to the start of the line, and the escape sequence
            // clears what a longer earlier text left behind.
            std::fprintf(stderr, "\r%s\033[K", line);
        } else if (done == total_ || done * 10 / std::max(total_, 1) != shownTenth_) {
            // Not a terminal (a log): a line at each tenth.
            shownTenth_ = done * 10 / std::max(total_, 1);
            std::fprintf(stderr, "%s\n", line);
        }
        // Leaves the redrawn line, so that the next output starts on a line of its own.
        if (tty_ && done == total_) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    int total_;
    bool tty_;
    // Starts below any real tenth, so the first call prints a line even with nothing done.
    int shownTenth_ = -1;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

// Seeds stay distinct because the parser caps runs at 999: the last index, 998, plus 1 still fits
// below the thousands digit. skillIndex is the place in the chosen list, so a different order in
// --skills changes which seeds a skill gets.
uint64_t balanceSeed(int level, int skillIndex, int run) {
    // Readable and apart: level 7, average (1), run 12 is 7_1_012 + 1.
    return uint64_t(level) * 10000u + uint64_t(skillIndex) * 1000u + uint64_t(run) + 1u;
}

// Reads the arguments as pairs of name and value over the defaults. The first bad pair ends the
// parsing with a message in error.
std::optional<BalanceOptions> parseBalanceOptions(const std::vector<std::string>& args, std::string& error) {
    BalanceOptions o;
    std::set<std::string> seen;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only names enter the set, as values are stepped over below, so a folder may share its
        // name with another value.
        if (!seen.insert(a).second) {
            error = a + " is given twice";
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            error = a.rfind("--", 0) == 0 ? a + " needs a value" : "balance takes options, not " + a;
            return std::nullopt;
        }
        const std::string v = args[++i];
        if (a == "--levels") {
            const size_t dash = v.find('-');
            // Without a dash both ends are the same: "5" means 5 to 5. For "-3" the part before
            // the dash is empty, which parseInt rejects.
            const std::string from = v.substr(0, dash), to = dash == std::string::npos ? from : v.substr(dash + 1);
            if (!parseInt(from, 1, 100000, o.firstLevel) || !parseInt(to, 1, 100000, o.lastLevel) ||
                o.lastLevel < o.firstLevel) {
                error = "--levels needs a level or a range of levels A-B with 1 <= A <= B, not \"" + v + "\"";
                return std::nullopt;
            }
        } else if (a == "--runs") {
            if (!parseInt(v, 1, 999, o.runs)) {
                error = "--runs needs a number of runs from 1 to 999, not \"" + v + "\"";
                return std::nullopt;
            }
        } else if (a == "--jobs") {
            if (!parseInt(v, 1, 256, o.jobs)) {
                error = "--jobs needs a number of runs at a time from 1 to 256, not \"" + v + "\"";
                return std::nullopt;
            }
        } else if (a == "--timeout") {
            int s = 0;
            if (!parseInt(v, 1, 86400, s)) {
                error = "--timeout needs a whole number of seconds from 1, not \"" + v + "\"";
                return std::nullopt;
            }
            // Read as a whole number first, since the option itself is a double.
            o.timeout = s;
        } else if (a == "--skills") {
            // The given list replaces the default one. An empty item, as from "sharp,", matches no
            // known name and is refused below.
            o.skills = splitList(v);
            std::set<std::string> unique;
            for (const std::string& s : o.skills) {
                const bool known = std::any_of(std::begin(kBotSkillNames), std::end(kBotSkillNames),
                                               [&](const char* n) { return s == n; });
                if (!known || !unique.insert(s).second || o.skills.empty()) {
                    error = "--skills needs a list of sharp, average and careless, each once, not \"" + v + "\"";
                    return std::nullopt;
                }
            }
        } else if (a == "--out" || a == "--assets") {
            if (v.empty()) {
                error = a + " needs a folder, not an empty name";
                return std::nullopt;
            }
            (a == "--out" ? o.outDir : o.assetsDir) = v;
        } else {
            error =
                "balance takes --levels A-B, --runs N, --skills LIST, --jobs J, --timeout S, --out DIR and "
                "--assets DIR, not " +
                a;
            return std::nullopt;
        }
    }
    // An empty --skills value gives an empty list, which the loop over its items above has nothing
    // to check in.
    if (o.skills.empty()) {
        error = "--skills needs at least one skill";
        return std::nullopt;
    }
    return o;
}

// Checks everything that can stop the command before the first child starts, then plays, sums up
// and draws. Failed runs do not change the exit status.
int runBalance(const BalanceOptions& given) {
    BalanceOptions o = given;
    if (o.assetsDir.empty()) o.assetsDir = defaultAssetsDir();
    // An absolute path lets the printed repeat command find the assets from any folder.
    o.assetsDir = fs::absolute(o.assetsDir).lexically_normal().string();
    // hardware_concurrency may return 0 when the number is unknown; one job is then the least.
    if (o.jobs <= 0) o.jobs = int(std::max(1u, std::thread::hardware_concurrency()));

    // The level scenes: the build list after the loading scene, up to the bonus level.
    std::vector<std::string> levels;
    {
        std::ifstream in(fs::path(o.assetsDir) / "game.json");
        // A missing or broken file gives a discarded value instead of an exception, and the check
        // below turns it into status 2.
        const json game = json::parse(in, nullptr, false);
        if (!game.is_object() || !game.contains("scenes") || !game["scenes"].is_array()) {
            std::fprintf(stderr, "pebbleshot balance: %s/game.json holds no build list\n", o.assetsDir.c_str());
            return 2;
        }
        // Starts at 1 to skip the loading scene, so level n sits at levels[n - 1]. An entry that
        // is not a string still takes a place, which keeps the numbers of the levels after it.
        for (size_t i = 1; i < game["scenes"].size(); ++i) {
            const std::string name = game["scenes"][i].is_string() ? game["scenes"][i].get<std::string>() : "";
            if (name == "BonusLevel") break;
            levels.push_back(name);
        }
    }
    if (o.lastLevel > int(levels.size())) {
        std::fprintf(stderr, "pebbleshot balance: --levels %d-%d: the build list holds levels 1 to %zu\n", o.firstLevel,
                     o.lastLevel, levels.size());
        return 2;
    }
    std::error_code ec;
    // Made before any run is played, so an unusable folder shows at once and not after a long
    // wait.
    fs::create_directories(o.outDir, ec);
    if (ec || !fs::is_directory(o.outDir)) {
        std::fprintf(stderr, "pebbleshot balance: cannot make the folder %s\n", o.outDir.c_str());
        return 1;
    }
    // The link names the running executable itself, so the children do not depend on how this one
    // was called or on PATH.
    const std::string exe = fs::read_symlink("/proc/self/exe", ec).string();
    // The process id keeps two balance commands running at the same time out of each other's
    // folders; a leftover under the same number is removed next.
    const fs::path work = fs::temp_directory_path() / ("pebbleshot-balance-" + std::to_string(::getpid()));
    fs::remove_all(work, ec);

    // Every run, in a fixed order: the figures do not depend on which child ends first.
    std::vector<Run> runs;
    for (int level = o.firstLevel; level <= o.lastLevel; ++level)
        for (int s = 0; s < int(o.skills.size()); ++s)
            for (int i = 0; i < o.runs; ++i) {
                Run r;
                r.level = level, r.skill = s, r.index = i;
                r.seed = balanceSeed(level, s, i);
                r.dir = work / (std::to_string(level) + "-" + o.skills[size_t(s)] + "-" + std::to_string(i));
                r.args = childArgs(r, o, (r.dir / "data").string(), (r.dir / "trace.jsonl").string());
                // The list must not grow once children run, because running holds pointers into
                // it.
                runs.push_back(std::move(r));
            }

    std::printf("balance: levels %d-%d, %zu skill%s, %d run%s each: %zu runs, %d at a time\n", o.firstLevel,
                o.lastLevel, o.skills.size(), o.skills.size() == 1 ? "" : "s", o.runs, o.runs == 1 ? "" : "s",
                runs.size(), o.jobs);
    // Flushed so that the heading comes out before the progress on standard error, even when
    // standard output is a file or pipe.
    std::fflush(stdout);
    Progress progress(int(runs.size()));
    // Index of the first run not yet started. After each pass, next equals done plus the number
    // still running.
    size_t next = 0;
    int done = 0, failed = 0;
    std::vector<Run*> running;
    progress.show(0, 0);
    while (done < int(runs.size())) {
        while (next < runs.size() && int(running.size()) < o.jobs) {
            Run& r = runs[next++];
            // Also makes r.dir itself, where spawn opens output.txt.
            fs::create_directories(r.dir / "data", ec);
            if (spawn(r, exe)) {
                running.push_back(&r);
            } else {
                r.outcome = Run::Outcome::Crashed;
                r.why = "could not be started";
                // A run that never started counts as done, or the outer loop would wait for it
                // forever.
                ++done, ++failed;
            }
        }
        bool changed = false;
        for (auto it = running.begin(); it != running.end();) {
            Run& r = **it;
            int status = 0;
            // WNOHANG makes this a poll: it returns 0 while the child still runs, so one slow
            // child does not hold up the others.
            const pid_t w = waitpid(r.pid, &status, WNOHANG);
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.started).count();
            if (w == 0 && took > o.timeout) {
                // Hung: stopped, and counted as such.
                kill(r.pid, SIGKILL);
                // Collects the killed child so that it does not stay behind as a zombie. SIGKILL
                // cannot be caught, so this wait is normally short.
                waitpid(r.pid, &status, 0);
                r.outcome = Run::Outcome::Hung;
                r.why = "killed after " + duration(o.timeout) + " without an end";
            } else if (w == 0) {
                ++it;
                continue;
            } else if (WIFSIGNALED(status)) {
                // The signal is tested first because WEXITSTATUS has a meaning only for a child
                // that exited by itself.
                r.outcome = Run::Outcome::Crashed;
                r.why = std::string("crashed (signal ") + std::to_string(WTERMSIG(status)) + ")";
            } else if (WEXITSTATUS(status) == 3) {
                // The bot found the level standing still and gave up on it.
                r.outcome = Run::Outcome::Hung;
                r.why = "stuck";
            } else if (WEXITSTATUS(status) != 0) {
                r.outcome = Run::Outcome::Crashed;
                r.why = "exited with status " + std::to_string(WEXITSTATUS(status));
            } else {
                // Status 0 says only that the child ended in order; the trace decides between won,
                // lost and no result.
                readTrace(r);
            }
            if (r.outcome == Run::Outcome::Crashed || r.outcome == Run::Outcome::Hung) {
                ++failed;
                // Read now, while the run's folder still exists.
                const std::string said = outputGist(r.dir / "output.txt");
                if (!said.empty()) r.why += ": " + said;
            }
            ++done;
            changed = true;
            // erase returns the next element, so the loop goes on without a step of its own.
            it = running.erase(it);
        }
        if (changed) progress.show(done, failed);
        // Keeps the polling from using a whole core; a freed slot waits about this long for its
        // next run.
        if (!running.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fs::remove_all(work, ec);

    // One row per level and skill.
    json rows = json::array(), failures = json::array();
    std::ofstream csv(fs::path(o.outDir) / "balance.csv");
    // The columns must keep the order in which the values are written for each row below.
    csv << "level,scene,skill,runs,wins,win_rate,loss_bird,loss_hunter,loss_dog,loss_out_of_stones,crashed,hung,"
           "median_win_s,p90_win_s,shots,headshots,stars,coins,attackers_flew\n";
    for (int level = o.firstLevel; level <= o.lastLevel; ++level) {
        const std::string scene = levels[size_t(level - 1)];
        const std::vector<std::string> attackers = attackersOf(o.assetsDir, scene);
        for (int s = 0; s < int(o.skills.size()); ++s) {
            int n = 0, wins = 0, crashed = 0, hung = 0, shots = 0, headshots = 0, stars = 0, coins = 0;
            // The four known causes start at 0 so that each row shows them. Another cause from a
            // trace would get its own key in the JSON, while the CSV writes just these four.
            std::map<std::string, int> losses{{"bird", 0}, {"hunter", 0}, {"dog", 0}, {"out_of_stones", 0}};
            std::map<std::string, int> acted;
            for (const std::string& a : attackers) acted[a] = 0;
            std::vector<double> winTimes;
            for (const Run& r : runs) {
                if (r.level != level || r.skill != s) continue;
                ++n;
                if (r.outcome == Run::Outcome::Crashed || r.outcome == Run::Outcome::Hung) {
                    (r.outcome == Run::Outcome::Crashed ? crashed : hung) += 1;
                    std::string command = shellWord(exe);
                    // The data folder is a shell substitution that must stay unquoted by
                    // shellWord, so that each repeat makes a fresh folder when the command is
                    // pasted.
                    for (const std::string& a : childArgs(r, o, "\"$(mktemp -d)\"", "run.jsonl"))
                        command += " " + (a == "\"$(mktemp -d)\"" ? a : shellWord(a));
                    failures.push_back({{"level", level},
                                        {"scene", scene},
                                        {"skill", o.skills[size_t(s)]},
                                        {"run", r.index},
                                        {"seed", r.seed},
                                        {"kind", r.outcome == Run::Outcome::Crashed ? "crash" : "hang"},
                                        {"what", r.why},
                                        {"command", command}});
                    // A failed run adds nothing to the sums below, as its figures may be missing
                    // or partial.
                    continue;
                }
                shots += r.shots, headshots += r.headshots, coins += r.coins;
                for (const std::string& a : r.acted) acted[a] += 1;
                if (r.outcome == Run::Outcome::Won) {
                    // Stars are summed for wins only, to match the division by wins further down.
                    ++wins, stars += r.stars;
                    winTimes.push_back(r.seconds);
                } else {
                    // A loss with no signal in its trace is counted as out of stones, like the
                    // cause "moves".
                    losses[r.cause == "moves" || r.cause.empty() ? "out_of_stones" : r.cause] += 1;
                }
            }
            const int played = n - crashed - hung;
            // A count of 0 gives 0 instead of a division by zero, as when every run of a row
            // failed.
            auto mean = [&](int total, int count) { return count ? round2(double(total) / count) : 0.0; };
            json share = json::object();
            std::string shareText;
            for (const auto& [name, k] : acted) {
                share[name] = mean(k, played);
                char buf[96];
                // Shares are separated by spaces, not commas, so that they stay one column of the
                // CSV.
                std::snprintf(buf, sizeof buf, "%s%s=%.2f", shareText.empty() ? "" : " ", name.c_str(),
                              double(share[name]));
                shareText += buf;
            }
            // The averages have different bases. With 10 runs, 6 wins and 1 crash, the win rate is
            // 6 / 10 = 0.6, shots and coins are divided by the 9 runs that were played, and stars
            // by the 6 wins.
            json row = {{"level", level},
                        {"scene", scene},
                        {"skill", o.skills[size_t(s)]},
                        {"runs", n},
                        {"wins", wins},
                        {"win_rate", mean(wins, n)},
                        {"losses", losses},
                        {"crashed", crashed},
                        {"hung", hung},
                        {"median_win_s", round2(percentile(winTimes, 0.5))},
                        {"p90_win_s", round2(percentile(winTimes, 0.9))},
                        {"shots", mean(shots, played)},
                        {"headshots", mean(headshots, played)},
                        {"stars", mean(stars, wins)},
                        {"coins", mean(coins, played)},
                        {"attackers_flew", share}};
            rows.push_back(row);
            // Takes the rounded values back out of the JSON row, so both files hold the same
            // figures.
            csv << level << ',' << scene << ',' << o.skills[size_t(s)] << ',' << n << ',' << wins << ','
                << double(row["win_rate"]) << ',' << losses["bird"] << ',' << losses["hunter"] << ',' << losses["dog"]
                << ',' << losses["out_of_stones"] << ',' << crashed << ',' << hung << ',' << double(row["median_win_s"])
                << ',' << double(row["p90_win_s"]) << ',' << double(row["shots"]) << ',' << double(row["headshots"])
                << ',' << double(row["stars"]) << ',' << double(row["coins"]) << ',' << shareText << '\n';
        }
    }
    json report = {{"levels", {o.firstLevel, o.lastLevel}},
                   {"runs", o.runs},
                   {"skills", o.skills},
                   {"rows", rows},
                   {"failures", failures}};
    // The unnamed stream closes at the end of this statement, before the script reads the file.
    std::ofstream(fs::path(o.outDir) / "balance.json") << report.dump(1) << '\n';
    // Closed before the check, because buffered text may fail to reach the disk only at this
    // point.
    csv.close();
    if (!csv || !fs::exists(fs::path(o.outDir) / "balance.json")) {
        std::fprintf(stderr, "pebbleshot balance: cannot write the figures into %s\n", o.outDir.c_str());
        return 1;
    }
    for (const json& f : failures)
        std::printf("balance: %s of %s (%s, run %d, seed %llu): %s\n  repeat: %s\n",
                    f["kind"].get<std::string>().c_str(), f["scene"].get<std::string>().c_str(),
                    f["skill"].get<std::string>().c_str(), f["run"].get<int>(),
                    (unsigned long long)f["seed"].get<uint64_t>(), f["what"].get<std::string>().c_str(),
                    f["command"].get<std::string>().c_str());

    // The plots: the report script, when Python and its plotting library are there.
    const fs::path script = reportScript();
    // Stays empty when the script succeeds; otherwise it holds the reason printed at the end.
    std::string plots;
    if (!fs::exists(script)) {
        plots = "plots skipped: " + script.string() + " is missing";
    } else {
        // Debian's own Python first: python3-matplotlib installs for it, whatever else is on PATH.
        pid_t pid = -1;
        std::string py = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", s = script.string(),
                    out = o.outDir;
        // The pointers lead into py, s and out, which is why these are local, writable strings
        // that outlive the call.
        char* argv[] = {py.data(), s.data(), out.data(), nullptr};
        int status = 0;
        if (posix_spawnp(&pid, py.c_str(), nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) < 0)
            plots = "plots skipped: python3 could not be run";
        else if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
            plots =
                "plots skipped: Python's matplotlib is missing (scripts/setup installs python3-matplotlib); "
                "report.html has the tables only";
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            plots = "plots skipped: " + script.string() + " failed";
    }
    std::printf("balance: %d of %zu runs crashed or hung\n", failed, runs.size());
    std::printf("balance: wrote %s/balance.json and %s/balance.csv\n", o.outDir.c_str(), o.outDir.c_str());
    if (plots.empty())
        std::printf("balance: wrote %s/report.html with its plots\n", o.outDir.c_str());
    else
        std::printf("balance: %s\n", plots.c_str());
    // Missing plots do not count as a failure either, since the figures have been written.
    return 0;
}

}  // namespace pb::app
