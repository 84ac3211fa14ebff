#include "ui/menus.h"

namespace kestra {

namespace {
MenuSettings g_settings;
}

MenuSettings& menu_settings() {
    return g_settings;
}
void reset_menu_settings() {
    g_settings = MenuSettings{};
}

void set_menu_bar_shown(bool on) {
    g_settings.menu_bar_shown = on;
}
bool menu_bar_shown() {
    return g_settings.menu_bar_shown;
}

// Placeholders until the menus land.
int open_menu(int) {
    return 0;
}
int open_menu_number() {
    return 0;
}
void menu_key(int) {}

}  // namespace kestra
