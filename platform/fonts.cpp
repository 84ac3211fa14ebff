/*
 * Serves the glyph tables made at build time as font descriptors and converts between code page
 * 437 and Unicode. Bytes index the generated table directly; code points are searched in a copy
 * sorted by code point, built on the first lookup that needs it.
 */
#include "platform/fonts.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kestra {

namespace fontdata {
extern const uint8_t kCell8x8[256 * 8];
extern const uint8_t kCell8x14[256 * 14];
extern const uint8_t kCell8x16[256 * 16];
extern const uint8_t kKit5x8[256 * 8];
extern const char32_t kCp437Unicode[256];
}  // namespace fontdata

namespace {
const BitmapFont kFont8{8, 8, fontdata::kCell8x8};
const BitmapFont kFont14{8, 14, fontdata::kCell8x14};
const BitmapFont kFont16{8, 16, fontdata::kCell8x16};
const BitmapFont kKit{5, 8, fontdata::kKit5x8};

using Entry = std::pair<char32_t, uint8_t>;
const std::array<Entry, 256>& by_unicode() {
    static const std::array<Entry, 256> table = [] {
        std::array<Entry, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[static_cast<size_t>(c)] = {fontdata::kCp437Unicode[c], static_cast<uint8_t>(c)};
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}
}  // namespace

const BitmapFont& cell_font(int cell_height) {
    if (cell_height < 14) return kFont8;
    if (cell_height < 16) return kFont14;
    return kFont16;
}

const BitmapFont& kit_font() {
    return kKit;
}

char32_t cp437_to_unicode(uint8_t c) {
    return fontdata::kCp437Unicode[c];
}

int unicode_to_cp437(char32_t u) {
    // Printable ASCII maps to itself without a search. 127 is excluded because that byte shows the
    // house, U+2302, so U+007F falls through to the search and gives -1.
    if (u < 128 && u >= 32 && u != 127) return static_cast<int>(u);
    const auto& t = by_unicode();
    auto it = std::lower_bound(t.begin(), t.end(), Entry{u, 0});
    if (it == t.end() || it->first != u) return -1;
    return it->second;
}

}  // namespace kestra
