// The options dialog, and the time-zone setting it owns (the list, the
// detail panel and the clock show GMT or local time by it).
//
// Twelve settings in six framed groups, edited in place with the keyboard:
// Tab and Enter move on, Shift-Tab back, PgUp and PgDn to the first and last
// field, F1 applies, Esc cancels.  Three minutes without a key, or a pager
// character arriving, cancel it too.  The field being edited stands in
// inverse (white on black; a choice's chosen label).  The mouse: a click on
// a field moves the focus there (as Tab does, so a field that does not read
// keeps it), on a choice's option chooses it, in the field being edited
// moves the cursor; the three button texts act as their keys.
#pragma once

#include <cstdint>
#include <string>

namespace kestra {

struct Monitor;

void show_options_dialog(Monitor& m, bool editable);

// 0 = GMT, 1 = local (the default).
void set_time_zone_local(Monitor& m, bool on);
bool time_zone_local(const Monitor& m);

// The keys that end editing a field.  The extended ones are their scan
// codes: Shift-Tab 15, F1 59, PgUp 73, PgDn 81.
// kClick: a click of the mouse outside the field (where: the dialog's
// state).
namespace dialog_keys {
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kShiftTab = 15;
constexpr int kF1 = 59;
constexpr int kPageUp = 73;
constexpr int kPageDown = 81;
constexpr int kClick = 0x200;  // a click, where the dialog keeps it
}  // namespace dialog_keys

// Edits the text in place at (row, column) of the dialog's text window,
// `width` cells wide; returns the key that ended editing (Esc also on a
// time-out or a pager character).  The dialog must be open.
int edit_text_field(Monitor& m, std::string& text, int row, int column, int width);
// One option of a choice field: "( ) " and the label at (row, column).
struct ChoiceOption {
    int row, column;
    const char* label;
};
// Moves the mark between the options; `current` in and out.
int edit_choice(Monitor& m, const ChoiceOption* options, int& current, int count, int colour);

// The dialog's state while it is open (tests read it).
struct OptionsDialogState {
    bool open = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;     // the box in pixels
    int window_row = 0, window_column = 0;  // the text window's first cell, 0-based
    int64_t deadline_ms = 0;                // the idle time-out
    int field = 0;                          // the field being edited
    int click_x = 0, click_y = 0;           // where the last click was, in pixels
};

constexpr int64_t kOptionsTimeoutSeconds = 180;
// The bell of a refused field: a short tone of divisor 1331 (about 896 Hz).
constexpr int kBellDivisor = 1331;
constexpr int kBellMs = 120;

}  // namespace kestra
