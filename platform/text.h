// Text on the graphics screen, in code page 437 with the cell font of the
// screen's cell height.
//
// Cell text: one character at a 0-based (row, column) cell with an attribute.
// Without bit 7 the cell is written whole (glyph in colour attr & 0x7F, the
// rest in colour 0); with bit 7 (0x80) only the glyph's pixels are combined
// with the screen by exclusive-or, so the same text written twice is erased.
// Cells are placed in screen coordinates, ignoring the painter's viewport.
//
// Library text: a text window of 1-based cells, a text colour and a position
// inside the window.  Each character is written as a whole cell (glyph in the
// text colour on colour 0); a line feed starts the next line; text past the
// right edge is cut off, not wrapped; a line feed on the last row scrolls the
// window up.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestra {

void draw_cell(int row, int column, uint8_t character, uint8_t attribute);
// Fills cells with blanks in colour 0 (rows and columns 0-based, inclusive).
void clear_cells(int top, int left, int bottom, int right);
// Moves the cells of the rectangle up by `lines` rows, clearing the bottom.
void scroll_cells_up(int top, int left, int bottom, int right, int lines);

struct CellContents {
    uint8_t character = 0;  // 0 when the pixels match no glyph
    uint8_t attribute = 0;  // the colour of the glyph's pixels
};
// Reads a cell back by matching its non-zero pixels with the font's glyphs
// (a blank cell reads as a space).
CellContents read_cell(int row, int column);

// Library text.  The window (1-based rows and columns, inclusive) is limited
// to the screen; the default is the whole screen.
void set_text_window(int top, int left, int bottom, int right);
void reset_text_window();
struct TextWindowRect {
    int top, left, bottom, right;
};
TextWindowRect text_window();
// Clears the window to colour 0 and puts the position at (1, 1).
void clear_text_window();
int set_text_colour(int colour);  // returns the previous colour
int text_colour();
// Position inside the window, 1-based (row, column).
void set_text_position(int row, int column);
struct TextPosition {
    int row, column;
};
TextPosition text_position();
void out_text(std::string_view text);

}  // namespace kestra
