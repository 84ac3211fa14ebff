// The screen's layout and panels: the text-cell grid over the graphics, the
// title bar, the menu bar, the detail panel, the warning box and the status
// line, and the full redraw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestra {

struct Monitor;

// Rows and columns are 1-based text positions.
struct ScreenLayout {
    int columns = 80, rows = 30;           // C and R
    int cell_width = 8, cell_height = 16;  // cw and ch
    int width = 640, height = 480;         // X and Y, pixels
    int heading_row = 2;                   // h: 2 with the menu bar, 1 without
    int list_column = 65;                  // C - 15: the list's left column
    int list_height = 24;                  // H
};
const ScreenLayout& screen_layout(const Monitor& m);

struct PanelState {
    ScreenLayout layout;
    bool legend_shown = false;
    // A line shown across the detail panel's note row in place of its label
    // and the note (the alarm's reason); empty: none.
    std::string note_row_notice;
};

// The detail panel's value fields: rows counted up from the status line
// (row R), 1-based columns, widths.  The labels' texts leave room for them.
struct PanelField {
    int rows_up;
    int column;
    int width;
};
namespace detail_panel {
inline constexpr PanelField kDate{3, 8, 10};
inline constexpr PanelField kVerified{3, 18, 9};
inline constexpr PanelField kTime{2, 8, 15};
inline constexpr PanelField kMagnitude{3, 38, 4};
inline constexpr PanelField kLongitude{3, 50, 11};
inline constexpr PanelField kLatitude{2, 51, 10};
inline constexpr PanelField kDepth{2, 34, 5};
inline constexpr PanelField kDepthUnit{2, 40, 2};
inline constexpr PanelField kNote{1, 8, 53};  // to column C - 17 at most
// With no quake the date and time rows are blanked this wide.
inline constexpr int kEmptyDateTimeWidth = 20;
}  // namespace detail_panel

// The warning text of the box beside the detail panel.
inline constexpr const char* kWarningText =
    "WARNING: Quake data may contain errors in magnitude, location, or time.";
inline constexpr const char* kNoQuakesText = "There are no earthquakes in the list.";
// The list height for a legend flag with the current menu bar setting.
int list_height_for(const Monitor& m, bool legend);

// Fills the layout from the screen's metrics and asks the map for its
// rectangle; an invalid map view ends the program (status 4).
void compute_layout(Monitor& m);
// Fills the layout only, without the map (tests of the panels).
void compute_screen_layout(Monitor& m);
// The full-screen redraw.
void redraw_screen(Monitor& m);

void draw_title_bar(Monitor& m);
void draw_menu_bar(Monitor& m);
void draw_detail_labels(Monitor& m);
// The detail panel's values for the selected quake (blank for none).
void draw_detail_panel(Monitor& m);
// Shows `text` across the note row (from column 2 to C - 17, cut to fit)
// until it is set empty again, which brings back the label and the note.
void set_note_row_notice(Monitor& m, std::string text);
void draw_warning_box(Monitor& m);
void draw_status_line(Monitor& m);
void draw_pager_status(Monitor& m);
void draw_list_magnitude(Monitor& m);
// The alarm field of the status line from the alarm's settings.
void draw_alarm_field(Monitor& m);
// One status-line value: fills its field (8 cells from `column`, to the
// screen's right edge when `to_edge`) with the status bar colour and writes
// the text in the status text colour.
void draw_status_value(Monitor& m, int column, std::string_view text, bool to_edge = false);
// The list heading and the scroll column beside the list window.
void draw_list_frame(Monitor& m);

// The legend flag: changes the list height and draws the legend when shown.
void set_legend_shown(Monitor& m, bool on);
bool legend_shown(const Monitor& m);

// Cell text at a 1-based (row, column) with an attribute (bit 7: exclusive
// or); characters past the last column are not drawn.
void put_cell_text(Monitor& m, int row, int column, std::string_view text, uint8_t attribute);
// Library text at a 1-based (row, column) of the whole screen.
void put_library_text(int row, int column, std::string_view text, int colour);
// A filled rectangle in a palette colour, in screen pixels.
void fill_screen_rect(int x1, int y1, int x2, int y2, int colour);
// The attribute that draws text of colour t over a field of colour b.
inline uint8_t xor_attribute(int t, int b) {
    return static_cast<uint8_t>(((t ^ b) & 0x7F) | 0x80);
}

}  // namespace kestra
