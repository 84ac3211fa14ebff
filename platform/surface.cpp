/*
 * Keeps an indexed framebuffer and its palette within their limits. init_surface must come first,
 * as it sizes the pixels and sets the colour count that write_span relies on. write_span clips a
 * row to both the caller's rectangle and the surface, then fills it plainly or goes pixel by
 * pixel. Changes raise the generation, while a call that is rejected or wholly clipped leaves it
 * alone.
 */
#include "platform/surface.h"

#include <algorithm>

namespace kestra {

namespace {

// The 16 colours of a colour display adapter's default palette.
constexpr Rgb6 kStandard16[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                  {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                  {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

}  // namespace

Rgb8 to_rgb8(Rgb6 c) {
    auto scale = [](uint8_t v) {
        int l = std::min<int>(v, 63);
        // Adding 31, just under half of 63, rounds to the nearest level: 42 gives 10741 / 63 =
        // 170.
        return static_cast<uint8_t>((l * 255 + 31) / 63);
    };
    return {scale(c.red), scale(c.green), scale(c.blue)};
}

void init_surface(Surface& s, int width, int height, int colours) {
    s.width = std::max(width, 0);
    s.height = std::max(height, 0);
    s.colours = std::clamp(colours, 2, 256);
    s.pixels.assign(static_cast<size_t>(s.width) * s.height, 0);
    for (size_t i = 0; i < s.palette.size(); ++i) s.palette[i] = kStandard16[i % 16];
    // Entry 1 of the standard colours is a dark blue; a two-colour screen gets full white there.
    if (s.colours == 2) s.palette[1] = {63, 63, 63};
    ++s.generation;
}

void set_palette_entry(Surface& s, int index, Rgb6 c) {
    if (index < 0 || index >= static_cast<int>(s.palette.size())) return;
    c.red = std::min<uint8_t>(c.red, 63);
    c.green = std::min<uint8_t>(c.green, 63);
    c.blue = std::min<uint8_t>(c.blue, 63);
    s.palette[static_cast<size_t>(index)] = c;
    ++s.generation;
}

void write_span(Surface& s, const PixelRect& clip, int y, int x0, int x1, const SpanStyle& style,
                const uint8_t* source) {
    if (y < clip.top || y > clip.bottom || y < 0 || y >= s.height) return;
    const int lo = std::max({x0, clip.left, 0});
    const int hi = std::min({x1, clip.right, s.width - 1});
    if (lo > hi) return;
    // For 2, 16 or 256 colours this is all one bits (1, 15, 255), so it serves as an AND mask.
    const uint8_t limit = static_cast<uint8_t>(s.colours - 1);
    uint8_t* row = s.pixels.data() + static_cast<size_t>(y) * s.width;
    const uint8_t mask_row = style.mask ? (*style.mask)[static_cast<size_t>(y & 7)] : 0xFF;
    const bool exclusive = style.mode == WriteMode::exclusive_or;
    if (!source && mask_row == 0xFF) {
        const uint8_t c = style.colour & limit;
        if (exclusive) {
            for (int x = lo; x <= hi; ++x) row[x] ^= c;
        } else {
            std::fill(row + lo, row + hi + 1, c);
        }
    } else {
        for (int x = lo; x <= hi; ++x) {
            if (!(mask_row & (0x80 >> (x & 7)))) continue;
            // The source is indexed from the unclipped x0, so clipping does not shift the picture:
            // with x0 = -3, screen pixel 0 takes source[3].
            const uint8_t c = (source ? source[x - x0] : style.colour) & limit;
            row[x] = exclusive ? static_cast<uint8_t>(row[x] ^ c) : c;
        }
    }
    ++s.generation;
}

}  // namespace kestra
