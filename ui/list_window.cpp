/*
 * Keeps the scrolling list of quakes, its cursor bar and the selection in step with the quake
 * list. The window is held as two numbers there, the selected index S and its row K, and the index
 * on row 1 follows as S - K + 1. Selecting, paging, inserting and removing change these numbers
 * first and then paint. Painting is skipped while drawing is held, but the numbers still move, so
 * a later redraw shows the right rows.
 */
#include "ui/list_window.h"

#include <algorithm>
#include <string>

#include "core/quake_list.h"
#include "map/map.h"
#include "platform/painter.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "platform/text.h"
#include "ui/clock.h"
#include "ui/config.h"
#include "ui/message_box.h"
#include "ui/options_dialog.h"
#include "ui/screen.h"

namespace kestra {

namespace {

struct CursorBar {
    bool shown = false;
    int row = 0;  // window row it was drawn on
};
CursorBar g_bar;

int& S() {
    return quake_list().selection;
}
int& K() {
    return quake_list().window_row;
}
int H() {
    return screen_layout().list_height;
}
int count() {
    return quake_list_allocated() ? quake_list().count : 0;
}

bool can_draw() {
    return screen_is_open() && !screen_drawing_held();
}

void xor_bar(int row) {
    const ScreenLayout& l = screen_layout();
    const int x1 = (l.list_column - 1) * l.cell_width - 1;
    const int x2 = (l.list_column + list_line::kWidth - 1) * l.cell_width - 1;
    const int y1 = (l.heading_row + row - 1) * l.cell_height;
    const int y2 = (l.heading_row + row) * l.cell_height - 2;
    Painter& p = screen_painter();
    PainterStateSaver saver(p);
    p.reset_viewport();
    p.set_write_mode(WriteMode::exclusive_or);
    p.set_colour(screen_colour(kColorListCursor));
    for (int y = y1; y <= y2; ++y) p.span(y, x1, x2);
}

// clear_cells gets row and columns one lower than put_cell_text does for the same place.
void blank_row(int row) {
    const ScreenLayout& l = screen_layout();
    const int y = l.heading_row + row - 1;
    clear_cells(y, l.list_column - 1, y, l.list_column + list_line::kWidth - 2);
}

void draw_end_line(int row) {
    put_cell_text(screen_layout().heading_row + row, screen_layout().list_column, kEndOfListLine,
                  static_cast<uint8_t>(screen_colour(kColorListText) & 0x7F));
}

// The index shown on row 1.
int top_index() {
    const int top = S() - K() + 1;
    if (top < 0 || count() == 0) return 0;
    return top;
}

// Every row from the window state.
void draw_rows() {
    const int top = top_index();
    for (int r = 1; r <= H(); ++r) {
        const int i = top + r - 1;
        if (i < count())
            draw_list_line(r, i);
        else if (i == count())
            draw_end_line(r);
        else
            blank_row(r);
    }
}

// The window after a change of S and K: rows, bar, detail panel and the
// map's marker.
void show_selection(bool details) {
    if (!can_draw()) return;
    remove_cursor_bar();
    draw_rows();
    show_cursor_bar();
    if (details) {
        draw_detail_panel();
        highlight_selected(true);
    }
}

// S and K are set before the drawing check, so the empty state holds even when nothing can be
// painted.
void show_empty() {
    S() = -1;
    K() = 0;
    if (!can_draw()) return;
    remove_cursor_bar();
    for (int r = 1; r <= H(); ++r) blank_row(r);
    draw_end_line(1);
    draw_detail_panel();
}

}  // namespace

void draw_list_line(int row, int index) {
    if (!screen_is_open() || index < 0 || index >= count()) return;
    const QuakeEntry& e = list_entry(index);
    using namespace list_line;
    std::string line(kWidth, ' ');
    const FixedField stamp =
        time_zone_local() ? time_text::kLocalListStamp : time_text::kGmtListStamp;
    static_assert(time_text::kGmtListStamp.width == kStamp.width &&
                  position_text::kMagnitude.width == kMagnitude.width);
    // A NUL in the stamp becomes a space and the copying goes on, unlike the texts below, which
    // end at their first NUL.
    for (int i = 0; i < kStamp.width; ++i) {
        const char c = e.time_text[stamp.column + i];
        line[static_cast<size_t>(kStamp.column + i)] = c ? c : ' ';
    }
    // Characters of an entry text into the line, up to its first NUL.
    auto copy = [&](const char* text, FixedField from, FixedField to) {
        for (int i = 0; i < to.width; ++i) {
            const char c = text[from.column + i];
            if (c == '\0') break;
            line[static_cast<size_t>(to.column + i)] = c;
        }
    };
    if (e.record.kind == 'G') {
        line[kMark.column] = kReadingMark;
        copy(e.note_text, {0, kReading.width}, kReading);
    } else {
        copy(e.position_text, position_text::kMagnitude, kMagnitude);
        if (e.record.kind == 'C') line[kMark.column] = kCentroidMark;
    }
    const unsigned char method = static_cast<unsigned char>(e.record.location_method);
    const int colour =
        screen_colour(method >= 97 && method <= 127 ? kColorListTextVerified : kColorListText);
    const ScreenLayout& l = screen_layout();
    put_cell_text(l.heading_row + row, l.list_column, line, static_cast<uint8_t>(colour & 0x7F));
}

// Works on the recorded row, not on K, because callers have often changed K already.
void remove_cursor_bar() {
    if (!g_bar.shown) return;
    g_bar.shown = false;
    if (screen_is_open()) xor_bar(g_bar.row);
}

void show_cursor_bar() {
    if (g_bar.shown || K() < 1 || K() > H() || !can_draw()) return;
    g_bar.shown = true;
    g_bar.row = K();
    xor_bar(g_bar.row);
}

bool cursor_bar_shown() {
    return g_bar.shown;
}
int cursor_bar_row() {
    return g_bar.shown ? g_bar.row : 0;
}
// Drops the record without painting: once the screen has been wiped, an exclusive-or would draw a
// bar instead of lifting one.
void forget_cursor_bar() {
    g_bar = CursorBar{};
}

void redraw_list_rows() {
    if (!can_draw()) return;
    remove_cursor_bar();
    if (count() == 0 && K() == 0) {
        for (int r = 1; r <= H(); ++r) blank_row(r);
        draw_end_line(1);
        return;
    }
    draw_rows();
    show_cursor_bar();
}

void redraw_list() {
    if (!can_draw()) return;
    redraw_list_rows();
    draw_detail_panel();
    highlight_selected(true);
}

// The bar is lifted before the line is drawn and comes back only if it was showing.
void redraw_list_entry(int index) {
    const int row = K() + index - S();
    if (K() <= 0 || row < 1 || row > H() || !can_draw()) return;
    const bool bar = g_bar.shown;
    remove_cursor_bar();
    draw_list_line(row, index);
    if (bar) show_cursor_bar();
    if (index == S()) draw_detail_panel();
}

void clear_list_window() {
    remove_cursor_bar();
    if (!can_draw()) return;
    for (int r = 1; r <= H(); ++r) blank_row(r);
}

void select_index(int a) {
    if (count() == 0) {
        show_empty();
        return;
    }
    if (a < 0 || a >= count()) return;
    const int h = H();
    int k = K();
    // The row the quake would have if the window stood still; outside 1 to h, the window scrolls
    // just far enough. With h 10, S 4 and K 5, index 12 gives 13, so it lands on row 10 and the
    // top becomes 3.
    const int d = a + k - S();
    if (k == 0) {
        k = std::min(h, S() >= 0 ? d + 1 : d);
    } else if (d > h) {
        k = h;
    } else if (d >= 1) {
        k = d;
    } else {
        k = 1;
    }
    k = std::clamp(k, 1, std::max(h, 1));
    // Leaves the bottom row free for the end-of-list line.
    if (a == count() - 1 && k == h && h > 1) k = h - 1;
    K() = k;
    S() = a;
    show_selection(true);
}

void select_previous() {
    if (S() <= 0) {
        sound_signal(kSignalError);
        return;
    }
    --S();
    if (K() >= 2) --K();
    sound_signal(kSignalClick);
    show_selection(true);
}

void select_next() {
    if (S() < count() - 1) {
        ++S();
        if (K() < H()) ++K();
        sound_signal(kSignalClick);
        show_selection(true);
        return;
    }
    // Already on the last quake at the bottom row: the window moves up one line to show the
    // end-of-list line, and the error still sounds.
    if (K() == H() && H() > 1) {
        --K();
        show_selection(false);
    }
    sound_signal(kSignalError);
}

void page_up() {
    const int top = S() - K() + 1;
    // A full page lies above, so K stays and the window moves whole. With less above, the
    // selection goes to row 1.
    if (top >= H()) {
        S() -= H();
        redraw_list();
        sound_signal(kSignalClick);
    } else if (top > 0) {
        select_index(std::max(S() - H(), 0));
        sound_signal(kSignalClick);
    } else if (S() > 0) {
        select_index(0);
        sound_signal(kSignalClick);
    } else {
        sound_signal(kSignalError);
    }
}

void page_down() {
    const int bottom = S() + H() - K();
    const int n = count();
    // With H 10, 25 quakes, S 3 and K 4, bottom is 9, below 15, so S becomes 13 on the same row.
    // Next, bottom is 19: S becomes 23 on row 10, then 24 on row 9.
    if (bottom < n - H()) {
        S() += H();
        redraw_list();
        sound_signal(kSignalClick);
    } else if (n - 1 > bottom) {
        select_index(std::min(S() + H(), n - 1));
        sound_signal(kSignalClick);
    } else if (S() < n - 1) {
        select_index(n - 1);
        sound_signal(kSignalClick);
    } else {
        sound_signal(kSignalError);
    }
}

void list_inserted(int a) {
    if (K() <= 0) return;
    // The row the new quake takes. Above the window, moving S alone keeps the same quakes in view,
    // so nothing is redrawn. Inside it, with S 5 and K 3, inserting at 4 gives S 6 and K 4, and
    // the top stays 3.
    const int r = K() + a - S();
    if (S() >= a) ++S();
    if (r < 1 || r > H()) return;
    if (a < S() && K() < H()) ++K();
    show_selection(false);
}

void list_removed(int a) {
    if (K() <= 0) return;
    const int n = count();
    const int r = K() + a - S();
    const bool selected = r == K();
    // The count is already lowered here, so a equal to n means the last quake went and the
    // selection must step back. Otherwise a removed selection passes to the quake that moved into
    // its index.
    if (a < S() || (a == S() && a == n)) --S();
    if (n == 0) {
        show_empty();
        return;
    }
    if (r < 1 || r > H()) return;
    if (r < K()) {
        --K();
    } else if (selected && a == n) {
        --K();
    }
    // The last quake selected on the top row: the new last one stands
    // there now, so the window keeps a cursor.
    if (K() < 1) K() = 1;
    show_selection(selected);
}

}  // namespace kestra
