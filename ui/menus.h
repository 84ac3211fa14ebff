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

// The pull-down of a menu bar letter (E, V, T, H in either case), or
// kMenuNone for another.
int menu_of_letter(int letter);

// The words of the menu bar (row 1): each word's highlighted letter, the
// column it stands at (the word's first) and the word's length.
struct MenuBarWord {
    char letter;
    int column, length;
};
inline constexpr MenuBarWord kMenuBarWords[] = {{'E', 3, 4},  {'V', 9, 4},  {'O', 15, 7},
                                                {'T', 24, 5}, {'H', 31, 4}, {'Q', 37, 5}};
// The letter of the menu bar's word at a column of row 1; 0 between words.
int menu_bar_letter_at(int column);
// What runs the item on row `row` (1-based) of a pull-down: its letter, or
// kMenuExtendedItem plus the scan code of the extended key that runs it
// (Delete Quake: Del; Zoom Out: Alt+Z); 0 when there is no such item.
inline constexpr int kMenuExtendedItem = 0x100;
int menu_item_key(int menu, int row);

// The pull-down's box in pixels (inclusive corners), by the screen's text
// metrics; false for a number that is not a menu.
bool menu_box(int menu, int& x1, int& y1, int& x2, int& y2);

// The exit step: releases the saved area of a menu left open.
void release_menu_area(Monitor& m);

}  // namespace kestra
