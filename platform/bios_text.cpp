/*
 * Keeps a text cursor and writes characters at it in two manners, both sharing the cursor in
 * screen_text_state(). The cell functions draw any character code as it is and stay on the row.
 * The teletype functions obey control characters, wrap at the last column and scroll at the last
 * row.
 */
#include "platform/bios_text.h"

#include <algorithm>

#include "platform/private/screen_text.h"
#include "platform/screen.h"
#include "platform/text.h"

namespace kestra {

void bios_set_cursor(int row, int column) {
    // The BIOS takes the row and column as bytes: -1 is column 255, off the
    // screen, not column 0.
    screen_text_state().cursor = {row & 0xFF, column & 0xFF};
}

CursorPosition bios_get_cursor() {
    return screen_text_state().cursor;
}

void bios_put_cell(uint8_t character, uint8_t attribute) {
    draw_cell(screen_text_state().cursor.row, screen_text_state().cursor.column, character,
              attribute);
}

void bios_put_cell_advance(uint8_t character, uint8_t attribute) {
    bios_put_cell(character, attribute);
    screen_text_state().cursor.column = (screen_text_state().cursor.column + 1) & 0xFF;
}

void bios_put_cells(std::string_view text, uint8_t attribute) {
    for (char c : text) {
        if (c == '\0') break;  // the end of a C string
        bios_put_cell_advance(static_cast<uint8_t>(c), attribute);
    }
}

void bios_put_char(uint8_t character, uint8_t colour) {
    const TextMetrics& m = text_metrics();
    // At least one row and column, so that rows - 1 and columns - 1 below never go negative.
    const int rows = std::max(m.rows, 1);
    const int columns = std::max(m.columns, 1);
    auto next_line = [&] {
        // With 25 rows, a cursor on row 24 stays there and the screen scrolls. A row set beyond
        // the screen is brought back to the last one.
        if (screen_text_state().cursor.row + 1 < rows) {
            ++screen_text_state().cursor.row;
        } else {
            screen_text_state().cursor.row = rows - 1;
            scroll_cells_up(0, 0, rows - 1, columns - 1, 1);
        }
    };
    switch (character) {
        case 7:  // bell: nothing on the screen
            return;
        case 8:
            // Backspace only moves the cursor: nothing is erased, and it stops at column 0.
            if (screen_text_state().cursor.column > 0) --screen_text_state().cursor.column;
            return;
        case 10:
            // A line feed keeps the column; returning to column 0 takes a carriage return.
            next_line();
            return;
        case 13:
            screen_text_state().cursor.column = 0;
            return;
        default:
            break;
    }
    draw_cell(screen_text_state().cursor.row, screen_text_state().cursor.column, character, colour);
    // With 80 columns, a character drawn at column 79 moves the cursor to column 0 of the next row
    // at once, not when the next character arrives.
    if (++screen_text_state().cursor.column >= columns) {
        screen_text_state().cursor.column = 0;
        next_line();
    }
}

void bios_put_text(std::string_view text, uint8_t colour) {
    for (char c : text) {
        if (c == '\0') break;  // the end of a C string
        bios_put_char(static_cast<uint8_t>(c), colour);
    }
}

void bios_put_text_n(std::string_view text, uint8_t colour, int n) {
    // A negative n would turn into a huge size_t in the cast below and let the whole text through.
    if (n <= 0) return;
    bios_put_text(text.substr(0, static_cast<size_t>(n)), colour);
}

BiosCell bios_read_cell() {
    const CellContents c =
        read_cell(screen_text_state().cursor.row, screen_text_state().cursor.column);
    return {c.character, c.attribute};
}

}  // namespace kestra
