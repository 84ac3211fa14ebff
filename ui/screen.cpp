/*
 * Places the screen's panels on a grid of text cells laid over the graphics and paints them.
 * compute_layout stores the screen's size, cell size and list position in m.panel.layout, and the
 * drawing functions read that one structure, so it has to be filled before they run. Callers count
 * rows and columns from 1; the cell calls underneath count from 0 and the painter works in pixels,
 * which explains the many "- 1" terms. Text on a coloured bar is drawn in exclusive-or, so the bar
 * is filled afresh before its text. redraw_screen runs the panels in order, while setters such as
 * set_note_row_notice and set_legend_shown update the state and repaint only what depends on it.
 */
#include "ui/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "core/exit_steps.h"
#include "core/list_settings.h"
#include "core/quake_list.h"
#include "map/kit.h"
#include "map/map.h"
#include "pager/pager_status.h"
#include "platform/floor_div.h"
#include "platform/painter.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "ui/alarm.h"
#include "ui/clock.h"
#include "ui/config.h"
#include "ui/list_window.h"
#include "ui/menus.h"
#include "ui/monitor.h"
#include "ui/options_dialog.h"

namespace kestra {

namespace {

// Bit 7 is masked off because put_cell_text takes it as the exclusive-or flag; a palette value
// must not switch that on by itself.
uint8_t colour_of(const Monitor& m, ScreenColor which) {
    return static_cast<uint8_t>(screen_colour(m, which) & 0x7F);
}

const ScreenLayout& L(const Monitor& m) {
    return m.panel.layout;
}

// Whole cells of one colour on colour 0 (the detail values and the list).
void put_plain(Monitor& m, int row, int column, std::string_view text, int colour) {
    put_cell_text(m, row, column, text, static_cast<uint8_t>(colour & 0x7F));
}

// `width` characters of a fixed text from `from`, a NUL read as a blank.
std::string slice(const char* text, size_t size, size_t from, size_t width) {
    std::string out(width, ' ');
    // Copying ends at the first NUL, so characters behind it are dropped too and the rest of the
    // result stays blank: "ab\0cd" with width 5 gives "ab" and three blanks.
    for (size_t i = 0; i < width && from + i < size; ++i) {
        char c = text[from + i];
        if (c == '\0') break;
        out[i] = c;
    }
    return out;
}

// The "Mag>=%3.1f" value text (the sign is code page 437's 242).
std::string magnitude_value(double m) {
    char text[32];
    // One decimal always: 2.5 gives seven characters and 10.0 gives eight, which just fills the
    // eight cells of a status-line value.
    std::snprintf(text, sizeof text, "Mag\xF2%3.1f", m);
    return text;
}

// The edges of a box: left and top in one colour, right and bottom in the
// other (white over black looks raised, black over white sunken).
void draw_edges(int x1, int y1, int x2, int y2, int top_left, int bottom_right) {
    Painter& p = screen_painter();
    PainterStateSaver saver(p);
    p.reset_viewport();
    p.set_write_mode(WriteMode::replace);
    p.set_line_style(0xFFFF);
    p.set_colour(top_left);
    p.move_to(x1, y2);
    p.line_to(x1, y1);
    p.line_to(x2, y1);
    p.set_colour(bottom_right);
    // The right edge starts one pixel below the top and the bottom edge stops one pixel short of
    // the left, so the two shared corners keep the top-left colour.
    p.move_to(x2, y1 + 1);
    p.line_to(x2, y2);
    p.line_to(x1 + 1, y2);
}

// The text cut to at most `room` characters: before its last comma or
// semicolon that fits, when that keeps at least half of the room, so that
// no part of it is shown in part; else at a blank in the room's last third;
// else at the room.
std::string cut_to_fit(const std::string& text, size_t room) {
    if (text.size() <= room) return text;
    // The search includes index `room` itself, since a comma there still leaves exactly `room`
    // characters before it. With room 62 a comma or semicolon counts from index 31 on, and a blank
    // from 62 - 20 = 42 on; failing both, the text is cut after 62 characters.
    const size_t phrase = text.find_last_of(",;", room);
    if (phrase != std::string::npos && phrase >= room / 2) return text.substr(0, phrase);
    const size_t blank = text.rfind(' ', room);
    if (blank != std::string::npos && blank >= room - room / 3) return text.substr(0, blank);
    return text.substr(0, room);
}

}  // namespace

const ScreenLayout& screen_layout(const Monitor& m) {
    return m.panel.layout;
}

void put_cell_text(Monitor& m, int row, int column, std::string_view text, uint8_t attribute) {
    if (!screen_is_open()) return;
    for (size_t i = 0; i < text.size(); ++i) {
        const int c = column + static_cast<int>(i);
        // Columns are clipped on both sides: characters left of column 1 are skipped but still
        // take up their place, and the first one past the last column ends the loop. The row is
        // passed on unchecked.
        if (c > L(m).columns) break;
        if (c < 1) continue;
        draw_cell(row - 1, c - 1, static_cast<uint8_t>(text[i]), attribute);
    }
}

void put_library_text(int row, int column, std::string_view text, int colour) {
    if (!screen_is_open()) return;
    // The text window and colour are shared state, so both are saved and put back. The window is
    // reset before the position is set, because the row and column are meant for the whole screen.
    const TextWindowRect saved = text_window();
    const int saved_colour = text_colour();
    reset_text_window();
    set_text_colour(colour);
    set_text_position(row, column);
    out_text(text);
    set_text_window(saved.top, saved.left, saved.bottom, saved.right);
    set_text_colour(saved_colour);
}

void fill_screen_rect(int x1, int y1, int x2, int y2, int colour) {
    if (!screen_is_open()) return;
    Painter& p = screen_painter();
    PainterStateSaver saver(p);
    p.reset_viewport();
    p.set_write_mode(WriteMode::replace);
    p.set_solid_fill();
    p.set_colour(colour);
    p.rectangle(Fill::filled, x1, y1, x2, y2);
}

int list_height_for(const Monitor& m, bool legend) {
    const int R = L(m).rows;
    // The list may run down to row R - 4, just above the three detail rows and the status line.
    // With R = 30 and the menu bar, the heading is in row 2 and 24 list rows end at 26; without
    // the bar, row 1 and 25 rows end there as well. The legend takes 12 rows from the list in
    // either case.
    if (menu_bar_shown(m)) return legend ? R - 18 : R - 6;
    return legend ? R - 17 : R - 5;
}

void compute_screen_layout(Monitor& m) {
    const TextMetrics& tm = text_metrics();
    ScreenLayout& l = m.panel.layout;
    // Without usable metrics the sizes already in the layout stay, which also avoids dividing by
    // zero. The rows must be set before list_height_for reads them below.
    if (tm.columns > 0 && tm.rows > 0) {
        l.columns = tm.columns;
        l.rows = tm.rows;
        l.cell_width = tm.width / tm.columns;
        l.cell_height = tm.height / tm.rows;
        l.width = tm.width;
        l.height = tm.height;
    }
    l.heading_row = menu_bar_shown(m) ? 2 : 1;
    l.list_column = l.columns - 15;
    l.list_height = list_height_for(m, m.panel.legend_shown);
    // A quake selected before the screen existed (one taken over from the
    // resident buffer) has its cursor row on no window yet: on a shorter
    // one the window scrolls up so that the selection stays in view.
    int& row = m.window.window_row;
    if (row > l.list_height) row = l.list_height;
}

void compute_layout(Monitor& m) {
    compute_screen_layout(m);
    if (!layout_map(m.map, menu_bar_shown(m))) {
        // The map has put its message on the exit-message list.
        exit_program(kInvalidMapViewStatus);
    }
}

void draw_title_bar(Monitor& m) {
    if (!screen_is_open()) return;
    std::string title = title_text(m);
    // The configuration keeps the line end the file gave; it is not part
    // of the text shown.
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
    const int n = static_cast<int>(title.size());
    const int cw = L(m).cell_width, ch = L(m).cell_height;
    // Centres the title in the columns left of the list. The bar begins one cell before the text,
    // so t is at least 2, or x1 would be negative. 21 characters with the list at column 65 give t
    // = 22 and, with cells 8 pixels wide, x1 = 160 and x2 = 336.
    int t = floor_div(L(m).list_column - n, 2);
    if (t < 2) t = 2;
    const int x1 = (t - 2) * cw;
    const int x2 = x1 + (n + 1) * cw;
    const int y1 = menu_bar_shown(m) ? ch : 0;
    const int y2 = y1 + ch - 1;
    fill_screen_rect(x1, y1, x2, y2, colour_of(m, kColorTitleBar));
    draw_edges(x1, y1, x2, y2, 15, 3);  // raised
    // Exclusive-or with t ^ b over a field of colour b leaves colour t, so this works only on the
    // bar just filled; drawing it a second time would erase it.
    put_cell_text(m, L(m).heading_row, t, title,
                  xor_attribute(colour_of(m, kColorTitle), colour_of(m, kColorTitleBar)));
}

void draw_menu_bar(Monitor& m) {
    if (!screen_is_open()) return;
    const int C = L(m).columns;
    clear_cells(0, 2, 0, C - 1);
    fill_screen_rect(0, 0, L(m).width, L(m).cell_height - 1, colour_of(m, kColorMenuBar));
    const uint8_t bar = colour_of(m, kColorMenuBar);
    // The words lack their first letters. Those are drawn below, in the key colour, onto the cells
    // left blank here, so that two glyphs never meet in exclusive-or.
    put_cell_text(m, 1, 3, " dit   iew   ptions   ools   elp   uit!    ",
                  xor_attribute(colour_of(m, kColorMenuText), bar));
    const uint8_t key = xor_attribute(colour_of(m, kColorMenuKey), bar);
    for (const MenuBarWord& w : kMenuBarWords)
        put_cell_text(m, 1, w.column, std::string_view(&w.letter, 1), key);
}

void draw_list_frame(Monitor& m) {
    if (!screen_is_open()) return;
    const int colour = colour_of(m, kColorHeadings);
    const int h = L(m).heading_row, H = L(m).list_height, C = L(m).columns;
    // The heading is 15 characters, columns C - 15 to C - 1, which leaves column C for the scroll
    // column.
    put_library_text(h, C - 15, "Date  Time  Mag", colour);
    for (int r = 1; r <= H; ++r) {
        // Code page 437's up arrow, down arrow and light shade. The first row is tested first, so
        // a list of one row shows only the up arrow.
        const char c = r == 1 ? '\x18' : r == H ? '\x19' : '\xB0';
        put_library_text(h + r, C, std::string_view(&c, 1), colour);
    }
}

void draw_detail_labels(Monitor& m) {
    if (!screen_is_open()) return;
    const int R = L(m).rows;
    const int colour = colour_of(m, kColorHeadings);
    put_library_text(R - 3, 1, " Date:                     Magnitude:       Lon:", colour);
    put_library_text(R - 2, 1, " Time:                     Depth:           Lat:", colour);
    if (m.panel.note_row_notice.empty()) {
        // What a notice left under the label goes first (the label's
        // letters alone do not cover it).
        clear_cells(R - 2, 0, R - 2, detail_panel::kNote.column - 2);
        put_library_text(R - 1, 1, " Note:", colour);
    }
}

void draw_detail_panel(Monitor& m) {
    if (!screen_is_open()) return;
    using namespace detail_panel;
    const int R = L(m).rows, C = L(m).columns;
    const int text = colour_of(m, kColorDataText);
    auto put = [&](PanelField f, const std::string& value, int colour) {
        put_plain(m, R - f.rows_up, f.column, value, colour);
    };
    const QuakeList& list = m.list;
    const int s = m.window.selection;
    const std::string& notice = m.panel.note_row_notice;
    // The note row is cleared first (columns 8 ... C - 17, or from column 1
    // for a notice, which stands in place of the label too).
    const int first = notice.empty() ? kNote.column : 1;
    if (C - 17 >= first)
        clear_cells(R - kNote.rows_up - 1, first - 1, R - kNote.rows_up - 1, C - 18);
    if (!notice.empty() && C - 17 >= 2) {
        // Columns 2 to C - 17 hold C - 18 characters, 62 on an 80-column screen. The test above
        // keeps this number positive before it is made unsigned.
        put(PanelField{kNote.rows_up, 2, 0}, cut_to_fit(notice, static_cast<size_t>(C - 17 - 1)),
            colour_of(m, kColorDataText));
    }
    // The selection is checked here before list.entry(s) is used below. Twenty blanks from column
    // 8 reach column 27, so the date's blanks also wipe the VERIFIED field at columns 18 to 26.
    if (list.count() <= 0 || s < 0 || s >= list.count()) {
        for (PanelField f : {kDate, kTime})
            put(f, std::string(static_cast<size_t>(kEmptyDateTimeWidth), ' '), text);
        for (PanelField f : {kMagnitude, kLongitude, kLatitude, kDepth, kDepthUnit})
            put(f, std::string(static_cast<size_t>(f.width), ' '), text);
        // The text appears only for an empty list; with quakes in the list but none selected, the
        // note row stays blank.
        if (list.count() <= 0 && notice.empty()) put(kNote, kNoQuakesText, text);
        return;
    }
    const QuakeEntry& e = m.list.entry(s);
    const char* tt = e.time_text;
    const char* pt = e.position_text;
    auto time_part = [&](FixedField p) {
        return slice(tt, kTimeTextSize, static_cast<size_t>(p.column),
                     static_cast<size_t>(p.width));
    };
    auto position_part = [&](FixedField p) {
        return slice(pt, kPositionTextSize, static_cast<size_t>(p.column),
                     static_cast<size_t>(p.width));
    };
    const bool local = time_zone_local(m);
    put(kDate, time_part(local ? time_text::kLocalDate : time_text::kGmtDate), text);
    const unsigned char method = static_cast<unsigned char>(e.record.location_method);
    // Codes 97 ('a') to 127 count as verified. Otherwise nine blanks are written, to wipe the word
    // left by the quake shown before.
    if (method >= 97 && method <= 127)
        put(kVerified, " VERIFIED", colour_of(m, kColorDataVerified));
    else
        put(kVerified, std::string(static_cast<size_t>(kVerified.width), ' '), text);
    std::string time;
    if (local) {
        // The 12-hour clock's hour, the local minutes, the seconds (the
        // same in every zone), then am or pm and the zone's name.
        time = time_part(time_text::kLocalHour12) + time_part(time_text::kLocalMinutes) +
               time_part(time_text::kGmtSeconds) + time_part(time_text::kLocalMeridiem);
    } else {
        time = time_part(time_text::kGmtClock) + " GMT   ";
    }
    put(kTime, time, text);
    // A record of kind 'G' gets a blank magnitude whatever its position text holds.
    put(kMagnitude,
        e.record.kind == 'G' ? std::string(static_cast<size_t>(kMagnitude.width), ' ')
                             : position_part(position_text::kMagnitude),
        text);
    put(kLongitude, position_part(position_text::kLongitude), text);
    put(kLatitude, position_part(position_text::kLatitude), text);
    put(kDepth, position_part(position_text::kDepth), text);
    // No unit for an unknown depth (its last character a blank).
    const char d = pt[position_text::kDepth.end() - 1];
    // A last character 'A' or a NUL also drops the unit. Both results are two characters wide, so
    // the blanks cover an earlier "km".
    put(kDepthUnit, (d == ' ' || d == 'A' || d == '\0') ? "  " : "km", text);
    // The note ends at column C - 17 or after 53 characters, whichever comes first: 80 columns
    // would allow 56, so 53 holds; 70 columns allow 46.
    const int room = std::min(kNote.width, C - 17 - kNote.column + 1);
    if (room > 0 && notice.empty()) {
        // strnlen bounds the read, so a note that fills its whole array without a NUL is taken
        // correctly.
        std::string note(e.note_text, strnlen(e.note_text, kNoteTextSize));
        if (static_cast<int>(note.size()) > room) note.resize(static_cast<size_t>(room));
        put(kNote, note, text);
    }
}

void set_note_row_notice(Monitor& m, std::string text) {
    std::string& notice = m.panel.note_row_notice;
    if (text == notice) return;
    // The notice is stored before the screen is tested, so one set while the screen is closed or
    // blanked is still there for the next drawing of the panel. Both calls below are needed: one
    // restores the label, the other repaints the row.
    notice = std::move(text);
    if (!screen_is_open() || screen_blanked(m)) return;
    draw_detail_labels(m);
    draw_detail_panel(m);
}

void draw_warning_box(Monitor& m) {
    if (!screen_is_open()) return;
    const int a = L(m).columns - 15, r = L(m).rows - 3;
    const int cw = L(m).cell_width, ch = L(m).cell_height;
    // For 80 by 30 cells of 8 by 16 pixels the box runs from (511, 416) to (639, 460): the height
    // of the three detail rows, ending three pixel rows clear of the status line at 464.
    const int x1 = (a - 1) * cw - 1, x2 = L(m).width - 1;
    const int y1 = (r - 1) * ch, y2 = y1 + 3 * ch - 4;
    fill_screen_rect(x1, y1, x2, y2, colour_of(m, kColorStatusBar));
    draw_edges(x1, y1, x2, y2, 3, 15);  // sunken
    Kit& kit = m.map.kit;
    kit.load_map_font();
    kit.clip_region(x1 + 3, y1 + 3, x2 - 1, y2 - 1);
    kit.text_clip(x1 + 3, y1 + 3, x2 - 1, y2 - 1);
    kit.text_colour(colour_of(m, kColorStatusText), 0);
    kit.draw_text_block(kWarningText);
    // The kit belongs to the map, so the clip is lifted again; otherwise later map drawing would
    // stay confined to this box.
    kit.reset_clip();
}

void draw_status_value(Monitor& m, int column, std::string_view text, bool to_edge) {
    if (!screen_is_open()) return;
    const int cw = L(m).cell_width, ch = L(m).cell_height;
    const int x1 = (column - 1) * cw;
    // Eight cells: column 51 with 8-pixel cells fills pixels 400 to 463. The fill also removes the
    // old value. Text is not cut to the field, so a longer one would run in exclusive-or over
    // whatever stands to its right.
    const int x2 = to_edge ? L(m).width - 2 : x1 + 8 * cw - 1;
    const uint8_t bar = colour_of(m, kColorStatusBar);
    fill_screen_rect(x1, (L(m).rows - 1) * ch, x2, L(m).height - 1, bar);
    put_cell_text(m, L(m).rows, column, text, xor_attribute(colour_of(m, kColorStatusText), bar));
}

void draw_pager_status(Monitor& m) {
    draw_status_value(m, 51, pager_status_word());
}

void draw_list_magnitude(Monitor& m) {
    draw_status_value(m, 11, magnitude_value(m.list.settings().minimum_magnitude));
}

void draw_alarm_field(Monitor& m) {
    draw_status_value(m, 34, alarm_status_text(m));
}

void draw_status_line(Monitor& m) {
    if (!screen_is_open()) return;
    const int R = L(m).rows, C = L(m).columns;
    const uint8_t bar = colour_of(m, kColorStatusBar);
    fill_screen_rect(0, (R - 1) * L(m).cell_height, L(m).width, L(m).height, bar);
    const uint8_t label = xor_attribute(colour_of(m, kColorHeadings), bar);
    // The label columns go with the value columns in the functions above: "Alarm:" fills 28 to 33
    // and its value starts at 34. On 80 columns the pager value ends at 58 and "Clock:" starts at
    // 59. Only the clock's label is written here, not its value.
    put_cell_text(m, R, 3, "Quakes:", label);
    put_cell_text(m, R, 28, "Alarm:", label);
    put_cell_text(m, R, 45, "Pager:", label);
    put_cell_text(m, R, C - 21, "Clock:", label);
    draw_pager_status(m);
    draw_alarm_field(m);
    draw_list_magnitude(m);
}

bool legend_shown(const Monitor& m) {
    return m.panel.legend_shown;
}

void set_legend_shown(Monitor& m, bool on) {
    m.panel.legend_shown = on;
    const int n = list_height_for(m, on);
    ScreenLayout& l = m.panel.layout;
    const int H = l.list_height;
    // An unchanged height skips the list work and just draws the legend, which is what
    // redraw_screen relies on when it passes the current flag back in.
    if (n >= 1 && n <= l.rows - 5 && n != H) {
        remove_cursor_bar(m);
        if (m.window.window_row > n) m.window.window_row = n;  // the window scrolls up
        const int h = l.heading_row, C = l.columns;
        // A shrinking list clears the rows it gives up, scroll column included: from 24 to 12 rows
        // under heading row 2, these are rows 15 to 26. The new height is stored next, because
        // draw_list_frame reads it from the layout.
        if (n < H && screen_is_open()) clear_cells(h + n, C - 16, h + H - 1, C - 1);
        l.list_height = n;
        draw_list_frame(m);
        if (n > H)
            redraw_list(m);
        else
            redraw_list_rows(m);
    }
    if (on && screen_is_open())
        draw_legend_box(m.map, l.columns - 15, l.heading_row + l.list_height + 1);
}

void redraw_screen(Monitor& m) {
    if (!screen_is_open()) return;
    open_menu(m, kMenuNone);  // no pull-down survives the redraw
    remove_cursor_bar(m);
    Painter& p = screen_painter();
    p.reset_viewport();
    reset_text_window();
    p.clear_screen();
    if (menu_bar_shown(m))
        fill_screen_rect(0, 0, L(m).width, L(m).cell_height - 1, colour_of(m, kColorMenuBar));
    draw_title_bar(m);
    draw_list_frame(m);
    set_legend_shown(m, legend_shown(m));
    draw_detail_labels(m);
    draw_warning_box(m);
    redraw_map(m.map);
    // Window row and selection both at 0 are taken as nothing chosen yet, and the last quake in
    // the list is selected; for an empty list the index passed is -1.
    if (m.window.window_row > 0 || m.window.selection > 0)
        redraw_list(m);
    else
        select_index(m, m.list.count() - 1);
    draw_status_line(m);
    if (menu_bar_shown(m)) draw_menu_bar(m);
}

}  // namespace kestra
