#include "platform/desktop/font.h"

#include <stb_truetype.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace pb::desktop {

namespace {
// Baked at this pixel height; the interface draws it at 20..120 canvas units, which at the
// default window is 10..60 pixels, so the atlas is mostly sampled smaller than baked.
constexpr float kBakeSize = 64.0f;
constexpr int kAtlasSize = 1024;
struct Range {
    int first, count;
};
constexpr Range kRanges[] = {{32, 95}, {160, 96}};
}  // namespace

struct Font::Impl {
    std::vector<unsigned char> ttf;
    stbtt_fontinfo info{};
    float scale = 1;  // font units to baked pixels
    float ascent = 0, descent = 0;  // baked pixels, descent positive
    stbtt_packedchar chars[95 + 96]{};
    const stbtt_packedchar* find(uint32_t cp) const {
        int base = 0;
        for (const Range& r : kRanges) {
            if (cp >= uint32_t(r.first) && cp < uint32_t(r.first + r.count)) return &chars[base + int(cp) - r.first];
            base += r.count;
        }
        return nullptr;
    }
};

Font::Font() = default;
Font::~Font() = default;

std::vector<std::string> Font::searchPaths(const std::string& assetsDir) {
    std::vector<std::string> out;
    if (!assetsDir.empty()) out.push_back(assetsDir + "/fonts/DejaVuSans.ttf");
    out.push_back("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    return out;
}

bool Font::loadFirst(const std::vector<std::string>& paths, std::string* error) {
    std::string looked;
    for (const std::string& p : paths) {
        std::ifstream probe(p, std::ios::binary);
        if (probe) return load(p, error);
        looked += (looked.empty() ? "" : ", ") + p;
    }
    if (error)
        *error = "the interface font DejaVuSans.ttf was not found (looked in " + looked +
                 "); install the Debian package " + kFontPackage;
    return false;
}

bool Font::load(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "font " + path + ": " + why;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(std::string("cannot be read; install the Debian package ") + kFontPackage);
    auto impl = std::make_unique<Impl>();
    impl->ttf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (impl->ttf.size() < 12 || stbtt_GetNumberOfFonts(impl->ttf.data()) < 1 ||
        !stbtt_InitFont(&impl->info, impl->ttf.data(), stbtt_GetFontOffsetForIndex(impl->ttf.data(), 0)))
        return fail("is not a TrueType font");
    impl->scale = stbtt_ScaleForPixelHeight(&impl->info, kBakeSize);
    int a, d, gap;
    stbtt_GetFontVMetrics(&impl->info, &a, &d, &gap);
    impl->ascent = float(a) * impl->scale;
    impl->descent = float(-d) * impl->scale;

    std::vector<uint8_t> pixels(size_t(kAtlasSize) * kAtlasSize);
    stbtt_pack_context pc;
    if (!stbtt_PackBegin(&pc, pixels.data(), kAtlasSize, kAtlasSize, 0, 2, nullptr)) return fail("atlas setup failed");
    stbtt_pack_range ranges[2];
    int base = 0;
    for (int i = 0; i < 2; ++i) {
        ranges[i] = {};
        ranges[i].font_size = kBakeSize;
        ranges[i].first_unicode_codepoint_in_range = kRanges[i].first;
        ranges[i].num_chars = kRanges[i].count;
        ranges[i].chardata_for_range = impl->chars + base;
        base += kRanges[i].count;
    }
    int ok = stbtt_PackFontRanges(&pc, impl->ttf.data(), 0, ranges, 2);
    stbtt_PackEnd(&pc);
    if (!ok) return fail("its glyphs do not fit the atlas");
    impl_ = std::move(impl);
    atlas_ = std::move(pixels);
    atlasWidth_ = atlasHeight_ = kAtlasSize;
    path_ = path;
    return true;
}

float Font::ascent(float size) const {
    if (!impl_) return 0;
    return impl_->ascent * size / (impl_->ascent + impl_->descent);
}

float Font::descent(float size) const {
    if (!impl_) return 0;
    return impl_->descent * size / (impl_->ascent + impl_->descent);
}

float Font::layout(std::string_view s, float size, float x, float baseline, std::vector<Quad>* out) const {
    if (!impl_) return 0;
    // `size` spans ascender to descender; the atlas was baked with kBakeSize for that span.
    const float k = size / (impl_->ascent + impl_->descent);
    const float invW = 1.0f / float(atlasWidth_), invH = 1.0f / float(atlasHeight_);
    float pen = 0;  // in baked pixels from x
    uint32_t prev = 0;
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = nextCodepoint(s, i);
        const stbtt_packedchar* c = impl_->find(cp);
        if (!c) {
            cp = '?';
            c = impl_->find(cp);
        }
        if (prev) pen += float(stbtt_GetCodepointKernAdvance(&impl_->info, int(prev), int(cp))) * impl_->scale;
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

uint32_t nextCodepoint(std::string_view s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
    if (extra == 0 || i + size_t(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    uint32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char cc = byte(i + size_t(k));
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
