// The options dialog's text window: its cells, its keys and the drawing of
// its fields, shared by the dialog (options_dialog.cpp) and its field
// editors (dialog_fields.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/options_dialog.h"

namespace kestra {

struct Monitor;

namespace dialog {

constexpr uint8_t kBlack = 3;
// What wait_key returns for the time-out, a pager character waiting or a
// break.
constexpr int kCancelled = -1;

// Pixel position of a cell of the text window (1-based row and column).
int cell_x(Monitor& m, int column);
int cell_y(Monitor& m, int row);
void put_text(Monitor& m, int row, int column, std::string_view text, uint8_t attribute = kBlack);
void ring_bell();
// The next key: its byte, or 100h + scan code for an extended key, or
// dialog_keys::kClick for a click (where: m.dialog); kCancelled when the
// time-out passes, a pager character waits or a break was recorded.  Every
// key and click restarts the time-out.
int wait_key(Monitor& m);

// The black outline of a text field; its top edge runs along the top of
// the field's cells, so it is drawn again whenever the text is.
void draw_field_box(Monitor& m, int row, int column, int width);
// A field's text, padded to its width; in white on black when it has the
// focus.
void draw_field_text(Monitor& m, const std::string& text, int row, int column, int width,
                     bool focused = false);
// A choice's mark in its "( )", drawn in exclusive-or.
void draw_mark(Monitor& m, const ChoiceOption& o, int colour);

// The cell of the dialog's text window under a pixel (1-based row and
// column; outside the window, values beyond it).
struct DialogCell {
    int row = 0, column = 0;
};
DialogCell clicked_cell(const Monitor& m);
// Whether a cell is on a choice's option: its "( ) " and its label.
bool on_option(const DialogCell& c, const ChoiceOption& o);

}  // namespace dialog
}  // namespace kestra
