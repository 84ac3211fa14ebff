// The quake list window: one line per quake, the cursor bar on the selected
// one, and the moves of the selection.
#pragma once

namespace kestra {

void redraw_list();
// Draws one line of the window (row 1-based) for list entry `index`.
void draw_list_line(int row, int index);
void select_index(int index);
void select_previous();
void select_next();
void page_up();
void page_down();
void remove_cursor_bar();
void show_cursor_bar();

// The list's hooks for insertions and removals, registered at start-up.
void list_inserted(int index);
void list_removed(int index);

}  // namespace kestra
