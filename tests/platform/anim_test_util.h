// Small helpers shared by the animation tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/anim.h"
#include "platform/world.h"

namespace pb::animtest {

constexpr double kFrame = 1.0 / 60.0;

// Parses controller text and makes it known by `name`; fails the test on errors.
inline void addController(World& w, const std::string& name, const std::string& json) {
    std::vector<DataError> errors;
    auto c = parseAnimatorController(json, name + ".json", errors);
    for (const DataError& e : errors) ADD_FAILURE() << e.text();
    ASSERT_TRUE(c);
    w.system<AnimationSystem>().addController(name, c);
}

// Runs frames until `done` holds; returns the game time then, or -1 after `maxSeconds`.
inline double runUntil(World& w, const std::function<bool()>& done, double maxSeconds = 5.0) {
    for (double t = 0; t < maxSeconds; t += kFrame) {
        w.frame(kFrame);
        if (done()) return w.time().time;
    }
    return -1;
}

// A folder under the build tree, emptied for each test that asks for it.
inline std::filesystem::path freshDir(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(PB_BINARY_DIR) / "test-scratch" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace pb::animtest
