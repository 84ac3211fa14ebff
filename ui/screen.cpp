#include "ui/screen.h"

namespace kestra {

namespace {
ScreenLayout g_layout;
bool g_legend_shown = false;
}  // namespace

const ScreenLayout& screen_layout() {
    return g_layout;
}

// Placeholders until the screen lands.
void compute_layout() {}
void redraw_screen() {}
void draw_title_bar() {}
void draw_menu_bar() {}
void draw_detail_labels() {}
void draw_detail_panel() {}
void draw_warning_box() {}
void draw_status_line() {}
void draw_pager_status() {}
void draw_list_magnitude() {}
void draw_status_value(int, std::string_view, bool) {}
void set_legend_shown(bool on) {
    g_legend_shown = on;
}
bool legend_shown() {
    return g_legend_shown;
}

}  // namespace kestra
