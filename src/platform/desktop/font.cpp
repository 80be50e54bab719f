/*
 * Reads TrueType files, bakes two ranges of glyphs from each into one shared atlas and turns lines
 * of text into textured quads. load() builds a fresh Impl and pixel buffer and moves them into the
 * font only once all of it has worked, so a failed load leaves an earlier font as it was. Until a
 * load succeeds, layout(), ascent() and descent() return 0. layout() steps through the text with
 * nextCodepoint(), looks each character up in a Face and keeps its pen in baked pixels, scaling
 * only what it hands out.
 */
#include "platform/desktop/font.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <stb_truetype.h>

namespace pb::desktop {

namespace {
// Baked at this pixel height; the interface draws it at 20..120 canvas units, which at the
// default window is 10..60 pixels, so the atlas is mostly sampled smaller than baked.
constexpr float kBakeSize = 64.0f;
// Regular and bold glyphs share this space; when they do not fit, load() fails.
constexpr int kAtlasWidth = 2048, kAtlasHeight = 1024;
struct Range {
    int first, count;
};
// First code point and count: 32 to 126, then 160 to 255. load() also counts on there being two
// entries.
constexpr Range kRanges[] = {{32, 95}, {160, 96}};
// Has to equal the sum of the counts in kRanges, because Face::chars stores the ranges one after
// the other.
constexpr int kGlyphs = 95 + 96;

struct Face {
    // info points into these bytes, so they must stay in place for as long as the face is used.
    std::vector<unsigned char> ttf;
    stbtt_fontinfo info{};
    float scale = 1;                // font units to baked pixels
    float ascent = 0, descent = 0;  // baked pixels, descent positive
    stbtt_packedchar chars[kGlyphs]{};

    // Returns null for a character outside both ranges. Code point 233 falls in the second range,
    // so base is 95 and the index is 95 + 233 - 160 = 168.
    const stbtt_packedchar* find(uint32_t cp) const {
        int base = 0;
        for (const Range& r : kRanges) {
            if (cp >= uint32_t(r.first) && cp < uint32_t(r.first + r.count)) return &chars[base + int(cp) - r.first];
            base += r.count;
        }
        return nullptr;
    }
};

bool readFace(const std::string& path, Face& face, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = std::string("cannot be read; install the Debian package ") + kFontPackage;
        return false;
    }
    face.ttf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A TrueType file opens with a 12-byte header, so anything shorter is rejected before stb
    // parses it.
    if (face.ttf.size() < 12 || stbtt_GetNumberOfFonts(face.ttf.data()) < 1 ||
        !stbtt_InitFont(&face.info, face.ttf.data(), stbtt_GetFontOffsetForIndex(face.ttf.data(), 0))) {
        why = "is not a TrueType font";
        return false;
    }
    // This scale makes ascender to descender span kBakeSize pixels, which is why layout() can
    // divide by ascent + descent.
    face.scale = stbtt_ScaleForPixelHeight(&face.info, kBakeSize);
    int a, d, gap;
    stbtt_GetFontVMetrics(&face.info, &a, &d, &gap);
    face.ascent = float(a) * face.scale;
    // stb reports the descender as a negative height, hence the sign change.
    face.descent = float(-d) * face.scale;
    return true;
}

bool fileExists(const std::string& path) { return bool(std::ifstream(path, std::ios::binary)); }
}  // namespace

struct Font::Impl {
    Face regular, bold;
    bool hasBold = false;
    const Face& face(bool b) const { return b && hasBold ? bold : regular; }
};

Font::Font() = default;
Font::~Font() = default;

std::vector<std::string> Font::searchFolders(const std::string& assetsDir) {
    std::vector<std::string> out;
    if (!assetsDir.empty()) out.push_back(assetsDir + "/fonts");
    out.push_back("/usr/share/fonts/truetype/dejavu");
    return out;
}

bool Font::loadFirst(const std::vector<std::string>& folders, std::string* error) {
    std::string looked;
    for (const std::string& f : folders) {
        std::string regular = f + "/DejaVuSans.ttf";
        // The first folder with a regular face decides: if that file fails to load, later folders
        // are not tried.
        if (fileExists(regular)) return load(regular, f + "/DejaVuSans-Bold.ttf", error);
        looked += (looked.empty() ? "" : ", ") + regular;
    }
    if (error)
        *error = "the interface font DejaVuSans.ttf was not found (looked for " + looked +
                 "); install the Debian package " + kFontPackage;
    return false;
}

bool Font::hasBold() const { return impl_ && impl_->hasBold; }

bool Font::load(const std::string& path, const std::string& boldPath, std::string* error) {
    auto impl = std::make_unique<Impl>();
    std::string why;
    if (!readFace(path, impl->regular, why)) {
        if (error) *error = "font " + path + ": " + why;
        return false;
    }
    // A bold file that fails to load is no error; its reason in `why` is dropped and hasBold stays
    // false.
    impl->hasBold = !boldPath.empty() && fileExists(boldPath) && readFace(boldPath, impl->bold, why);

    std::vector<uint8_t> pixels(size_t(kAtlasWidth) * kAtlasHeight);
    stbtt_pack_context pc;
    // Stride 0 means tightly packed rows, and the 2 pixels of padding keep linear filtering from
    // picking up a neighbouring glyph.
    if (!stbtt_PackBegin(&pc, pixels.data(), kAtlasWidth, kAtlasHeight, 0, 2, nullptr)) {
        if (error) *error = "font " + path + ": atlas setup failed";
        return false;
    }
    bool ok = true;
    for (Face* face : {&impl->regular, &impl->bold}) {
        if (face == &impl->bold && !impl->hasBold) break;
        stbtt_pack_range ranges[2];
        int base = 0;
        for (int i = 0; i < 2; ++i) {
            ranges[i] = {};
            ranges[i].font_size = kBakeSize;
            ranges[i].first_unicode_codepoint_in_range = kRanges[i].first;
            ranges[i].num_chars = kRanges[i].count;
            // Same offsets as in Face::find(): 0 for the first range, 95 for the second.
            ranges[i].chardata_for_range = face->chars + base;
            base += kRanges[i].count;
        }
        ok = ok && stbtt_PackFontRanges(&pc, face->ttf.data(), 0, ranges, 2);
    }
    stbtt_PackEnd(&pc);
    if (!ok) {
        if (error) *error = "font " + path + ": its glyphs do not fit the atlas";
        return false;
    }
    impl_ = std::move(impl);
    atlas_ = std::move(pixels);
    atlasWidth_ = kAtlasWidth;
    atlasHeight_ = kAtlasHeight;
    path_ = path;
    return true;
}

// The regular face's share of `size` above the baseline; together with descent() it adds up to
// `size`.
float Font::ascent(float size) const {
    if (!impl_) return 0;
    const Face& f = impl_->regular;
    return f.ascent * size / (f.ascent + f.descent);
}

float Font::descent(float size) const {
    if (!impl_) return 0;
    const Face& f = impl_->regular;
    return f.descent * size / (f.ascent + f.descent);
}

float Font::layout(std::string_view s, float size, float x, float baseline, std::vector<Quad>* out, bool bold) const {
    if (!impl_) return 0;
    const Face& face = impl_->face(bold);
    // `size` spans ascender to descender; the atlas was baked with kBakeSize for that span.
    const float k = size / (face.ascent + face.descent);
    const float invW = 1.0f / float(atlasWidth_), invH = 1.0f / float(atlasHeight_);
    float pen = 0;  // in baked pixels from x
    uint32_t prev = 0;
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = nextCodepoint(s, i);
        const stbtt_packedchar* c = face.find(cp);
        // '?' lies in the first range, so the second lookup succeeds. Changing cp as well makes
        // kerning use the character really drawn.
        if (!c) {
            cp = '?';
            c = face.find(cp);
        }
        // prev is 0 only at the start of the line, since a NUL in the text has already become '?'.
        if (prev) pen += float(stbtt_GetCodepointKernAdvance(&face.info, int(prev), int(cp))) * face.scale;
        // A glyph with an empty atlas box, such as a space, only moves the pen.
        if (out && c->x1 > c->x0) {
            // stb's offsets grow downward from the baseline; the layout space grows upward.
            out->push_back({x + (pen + c->xoff) * k, baseline - c->yoff2 * k, x + (pen + c->xoff2) * k,
                            baseline - c->yoff * k, float(c->x0) * invW, float(c->y1) * invH, float(c->x1) * invW,
                            float(c->y0) * invH});
        }
        pen += c->xadvance;
        prev = cp;
    }
    return pen * k;
}

// Needs i < s.size() and moves i on by at least one byte, so a caller's loop ends. Bytes C3 A9
// give (3 << 6) | 0x29 = 233.
uint32_t nextCodepoint(std::string_view s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // Leading bits 110, 1110 and 11110 announce one, two and three more bytes; other lead bytes
    // count as malformed.
    int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
    if (extra == 0 || i + size_t(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    uint32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char cc = byte(i + size_t(k));
        // Only the lead byte is consumed, so C3 41 reads as U+FFFD and then 'A'.
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += size_t(extra) + 1;
    return cp;
}

}  // namespace pb::desktop
