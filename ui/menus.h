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

}  // namespace kestra
