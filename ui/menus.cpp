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

}  // namespace kestra
