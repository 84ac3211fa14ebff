// The screen's memory: an 8-bit indexed framebuffer with its palette, and the
// one function through which every pixel of every drawing operation is written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestra {

// A palette entry as the display adapter holds it: 6-bit levels, 0..63.
struct Rgb6 {
    uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

// 8-bit levels of a palette entry (0..63 scaled to 0..255, 63 -> 255).
struct Rgb8 {
    uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};
Rgb8 to_rgb8(Rgb6 c);

enum class WriteMode : uint8_t { replace, exclusive_or };

// An inclusive pixel rectangle.
struct PixelRect {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool empty() const { return right < left || bottom < top; }
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool contains64(int64_t x, int64_t y) const {
        return x >= left && x <= right && y >= top && y <= bottom;
    }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// An 8x8 fill pattern, one byte per row, bit 7 the leftmost pixel; aligned to
// the screen (pixel (x, y) uses row y & 7, bit 7 - (x & 7)).  Pixels whose bit
// is 0 are left as they are.
using FillMask = std::array<uint8_t, 8>;

struct Surface {
    int width = 0;
    int height = 0;
    int colours = 16;             // colour count of the mode (2, 16 or 256)
    std::vector<uint8_t> pixels;  // width * height indices, row by row
    std::array<Rgb6, 256> palette{};
    // Bumped by every pixel write and palette change; back-ends compare it
    // to decide whether the frame needs presenting again.
    uint64_t generation = 0;

    uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Sizes the surface, clears it to 0 and gives it the default palette (the
// 16 standard colours repeated).
void init_surface(Surface& s, int width, int height, int colours);
void set_palette_entry(Surface& s, int index, Rgb6 c);

// How one span is written.  `colour` is used when `source` is null; otherwise
// pixel x takes source[x - x0].  The mask, when given, leaves the pixels whose
// pattern bit is 0 untouched.  Only pixels inside `clip` (screen coordinates,
// already limited to the surface) are written; colours are limited to the
// mode's colour count.
struct SpanStyle {
    uint8_t colour = 0;
    WriteMode mode = WriteMode::replace;
    const FillMask* mask = nullptr;
};

// The one span writer: row y, pixels x0..x1 (inclusive, screen coordinates).
void write_span(Surface& s, const PixelRect& clip, int y, int x0, int x1, const SpanStyle& style,
                const uint8_t* source = nullptr);

// The whole surface as a clip rectangle.
inline PixelRect surface_rect(const Surface& s) {
    return {0, 0, s.width - 1, s.height - 1};
}

}  // namespace kestra
