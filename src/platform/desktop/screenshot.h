// PNG files of the frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pb::desktop {

// Writes RGBA rows given bottom row first (as OpenGL reads them) as a top-down PNG, opaque.
// The file appears whole or not at all (written next to it, then renamed). False with the
// reason on failure.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgbaBottomUp,
              std::string* error);

}  // namespace pb::desktop
