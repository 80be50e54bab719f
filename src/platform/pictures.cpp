/*
 * Turns a folder of PNG files into named pictures in two stages: a scan that reads the start of
 * each candidate file for its size, and a full decode made when pixels are asked for. Both stages
 * go through the same checking routine, so the same limits apply twice. The scan runs once and
 * fills the table of pictures, their paths and the errors; a later decode either completes an
 * entry in place or drops it and records why. A serial of 0 marks an entry still waiting for its
 * pixels. Listing names or errors decodes the whole table first, since a good header does not
 * prove the rest readable.
 */
#include "platform/pictures.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
// Starts at 1 because 0 means "no pixels yet"; atomic, so two reads at once cannot take the same
// number.
std::atomic<uint64_t> nextSerial{1};
// A PNG file's signature.
constexpr unsigned char kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The files are small interface pictures; anything past this is not one.
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;
}  // namespace

namespace {
// Reads the file (or its first `limit` bytes) and checks what its header says; `bytes`
// holds what was read.
bool checkFile(const std::string& path, Picture& out, std::string* error, std::vector<unsigned char>& bytes,
               std::uintmax_t limit) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    // One open, one look at the open file and one read: the folder's files are looked over at
    // start, and in the page every file call goes through JavaScript.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer; the regular-file
    // test below then refuses the pipe.
    if (fd < 0) return fail("expected a PNG file, found something that is not a file");
    struct stat st {};
    // Asks the open descriptor, not the path, so the file checked is the file read even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("expected a PNG file, found something that is not a file");
    }
    const std::uintmax_t size = std::uintmax_t(st.st_size);
    // Tests the whole file's size, not `limit`, so the header pass refuses a big file too. It also
    // keeps the later casts to int in range.
    if (size > kMaxFileBytes) {
        ::close(fd);
        return fail("expected a PNG file of at most 16 MB, found " + std::to_string(size) + " bytes");
    }
    // With a limit of 33, a 5000-byte file gives 33 bytes and a 20-byte file gives 20.
    bytes.resize(static_cast<size_t>(std::min(size, limit)));
    size_t got = 0;
    // One read may return less than was asked, so it repeats until the buffer is full. A return of
    // 0 means the file ended early; the short count is refused below.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    if (got < bytes.size()) return fail("could not read the file");
    // The length test must come first, as the comparison reads eight bytes. An empty file ends up
    // here.
    if (bytes.size() < 8 || !std::equal(kPngMagic, kPngMagic + 8, bytes.begin()))
        return fail("expected a PNG file, found other data");
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels))
        return fail(std::string("expected a readable PNG file, found a broken one (") + stbi_failure_reason() + ")");
    // Done before any decoding, so the RGBA result stays within 2048 x 2048 x 4 = 16,777,216
    // bytes.
    if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide)
        return fail("expected a picture of at most " + std::to_string(kMaxPictureSide) + " x " +
                    std::to_string(kMaxPictureSide) + " pixels, found " + std::to_string(w) + " x " +
                    std::to_string(h));
    out.width = w;
    out.height = h;
    return true;
}

// The signature and the header chunk, which give the kind and the size.
constexpr std::uintmax_t kHeaderBytes = 33;
}  // namespace

bool readPictureHeader(const std::string& path, Picture& out, std::string* error) {
    std::vector<unsigned char> bytes;
    return checkFile(path, out, error, bytes, kHeaderBytes);
}

bool readPicture(const std::string& path, Picture& out, std::string* error) {
    std::vector<unsigned char> bytes;
    if (!checkFile(path, out, error, bytes, kMaxFileBytes)) return false;
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for RGBA whatever the file holds, which is why the copy below counts four
    // bytes per pixel and not `channels`.
    unsigned char* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
    if (!pixels) {
        if (error)
            *error = std::string("expected a readable PNG file, found a broken one (") + stbi_failure_reason() + ")";
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    stbi_image_free(pixels);
    // Given only once the pixels are stored, so a nonzero serial implies a filled `rgba`.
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
    allDecoded_ = false;
    folderBroken_ = false;
    // Destroys the stored pictures, so pointers got earlier from find() must not be used after
    // this call.
    pictures_.clear();
    paths_.clear();
    errors_.clear();
    ensureLoaded();
}

void Pictures::ensureLoaded() {
    if (loaded_) return;
    // Set before the work, so a missing or broken folder is not tried again at each query.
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
    fs::directory_iterator listing;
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
    // The match is exact: "a.PNG" is passed over without an error.
    for (const auto& entry : listing)
        if (entry.path().extension() == ".png") files.push_back(entry.path());
    // Directory order is unspecified; sorting makes the order of the errors repeatable.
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
        if (!readPictureHeader(file.string(), p, &why)) {
            errors_.push_back({file.string(), "", why});
            continue;
        }
        // Both maps get the same key here, and decode() relies on that to find the file again.
        paths_.emplace(name, file.string());
        pictures_.emplace(name, std::move(p));
    }
}

bool Pictures::decode(std::map<std::string, Picture, std::less<>>::iterator it) {
    Picture& p = it->second;
    if (p.serial != 0) return true;
    auto path = paths_.find(it->first);
    std::string why;
    // Decoded aside, so a failed read leaves no half-filled entry. The name is copied because
    // readPicture does not set it.
    Picture full;
    full.name = p.name;
    if (path != paths_.end() && readPicture(path->second, full, &why)) {
        // Replaces the value inside its map node, so the entry's address does not change.
        p = std::move(full);
        return true;
    }
    // Must precede the erasures, which destroy the path it copies. After a false return the
    // caller's iterator is no longer valid.
    errors_.push_back({path != paths_.end() ? path->second : p.name, "", why});
    if (path != paths_.end()) paths_.erase(path);
    pictures_.erase(it);
    return false;
}

void Pictures::decodeAll() {
    ensureLoaded();
    if (allDecoded_) return;
    allDecoded_ = true;
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        // Taken before decoding, which may erase the current entry; erasing from a map leaves its
        // other iterators valid.
        auto next = std::next(it);
        decode(it);
        it = next;
    }
    // Reported in the folder's order, as when every file was read at once.
    std::stable_sort(errors_.begin(), errors_.end(),
                     [](const DataError& a, const DataError& b) { return a.file < b.file; });
}

const Picture* Pictures::find(std::string_view name) {
    ensureLoaded();
    auto it = pictures_.find(name);
    if (it == pictures_.end() || !decode(it)) return nullptr;
    // The pointer stays good until the folder is reloaded or this object goes away, as a decoded
    // entry is not dropped by later calls.
    return &it->second;
}

size_t Pictures::decodedCount() const {
    return size_t(
        std::count_if(pictures_.begin(), pictures_.end(), [](const auto& e) { return e.second.serial != 0; }));
}

bool Pictures::known(std::string_view name) {
    if (name.empty() || canvasPictureFromName(name).has_value()) return true;
    // With the folder itself broken every name would be an error of its own: its one error says it.
    ensureLoaded();
    // Judged by headers, so a file with a good header and damaged pixels passes until a decode
    // drops it.
    return folderBroken_ || pictures_.find(name) != pictures_.end();
}

std::vector<std::string> Pictures::names() {
    decodeAll();
    std::vector<std::string> out;
    for (const auto& [n, p] : pictures_) out.push_back(n);
    return out;
}

const std::vector<DataError>& Pictures::errors() {
    decodeAll();
    return errors_;
}

std::string Pictures::describeUnknown(std::string_view name) {
    ensureLoaded();
    // Refused files come first: an error for "hero.png" has the stem "hero", so asking for "hero"
    // gives that file's reason instead of the list of names.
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
