#include "ui/list_window.h"

#include <algorithm>
#include <string>

#include "core/quake_list.h"
#include "map/map.h"
#include "pager/link.h"
#include "platform/painter.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "platform/text.h"
#include "ui/clock.h"
#include "ui/config.h"
#include "ui/message_box.h"
#include "ui/monitor.h"
#include "ui/options_dialog.h"
#include "ui/screen.h"

namespace kestra {

namespace {

int& S(Monitor& m) {
    return m.window.selection;
}
int& K(Monitor& m) {
    return m.window.window_row;
}
int H(const Monitor& m) {
    return m.panel.layout.list_height;
}
int count(const Monitor& m) {
    return m.list.count();
}

bool can_draw(Monitor& m) {
    return screen_is_open() && !screen_drawing_held(m);
}

void xor_bar(Monitor& m, int row) {
    const ScreenLayout& l = screen_layout(m);
    const int x1 = (l.list_column - 1) * l.cell_width - 1;
    const int x2 = (l.list_column + list_line::kWidth - 1) * l.cell_width - 1;
    const int y1 = (l.heading_row + row - 1) * l.cell_height;
    const int y2 = (l.heading_row + row) * l.cell_height - 2;
    Painter& p = screen_painter();
    PainterStateSaver saver(p);
    p.reset_viewport();
    p.set_write_mode(WriteMode::exclusive_or);
    p.set_colour(screen_colour(m, kColorListCursor));
    for (int y = y1; y <= y2; ++y) p.span(y, x1, x2);
}

void blank_row(Monitor& m, int row) {
    const ScreenLayout& l = screen_layout(m);
    const int y = l.heading_row + row - 1;
    clear_cells(y, l.list_column - 1, y, l.list_column + list_line::kWidth - 2);
}

void draw_end_line(Monitor& m, int row) {
    put_cell_text(m, screen_layout(m).heading_row + row, screen_layout(m).list_column,
                  kEndOfListLine, static_cast<uint8_t>(screen_colour(m, kColorListText) & 0x7F));
}

// The index shown on row 1.
int top_index(Monitor& m) {
    const int top = S(m) - K(m) + 1;
    if (top < 0 || count(m) == 0) return 0;
    return top;
}

// Every row from the window state.
void draw_rows(Monitor& m) {
    const int top = top_index(m);
    for (int r = 1; r <= H(m); ++r) {
        const int i = top + r - 1;
        if (i < count(m))
            draw_list_line(m, r, i);
        else if (i == count(m))
            draw_end_line(m, r);
        else
            blank_row(m, r);
    }
}

// The window after a change of S and K: rows, bar, detail panel and the
// map's marker.
void show_selection(Monitor& m, bool details) {
    if (!can_draw(m)) return;
    remove_cursor_bar(m);
    draw_rows(m);
    show_cursor_bar(m);
    if (details) {
        draw_detail_panel(m);
        highlight_selected(m, true);
    }
}

void show_empty(Monitor& m) {
    S(m) = -1;
    K(m) = 0;
    if (!can_draw(m)) return;
    remove_cursor_bar(m);
    for (int r = 1; r <= H(m); ++r) blank_row(m, r);
    draw_end_line(m, 1);
    draw_detail_panel(m);
}

// The window follows the removal of index a (the count already updated).
void follow_removal(Monitor& m, int a) {
    if (K(m) <= 0) return;
    const int n = count(m);
    const int r = K(m) + a - S(m);
    const bool selected = r == K(m);
    if (a < S(m) || (a == S(m) && a == n)) --S(m);
    if (n == 0) {
        show_empty(m);
        return;
    }
    if (r < 1 || r > H(m)) return;
    if (r < K(m)) {
        --K(m);
    } else if (selected && a == n) {
        --K(m);
    }
    // The last quake selected on the top row: the new last one stands
    // there now, so the window keeps a cursor.
    if (K(m) < 1) K(m) = 1;
    show_selection(m, selected);
}

void redraw_map_and_pointer(Monitor& m) {
    redraw_map(m.map);
    highlight_selected(m, true);
}

}  // namespace

void draw_list_line(Monitor& m, int row, int index) {
    if (!screen_is_open() || index < 0 || index >= count(m)) return;
    const QuakeEntry& e = m.list.entry(index);
    using namespace list_line;
    std::string line(kWidth, ' ');
    const FixedField stamp =
        time_zone_local(m) ? time_text::kLocalListStamp : time_text::kGmtListStamp;
    static_assert(time_text::kGmtListStamp.width == kStamp.width &&
                  position_text::kMagnitude.width == kMagnitude.width);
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
        screen_colour(m, method >= 97 && method <= 127 ? kColorListTextVerified : kColorListText);
    const ScreenLayout& l = screen_layout(m);
    put_cell_text(m, l.heading_row + row, l.list_column, line, static_cast<uint8_t>(colour & 0x7F));
}

void remove_cursor_bar(Monitor& m) {
    if (!m.window.bar_shown) return;
    m.window.bar_shown = false;
    if (screen_is_open()) xor_bar(m, m.window.bar_row);
}

void show_cursor_bar(Monitor& m) {
    if (m.window.bar_shown || K(m) < 1 || K(m) > H(m) || !can_draw(m)) return;
    m.window.bar_shown = true;
    m.window.bar_row = K(m);
    xor_bar(m, m.window.bar_row);
}

bool cursor_bar_shown(const Monitor& m) {
    return m.window.bar_shown;
}
int cursor_bar_row(const Monitor& m) {
    return m.window.bar_shown ? m.window.bar_row : 0;
}

void redraw_list_rows(Monitor& m) {
    if (!can_draw(m)) return;
    remove_cursor_bar(m);
    if (count(m) == 0 && K(m) == 0) {
        for (int r = 1; r <= H(m); ++r) blank_row(m, r);
        draw_end_line(m, 1);
        return;
    }
    draw_rows(m);
    show_cursor_bar(m);
}

void redraw_list(Monitor& m) {
    if (!can_draw(m)) return;
    redraw_list_rows(m);
    draw_detail_panel(m);
    highlight_selected(m, true);
}

void redraw_list_entry(Monitor& m, int index) {
    const int row = K(m) + index - S(m);
    if (K(m) <= 0 || row < 1 || row > H(m) || !can_draw(m)) return;
    const bool bar = m.window.bar_shown;
    remove_cursor_bar(m);
    draw_list_line(m, row, index);
    if (bar) show_cursor_bar(m);
    if (index == S(m)) draw_detail_panel(m);
}

void clear_list_window(Monitor& m) {
    remove_cursor_bar(m);
    if (!can_draw(m)) return;
    for (int r = 1; r <= H(m); ++r) blank_row(m, r);
}

void select_index(Monitor& m, int a) {
    if (count(m) == 0) {
        show_empty(m);
        return;
    }
    if (a < 0 || a >= count(m)) return;
    const int h = H(m);
    int k = K(m);
    const int d = a + k - S(m);
    if (k == 0) {
        k = std::min(h, S(m) >= 0 ? d + 1 : d);
    } else if (d > h) {
        k = h;
    } else if (d >= 1) {
        k = d;
    } else {
        k = 1;
    }
    k = std::clamp(k, 1, std::max(h, 1));
    if (a == count(m) - 1 && k == h && h > 1) k = h - 1;
    K(m) = k;
    S(m) = a;
    show_selection(m, true);
}

void select_previous(Monitor& m) {
    if (S(m) <= 0) {
        sound_signal(kSignalError);
        return;
    }
    --S(m);
    if (K(m) >= 2) --K(m);
    sound_signal(kSignalClick);
    show_selection(m, true);
}

void select_next(Monitor& m) {
    if (S(m) < count(m) - 1) {
        ++S(m);
        if (K(m) < H(m)) ++K(m);
        sound_signal(kSignalClick);
        show_selection(m, true);
        return;
    }
    if (K(m) == H(m) && H(m) > 1) {
        --K(m);
        show_selection(m, false);
    }
    sound_signal(kSignalError);
}

void page_up(Monitor& m) {
    const int top = S(m) - K(m) + 1;
    if (top >= H(m)) {
        S(m) -= H(m);
        redraw_list(m);
        sound_signal(kSignalClick);
    } else if (top > 0) {
        select_index(m, std::max(S(m) - H(m), 0));
        sound_signal(kSignalClick);
    } else if (S(m) > 0) {
        select_index(m, 0);
        sound_signal(kSignalClick);
    } else {
        sound_signal(kSignalError);
    }
}

void page_down(Monitor& m) {
    const int bottom = S(m) + H(m) - K(m);
    const int n = count(m);
    if (bottom < n - H(m)) {
        S(m) += H(m);
        redraw_list(m);
        sound_signal(kSignalClick);
    } else if (n - 1 > bottom) {
        select_index(m, std::min(S(m) + H(m), n - 1));
        sound_signal(kSignalClick);
    } else if (S(m) < n - 1) {
        select_index(m, n - 1);
        sound_signal(kSignalClick);
    } else {
        sound_signal(kSignalError);
    }
}

void list_inserted(Monitor& m, int a) {
    if (K(m) <= 0) return;
    const int r = K(m) + a - S(m);
    if (S(m) >= a) ++S(m);
    if (r < 1 || r > H(m)) return;
    if (a < S(m) && K(m) < H(m)) ++K(m);
    show_selection(m, false);
}

void list_removed(Monitor& m, int a, const QuakeRecord& removed) {
    // Whether the window showed the list before it follows the removal
    // (removing the last quake on the top row takes its cursor row away).
    // The map is asked about the position only when it would be redrawn:
    // not while a file is loaded, when every removal would ask it.
    const bool showing = K(m) != 0;
    const bool on_map = showing && is_on_map(m.map, removed.latitude, removed.longitude);
    follow_removal(m, a);
    if (!on_map || screen_drawing_held(m)) return;
    if (poll_pager(0) != 0)
        m.window.map_redraw_waiting = true;
    else
        redraw_map_and_pointer(m);
}

void redraw_map_after_removals(Monitor& m) {
    if (!m.window.map_redraw_waiting) return;
    if (screen_drawing_held(m) || poll_pager(0) != 0) return;
    m.window.map_redraw_waiting = false;
    redraw_map_and_pointer(m);
}

void list_note_changed(Monitor& m, int index) {
    if (!screen_drawing_held(m) && K(m) != 0) redraw_list_entry(m, index);
}

void list_reshaped(Monitor& m, ListObserver::Reshape how) {
    switch (how) {
        case ListObserver::Reshape::kEmptied:
            S(m) = 0;
            K(m) = 0;
            break;
        case ListObserver::Reshape::kKept:
            S(m) = 0;
            K(m) = 1;
            if (screen_drawing_held(m)) break;
            redraw_list(m);
            redraw_map_and_pointer(m);
            break;
        case ListObserver::Reshape::kExpired:
            K(m) = 0;
            S(m) = 0;
            remove_cursor_bar(m);
            break;
    }
}

int reload_quake_list(Monitor& m) {
    clear_list_window(m);
    const int r = load_quake_list(m.list, m.data);
    if (!screen_drawing_held(m)) redraw_screen(m);
    return r;
}

const QuakeRecord* selected_quake(const Monitor& m) {
    return has_selection(m) ? &m.list.record(m.window.selection) : nullptr;
}

void highlight_selected(Monitor& m, bool show) {
    highlight_selected(m.map, selected_quake(m), show);
}

bool has_selection(const Monitor& m) {
    const int s = m.window.selection;
    return s >= 0 && s < m.list.count();
}

}  // namespace kestra
