/*
 * Turns the words of the command line into one Options value, or into nothing plus an error text
 * for the first problem met. A first word of new-level, generate-level or balance hands the
 * remaining words to that mode's own parser and returns at once, while check-data shares the flag
 * loop with a normal run. The loop stores each flag's value as it is read, then the checks on
 * flags that clash or depend on each other run, and last the folders not named get their defaults.
 * The small number parsers accept a string only as a whole, so a typo is refused instead of half
 * read.
 */
#include "app/cli.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <set>

#ifndef PB_DEFAULT_ASSETS
// The build may define this to point elsewhere; without that, both answers of defaultAssetsDir are
// the same relative folder.
#define PB_DEFAULT_ASSETS "assets"
#endif

namespace pb::app {

// The defaults and ranges in this text are typed by hand, so a change to a default or a limit has
// to be repeated here.
std::string usage() {
    return "usage: pebbleshot [options]\n"
           "       pebbleshot check-data [--assets DIR] [--list]\n"
           "       pebbleshot new-level NAME [--from SCENE] [--assets DIR]\n"
           "       pebbleshot generate-level NAME --seed N [--difficulty 1-10] [--finale KIND] [--assets DIR]\n"
           "       pebbleshot balance [--levels A-B] [--runs N] [--skills LIST] [--jobs J] [--timeout S]\n"
           "                          [--out DIR] [--assets DIR]\n"
           "\n"
           "Plays Pebbleshot in a 540x960 window (or headless with --headless).\n"
           "\n"
           "options:\n"
           "  --headless          no window: virtual clock, frames of 1/60 s as fast as possible\n"
           "  --seconds N         stop after N seconds of game-clock time\n"
           "  --levels N          stop after N levels were played\n"
           "  --autoplay          the bot plays, using taps only\n"
           "  --bot KNOBS         the bot's knobs (defaults "
           "bonus=0.5,video=0.5,miss=0.1,body=0.25,reaction=0,pace=0.35,look=0.6):\n"
           "                        skill=S     a kind of player: sharp, average or careless (sets the four below;\n"
           "                                    knobs given beside it override it)\n"
           "                        miss=P      miss a shot          body=P  aim at the body instead of the head\n"
           "                        reaction=S  seconds before shooting after a stop or an attacker sets off\n"
           "                        pace=S      seconds between taps at targets\n"
           "                        bonus=P     take the bonus level when it is offered\n"
           "                        video=P     watch the video on the win screen (else decline)\n"
           "                        look=S      seconds it looks at a panel before it taps\n"
           "  --level N           play level scene N without touching the stored choice of scene\n"
           "  --replay TRACE      feed the taps of an earlier trace back at the same frames\n"
           "  --data-dir DIR      where the stored settings live (default $XDG_DATA_HOME/pebbleshot)\n"
           "  --assets DIR        folder holding game.json, scenes/ and prefabs/\n"
           "  --seed N            seed of the game's random generator (default 1)\n"
           "  --scene NAME        start in this scene instead of build index 0\n"
           "  --trace FILE        write JSON lines of what happened (t = game time, event = name) to a new\n"
           "                      file, an empty one or an earlier trace; - for standard output\n"
           "  --screenshot FILE   write a PNG of the window at --at SECONDS, then exit\n"
           "  --at SECONDS        when to take the screenshot (default 0)\n"
           "  --after TEXT        count --at from the first trace line holding TEXT\n"
           "                      (e.g. '\"name\":\"ranking\",\"shown\":true')\n"
           "  --help              this text\n"
           "\n"
           "check-data loads every scene and prefab of the build and prints every data error;\n"
           "it exits with status 1 on any. --list prints every component type and its fields.\n"
           "new-level writes scenes/NAME.json (the worked example of docs/data-format.md, or a copy of\n"
           "SCENE), adds it to the build list before BonusLevel and raises totalLevels to match.\n"
           "generate-level does the same with a drawn draft (KIND: road, chest, glass, roulette, gallery,\n"
           "dummies, none or random); the same arguments draw the same level.\n"
           "balance plays each level N times (default 10) per bot skill (default sharp,average,careless),\n"
           "each run headless in its own process, J at a time (default: the cores), and writes\n"
           "DIR/balance.json, DIR/balance.csv and DIR/report.html (default DIR: balance).\n";
}

// A variable that is set but empty counts as unset; otherwise an empty XDG_DATA_HOME would give
// "/pebbleshot" at the root of the disk. With only HOME=/home/u the result is
// /home/u/.local/share/pebbleshot.
std::string defaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/pebbleshot";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/pebbleshot";
    // With neither variable the folder is relative, so the settings found depend on the directory
    // the program is started from.
    return "pebbleshot-data";
}

std::string defaultAssetsDir() {
    // Next to the executable's project first (development), then the working directory.
    if (std::filesystem::exists(std::string(PB_DEFAULT_ASSETS) + "/game.json")) return PB_DEFAULT_ASSETS;
    // Returned without a look at the disk; a missing folder shows up only when something is loaded
    // from it.
    return "assets";
}

// Plain decimals only ("16", "2.5"): strtod alone would also take "0x10", "1e3", "inf" and
// leading blanks, so a typo could run a very different length of time.
static bool parseDouble(const std::string& s, double& out) {
    // Position of the first dot, or npos for a whole number; the check below uses it to look for a
    // second one.
    const size_t dot = s.find('.');
    const bool digitsOnly = std::all_of(s.begin(), s.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
    // The search for a second dot starts just past the first, or at the end of the string when
    // there is none, where it finds nothing. "1.2.3" has its first dot at 1, the search from 2
    // finds the one at 3, and the text is refused. A lone "." passes the digit test, so it is
    // named separately.
    if (!digitsOnly || s.find('.', dot == std::string::npos ? s.size() : dot + 1) != std::string::npos || s == ".")
        return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // An empty string gets through the tests above, since it holds no wrong character, and is
    // refused here. The upper bound turns away long runs of digits. The out value may have been
    // written even when the result is false.
    return !s.empty() && end && *end == '\0' && out >= 0 && out < 1e9;
}

// from_chars takes no sign, blank or prefix for an unsigned number and reports a value beyond 64
// bits as an error. It stops quietly at the first non-digit, so the end pointer is compared too:
// "12x" stops after 2 characters of 3 and is refused.
static bool parseU64(const std::string& s, uint64_t& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Works on a copy and changes four knobs only; bonus, video and look come back as they were passed
// in.
BotChances withSkill(BotChances k, BotSkill skill) {
    // A sharp player rarely misses and goes for heads; a careless one, new to the game, misses
    // often, hits bodies, takes a while to see a new danger and taps slowly.
    switch (skill) {
        case BotSkill::Sharp: k.miss = 0.04, k.body = 0.1, k.reaction = 0.3, k.pace = 0.4; break;
        case BotSkill::Average: k.miss = 0.18, k.body = 0.35, k.reaction = 0.7, k.pace = 0.6; break;
        case BotSkill::Careless: k.miss = 0.38, k.body = 0.55, k.reaction = 1.4, k.pace = 0.9; break;
    }
    return k;
}

// "skill=average,bonus=0.2,miss=0": each knob once; a skill first sets its knobs and the
// knobs written beside it override them, in any order.
static bool parseBotChances(const std::string& text, BotChances& out, std::string& error) {
    // The order carries meaning: 0 to 3 are chances, 4 to 6 are seconds, 7 is the skill. The
    // given, seen and knobs arrays use the same index, so a new key means changing them all, along
    // with the bare numbers 4, 7 and 8 below.
    static constexpr const char* kKeys[] = {"bonus", "video", "miss", "body", "reaction", "pace", "look", "skill"};
    // Values wait here until the whole text has been read, so a bad item leaves the caller's knobs
    // untouched and the place of skill in the list does not matter.
    double given[7] = {};
    bool seen[8] = {};
    std::optional<BotSkill> skill;
    const std::string usage =
        "--bot takes skill=sharp|average|careless and bonus=P,video=P,miss=P,body=P (each P "
        "from 0 to 1), reaction=S,pace=S,look=S (seconds, up to 10), not \"" +
        text + "\"";
    // The bound is <= so that an empty piece at the end is still looked at: for "miss=0," the
    // comma is at 6, the next round starts at 7, the text's length, and the empty item is refused.
    // An empty text is refused in the same way. After a last item without a comma, the position
    // becomes length + 1 and the loop ends.
    for (size_t at = 0; at <= text.size();) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq), v = eq == std::string::npos ? "" : item.substr(eq + 1);
        int k = 0;
        while (k < 8 && key != kKeys[k]) ++k;
        // The k < 8 test must come before seen[k]: an unknown key leaves k at 8, one past the end
        // of the array.
        bool ok = eq != std::string::npos && k < 8 && !seen[k];
        if (ok && k == 7) {
            int s = 0;
            while (s < 3 && v != kBotSkillNames[s]) ++s;
            // The index found becomes the enum value, so kBotSkillNames must list the names in the
            // order of BotSkill.
            ok = s < 3;
            if (ok) skill = BotSkill(s);
        } else if (ok) {
            // Chances may go up to 1 and seconds up to 10; negative values already fail in
            // parseDouble, which takes no minus sign.
            ok = parseDouble(v, given[k]) && given[k] <= (k >= 4 ? 10.0 : 1.0);
        }
        if (!ok) {
            error = usage;
            return false;
        }
        seen[k] = true;
        at = comma + 1;
    }
    // The skill has to be applied before the single knobs. For "miss=0,skill=average" it sets miss
    // 0.18, body 0.35, reaction 0.7 and pace 0.6, and then the loop below puts miss back to 0.
    if (skill) out = withSkill(out, *skill);
    double* knobs[7] = {&out.bonus, &out.video, &out.miss, &out.body, &out.reaction, &out.pace, &out.look};
    // Knobs that were not written are skipped, as their zero in given would otherwise wipe the
    // skill's or the default value.
    for (int k = 0; k < 7; ++k)
        if (seen[k]) *knobs[k] = given[k];
    return true;
}

// A flag given twice: the second would silently win over the first.
static bool givenTwice(std::set<std::string>& seen, const std::string& flag, std::string& error) {
    // Both spellings of help are stored under one name, so "-h --help" counts as a repeat.
    if (seen.insert(flag == "-h" ? "--help" : flag).second) return false;
    error = flag + " is given twice";
    return true;
}

// Flags that would do nothing, or never let the run end, are refused rather than ignored.
static bool refusedCombination(const Options& o, std::string& error) {
    // The knobs have defaults, so their values cannot show whether --bot was written; botGiven
    // records it.
    if (o.botGiven && !o.autoplay) {
        error = "--bot sets the bot's chances; it needs --autoplay";
        return true;
    }
    // Any one of --autoplay, --replay or --seconds lets the run through: the first two supply taps
    // and the last ends it by time. With a window a person can play, so the check is for headless
    // runs only.
    if (o.headless && o.levels && !o.autoplay && o.replayPath.empty() && !o.seconds) {
        error =
            "--levels counts levels played, and headless nobody plays without --autoplay or --replay; the run would "
            "never end";
        return true;
    }
    return false;
}

// Stops at the first error, so when several things are wrong only one is reported. The error text
// means something only when the result is empty.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    // --at 0 is a valid request equal to the default, so the time alone cannot tell whether the
    // flag was given.
    bool atGiven = false;
    std::set<std::string> seen;
    size_t i = 0;
    // A mode word counts only in first place; after a flag, as in "--headless new-level", it
    // reaches the loop and is reported as an unknown option. This mode and the two below return
    // before the folder defaults at the end are filled in.
    if (!args.empty() && args[0] == "new-level") {
        auto n = parseNewLevelOptions(std::vector<std::string>(args.begin() + 1, args.end()), error);
        if (!n) return std::nullopt;
        o.mode = Options::Mode::NewLevel;
        o.newLevel = *n;
        return o;
    }
    if (!args.empty() && args[0] == "generate-level") {
        auto g = parseGenerateLevelOptions(std::vector<std::string>(args.begin() + 1, args.end()), error);
        if (!g) return std::nullopt;
        o.mode = Options::Mode::GenerateLevel;
        o.generateLevel = *g;
        return o;
    }
    if (!args.empty() && args[0] == "balance") {
        auto b = parseBalanceOptions(std::vector<std::string>(args.begin() + 1, args.end()), error);
        if (!b) return std::nullopt;
        o.mode = Options::Mode::Balance;
        o.balance = *b;
        return o;
    }
    if (!args.empty() && args[0] == "check-data") {
        o.mode = Options::Mode::CheckData;
        // Skips the mode word, which the loop would otherwise take for a flag.
        i = 1;
    }
    // Moves i onto the value, so the loop's own ++i then steps past it. The next word is taken as
    // it stands, even with a leading dash, which is what lets "--trace -" work.
    auto value = [&](const std::string& flag, std::string& out) {
        if (i + 1 >= args.size()) {
            error = flag + " needs a value";
            return false;
        }
        out = args[++i];
        return true;
    };
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        // Only words in flag position get here, so a value may repeat an earlier word.
        if (givenTwice(seen, a, error)) return std::nullopt;
        if (a == "--help" || a == "-h") {
            // Parsing goes on after this: a wrong flag later in the line still gives an error
            // instead of the help text.
            o.mode = Options::Mode::Help;
        } else if (a == "--assets") {
            if (!value(a, o.assetsDir)) return std::nullopt;
            // An empty folder name stands for "not given" at the end of this function, so it
            // cannot be accepted as a value.
            if (o.assetsDir.empty()) {
                error = "--assets needs a folder, not an empty name";
                return std::nullopt;
            }
        } else if (a == "--list" && o.mode == Options::Mode::CheckData) {
            o.listTypes = true;
        } else if (o.mode == Options::Mode::CheckData) {
            // Catches whatever is left in check-data mode, so flags that mode accepts must be
            // tested above this branch and flags for playing below it.
            error = "check-data takes only --assets DIR and --list, not " + a;
            return std::nullopt;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--seconds" || a == "--at") {
            double d;
            if (!value(a, v)) return std::nullopt;
            if (!parseDouble(v, d)) {
                error = a + " needs a number of seconds, not \"" + v + "\"";
                return std::nullopt;
            }
            if (a == "--seconds")
                o.seconds = d;
            else
                atGiven = true, o.screenshotAt = d;
        } else if (a == "--bot") {
            if (!value(a, v)) return std::nullopt;
            // Starts from the knobs already in o.bot, so those not named keep their defaults.
            if (!parseBotChances(v, o.bot, error)) return std::nullopt;
            o.botGiven = true;
        } else if (a == "--level") {
            uint64_t n;
            if (!value(a, v)) return std::nullopt;
            // The upper limit also keeps the cast to int below within range.
            if (!parseU64(v, n) || n == 0 || n > 100000) {
                error = "--level needs a level number of 1 or more, not \"" + v + "\"";
                return std::nullopt;
            }
            o.level = int(n);
        } else if (a == "--replay") {
            if (!value(a, o.replayPath)) return std::nullopt;
            if (o.replayPath.empty()) {
                error = "--replay needs a trace file";
                return std::nullopt;
            }
        } else if (a == "--levels") {
            uint64_t n;
            if (!value(a, v)) return std::nullopt;
            if (!parseU64(v, n) || n == 0 || n > 100000) {
                error = "--levels needs a whole number of levels, not \"" + v + "\"";
                return std::nullopt;
            }
            o.levels = int(n);
        } else if (a == "--seed") {
            if (!value(a, v)) return std::nullopt;
            if (!parseU64(v, o.seed)) {
                error = "--seed needs a whole number, not \"" + v + "\"";
                return std::nullopt;
            }
        } else if (a == "--data-dir") {
            if (!value(a, o.dataDir)) return std::nullopt;
            // An empty folder name would quietly fall back to the player's own saves.
            if (o.dataDir.empty()) {
                error = "--data-dir needs a folder, not an empty name";
                return std::nullopt;
            }
        } else if (a == "--scene") {
            if (!value(a, o.scene)) return std::nullopt;
            if (o.scene.empty()) {
                error = "--scene needs a scene name, not an empty one";
                return std::nullopt;
            }
        } else if (a == "--trace" || a == "--screenshot") {
            // The reference picks the field, so both flags share one check for an empty name.
            std::string& path = a == "--trace" ? o.tracePath : o.screenshotPath;
            if (!value(a, path)) return std::nullopt;
            if (path.empty()) {
                error = a + " needs a file name, not an empty one";
                return std::nullopt;
            }
        } else if (a == "--after") {
            if (!value(a, o.screenshotAfter)) return std::nullopt;
            if (o.screenshotAfter.empty()) {
                error = "--after needs the text of a trace line to wait for, not an empty one";
                return std::nullopt;
            }
        } else {
            error = "unknown option " + a;
            return std::nullopt;
        }
    }
    // Flags that would do nothing are refused rather than ignored.
    if (o.headless && !o.screenshotPath.empty()) {
        error = "--screenshot needs the window; it cannot be used with --headless";
        return std::nullopt;
    }
    if (o.autoplay && !o.replayPath.empty()) {
        error = "--replay plays the taps of a trace; it cannot be used with --autoplay";
        return std::nullopt;
    }
    if (atGiven && o.screenshotPath.empty()) {
        error = "--at needs --screenshot FILE";
        return std::nullopt;
    }
    if (!o.screenshotAfter.empty() && o.screenshotPath.empty()) {
        error = "--after needs --screenshot FILE";
        return std::nullopt;
    }
    // Runs once all flags are known, since a flag it depends on, such as --autoplay, may stand
    // anywhere in the line.
    if (refusedCombination(o, error)) return std::nullopt;
    // Filled in last, so the disk and the environment are consulted only for folders the user did
    // not name.
    if (o.assetsDir.empty()) o.assetsDir = defaultAssetsDir();
    if (o.dataDir.empty()) o.dataDir = defaultDataDir();
    return o;
}

}  // namespace pb::app
