// Runs the built executable as a player or designer would from a shell, for the tests of the
// command line: its exit status and everything it printed (standard output and error).
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace pb::test {

struct ProgramRun {
    int status;  // the exit status, -1 when it ended on a signal
    std::string output;
};

// `prefix` goes before the program (e.g. a watchdog such as "timeout -s KILL 20 ").
inline ProgramRun runPebbleshot(const std::string& args, const std::string& prefix = "") {
    const std::string cmd = prefix + std::string(PB_BINARY_DIR) + "/pebbleshot " + args + " 2>&1";
    ProgramRun r{0, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {-1, "cannot start " + cmd};
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace pb::test
