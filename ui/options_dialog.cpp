#include "ui/options_dialog.h"

namespace kestra {

namespace {
bool g_local = true;
}

// Placeholder until the dialog lands.
void show_options_dialog(bool) {}

void set_time_zone_local(bool on) {
    g_local = on;
}
bool time_zone_local() {
    return g_local;
}

}  // namespace kestra
