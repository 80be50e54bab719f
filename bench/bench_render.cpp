// Drawing speed of the desktop game: the showcase scene (every primitive, transparency, fog,
// shadows, 3D text, particles and a full interface) in the 540 x 960 window under a
// virtual X display with Mesa's software renderer, frames unpaced (no vsync).
//
// Figures:
//   render_fps_540x960            frames per second on two cores (the game's goal: >= 60)
//   render_fps_540x960_all_cores  the same with every core of the machine
//   first_frame_ms                process start to the first presented frame of the game
//                                 itself: `pebbleshot` on the shipped assets, its loading scene
//                                 (median of 5, shader cache warm, fresh data folder each run)
//   first_frame_showcase_ms       the same for `pebbleshot --scene Showcase`
//
// The figures need a virtual display: the program starts its own Xvfb (or uses $DISPLAY when
// Xvfb is not installed) and prints no figures, saying why, when neither is there.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/desktop_app.h"
#include "app/desktop_showcase_assets.h"
#include "figures.h"
#include "platform/log.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path selfPath() { return fs::read_symlink("/proc/self/exe"); }

std::string showcaseAssets() {
    return pb::testing_support::makeShowcaseAssets(
        fs::temp_directory_path() / ("pb_bench_showcase_" + std::to_string(getpid())), PB_SOURCE_DIR);
}

// The showcase, drawn as fast as it can, without devices or the READY line.
pb::app::Options showcaseOptions() {
    pb::app::Options o;
    o.assetsDir = showcaseAssets();
    o.dataDir = o.assetsDir + "/data";
    o.scene = "Showcase";
    return o;
}

pb::app::DesktopConfig showcaseConfig() {
    pb::app::DesktopConfig config;
    config.paced = false;
    config.devices = false;
    config.announceReady = false;
    return config;
}

// --- a virtual display of our own ---

struct Xvfb {
    pid_t pid = -1;
    ~Xvfb() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    // Starts Xvfb on a free display and sets DISPLAY; false when it cannot be started.
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 3);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1080x1920x24", "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 5000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }
};

// --- frames per second, measured in a child process so it can be held to some cores ---

constexpr int kWarmupFrames = 60;
constexpr int kMeasuredFrames = 600;

// Child: draws the showcase unpaced and prints "FPS <value>".
int measureFps(const std::string& cpus) {
    if (!cpus.empty()) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (size_t i = 0; i < cpus.size();) {
            size_t j = cpus.find(',', i);
            CPU_SET(std::atoi(cpus.substr(i, j - i).c_str()), &set);
            i = j == std::string::npos ? cpus.size() : j + 1;
        }
        // Before anything makes threads: Mesa's rasteriser threads inherit it.
        if (sched_setaffinity(0, sizeof set, &set) != 0) return 2;
    }
    pb::setLogQuiet(true);
    const pb::app::Options o = showcaseOptions();
    pb::app::DesktopApp app(o, showcaseConfig());
    if (app.open() != 0) return 1;
    for (int i = 0; i < kWarmupFrames; ++i) app.step();
    auto t0 = Clock::now();
    for (int i = 0; i < kMeasuredFrames; ++i) app.step();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("FPS %.2f\n", double(kMeasuredFrames) / s);
    fs::remove_all(o.assetsDir);
    return 0;
}

// Runs a command, returning its stdout; nullopt when it fails.
std::optional<std::string> capture(const std::string& cmd) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    return pclose(p) == 0 ? std::optional(out) : std::nullopt;
}

std::optional<double> fpsInChild(const std::string& cpus) {
    auto out = capture(selfPath().string() + " --measure-fps" + (cpus.empty() ? "" : " --cpus " + cpus));
    if (!out) return std::nullopt;
    size_t at = out->find("FPS ");
    if (at == std::string::npos) return std::nullopt;
    return std::atof(out->c_str() + at + 4);
}

// --- process start to first frame ---

// `assets` empty: the game's own assets and first scene.
std::optional<double> firstFrameMs(const fs::path& game, const std::string& assets, const std::string& data) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        fs::remove_all(data);
        if (assets.empty())
            execl(game.c_str(), game.c_str(), "--data-dir", data.c_str(), "--seconds", "0.2", nullptr);
        else
            execl(game.c_str(), game.c_str(), "--assets", assets.c_str(), "--scene", "Showcase", "--data-dir",
                  data.c_str(), "--seconds", "0.2", nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string seen;
    std::optional<double> ms;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
        seen.append(buf, size_t(n));
        if (!ms && seen.find("READY") != std::string::npos)
            ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return ms;
}

// --- the in-process benchmark: one showcase frame per iteration ---

void BM_ShowcaseFrame(benchmark::State& state) {
    const pb::app::Options o = showcaseOptions();
    pb::app::DesktopApp app(o, showcaseConfig());
    if (app.open() != 0) {
        state.SkipWithError("the window did not open");
        return;
    }
    for (int i = 0; i < kWarmupFrames; ++i) app.step();
    for (auto _ : state) app.step();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    fs::remove_all(o.assetsDir);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--measure-fps")
        return measureFps(args.size() >= 3 && args[1] == "--cpus" ? args[2] : "");

    Xvfb xvfb;
    if (!xvfb.start() && !std::getenv("DISPLAY")) {
        std::printf("bench_render: no virtual display (install the Debian package xvfb); no rendering figures\n");
        return 0;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_VIDEODRIVER");
    // A cache of compiled shaders next to the build, warmed by the first run.
    setenv("MESA_SHADER_CACHE_DIR", (selfPath().parent_path() / "mesa-cache").c_str(), 0);

    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    if (auto fps = fpsInChild(cores >= 2 ? "0,1" : "")) pb::bench::figure("render_fps_540x960", *fps, "fps");
    if (auto fps = fpsInChild("")) pb::bench::figure("render_fps_540x960_all_cores", *fps, "fps");

    fs::path game = selfPath().parent_path().parent_path() / "pebbleshot";
    if (fs::exists(game)) {
        std::string assets = showcaseAssets();
        const std::string data = assets + "/data";
        for (const auto& [figure, which] : {std::pair<const char*, std::string>{"first_frame_ms", ""},
                                            std::pair<const char*, std::string>{"first_frame_showcase_ms", assets}}) {
            firstFrameMs(game, which, data);  // warms the shader cache
            std::vector<double> runs;
            for (int i = 0; i < 5; ++i)
                if (auto ms = firstFrameMs(game, which, data)) runs.push_back(*ms);
            if (!runs.empty()) {
                std::sort(runs.begin(), runs.end());
                pb::bench::figure(figure, runs[runs.size() / 2], "ms");
            }
        }
        fs::remove_all(assets);
    }

    benchmark::RegisterBenchmark("BM_ShowcaseFrame", BM_ShowcaseFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
    return pb::bench::runMain(argc, argv);
}
