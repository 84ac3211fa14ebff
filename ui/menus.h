// The menu bar and its pull-down menus: whether the bar is shown.
#pragma once

namespace kestra {

struct MenuSettings {
    bool menu_bar_shown = true;  // /NOM switches it off
};

MenuSettings& menu_settings();
void reset_menu_settings();

void set_menu_bar_shown(bool on);
bool menu_bar_shown();

// The pull-downs: 0 none, 1 Edit, 2 View, 3 Tools, 4 Help.  open_menu
// returns the menu open afterwards (the same number again closes it).
int open_menu(int menu);
int open_menu_number();
// Hands a key byte to the open menu's letter handler, or with no menu open
// to the menu bar's (which opens the pull-down of that letter).
void menu_key(int key);

}  // namespace kestra
