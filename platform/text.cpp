/*
 * Draws characters into the framebuffer and reads them back, with all writing done by write_span.
 * Cell calls take 0-based screen cells; the library calls keep a window, colour and position in
 * the shared screen text state, 1-based, and convert when they draw. out_text goes through
 * glyph_to_cell for each character and scroll_cells_up for a line feed on the last row. Setting or
 * clearing the window sends the position back to (1, 1), so a position must be set after the
 * window.
 */
#include "platform/text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/fonts.h"
#include "platform/private/screen_text.h"
#include "platform/screen.h"

namespace kestra {

namespace {

// Writes the glyph's set pixels of each row as spans (or, for a whole cell,
// the row with the glyph in `colour` and the rest in 0) through the span
// writer, clipped to the screen.
void glyph_to_cell(int x0, int y0, const BitmapFont& font, uint8_t c, uint8_t colour, bool whole,
                   WriteMode mode, const PixelRect& clip) {
    Surface& s = screen_surface();
    const TextMetrics& m = text_metrics();
    const SpanStyle fg{colour, mode, nullptr};
    const uint8_t* g = font.glyph(c);
    for (int y = 0; y < m.cell_height; ++y) {
        // Rows of the cell below the font's last row are blank.
        const uint8_t bits = y < font.height ? g[y] : 0;
        if (whole) {
            uint8_t row[8];
            for (int x = 0; x < 8; ++x) row[x] = (bits >> (7 - x)) & 1 ? colour : 0;
            // Glyphs are 8 pixels wide: a narrower cell cuts them so they cannot spill into the
            // next cell, and a wider one has its remaining columns blanked below.
            write_span(s, clip, y0 + y, x0, x0 + std::min(m.cell_width, 8) - 1, fg, row);
            if (m.cell_width > 8)
                write_span(s, clip, y0 + y, x0 + 8, x0 + m.cell_width - 1,
                           SpanStyle{0, WriteMode::replace, nullptr});
            continue;
        }
        // Each run of set bits becomes one span, so the pixels between are never touched: bits
        // 0x66 give spans 1 to 2 and 5 to 6.
        int x = 0;
        while (x < 8) {
            if (!((bits >> (7 - x)) & 1)) {
                ++x;
                continue;
            }
            int end = x;
            while (end + 1 < 8 && ((bits >> (7 - (end + 1))) & 1)) ++end;
            write_span(s, clip, y0 + y, x0 + x, x0 + end, fg);
            x = end + 1;
        }
    }
}

}  // namespace

void draw_cell(int row, int column, uint8_t character, uint8_t attribute) {
    const TextMetrics& m = text_metrics();
    if (!screen_is_open() || row < 0 || column < 0 || row >= m.rows || column >= m.columns) return;
    const BitmapFont& font = cell_font(m.cell_height);
    // Attribute 0x8F combines the glyph in colour 15 with the screen, while 0x0F writes the whole
    // cell in colour 15 on 0.
    const bool exclusive = attribute & 0x80;
    glyph_to_cell(column * m.cell_width, row * m.cell_height, font, character,
                  static_cast<uint8_t>(attribute & 0x7F), !exclusive,
                  exclusive ? WriteMode::exclusive_or : WriteMode::replace,
                  surface_rect(screen_surface()));
}

void clear_cells(int top, int left, int bottom, int right) {
    if (!screen_is_open()) return;
    const TextMetrics& m = text_metrics();
    Surface& s = screen_surface();
    const SpanStyle blank{0, WriteMode::replace, nullptr};
    // Cells outside the screen need no check here, since write_span clips to the surface.
    for (int y = top * m.cell_height; y < (bottom + 1) * m.cell_height; ++y)
        write_span(s, surface_rect(s), y, left * m.cell_width, (right + 1) * m.cell_width - 1,
                   blank);
}

void scroll_cells_up(int top, int left, int bottom, int right, int lines) {
    if (!screen_is_open() || lines <= 0) return;
    const TextMetrics& m = text_metrics();
    // The limits matter because the copy below reads the pixels directly, without the clipping
    // that write_span gives to writes.
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, m.rows - 1);
    right = std::min(right, m.columns - 1);
    if (top > bottom || left > right) return;
    Surface& s = screen_surface();
    const int x0 = left * m.cell_width;
    const int x1 = (right + 1) * m.cell_width - 1;
    const SpanStyle copy{0, WriteMode::replace, nullptr};
    std::vector<uint8_t> line(static_cast<size_t>(x1 - x0 + 1));
    // Rows are copied from the top down, so each is read before it is overwritten. With top 2,
    // bottom 5 and one line, rows 3, 4 and 5 move to 2, 3 and 4, and row 5 is then cleared.
    for (int r = top; r + lines <= bottom; ++r) {
        for (int y = 0; y < m.cell_height; ++y) {
            const int from = (r + lines) * m.cell_height + y;
            std::memcpy(line.data(), &s.pixels[static_cast<size_t>(from) * s.width + x0],
                        line.size());
            write_span(s, surface_rect(s), r * m.cell_height + y, x0, x1, copy, line.data());
        }
    }
    // When lines is at least the height of the rectangle nothing was copied, and the maximum makes
    // this clear all of it but no row above top.
    clear_cells(std::max(top, bottom - lines + 1), left, bottom, right);
}

CellContents read_cell(int row, int column) {
    const TextMetrics& m = text_metrics();
    if (!screen_is_open() || row < 0 || column < 0 || row >= m.rows || column >= m.columns)
        return {};
    const Surface& s = screen_surface();
    const BitmapFont& font = cell_font(m.cell_height);
    uint8_t bits[16] = {};
    int colour = -1;
    const int x0 = column * m.cell_width, y0 = row * m.cell_height;
    for (int y = 0; y < std::min(font.height, 16); ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t p = s.at(x0 + x, y0 + y);
            if (p) {
                bits[y] |= static_cast<uint8_t>(0x80 >> x);
                // The first non-zero pixel gives the colour; pixels in other colours still count
                // as part of the shape.
                if (colour < 0) colour = p;
            }
        }
    // A blank cell is answered before the search, so another blank glyph with a lower code cannot
    // be taken for the space.
    if (colour < 0) return {' ', 0};
    // When two glyphs have the same shape the lower code is returned.
    for (int c = 0; c < 256; ++c)
        if (std::memcmp(font.glyph(static_cast<uint8_t>(c)), bits,
                        static_cast<size_t>(font.height)) == 0)
            return {static_cast<uint8_t>(c), static_cast<uint8_t>(colour)};
    return {0, static_cast<uint8_t>(colour)};
}

void set_text_window(int top, int left, int bottom, int right) {
    const TextMetrics& m = text_metrics();
    if (top > bottom) std::swap(top, bottom);
    if (left > right) std::swap(left, right);
    // The inner maximum keeps each upper limit at 1 or more, as std::clamp needs its limits in
    // order even if the screen has no rows or columns.
    screen_text_state().window = {
        std::clamp(top, 1, std::max(m.rows, 1)), std::clamp(left, 1, std::max(m.columns, 1)),
        std::clamp(bottom, 1, std::max(m.rows, 1)), std::clamp(right, 1, std::max(m.columns, 1))};
    screen_text_state().row = 1;
    screen_text_state().column = 1;
}

void reset_text_window() {
    const TextMetrics& m = text_metrics();
    set_text_window(1, 1, m.rows, m.columns);
}

TextWindowRect text_window() {
    return screen_text_state().window;
}

void clear_text_window() {
    const TextWindowRect w = screen_text_state().window;
    // The window counts from 1 and clear_cells from 0.
    clear_cells(w.top - 1, w.left - 1, w.bottom - 1, w.right - 1);
    screen_text_state().row = 1;
    screen_text_state().column = 1;
}

int set_text_colour(int colour) {
    const int old = screen_text_state().colour;
    screen_text_state().colour = colour;
    return old;
}

int text_colour() {
    return screen_text_state().colour;
}

void set_text_position(int row, int column) {
    const TextWindowRect w = screen_text_state().window;
    // A window from row 5 to 10 has positions 1 to 6, whatever its place on the screen.
    screen_text_state().row = std::clamp(row, 1, w.bottom - w.top + 1);
    // Past the right edge everything is cut, so one column past it is as good
    // as any (and the count cannot run past the int range).
    screen_text_state().column = std::clamp(column, 1, w.right - w.left + 2);
}

TextPosition text_position() {
    return {screen_text_state().row, screen_text_state().column};
}

void out_text(std::string_view text) {
    if (!screen_is_open()) return;
    const TextMetrics& m = text_metrics();
    const TextWindowRect w = screen_text_state().window;
    const int height = w.bottom - w.top + 1;
    const int width = w.right - w.left + 1;
    const BitmapFont& font = cell_font(m.cell_height);
    for (char ch : text) {
        if (ch == '\n') {
            screen_text_state().column = 1;
            if (screen_text_state().row < height) {
                ++screen_text_state().row;
            } else {
                // The row stays at the last one, which the scroll has just emptied.
                scroll_cells_up(w.top - 1, w.left - 1, w.bottom - 1, w.right - 1, 1);
            }
            continue;
        }
        // The loop goes on instead of stopping, because a later line feed starts a new line that
        // is visible again.
        if (screen_text_state().column > width) continue;  // cut off at the right edge
        // Both values are 1-based, so each loses one: window top 5 and position row 2 give cell
        // row 5, counted from 0.
        const int r = w.top - 1 + screen_text_state().row - 1;
        const int c = w.left - 1 + screen_text_state().column - 1;
        // Calling glyph_to_cell directly always writes the whole cell; draw_cell would take bit 7
        // of the colour as a request for exclusive-or.
        glyph_to_cell(c * m.cell_width, r * m.cell_height, font, static_cast<uint8_t>(ch),
                      static_cast<uint8_t>(screen_text_state().colour), true, WriteMode::replace,
                      surface_rect(screen_surface()));
        ++screen_text_state().column;
    }
}

}  // namespace kestra
