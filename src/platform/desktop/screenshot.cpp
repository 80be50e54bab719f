/*
 * Turns a bottom-up RGBA frame into a PNG: checks the size, flips the rows into a copy, then
 * writes under a temporary name that is renamed to the final path.
 */
#include "platform/desktop/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <stb_image_write.h>

namespace pb::desktop {

bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string* error) {
    // Sizes are widened before multiplying so a large frame cannot overflow int. A longer buffer
    // passes and its tail is ignored.
    if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) {
        if (error) *error = "no frame to write";
        return false;
    }
    // Top row first, alpha forced opaque: a window has no see-through parts.
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
    const size_t stride = size_t(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::memcpy(&rows[size_t(y) * stride], &rgba[size_t(height - 1 - y) * stride], stride);
        for (size_t x = 3; x < stride; x += 4) rows[size_t(y) * stride + x] = 255;
    }
    // The temporary file sits in the target's own folder, so the rename does not have to cross
    // file systems.
    const std::string tmp = path + ".tmp";
    if (!stbi_write_png(tmp.c_str(), width, height, 4, rows.data(), int(stride))) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace pb::desktop
