#include "ui/on_message.h"

#include <cstdint>
#include <optional>

#include "map/map.h"
#include "pager/framing.h"
#include "platform/keyboard.h"
#include "ui/alarm_notice.h"
#include "ui/list_window.h"
#include "ui/message_box.h"
#include "ui/monitor.h"

namespace kestra {

namespace {

// Keys typed before a new quake shows do not act on it.  Keys typed while
// its message came in stay: under a feed that never pauses every key would
// be lost otherwise, and Quit or Esc would never be heard.  Nor does the
// answer to an open question go: it was typed for the question.
void discard_typed_keys(const Monitor& m) {
    if (question_open(m)) return;
    if (const std::optional<uint64_t> mark = message_key_mark())
        discard_keys_before(*mark);
    else
        discard_keys();
}

}  // namespace

void on_new_quake(Monitor& m, int index, const QuakeEvent& event) {
    // The map marks the new quake, the list selects it, then the alarm.
    // Under a question (and on the blanked screen) the map waits.
    if (!screen_drawing_held(m)) {
        highlight_selected(m, false);
        plot_quake(m.map, index);
    }
    select_index(m, index);
    alarm_for_new_quake(m, index, event);
    discard_typed_keys(m);
}

void on_quake_note_changed(Monitor& m, int index) {
    // While the screen shows the list, a comment on a large quake sounds
    // the alarm again.
    if (screen_drawing_held(m) || m.window.window_row == 0) return;
    alarm_for_changed_note(m, index);
    discard_typed_keys(m);
}

}  // namespace kestra
