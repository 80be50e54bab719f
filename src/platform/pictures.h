// Pictures from files: the PNG files of `<assets>/pictures/`, named by their file name
// without ".png". The folder is looked over on first use (each file's kind and size from
// its header); a picture's pixels are decoded the first time it is drawn, so a run that
// draws nothing (headless) decodes nothing. The interface draws them by that name (an
// Image's `sprite`), beside the pictures the renderer draws itself (render_canvas.h). A name
// that is neither is a data error when a scene or prefab is loaded.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data.h"
#include "platform/world.h"

namespace pb {

// Largest side a picture may have; a bigger file is refused (a phone's interface needs
// nothing near it, and a huge file would only cost memory).
inline constexpr int kMaxPictureSide = 2048;

struct Picture {
    std::string name;
    int width = 0, height = 0;
    // Rows from the top, 4 bytes per pixel, straight (not premultiplied) alpha.
    std::vector<uint8_t> rgba;
    // Unique in the process: renderers cache their copy by it (0 until the pixels are in).
    uint64_t serial = 0;
};

// Reads one PNG file; false with `error` set ("not a PNG file", "too large", ...).
bool readPicture(const std::string& path, Picture& out, std::string* error);
// The same checks on the file's header only: its size in `out`, no pixels.
bool readPictureHeader(const std::string& path, Picture& out, std::string* error);

class Pictures final : public WorldSystem {
public:
    explicit Pictures(World& world);

    // The picture of that name with its pixels, or null (decodes it on first use; a file
    // that turns out broken is then reported in errors() and known no more).
    const Picture* find(std::string_view name);
    // A name the interface can draw: a built-in picture, a file's picture, or "" (none).
    // Needs only the files' headers. Any name passes while the folder itself is broken: that
    // is one error of its own (errors()).
    bool known(std::string_view name);
    // Every usable file picture's name, sorted (decodes every file to be sure of it).
    std::vector<std::string> names();
    // Files of the folder that could not be used, with the reason (decodes every file).
    const std::vector<DataError>& errors();
    // Why `name` is not known, for a data error's message.
    std::string describeUnknown(std::string_view name);

    // How many pictures hold their pixels (decoded so far).
    size_t decodedCount() const;

    // Reads another folder instead of the world's assets (tools and tests).
    void loadFolder(const std::string& folder);

private:
    void ensureLoaded();
    // Decodes the picture if it is not yet; false (the file reported and dropped) when broken.
    bool decode(std::map<std::string, Picture, std::less<>>::iterator it);
    void decodeAll();

    bool loaded_ = false;
    bool allDecoded_ = false;
    bool folderBroken_ = false;  // the folder is no folder, or leads out of the assets
    std::string folder_;
    std::map<std::string, Picture, std::less<>> pictures_;
    std::map<std::string, std::string, std::less<>> paths_;  // name -> file
    std::vector<DataError> errors_;
};

}  // namespace pb
