#include "ui/list_window.h"

namespace kestra {

// Placeholders until the list window lands.
void redraw_list() {}
void draw_list_line(int, int) {}
void select_index(int) {}
void select_previous() {}
void select_next() {}
void page_up() {}
void page_down() {}
void remove_cursor_bar() {}
void show_cursor_bar() {}
void list_inserted(int) {}
void list_removed(int) {}

}  // namespace kestra
