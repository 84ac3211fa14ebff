// The quake list window: one line per quake, the cursor bar on the selected
// one, and the moves of the selection.
//
// The selected index S and the cursor row K are the window's selection and
// window_row; the window's height H is the screen layout's list height.
// Row r of the window shows the quake of index S - K + r; the row after the
// newest quake shows the end-of-list line and rows below it are blank.
#pragma once

#include <string_view>

#include "core/quake.h"
#include "core/quake_list.h"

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

struct Monitor;

// The list window's state.
struct ListWindow {
    int selection = 0;   // S: index of the selected entry
    int window_row = 0;  // K: the cursor row; 0 while the window is not showing the list
    // The cursor bar: whether it is drawn, and on which row.
    bool bar_shown = false;
    int bar_row = 0;
    // Quakes left the map while pager characters were waiting: the map is
    // redrawn once they are taken (redraw_map_after_removals).
    bool map_redraw_waiting = false;
};

// The selected quake's record, or none.
const QuakeRecord* selected_quake(const Monitor& m);
bool has_selection(const Monitor& m);
// The map's pointer at the selected quake put back (or, `show` false, only
// taken off).
void highlight_selected(Monitor& m, bool show);

void redraw_list(Monitor& m);
// Redraws the rows of the window and the cursor bar, nothing else.
void redraw_list_rows(Monitor& m);
// Draws one line of the window (row 1-based) for list entry `index`; an
// index outside the list draws nothing.
void draw_list_line(Monitor& m, int row, int index);
// Redraws the line of list entry `index` when it is in the window (and the
// detail panel when it is the selected one): the entry changed in place.
void redraw_list_entry(Monitor& m, int index);
// Takes the bar off and blanks every row of the window.
void clear_list_window(Monitor& m);
void select_index(Monitor& m, int index);
void select_previous(Monitor& m);
void select_next(Monitor& m);
void page_up(Monitor& m);
void page_down(Monitor& m);
void remove_cursor_bar(Monitor& m);
void show_cursor_bar(Monitor& m);
// Whether the bar is drawn, and on which row.
bool cursor_bar_shown(const Monitor& m);
int cursor_bar_row(const Monitor& m);

// The window follows the list (the monitor's ListObserver): an entry
// inserted or removed (`removed` its record), a note changed, the whole
// list emptied, cut down or rid of its old entries.
void list_inserted(Monitor& m, int index);
void list_removed(Monitor& m, int index, const QuakeRecord& removed);
void list_note_changed(Monitor& m, int index);
void list_reshaped(Monitor& m, ListObserver::Reshape how);
// The map's redraw that waited for the pager characters to be taken.
void redraw_map_after_removals(Monitor& m);
// Restore List and the View switches: the window cleared, the list loaded
// again from the data file, the screen redrawn; the load's count.
int reload_quake_list(Monitor& m);

}  // namespace kestra
