#include "ui/mouse.h"

#include "core/quake_list.h"
#include "map/map.h"
#include "platform/floor_div.h"
#include "platform/speaker.h"
#include "ui/alarm.h"
#include "ui/list_window.h"
#include "ui/main_loop.h"
#include "ui/menus.h"
#include "ui/monitor.h"
#include "ui/screen.h"

namespace kestra {

namespace {

// The text cell (1-based row and column) under a pixel.
struct Cell {
    int row = 0, column = 0;
};
Cell cell_at(const Monitor& m, int x, int y) {
    const ScreenLayout& l = screen_layout(m);
    return {floor_div(y, l.cell_height) + 1, floor_div(x, l.cell_width) + 1};
}

bool on_menu_bar(const Monitor& m, const Cell& c) {
    return menu_bar_shown(m) && c.row == 1;
}

// The menu bar's word: a menu opens (or, open already, closes), Options and
// Quit! act as their keys.
void menu_bar_click(Monitor& m, int column) {
    const int letter = menu_bar_letter_at(column);
    if (letter == 'O' || letter == 'Q')
        dispatch_key(m, static_cast<uint8_t>(letter));
    else
        open_menu(m, menu_of_letter(letter));  // between the words: none
}

// With a pull-down open: its items run, the menu bar's words act, anything
// else closes it.
void open_menu_mouse(Monitor& m, const MouseAction& a, const Cell& c) {
    const int menu = open_menu_number(m);
    if (a.kind != MouseAction::Kind::click) {
        open_menu(m, kMenuNone);
        return;
    }
    if (on_menu_bar(m, c)) {
        menu_bar_click(m, c.column);
        return;
    }
    int x1, y1, x2, y2;
    if (!menu_box(menu, x1, y1, x2, y2) || a.x < x1 || a.x > x2 || a.y < y1 || a.y > y2) {
        open_menu(m, kMenuNone);
        return;
    }
    // Item rows stand from screen row 2; the frame and the shadow run nothing.
    const int key = menu_item_key(menu, c.row - 1);
    if (key >= kMenuExtendedItem)
        dispatch_extended_key(m, static_cast<uint8_t>(key - kMenuExtendedItem));
    else if (key != 0)
        dispatch_key(m, static_cast<uint8_t>(key));
}

// The list window's row (1 ... H) under a cell, or 0; `scroll` tells the
// scroll column beside it.
int list_row(const Monitor& m, const Cell& c, bool& scroll) {
    const ScreenLayout& l = screen_layout(m);
    const int r = c.row - l.heading_row;
    if (r < 1 || r > l.list_height) return 0;
    scroll = c.column == l.columns;
    if (!scroll && (c.column < l.list_column || c.column > l.columns - 1)) return 0;
    return r;
}

void list_click(Monitor& m, int row, bool scroll) {
    const int K = m.window.window_row;
    if (scroll) {
        if (row == 1)
            select_previous(m);
        else if (row == screen_layout(m).list_height)
            select_next(m);
        else if (row < K)
            page_up(m);
        else if (row > K)
            page_down(m);
        return;
    }
    if (K <= 0) return;
    const int index = m.window.selection - K + row;
    if (index >= 0 && index < m.list.count()) select_index(m, index);
}

void list_wheel(Monitor& m, int steps) {
    for (; steps > 0; --steps) select_previous(m);
    for (; steps < 0; ++steps) select_next(m);
}

// The map point (relative to the map rectangle) under a pixel, and whether
// it is on the map.
bool map_point(const Monitor& m, int x, int y, Point& p) {
    const MapRect& r = m.map.rect;
    p = {x - r.left, y - r.top};
    return m.map.view.valid && x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

void map_click(Monitor& m, Point p, int clicks) {
    const int index = quake_near(m.map, p, kQuakePickRadius);
    if (index < 0) return;
    select_index(m, index);
    if (clicks < 2) return;
    const QuakeRecord& r = m.list.record(index);
    if (!centre_view(m.map, selected_quake(m), r.latitude, r.longitude)) sound_signal(kSignalError);
}

void map_wheel(Monitor& m, Point p, int steps) {
    const bool in = steps > 0;
    for (int n = in ? steps : -steps; n > 0; --n) {
        if (!zoom_around(m.map, selected_quake(m), p, in)) {
            sound_signal(kSignalError);
            break;
        }
    }
    // As after the zoom keys: what was typed (or turned) during the redraw
    // is dropped.
    discard_keys();
}

}  // namespace

void dispatch_mouse(Monitor& m, const MouseAction& a) {
    const Cell c = cell_at(m, a.x, a.y);
    if (open_menu_number(m) != kMenuNone) {
        open_menu_mouse(m, a, c);
        return;
    }
    // The selection stays while the alarm sounds, as with the keys.
    const bool navigation_blocked = alarm_sounding(m);
    bool scroll = false;
    const int row = list_row(m, c, scroll);
    Point p;
    const bool on_map = map_point(m, a.x, a.y, p);
    switch (a.kind) {
        case MouseAction::Kind::click:
            if (on_menu_bar(m, c))
                menu_bar_click(m, c.column);
            else if (row > 0 && !navigation_blocked)
                list_click(m, row, scroll);
            else if (on_map && !navigation_blocked)
                map_click(m, p, a.clicks);
            break;
        case MouseAction::Kind::wheel:
            if (row > 0 && !navigation_blocked)
                list_wheel(m, a.steps);
            else if (on_map)
                map_wheel(m, p, a.steps);
            break;
        case MouseAction::Kind::drag:
            if (on_map && !move_view(m.map, selected_quake(m), p,
                                     {a.end_x - m.map.rect.left, a.end_y - m.map.rect.top}))
                sound_signal(kSignalError);
            break;
    }
}

}  // namespace kestra
