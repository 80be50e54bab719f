// Every file the game reads or writes besides scenes and prefabs (text assets, the sound
// list, the remote configuration, the analytics files, the trace) gets the same checks:
// a pipe never hangs it, a device never runs it out of memory, a huge file is refused
// unread, and a link out of the assets folder is refused like a ".." name.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/analytics.h"
#include "platform/build_settings.h"
#include "platform/pictures.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/data.h"
#include "platform/registry.h"
#include "platform/text_asset.h"
#include "platform/trace.h"
#include "platform/world.h"

namespace pb {
namespace {

namespace fs = std::filesystem;

// A throwaway tree for one case: the assets and data folders the game is pointed at, and an
// outside folder the assets must not reach. The files in outside are well formed, so a link to one
// of them would load if it were followed, and a refusal has to come from the check on the link
// itself.
struct Folders {
    fs::path root, assets, data, outside;
    Folders() {
        static int n = 0;
        // The process id keeps test processes running side by side apart, and the counter
        // separates the cases within one process. Anything left under the same name by an earlier
        // run is cleared before use.
        root = fs::temp_directory_path() / ("pb-files-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::remove_all(root);
        assets = root / "assets";
        data = root / "data";
        outside = root / "outside";
        // No pictures folder is made here, because some cases put a link or a plain file at that
        // very path. The scenes folder starts out empty, which lets a case swap it for a link with
        // a plain remove.
        for (const fs::path& p : {assets / "texts", assets / "scenes", data, outside}) fs::create_directories(p);
        std::ofstream(outside / "names.txt") << "Pip\n";
        std::ofstream(outside / "Away.json") << R"({"objects": []})";
        // This copy names another policy address than the one in assets, so the text buildSetting
        // returns shows which of the two files was read.
        std::ofstream(outside / "game.json")
            << R"({"scenes": ["Away"], "privacyPolicyUrl": "https://example.org/privacy"})";
        fs::copy_file(PB_SOURCE_DIR "/assets/pictures/icon_coin.png", outside / "icon.png");
        std::ofstream(assets / "game.json") << R"({"scenes": ["Away"], "privacyPolicyUrl": "https://example.org/p"})";
    }
    ~Folders() {
        std::error_code ec;
        // One case takes every permission off the pictures folder, and remove_all could then fail
        // to open it. In cases without that folder the call merely sets ec, which is ignored; the
        // error_code forms also keep the destructor from throwing.
        fs::permissions(assets / "pictures", fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
};

// Opening a pipe that has no writer blocks the reader, which is the hang these cases provoke. A
// failed ASSERT leaves only this helper: the failure is recorded, but the case that called it
// carries on.
void pipeAt(const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p; }
void sparseFile(const fs::path& p, uintmax_t bytes) {
    std::ofstream(p) << "{}";
    fs::resize_file(p, bytes);  // no real disk use
}

// Runs `act` in a child with a watchdog: a hang or a crash is a failure, not a stuck run.
// Returns what the action reported, or a note of how it ended.
std::string inWatchedChild(const fs::path& root, const std::function<std::string()>& act) {
    // The child works on its own copy of memory, so its report comes back through a file. The
    // child must therefore be able to write in root, even after it has changed user.
    const fs::path out = root / "child.out";
    pid_t pid = fork();
    if (pid == 0) {
        // SIGALRM is left at its default action, which ends the process even while it is blocked
        // in a system call. The parent then sees a death by signal and reports "(hung)".
        alarm(10);
        std::string said = act();
        std::ofstream(out) << said;
        // _Exit runs no destructors or exit handlers, so the child neither deletes the tree its
        // parent still uses nor goes on as a second test run. The report is already on disk: the
        // temporary stream above closed at the end of its statement.
        std::_Exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? "(hung)"
                                           : "(crashed with signal " + std::to_string(WTERMSIG(status)) + ")";
    // A child that ended without writing its report leaves nothing to read. The result is then an
    // empty string, which contains none of the expected texts and so fails the case.
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Success gives the bare word "read", which holds none of the refusal texts in the table, so a
// file that was wrongly accepted fails its case.
std::string textAsset(const Folders& f) {
    WorldConfig cfg;
    cfg.assetsDir = f.assets.string();
    World w(cfg);
    std::string error;
    return w.system<TextAssets>().find("names", &error) ? "read" : error;
}

std::string remoteConfig(const Folders& f) {
    FileRemoteConfig source((f.data / "remote-config.json").string());
    std::map<std::string, std::string> values;
    std::string problem;
    return source.fetch(values, problem) ? "read" : problem;
}

std::string analyticsOutput(const Folders& f) {
    // Analytics problems are looked for on stderr, since record's result is not used here. The
    // inner scope destroys the writer before the capture ends, so that anything printed while it
    // closes is included.
    testing::internal::CaptureStderr();
    {
        JsonLinesAnalytics out(f.data.string(), {});
        out.record({AnalyticsService::A, "progression", {"start", "Level1"}, 0.0});
    }
    return testing::internal::GetCapturedStderr();
}

std::string traceOutput(const Folders& f) {
    Trace t;
    std::string error;
    return t.open((f.data / "trace.jsonl").string(), &error) ? "opened" : error;
}

std::string sceneFile(const Folders& f) {
    // Declared ahead of the world, which is given a pointer to it, so that the registry is
    // destroyed after the world.
    TypeRegistry registry;
    registerPlatformTypes(registry);
    WorldConfig cfg;
    cfg.registry = &registry;
    cfg.assetsDir = f.assets.string();
    World w(cfg);
    DataLoader loader(w, f.assets.string());
    std::vector<DataError> errors;
    if (loader.loadScene("Away", errors)) return "loaded";
    // Only the first error is returned. A load that fails without giving a reason yields "?",
    // which matches no expected text.
    return errors.empty() ? "?" : errors[0].text();
}

std::string buildList(const Folders& f) {
    World w(WorldConfig{});
    std::vector<DataError> errors;
    if (w.scenes().loadBuildList(f.assets.string(), &errors)) return "read";
    return errors.empty() ? "?" : errors[0].text();
}

std::string buildSetting(const Folders& f) {
    WorldConfig cfg;
    cfg.assetsDir = f.assets.string();
    World w(cfg);
    // Capture starts once the world exists, so the refusal has to be printed by the getString call
    // for the case to see it. An empty value is taken as a refusal, and the captured text is
    // returned in its place.
    testing::internal::CaptureStderr();
    const std::string url = w.system<BuildSettings>().getString("privacyPolicyUrl");
    const std::string said = testing::internal::GetCapturedStderr();
    return url.empty() ? said : "read " + url;
}

std::string pictureFiles(const Folders& f) {
    WorldConfig cfg;
    cfg.assetsDir = f.assets.string();
    World w(cfg);
    testing::internal::CaptureStderr();
    std::string all;
    for (const DataError& e : w.system<Pictures>().errors()) all += e.text() + "\n";
    // The captured text is dropped: the verdict comes from the errors list, and the capture only
    // keeps the console quiet.
    testing::internal::GetCapturedStderr();
    return all.empty() ? "read" : all;
}

std::string settingsStore(const Folders& f) {
    testing::internal::CaptureStderr();
    std::string error;
    bool saved = false;
    {
        StoredSettings s;
        if (s.open(f.data.string(), &error)) {
            s.setInt("LEVEL", 2);
            saved = s.flush();
        }
    }
    const std::string said = testing::internal::GetCapturedStderr();
    return (saved ? "saved; " : "not saved; ") + error + said;
}

// Aims the trace at the game.json that Folders has already written. Its case needs no setup for
// that reason.
std::string traceOver(const Folders& f) {
    Trace t;
    std::string error;
    return t.open((f.assets / "game.json").string(), &error) ? "opened" : error;
}

TEST(DataFiles, EveryFileReadIsARegularFileOfASaneSizeInItsFolder) {
    struct Case {
        const char* what;
        std::function<void(const Folders&)> setup;
        // A plain function pointer is enough because no action captures anything; a lambda without
        // captures converts to it, as in the unreadable folder case.
        std::string (*act)(const Folders&);
        const char* expected;  // part of what the action reports
    };
    const Case cases[] = {
        {"text asset as a pipe", [](const Folders& f) { pipeAt(f.assets / "texts/names.txt"); }, textAsset,
         "found a pipe"},
        {"text asset linked to an endless device",
         [](const Folders& f) { fs::create_symlink("/dev/zero", f.assets / "texts/names.txt"); }, textAsset,
         "found a device"},
        {"text asset linked out of the assets folder",
         [](const Folders& f) { fs::create_symlink(f.outside / "names.txt", f.assets / "texts/names.txt"); }, textAsset,
         "leads out of the assets folder"},
        {"remote configuration as a pipe", [](const Folders& f) { pipeAt(f.data / "remote-config.json"); },
         remoteConfig, "found a pipe"},
        {"remote configuration linked to an endless device",
         [](const Folders& f) { fs::create_symlink("/dev/zero", f.data / "remote-config.json"); }, remoteConfig,
         "found a device"},
        {"remote configuration of 65 MB",
         [](const Folders& f) { sparseFile(f.data / "remote-config.json", uintmax_t(65) << 20); }, remoteConfig,
         "expected a file of at most 1 MB, found 65 MB"},
        {"analytics output as a pipe", [](const Folders& f) { pipeAt(f.data / "analytics-a.jsonl"); }, analyticsOutput,
         "found a pipe; its events are dropped"},
        {"trace as a pipe", [](const Folders& f) { pipeAt(f.data / "trace.jsonl"); }, traceOutput, "found a pipe"},
        {"scene file linked out of the assets folder",
         [](const Folders& f) { fs::create_symlink(f.outside / "Away.json", f.assets / "scenes/Away.json"); },
         sceneFile, "Away.json: expected a file inside"},
        {"scenes folder linked out of the assets folder",
         [](const Folders& f) {
             // remove deletes a folder only when it is empty, which scenes is at this point.
             // Away.json lies directly in outside, so through the link scenes/Away.json names a
             // real, loadable scene.
             fs::remove(f.assets / "scenes");
             fs::create_directory_symlink(f.outside, f.assets / "scenes");
         },
         sceneFile, "found a link that leads out of it"},
        {"game.json linked out of the assets folder (build list)",
         [](const Folders& f) {
             // The constructor's file has to go first, since create_symlink fails on a path that
             // exists. The same holds for mkfifo in the pipe case below.
             fs::remove(f.assets / "game.json");
             fs::create_symlink(f.outside / "game.json", f.assets / "game.json");
         }, buildList,
         "game.json: expected a file inside"},
        {"game.json linked out of the assets folder (build settings)",
         [](const Folders& f) {
             fs::remove(f.assets / "game.json");
             fs::create_symlink(f.outside / "game.json", f.assets / "game.json");
         }, buildSetting,
         "game.json: expected a file inside"},
        {"game.json as a pipe", [](const Folders& f) {
             fs::remove(f.assets / "game.json");
             pipeAt(f.assets / "game.json");
         }, buildList, "found a pipe"},
        {"pictures folder linked out of the assets folder",
         [](const Folders& f) { fs::create_directory_symlink(f.outside, f.assets / "pictures"); }, pictureFiles,
         "pictures: expected a folder inside"},
        {"a picture linked out of the assets folder",
         [](const Folders& f) {
             fs::create_directories(f.assets / "pictures");
             fs::create_symlink(f.outside / "icon.png", f.assets / "pictures/icon.png");
         },
         pictureFiles, "icon.png: expected a file inside"},
        {"a picture as a pipe",
         [](const Folders& f) {
             fs::create_directories(f.assets / "pictures");
             pipeAt(f.assets / "pictures/icon.png");
         },
         pictureFiles, "icon.png: expected a PNG file, found something that is not a file"},
        {"pictures as a file", [](const Folders& f) { std::ofstream(f.assets / "pictures") << "x"; }, pictureFiles,
         "pictures: expected a folder of PNG pictures, found a file"},
        {"pictures folder unreadable",
         [](const Folders& f) {
             fs::create_directories(f.assets / "pictures");
             fs::permissions(f.assets / "pictures", fs::perms::none);
             fs::permissions(f.root, fs::perms::all);  // the child's report is written there
         },
         [](const Folders& f) {
             // Run as a user the folder's missing permissions hold back (root reads anything).
             if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return std::string("(no user)");
             // The group is changed before the user, because setuid gives up the right to change
             // it. Both calls happen in the child, so the test process keeps its own user. If
             // either fails, "(no user)" fails the case.
             return pictureFiles(f);
         },
         "pictures: cannot read the folder of pictures (Permission denied)"},
        {"the settings store as a pipe", [](const Folders& f) { pipeAt(f.data / "settings.db"); }, settingsStore,
         "saved; "},
        {"the settings log as a pipe", [](const Folders& f) { pipeAt(f.data / "settings.db-wal"); }, settingsStore,
         "saved; "},
        {"a trace written over a design file", [](const Folders&) {}, traceOver,
         "it holds something other than a trace"},
    };
    for (const Case& c : cases) {
        // Setups replace files and take away permissions, so each case gets a new tree. It is made
        // and altered in the parent, and deleted there only after the child has ended.
        Folders f;
        c.setup(f);
        const std::string said = inWatchedChild(f.root, [&] { return c.act(f); });
        EXPECT_NE(said.find(c.expected), std::string::npos) << c.what << ": " << said;
    }
}

TEST(DataFiles, AFullDiskUnderTheAnalyticsFilesIsSaidOnce) {
    Folders f;
    // A file-size limit makes every write after the first fail as a full disk does.
    const std::string said = inWatchedChild(f.root, [&] {
        // Writing past a file-size limit raises SIGXFSZ, which would kill the child. With the
        // signal ignored, the write returns an error instead, as it does on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        // The console goes to a pipe, which no file-size limit touches.
        int p[2];
        if (::pipe(p) != 0) return std::string("(no pipe)");
        ::dup2(p[1], 2);
        {
            JsonLinesAnalytics out(f.data.string(), {});
            out.record({AnalyticsService::B, "progression", {"started", "Levels", "Level1"}, 0.0});
            // Only the soft limit drops to 0. The hard limit stays unlimited, because an
            // unprivileged process that lowers it cannot raise it again.
            rlimit none{0, RLIM_INFINITY}, roomy{RLIM_INFINITY, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &none);
            for (int i = 0; i < 3; ++i)
                out.record({AnalyticsService::B, "progression", {"started", "Levels", "Level2"}, 1.0});
            // Room is restored before the scope closes the writer, and before inWatchedChild
            // writes child.out. Under a limit of 0 that report would be empty.
            setrlimit(RLIMIT_FSIZE, &roomy);
        }
        ::close(p[1]);
        ::close(2);
        std::string said;
        char buf[4096];
        // read returns 0 only once every write end is closed, which is why both p[1] and its copy
        // at descriptor 2 are closed above. With either left open the loop would wait until the
        // alarm. Nothing drains the pipe earlier, so the output has to fit in its buffer.
        for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
        return said;
    });
    size_t first = said.find("its events are dropped until there is room again");
    EXPECT_NE(first, std::string::npos) << said;
    // The second search starts one character after the first match, so it finds only a repeat.
    // Three writes failed, and one message is allowed.
    EXPECT_EQ(said.find("its events are dropped", first + 1), std::string::npos) << said;
}

}  // namespace
}  // namespace pb
