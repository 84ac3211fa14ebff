// The options dialog, and the time-zone setting it owns (the list, the
// detail panel and the clock show GMT or local time by it).
#pragma once

namespace kestra {

void show_options_dialog(bool editable);

// 0 = GMT, 1 = local (the default).
void set_time_zone_local(bool on);
bool time_zone_local();

}  // namespace kestra
