#include "ui/main_loop.h"

namespace kestra {

namespace {
MainLoopSettings g_settings;
}

MainLoopSettings& main_loop_settings() {
    return g_settings;
}
void reset_main_loop_settings() {
    g_settings = MainLoopSettings{};
}

void set_edit_allowed(bool on) {
    g_settings.edit_allowed = on;
}
bool edit_allowed() {
    return g_settings.edit_allowed;
}
void set_quit_allowed(bool on) {
    g_settings.quit_allowed = on;
}
bool quit_allowed() {
    return g_settings.quit_allowed;
}

}  // namespace kestra
