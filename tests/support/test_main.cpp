#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/log.h"

#if defined(__SANITIZE_ADDRESS__)
// Mesa's software driver keeps a few allocations to the end of the process; they are not
// ours, and the window tests would fail on them.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

int main(int argc, char** argv) {
    // Tests draw offscreen and play silence unless the caller chose otherwise.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testing::InitGoogleTest(&argc, argv);
    pb::setLogQuiet(true);
    return RUN_ALL_TESTS();
}
