// The video BIOS text services on the graphics screen, display page 0: a
// cursor (0-based row and column) and characters written at it, in code page
// 437 with the attribute rules of cell text (text.h: bit 7 = exclusive-or).
#pragma once

#include <cstdint>
#include <string_view>

namespace kestra {

struct CursorPosition {
    int row = 0, column = 0;
    friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

// Teletype: writes the character at the cursor in the colour and advances;
// carriage return, line feed, backspace and bell act as on a terminal; past
// the last column the cursor goes to the next row, and past the last row the
// screen scrolls up.
void bios_put_char(uint8_t character, uint8_t colour);
// Writes the character with its attribute at the cursor; the cursor stays.
void bios_put_cell(uint8_t character, uint8_t attribute);
// As bios_put_cell, then one column right on the same row (the column is an
// 8-bit counter and wraps from 255 to 0; cells past the screen's edge are not
// drawn).
void bios_put_cell_advance(uint8_t character, uint8_t attribute);
void bios_put_cells(std::string_view text, uint8_t attribute);
void bios_put_text(std::string_view text, uint8_t colour);
// At most n characters of the text (and never past its end).
void bios_put_text_n(std::string_view text, uint8_t colour, int n);
// Row and column are taken as the BIOS takes them, as bytes (0-255).
void bios_set_cursor(int row, int column);
CursorPosition bios_get_cursor();
struct BiosCell {
    uint8_t character = 0, attribute = 0;
};
// The character and attribute at the cursor (read back from the pixels).
BiosCell bios_read_cell();

}  // namespace kestra
