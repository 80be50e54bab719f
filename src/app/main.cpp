// pebbleshot: the game (window or headless) and its data checker.
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/desktop_app.h"
#include "app/replay.h"
#include "app/session.h"

// Returns 2 for bad arguments or an unusable trace and 0 for help; otherwise the status comes from
// the function the mode selects.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = pb::app::parseOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "pebbleshot: %s\n\n%s", error.c_str(), pb::app::usage().c_str());
        return 2;
    }
    // A trace that cannot be replayed is a bad argument like any other.
    if (!options->replayPath.empty()) {
        // The probe is thrown away after the test, as the session loads the trace again for
        // itself. Testing before the switch refuses a bad trace in whichever mode was asked for.
        pb::app::TapReplay probe;
        if (!probe.load(options->replayPath, error)) {
            std::fprintf(stderr, "pebbleshot: --replay: %s\n", error.c_str());
            return 2;
        }
    }
    switch (options->mode) {
        case pb::app::Options::Mode::Help: std::fputs(pb::app::usage().c_str(), stdout); return 0;
        case pb::app::Options::Mode::CheckData: return pb::app::runCheckData(*options);
        case pb::app::Options::Mode::NewLevel: return pb::app::runNewLevel(options->newLevel);
        case pb::app::Options::Mode::GenerateLevel: return pb::app::runGenerateLevel(options->generateLevel);
        case pb::app::Options::Mode::Balance: return pb::app::runBalance(options->balance);
        // Play alone leaves the switch, to choose between window and headless below.
        case pb::app::Options::Mode::Play: break;
    }
    if (!options->headless) return pb::app::runDesktop(*options);
    return pb::app::runHeadless(*options);
}
