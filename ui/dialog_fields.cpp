// The options dialog's field editors: a text field and a choice, edited in
// place with the keys and the mouse; and the dialog's cells and keys they
// share with it.

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "core/breaks.h"
#include "pager/link.h"
#include "platform/clock.h"
#include "platform/floor_div.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "platform/text.h"
#include "ui/alarm.h"
#include "ui/blanker.h"
#include "ui/monitor.h"
#include "ui/options_dialog.h"
#include "ui/private/dialog_cells.h"
#include "ui/screen.h"

namespace kestra {

using namespace dialog;

namespace {

constexpr uint8_t kMark = 254;
// Added to the scan code of an extended key, so that it cannot collide with a character code: scan
// code 75 is passed on as 331.
constexpr int kExtended = 0x100;
// The text of the field or choice that has the focus, on black.
constexpr uint8_t kFocusText = 15;

// The text cursor: a bar under the cell, drawn and taken away by
// exclusive-or.
void toggle_cursor(Monitor& m, int row, int column) {
    // A second call at the same cell restores the pixels, so the calls must come in pairs with
    // nothing drawn there in between; the editors put them around wait_key.
    const TextMetrics& tm = text_metrics();
    Painter& p = screen_painter();
    PainterStateSaver saved(p);
    p.reset_viewport();
    p.set_write_mode(WriteMode::exclusive_or);
    p.set_solid_fill();
    p.set_colour(kBlack);
    const int x = cell_x(m, column), y = cell_y(m, row) + tm.cell_height - 3;
    p.rectangle(Fill::filled, x, y, x + tm.cell_width - 1, y + 1);
}

// The keys that end editing, as edit_text_field and edit_choice return them;
// 0 for any other key.
int ending_key(int k) {
    switch (k) {
        case dialog_keys::kTab:
        case dialog_keys::kEnter:
        case dialog_keys::kEsc:
        case dialog_keys::kClick:
            return k;
        case kExtended + keys::kShiftTab:
        case kExtended + keys::kF1:
        case kExtended + keys::kPageUp:
        case kExtended + keys::kPageDown:
            return k - kExtended;
        default:
            return 0;
    }
}

// Text in cells of the dialog, in black on its background, or, for the
// field or choice that has the focus, in white on black.
void put_focus_text(Monitor& m, int row, int column, std::string_view text, bool focused) {
    if (!focused) {
        put_text(m, row, column, text);
        return;
    }
    const int n = static_cast<int>(text.size());
    // The black goes down first because the letters are combined with it by exclusive-or. The - 1
    // keeps the fill out of the next cell.
    fill_screen_rect(cell_x(m, column), cell_y(m, row), cell_x(m, column + n) - 1,
                     cell_y(m, row + 1) - 1, kBlack);
    put_text(m, row, column, text, xor_attribute(kFocusText, kBlack));
}

void draw_choice_label(Monitor& m, const ChoiceOption& o, bool focused) {
    put_focus_text(m, o.row, o.column + 4, o.label, focused);
}

DialogCell dialog_cell(const Monitor& m, int x, int y) {
    const TextMetrics& tm = text_metrics();
    // The reverse of cell_x and cell_y: with window_column 10 and cells 8 wide, x = 100 lies in
    // screen cell 12 and so in dialog column 3.
    return {floor_div(y, tm.cell_height) - m.dialog.window_row + 1,
            floor_div(x, tm.cell_width) - m.dialog.window_column + 1};
}

}  // namespace

namespace dialog {

int cell_x(Monitor& m, int column) {
    // Dialog cells count from 1 and pixels from 0, hence the - 1.
    return (m.dialog.window_column + column - 1) * text_metrics().cell_width;
}
int cell_y(Monitor& m, int row) {
    return (m.dialog.window_row + row - 1) * text_metrics().cell_height;
}

void put_text(Monitor& m, int row, int column, std::string_view text, uint8_t attribute) {
    put_cell_text(m, m.dialog.window_row + row, m.dialog.window_column + column, text, attribute);
}

void ring_bell() {
    const ToneSegment bell{divisor_hz(kBellDivisor), divisor_hz(kBellDivisor), kBellMs};
    if (SpeakerBackend* s = speaker()) s->play(std::span<const ToneSegment>(&bell, 1));
}

// Waits for one key or click and returns a character code, kExtended plus a scan code, or kClick
// with the position left in m.dialog. Pager activity, a break or the timeout gives kCancelled.
// Input is looked at first, so a key already waiting wins over a deadline that has passed. The
// deadline must have been set before the first call.
int wait_key(Monitor& m) {
    for (;;) {
        end_if_terminated();
        if (input_waiting()) {
            // A click is where it was; the wheel and drags pass.
            MouseAction action;
            const bool mouse = read_mouse_action(action);
            if (mouse && action.kind != MouseAction::Kind::click) continue;
            // Only keys and clicks put the deadline off; the wheel and drags have already been
            // skipped above.
            m.dialog.deadline_ms = now_ms() + kOptionsTimeoutSeconds * 1000;
            restart_blank_delay(m);
            if (mouse) {
                m.dialog.click_x = action.x;
                m.dialog.click_y = action.y;
                return dialog_keys::kClick;
            }
            const int c = read_key();
            if (c != 0) return c;
            // An extended key: its scan code follows (a lone 0 is ignored).
            if (!key_waiting()) continue;
            return kExtended + read_key();
        }
        if (poll_pager(0) != 0 || break_status() != 0) return kCancelled;
        const int64_t left = m.dialog.deadline_ms - now_ms();
        if (left <= 0) return kCancelled;
        screen_present_changes();
        // At most 100 ms at a time, so that the pager, a break and termination are noticed soon;
        // with 40 ms left it asks for only 40.
        idle_wait(std::min<int64_t>(left, 100));
    }
}

// Call it after draw_field_text: the top line lies on the first pixel row of the text's cells, and
// the fill of a focused field would cover it.
void draw_field_box(Monitor& m, int row, int column, int width) {
    Painter& p = screen_painter();
    PainterStateSaver saved(p);
    p.reset_viewport();
    p.set_write_mode(WriteMode::replace);
    p.set_line_style(0xFFFF);
    p.set_colour(kBlack);
    p.rectangle(Fill::outline, cell_x(m, column) - 2, cell_y(m, row), cell_x(m, column + width),
                cell_y(m, row) + text_metrics().cell_height);
}

void draw_field_text(Monitor& m, const std::string& text, int row, int column, int width,
                     bool focused) {
    // Blanks up to width wipe characters left from a longer text and let the focus colour cover
    // the whole field. A text longer than width is not cut.
    std::string shown = text;
    if (static_cast<int>(shown.size()) < width)
        shown.append(static_cast<size_t>(width) - shown.size(), ' ');
    put_focus_text(m, row, column, shown, focused);
}

DialogCell clicked_cell(const Monitor& m) {
    return dialog_cell(m, m.dialog.click_x, m.dialog.click_y);
}

// A five-letter label at column 10 answers to columns 10 to 18: four cells for the mark and five
// for the label.
bool on_option(const DialogCell& c, const ChoiceOption& o) {
    return c.row == o.row && c.column >= o.column &&
           c.column < o.column + 4 + static_cast<int>(std::strlen(o.label));
}

// Bit 7 selects exclusive-or drawing, so a second call with the same colour erases the mark.
void draw_mark(Monitor& m, const ChoiceOption& o, int colour) {
    put_text(m, o.row, o.column + 1, std::string_view(reinterpret_cast<const char*>(&kMark), 1),
             static_cast<uint8_t>((colour & 0x7F) | 0x80));
}

}  // namespace dialog

// Edits the caller's string directly: after Esc the changes are still in it, so a caller that
// wants to undo them needs a copy. The cursor stays between 0 and text.size().
int edit_text_field(Monitor& m, std::string& text, int row, int column, int width) {
    size_t cursor = text.size();
    // Leaves the field as it stands without the focus.
    auto done = [&](int key) {
        draw_field_text(m, text, row, column, width);
        draw_field_box(m, row, column, width);
        return key;
    };
    for (;;) {
        draw_field_text(m, text, row, column, width, true);
        draw_field_box(m, row, column, width);
        const int cursor_column = column + static_cast<int>(cursor);
        toggle_cursor(m, row, cursor_column);
        const int k = wait_key(m);
        toggle_cursor(m, row, cursor_column);
        if (k == kCancelled) return done(dialog_keys::kEsc);
        if (k == dialog_keys::kClick) {
            // In the field the cursor goes to the cell clicked (at most to
            // the text's end); anywhere else the editing ends.
            const DialogCell c = clicked_cell(m);
            if (c.row != row || c.column < column || c.column >= column + width)
                return done(dialog_keys::kClick);
            // With column 20 and the text "12.5", a click in column 27 asks for position 7 and
            // gets 4, the end.
            cursor = std::min(text.size(), static_cast<size_t>(c.column - column));
            continue;
        }
        if (const int end = ending_key(k)) return done(end);
        switch (k) {
            case kExtended + keys::kLeft:
                if (cursor > 0) --cursor;
                break;
            case kExtended + keys::kRight:
                if (cursor < text.size()) ++cursor;
                break;
            case kExtended + keys::kHome:
                cursor = 0;
                break;
            case kExtended + keys::kEnd:
                cursor = text.size();
                break;
            case keys::kBackspace:
                if (cursor > 0) text.erase(--cursor, 1);
                break;
            case kExtended + keys::kDelete:
                if (cursor < text.size()) text.erase(cursor, 1);
                break;
            default:
                // Digits and points are taken anywhere, a minus only in front, while there is
                // room. "15" with the cursor at 1 and the key 2 becomes "125" with the cursor at
                // 2.
                if (k < kExtended && static_cast<int>(text.size()) < width &&
                    ((k >= '0' && k <= '9') || k == '.' || (k == '-' && cursor == 0)))
                    text.insert(cursor++, 1, static_cast<char>(k));
                break;
        }
    }
}

// current is the caller's variable and follows each move at once. The mark of the current option
// must already be drawn, since moving it erases by exclusive-or.
int edit_choice(Monitor& m, const ChoiceOption* options, int& current, int count, int colour) {
    // Without options there is no valid range for clamp and no divisor for the wrap-around below.
    if (count <= 0) return dialog_keys::kEsc;
    current = std::clamp(current, 0, count - 1);
    draw_choice_label(m, options[current], true);
    auto done = [&](int key) {
        draw_choice_label(m, options[current], false);
        return key;
    };
    for (;;) {
        const ChoiceOption& o = options[current];
        toggle_cursor(m, o.row, o.column + 1);
        const int k = wait_key(m);
        toggle_cursor(m, o.row, o.column + 1);
        if (k == kCancelled) return done(dialog_keys::kEsc);
        int next = current;
        if (k == dialog_keys::kClick) {
            // A click on one of the options chooses it; elsewhere the
            // editing ends.
            const DialogCell c = clicked_cell(m);
            // -1 means no option was hit. A click on the current option leaves next equal to
            // current, so nothing is redrawn and editing goes on.
            next = -1;
            for (int i = 0; i < count; ++i)
                if (on_option(c, options[i])) next = i;
            if (next < 0) return done(dialog_keys::kClick);
        } else if (const int end = ending_key(k)) {
            return done(end);
        } else if (k == kExtended + keys::kUp || k == kExtended + keys::kLeft) {
            // Adding count first keeps the remainder from going negative: from option 0 of 3, (0 +
            // 3 - 1) % 3 gives 2.
            next = (current + count - 1) % count;
        } else if (k == kExtended + keys::kDown || k == kExtended + keys::kRight) {
            next = (current + 1) % count;
        }
        if (next != current) {
            draw_choice_label(m, options[current], false);
            draw_mark(m, options[current], colour);  // exclusive-or: erases it
            current = next;
            draw_mark(m, options[current], colour);
            draw_choice_label(m, options[current], true);
        }
    }
}

}  // namespace kestra
