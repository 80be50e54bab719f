// The interface and 3D-text font: DejaVu Sans (regular and bold) baked once into one
// one-channel atlas with stb_truetype. Layout works in a y-up space (the canvas's), one line
// at a time, with kerning; characters the atlas lacks show as '?'.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pb::desktop {

// The Debian package that installs the font, named in the error when it is missing.
inline constexpr const char* kFontPackage = "fonts-dejavu-core";

class Font {
public:
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Folders DejaVuSans.ttf is looked for in: `<assetsDir>/fonts` first, then the system's.
    static std::vector<std::string> searchFolders(const std::string& assetsDir);
    // Loads DejaVuSans.ttf (and DejaVuSans-Bold.ttf beside it, if there) from the first
    // folder that has it. False with a message naming every place looked in and the
    // package to install.
    bool loadFirst(const std::vector<std::string>& folders, std::string* error);
    // Loads a regular face (and a bold one; empty or unreadable: bold text uses the regular
    // face) and bakes the atlas (printable ASCII and Latin-1).
    bool load(const std::string& path, const std::string& boldPath, std::string* error);
    bool hasBold() const;

    // The atlas: one byte of coverage per texel, row 0 at the top.
    int atlasWidth() const { return atlasWidth_; }
    int atlasHeight() const { return atlasHeight_; }
    const std::vector<uint8_t>& atlas() const { return atlas_; }

    // A glyph's rectangle in layout space (y up) and its texture coordinates.
    struct Quad {
        float x0, y0, x1, y1;  // bottom-left and top-right
        float s0, t0, s1, t1;  // texture coordinates of the bottom-left and top-right
    };
    // Lays out one line of UTF-8 text of `size` units (the line height from descender to
    // ascender) with its baseline at (x, baseline). Returns the advance width.
    float layout(std::string_view utf8, float size, float x, float baseline, std::vector<Quad>* out,
                 bool bold = false) const;
    float measure(std::string_view utf8, float size, bool bold = false) const {
        return layout(utf8, size, 0, 0, nullptr, bold);
    }
    // Distance from the baseline up to the ascender, and down to the descender (positive),
    // for text of `size` units.
    float ascent(float size) const;
    float descent(float size) const;
    const std::string& path() const { return path_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<uint8_t> atlas_;
    int atlasWidth_ = 0, atlasHeight_ = 0;
    std::string path_;
};

// Decodes UTF-8 one code point at a time; malformed bytes read as U+FFFD.
uint32_t nextCodepoint(std::string_view s, size_t& i);

}  // namespace pb::desktop
