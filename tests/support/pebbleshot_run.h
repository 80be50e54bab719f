// Runs the built executable (or another program) as a player or designer would from a shell,
// for the tests of the command line and the window: its exit status and everything it printed.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>

namespace pb::test {

struct ProgramRun {
    int status;  // the exit status, -1 when it ended on a signal
    std::string output;
};

// Runs a shell command; its exit status and everything it printed (output and errors).
inline ProgramRun runCommand(const std::string& cmd) {
    ProgramRun r{0, ""};
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return {-1, "cannot start " + cmd};
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// `prefix` goes before the program (e.g. a watchdog such as "timeout -s KILL 20 ").
inline ProgramRun runPebbleshot(const std::string& args, const std::string& prefix = "") {
    return runCommand(prefix + std::string(PB_BINARY_DIR) + "/pebbleshot " + args);
}

// Whether a program the test drives (xvfb-run, xdotool) is installed.
inline bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace pb::test
