// Pictures from PNG files: reading them, refusing what is not a usable picture with a clear
// reason, data naming an unknown picture failing to load, and the interface drawing a file's
// picture by name.
#include "platform/pictures.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/camera.h"
#include "platform/data.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "platform/render_ui.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace pb {
namespace {

namespace fs = std::filesystem;

const fs::path kGamePictures = fs::path(PB_SOURCE_DIR) / "assets/pictures";

// Binary mode keeps the bytes unchanged on every platform. A file that cannot be opened yields an
// empty string, not an error.
std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Folder {
    // The process id keeps test programs running side by side out of each other's folder. Tests
    // within one process share the path, so each relies on the previous folder being removed.
    fs::path dir = fs::temp_directory_path() / ("pb-pictures-" + std::to_string(::getpid()));
    Folder() {
        // Clears anything left by an earlier run that ended before its destructor and had the same
        // process id.
        fs::remove_all(dir);
        fs::create_directories(dir / "pictures");
    }
    ~Folder() { fs::remove_all(dir); }
    void write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the bytes are written
        // out before a world looks for them.
        std::ofstream(dir / "pictures" / name, std::ios::binary) << bytes;
    }
};

TEST(Pictures, TheGamesFilesReadWithTheirSizeAndColours) {
    Picture coin;
    std::string why;
    ASSERT_TRUE(readPicture((kGamePictures / "icon_coin.png").string(), coin, &why)) << why;
    EXPECT_EQ(coin.width, 128);
    EXPECT_EQ(coin.height, 128);
    ASSERT_EQ(coin.rgba.size(), size_t(128 * 128 * 4));
    // Pixels are stored row by row with four bytes each, alpha last. For (64, 100) the pixel index
    // is 100 * 128 + 64 = 12864, so its bytes start at 51456.
    auto at = [&](int x, int y) { return &coin.rgba[size_t(y * 128 + x) * 4]; };
    // Gold and opaque in the middle, clear in the corner.
    EXPECT_EQ(at(64, 100)[3], 255);
    EXPECT_GT(at(64, 100)[0], 200);
    EXPECT_LT(at(64, 100)[2], 120);
    EXPECT_EQ(at(1, 1)[3], 0);
    Picture again;
    ASSERT_TRUE(readPicture((kGamePictures / "icon_coin.png").string(), again, nullptr));
    // Two reads of the same file get different serials, so a serial tells one loaded picture from
    // another and says nothing about equal content.
    EXPECT_NE(again.serial, coin.serial);
}

TEST(Pictures, UnusableFilesAreRefusedWithTheReason) {
    const std::string good = bytesOf(kGamePictures / "icon_coin.png");
    std::string huge = good;
    // The width follows the 8-byte signature and the chunk's 4-byte length and 4-byte type, so it
    // starts at byte 16, highest byte first: 0x1388 is 5000. The height is untouched, hence "5000
    // x 128" in the expected reason.
    huge[16] = 0, huge[17] = 0, huge[18] = 0x13, huge[19] = char(0x88);  // IHDR width 5000
    struct Case {
        const char* file;
        std::string bytes;
        const char* reason;
    };
    // Each row pairs a file with a fragment its error message must contain. The signature and
    // header chunk take 8 + 25 = 33 bytes, so the 60 bytes of cut.png hold a full header and break
    // off after it.
    const std::vector<Case> cases = {
        {"notes.png", "just some text", "expected a PNG file, found other data"},
        {"cut.png", good.substr(0, 60), "found a broken one"},
        {"huge.png", huge, "at most 2048 x 2048 pixels, found 5000 x 128"},
        {"coin.png", good, "a name other than the built-in picture \"coin\""},
        {"bad name!.png", good, "letters, digits, _ - and spaces"},
    };
    Folder f;
    for (const Case& c : cases) f.write(c.file, c.bytes);
    f.write("fine.png", good);
    // A directory whose name ends in .png must not turn up among the picture names.
    fs::create_directories(f.dir / "pictures" / "folder.png");

    TypeRegistry registry;
    registerPlatformTypes(registry);
    WorldConfig config;
    // The config keeps only a pointer, so the registry is declared before the world and is
    // destroyed after it.
    config.registry = &registry;
    config.assetsDir = f.dir.string();
    World world(config);
    Pictures& pictures = world.system<Pictures>();
    EXPECT_EQ(pictures.names(), (std::vector<std::string>{"fine"}));
    for (const Case& c : cases) {
        bool reported = false;
        // The order of errors is not assumed: each case searches the whole list, comparing only
        // the last part of the path.
        for (const DataError& e : pictures.errors())
            if (fs::path(e.file).filename() == c.file) {
                reported = true;
                EXPECT_NE(e.message.find(c.reason), std::string::npos) << c.file << ": " << e.message;
            }
        EXPECT_TRUE(reported) << c.file;
    }
    EXPECT_TRUE(pictures.known("fine"));
    EXPECT_TRUE(pictures.known("star"));  // built in
    EXPECT_TRUE(pictures.known(""));
    // By now errors() has checked the pixels too. Before such a check, a file with a whole header
    // can still count as known, as the decoding test below shows.
    EXPECT_FALSE(pictures.known("cut"));
    // The two descriptions differ: a file that exists but was refused is said to be unusable,
    // while a name matching no file gets the list of usable ones.
    EXPECT_NE(pictures.describeUnknown("cut").find("could not be used"), std::string::npos);
    EXPECT_NE(pictures.describeUnknown("dragon").find("files: fine"), std::string::npos);
}

TEST(Pictures, DataNamesOnlyKnownPicturesAndTheInterfaceDrawsFilesByName) {
    // Declared before the world so that the directory is removed only after the world using it is
    // gone.
    Folder f;
    f.write("badge.png", bytesOf(kGamePictures / "icon_chest.png"));
    TypeRegistry registry;
    registerPlatformTypes(registry);
    WorldConfig config;
    config.registry = &registry;
    config.assetsDir = f.dir.string();
    World world(config);
    world.system<Screen>().width = 540;
    world.system<Screen>().height = 960;
    DataLoader loader(world, f.dir.string());
    std::vector<DataError> errors;
    // The sprite name is one letter short of the file badge.png, so the loader must reject it and
    // not settle for a near match.
    const char* bad = R"({"objects": [{"name": "UI", "components": [{"type": "Canvas"}], "children": [
      {"name": "Icon", "components": [{"type": "RectTransform"}, {"type": "Image", "sprite": "badg"}]}]}]})";
    EXPECT_FALSE(loader.loadSceneText(bad, "bad.json", errors));
    ASSERT_EQ(errors.size(), 1u);
    // The path counts from zero: first object, its first child, then component 1, because the
    // RectTransform is component 0.
    EXPECT_EQ(errors[0].path, "/objects/0/children/0/components/1/sprite");
    EXPECT_NE(errors[0].message.find("found \"badg\""), std::string::npos) << errors[0].text();
    world.frame(1.0 / 60);  // what was built goes at the end of the frame
    EXPECT_EQ(world.roots().size(), 0u);

    errors.clear();
    const char* good = R"({"objects": [{"name": "UI", "components": [{"type": "Canvas"}], "children": [
      {"name": "Icon", "components": [{"type": "RectTransform"}, {"type": "Image", "sprite": "badge"}]},
      {"name": "Star", "components": [{"type": "RectTransform"}, {"type": "Image", "sprite": "star"}]}]}]})";
    // The streamed text is evaluated only if the assertion fails, so errors[0] is not touched when
    // the list is empty.
    ASSERT_TRUE(loader.loadSceneText(good, "good.json", errors)) << errors[0].text();
    world.frame(1.0 / 60);
    InterfaceDrawing drawing;
    CanvasDrawList list;
    drawing.gather(world, list);
    // Only the two images give items; the canvas object adds none. They come in the order of the
    // children, which the indices below rely on.
    ASSERT_EQ(list.size(), 2u);
    const CanvasRect& icon = list.rect(list.items()[0]);
    // An image from a file sets the pointer and leaves the built-in kind at None. A built-in
    // picture does the reverse, as the star shows.
    ASSERT_NE(icon.image, nullptr);
    EXPECT_EQ(icon.image->name, "badge");
    EXPECT_EQ(icon.picture, CanvasPicture::None);
    EXPECT_EQ(list.rect(list.items()[1]).image, nullptr);
    EXPECT_EQ(list.rect(list.items()[1]).picture, CanvasPicture::Star);
}

// A file's pixels are decoded when it is first drawn: loading data that names it needs only
// its header, and a file broken past its header is found out (and drawn as a plain
// rectangle) then, or by a check of the whole folder.
TEST(Pictures, PixelsAreDecodedWhenFirstDrawn) {
    const std::string good = bytesOf(kGamePictures / "icon_chest.png");
    Folder f;
    f.write("badge.png", good);
    f.write("spare.png", good);
    f.write("cut.png", good.substr(0, 60));  // a whole header, then nothing
    TypeRegistry registry;
    registerPlatformTypes(registry);
    WorldConfig config;
    config.registry = &registry;
    config.assetsDir = f.dir.string();
    World world(config);
    world.system<Screen>().width = 540;
    world.system<Screen>().height = 960;
    Pictures& pictures = world.system<Pictures>();
    DataLoader loader(world, f.dir.string());
    std::vector<DataError> errors;
    const char* scene = R"({"objects": [{"name": "UI", "components": [{"type": "Canvas"}], "children": [
      {"name": "Icon", "components": [{"type": "RectTransform"}, {"type": "Image", "sprite": "badge"}]},
      {"name": "Cut", "components": [{"type": "RectTransform"}, {"type": "Image", "sprite": "cut"}]}]}]})";
    ASSERT_TRUE(loader.loadSceneText(scene, "s.json", errors)) << errors[0].text();
    // Running frames does not gather a drawing, so even half a second of them must decode nothing.
    world.runFor(0.5);
    EXPECT_EQ(pictures.decodedCount(), 0u) << "nothing drawn yet";

    InterfaceDrawing drawing;
    CanvasDrawList list;
    drawing.gather(world, list);
    ASSERT_EQ(list.size(), 2u);
    const Picture* badge = list.rect(list.items()[0]).image;
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->rgba.size(), size_t(badge->width * badge->height * 4));
    EXPECT_EQ(list.rect(list.items()[1]).image, nullptr);  // broken: a plain rectangle
    // Only successful decodes count. The gather also tried cut.png, which failed, so badge.png
    // alone makes 1.
    EXPECT_EQ(pictures.decodedCount(), 1u) << "the spare picture was never drawn";
    EXPECT_FALSE(pictures.known("cut"));
    // Calling errors() decodes whatever is still undecoded, so it has to come after the count of 1
    // is checked. It adds spare.png, giving 2, while cut.png stays uncounted and is reported once
    // although it was already tried during drawing.
    ASSERT_EQ(pictures.errors().size(), 1u);
    EXPECT_NE(pictures.errors()[0].message.find("found a broken one"), std::string::npos);
    EXPECT_EQ(pictures.decodedCount(), 2u);  // the check read the whole folder
}

}  // namespace
}  // namespace pb
