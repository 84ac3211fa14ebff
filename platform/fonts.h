// The bitmap fonts the programs carry: code-page-437 cell fonts of 8x8, 8x14
// and 8x16 pixels (from console-setup's VGA fonts) and the 5x8 kit font (from
// the X misc-fixed fonts), embedded at build time.  All 256 characters are in
// code page 437 order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestra {

struct BitmapFont {
    int width = 0;                  // pixels, at most 8
    int height = 0;                 // rows
    const uint8_t* rows = nullptr;  // 256 * height bytes, bit 7 the leftmost pixel

    const uint8_t* glyph(uint8_t c) const { return rows + static_cast<std::size_t>(c) * height; }
    bool pixel(uint8_t c, int x, int y) const { return (glyph(c)[y] >> (7 - x)) & 1; }
};

// The cell font for a cell height: 8 below 14, 14 below 16, otherwise 16.
const BitmapFont& cell_font(int cell_height);
const BitmapFont& kit_font();

// The Unicode code point of a code-page-437 character (pictures for 1-31
// and 127, as the screen shows them).
char32_t cp437_to_unicode(uint8_t c);
// The code-page-437 character of a code point, or -1 when it has none.
int unicode_to_cp437(char32_t u);

}  // namespace kestra
