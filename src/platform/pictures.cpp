#include "platform/pictures.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "platform/log.h"
#include "platform/render_canvas.h"
#include "platform/safe_file.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_FAILURE_USERMSG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace pb {

namespace {
std::atomic<uint64_t> nextSerial{1};
// A PNG file's signature.
constexpr unsigned char kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The files are small interface pictures; anything past this is not one.
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;
}  // namespace

bool readPicture(const std::string& path, Picture& out, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    std::string text, why;
    // Opened without blocking and checked on the open file, like every design file.
    if (!readRegularFile(path, kMaxFileBytes, text, why)) {
        if (why.rfind("expected a regular file", 0) == 0)
            return fail("expected a PNG file, found something that is not a file");
        if (why.rfind("expected a file of at most", 0) == 0)
            return fail("expected a PNG file of at most " + sizeWords(kMaxFileBytes) + why.substr(why.find(',')));
        return fail("could not read the file (" + why + ")");
    }
    std::vector<unsigned char> bytes(text.begin(), text.end());
    if (bytes.size() < 8 || !std::equal(kPngMagic, kPngMagic + 8, bytes.begin()))
        return fail("expected a PNG file, found other data");
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels))
        return fail(std::string("expected a readable PNG file, found a broken one (") + stbi_failure_reason() + ")");
    if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide)
        return fail("expected a picture of at most " + std::to_string(kMaxPictureSide) + " x " +
                    std::to_string(kMaxPictureSide) + " pixels, found " + std::to_string(w) + " x " +
                    std::to_string(h));
    unsigned char* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
    if (!pixels)
        return fail(std::string("expected a readable PNG file, found a broken one (") + stbi_failure_reason() + ")");
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    stbi_image_free(pixels);
    out.serial = nextSerial++;
    return true;
}

Pictures::Pictures(World& world) : WorldSystem(world) {
    const std::string& assets = world.config().assetsDir;
    if (!assets.empty()) folder_ = (std::filesystem::path(assets) / "pictures").string();
}

void Pictures::loadFolder(const std::string& folder) {
    folder_ = folder;
    loaded_ = false;
    folderBroken_ = false;
    pictures_.clear();
    errors_.clear();
    ensureLoaded();
}

void Pictures::ensureLoaded() {
    if (loaded_) return;
    loaded_ = true;
    if (folder_.empty()) return;
    std::error_code ec;
    namespace fs = std::filesystem;
    const fs::file_status status = fs::status(folder_, ec);
    if (!fs::exists(status)) return;  // a game without pictures
    // The folder belongs to the assets folder like every design file, and a folder it must be:
    // anything else is said once here, not at every picture name a widget gives.
    const std::string assets = fs::path(folder_).parent_path().string();
    std::string broken;
    if (!fs::is_directory(status))
        broken = "expected a folder of PNG pictures, found " +
                 std::string(fs::is_regular_file(status) ? "a file" : "something that is not a folder");
    else if (!staysInside(folder_, assets))
        broken = "expected a folder inside " + assets + ", found a link that leads out of it";
    std::filesystem::directory_iterator listing;
    if (broken.empty()) {
        listing = fs::directory_iterator(folder_, ec);
        if (ec) broken = "cannot read the folder of pictures (" + ec.message() + ")";
    }
    if (!broken.empty()) {
        folderBroken_ = true;
        errors_.push_back({folder_, "", broken});
        logError("data", errors_.back().text() + "; the interface is drawn without its file pictures");
        return;
    }
    std::vector<fs::path> files;
    for (const auto& entry : listing)
        if (entry.path().extension() == ".png") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const std::string name = file.stem().string();
        if (!staysInside(file.string(), assets)) {
            errors_.push_back({file.string(), "", "expected a file inside " + assets + ", found a link that leads out of it"});
            continue;
        }
        if (!isValidAssetName(name)) {
            errors_.push_back({file.string(), "", "expected a picture file name of letters, digits, _ - and spaces"});
            continue;
        }
        if (canvasPictureFromName(name)) {
            errors_.push_back({file.string(), "", "expected a name other than the built-in picture \"" + name + "\""});
            continue;
        }
        Picture p;
        p.name = name;
        std::string why;
        if (!readPicture(file.string(), p, &why)) {
            errors_.push_back({file.string(), "", why});
            continue;
        }
        pictures_.emplace(name, std::move(p));
    }
}

const Picture* Pictures::find(std::string_view name) {
    ensureLoaded();
    auto it = pictures_.find(name);
    return it == pictures_.end() ? nullptr : &it->second;
}

bool Pictures::known(std::string_view name) {
    // With the folder itself broken every name would be an error of its own: its one error says it.
    ensureLoaded();
    return name.empty() || folderBroken_ || canvasPictureFromName(name).has_value() || find(name) != nullptr;
}

std::vector<std::string> Pictures::names() {
    ensureLoaded();
    std::vector<std::string> out;
    for (const auto& [n, p] : pictures_) out.push_back(n);
    return out;
}

const std::vector<DataError>& Pictures::errors() {
    ensureLoaded();
    return errors_;
}

std::string Pictures::describeUnknown(std::string_view name) {
    ensureLoaded();
    for (const DataError& e : errors_)
        if (std::filesystem::path(e.file).stem() == name)
            return "expected a picture name, found \"" + std::string(name) + "\", whose file could not be used (" +
                   e.message + ")";
    std::string files;
    for (const auto& [n, p] : pictures_) files += (files.empty() ? "" : ", ") + n;
    return "expected a picture name (built in: " + canvasPictureNames() + (files.empty() ? "" : "; files: " + files) +
           "), found \"" + std::string(name) + "\"";
}

}  // namespace pb
