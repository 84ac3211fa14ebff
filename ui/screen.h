// The screen's layout and panels: the text-cell grid over the graphics, the
// title bar, the menu bar, the detail panel, the warning box and the status
// line, and the full redraw.
#pragma once

#include <string_view>

namespace kestra {

// Rows and columns are 1-based text positions.
struct ScreenLayout {
    int columns = 80, rows = 30;           // C and R
    int cell_width = 8, cell_height = 16;  // cw and ch
    int heading_row = 2;                   // h: 2 with the menu bar, 1 without
    int list_column = 65;                  // C - 15: the list's left column
    int list_height = 24;                  // H
};
const ScreenLayout& screen_layout();

// Fills the layout from the screen's metrics and asks the map for its
// rectangle; an invalid map view ends the program (status 4).
void compute_layout();
// The full-screen redraw.
void redraw_screen();

void draw_title_bar();
void draw_menu_bar();
void draw_detail_labels();
// The detail panel's values for the selected quake (blank for none).
void draw_detail_panel();
void draw_warning_box();
void draw_status_line();
void draw_pager_status();
void draw_list_magnitude();
// One status-line value: fills its field (8 cells from `column`, to the
// screen's right edge when `to_edge`) with the status bar colour and writes
// the text in the status text colour.
void draw_status_value(int column, std::string_view text, bool to_edge = false);

// The legend flag: changes the list height and draws the legend when shown.
void set_legend_shown(bool on);
bool legend_shown();

}  // namespace kestra
