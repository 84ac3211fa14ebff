// The quake list window: one line per quake, the cursor bar on the selected
// one, and the moves of the selection.
//
// The selected index S and the cursor row K are the quake list's selection
// and window_row; the window's height H is the screen layout's list height.
// Row r of the window shows the quake of index S - K + r; the row after the
// newest quake shows the end-of-list line and rows below it are blank.
#pragma once

#include <string_view>

#include "core/quake.h"

namespace kestra {

inline constexpr std::string_view kEndOfListLine = " <end of list> ";

// The list line, 15 characters: the month, day and time of the quake
// (GMT or local), then its magnitude; a centroid's magnitude begins with a
// "*" instead, and a ground-motion reading shows a diamond and the first
// three characters of its note.  To change the line, change this table and
// draw_list_line (list_window.cpp).
namespace list_line {
inline constexpr int kWidth = 15;
inline constexpr FixedField kStamp{0, 11};
inline constexpr FixedField kMagnitude{11, 4};
inline constexpr FixedField kMark{11, 1};  // "*" of a centroid, the diamond of a reading
inline constexpr FixedField kReading{12, 3};
inline constexpr char kCentroidMark = '*';
inline constexpr char kReadingMark = '\x04';
}  // namespace list_line

void redraw_list();
// Redraws the rows of the window and the cursor bar, nothing else.
void redraw_list_rows();
// Draws one line of the window (row 1-based) for list entry `index`; an
// index outside the list draws nothing.
void draw_list_line(int row, int index);
// Redraws the line of list entry `index` when it is in the window (and the
// detail panel when it is the selected one): the entry changed in place.
void redraw_list_entry(int index);
// Takes the bar off and blanks every row of the window.
void clear_list_window();
void select_index(int index);
void select_previous();
void select_next();
void page_up();
void page_down();
void remove_cursor_bar();
void show_cursor_bar();
// Whether the bar is drawn, and on which row.
bool cursor_bar_shown();
int cursor_bar_row();
// Forgets the bar (a new screen has none), for tests and after a clear.
void forget_cursor_bar();

// The list's hooks for insertions and removals, registered at start-up.
void list_inserted(int index);
void list_removed(int index);

}  // namespace kestra
