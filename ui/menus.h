// The menu bar and its pull-down menus: whether the bar is shown, the four
// pull-downs (Edit, View, Tools, Help) with their items, letters and check
// marks, the letter handlers and the commands they run.
#pragma once

#include "platform/painter.h"

namespace kestra {

struct Monitor;

struct MenuSettings {
    bool menu_bar_shown = true;  // /NOM switches it off
};

void set_menu_bar_shown(Monitor& m, bool on);
bool menu_bar_shown(const Monitor& m);

enum MenuNumber : int {
    kMenuNone = 0,
    kMenuEdit = 1,
    kMenuView = 2,
    kMenuTools = 3,
    kMenuHelp = 4
};

// The open pull-down and the screen area under it, kept while it is open.
struct MenuState {
    int open = kMenuNone;
    bool saved = false;
    Image area;
    Point corner;
};
// The pull-downs: 0 none, 1 Edit, 2 View, 3 Tools, 4 Help.  open_menu
// returns the menu open afterwards (the same number again closes it).
int open_menu(Monitor& m, int menu);
int open_menu_number(const Monitor& m);
// Hands a key byte to the open menu's letter handler, or with no menu open
// to the menu bar's (which opens the pull-down of that letter).
void menu_key(Monitor& m, int key);

// The pull-down's box in pixels (inclusive corners), by the screen's text
// metrics; false for a number that is not a menu.
bool menu_box(int menu, int& x1, int& y1, int& x2, int& y2);

// The exit step: releases the saved area of a menu left open.
void release_menu_area(Monitor& m);

}  // namespace kestra
