#include "ui/hooks.h"

#include <algorithm>
#include <string>

#include "core/list_file.h"
#include "core/program_info.h"
#include "core/quake_list.h"
#include "map/map.h"
#include "map/places.h"
#include "pager/decoders.h"
#include "pager/framing.h"
#include "pager/link.h"
#include "pager/pager_status.h"
#include "pager/record.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "ui/alarm.h"
#include "ui/alarm_notice.h"
#include "ui/clock.h"
#include "ui/config.h"
#include "ui/list_window.h"
#include "ui/menus.h"
#include "ui/message_box.h"
#include "ui/options_dialog.h"
#include "ui/screen.h"
#include "ui/video.h"

namespace kestra {

namespace {

// --- The quake list --------------------------------------------------------

void on_inserted(void*, int index) {
    list_inserted(index);
}
void on_removed(void*, int index) {
    list_removed(index);
}
bool on_map(void*, float latitude, float longitude) {
    return is_on_map(program_map(), latitude, longitude);
}
void map_redraw(void*) {
    redraw_map();
    highlight_selected(true);
}
void list_and_map_redraw(void*) {
    if (screen_drawing_held()) return;
    redraw_list();
    redraw_map();
    highlight_selected(true);
}
void row_redraw(void*, int index) {
    redraw_list_entry(index);
}
void bar_off(void*) {
    remove_cursor_bar();
}
void window_clear(void*) {
    clear_list_window();
}
void screen_redraw(void*) {
    if (!screen_drawing_held()) redraw_screen();
}
// No drawing while the screen is blanked or a question takes messages in.
bool blanked(void*) {
    return screen_drawing_held();
}
bool pager_waiting(void*) {
    return poll_pager(0) != 0;
}
int colour_by_age(void*, int32_t days) {
    return age_colour(days);
}

// --- The decoders ----------------------------------------------------------

const ReferencePlaces kPlaces{program_map()};

// Keys typed before a new quake shows do not act on it.  Keys typed while
// its message came in stay: under a feed that never pauses every key would
// be lost otherwise, and Quit or Esc would never be heard.  Nor does the
// answer to an open question go: it was typed for the question.
void discard_typed_keys() {
    if (question_open()) return;
    if (const std::optional<uint64_t> mark = message_key_mark())
        discard_keys_before(*mark);
    else
        discard_keys();
}

// What a decoded message shows and sounds.
class ScreenReactions final : public PagerObserver {
  public:
    void new_quake(int index, QuakeEvent& event) override {
        // The map marks the new quake, the list selects it, then the alarm.
        // Under a question (and on the blanked screen) the map waits.
        if (!screen_drawing_held()) {
            highlight_selected(false);
            plot_quake(program_map(), index);
        }
        select_index(index);
        alarm_for_new_quake(alarm_notice(), index, event);
        discard_typed_keys();
    }
    void quake_note_changed(int index) override {
        // While the screen shows the list, a comment on a large quake
        // sounds the alarm again.
        if (screen_drawing_held() || quake_list().window_row == 0) return;
        alarm_for_changed_note(alarm_notice(), index);
        discard_typed_keys();
    }
};
ScreenReactions g_reactions;

// --- The pager status ------------------------------------------------------

bool clock_local(void*) {
    return time_zone_local();
}
int message_box(void*, const char* text, int rows, int columns, int64_t timeout_seconds) {
    return show_message_box(rows, columns, text, timeout_seconds);
}

// --- The live framing ------------------------------------------------------

// While a message comes in (the framing waits up to half a second for each
// character), the alarm keeps its tones and its flash in time.
int64_t keep_alarm_going(void*) {
    alarm_step();
    return alarm_ms_to_next_step();
}

// --- The program information box -----------------------------------------

int information_box(int rows, int columns, const std::string& text, int32_t timeout_seconds) {
    return show_message_box(rows, columns, text.c_str(), timeout_seconds);
}
const ProgramInfoHook kProgramInfo{information_box, pager_characters_lost};

// --- Reading the list data file ---------------------------------------------

// At start-up the file is read on the text screen (standard output); once
// the graphics screen is up (Restore List, a raised history), the progress
// is shown centred on the screen, which the redraw after the reading clears.
TextPosition g_count_place{1, 1};

void reading_start(void* user, std::string_view text) {
    if (!graphics_active()) {
        text_screen_progress().show_start(user, text);
        return;
    }
    const TextMetrics& m = text_metrics();
    reset_text_window();
    set_text_colour(screen_colour(kColorHeadings));
    set_text_position(m.rows / 2, std::max(1, (m.columns - static_cast<int>(text.size()) - 6) / 2));
    out_text(text);
    g_count_place = text_position();
}
void reading_count(void* user, long lines) {
    if (!graphics_active()) {
        text_screen_progress().show_count(user, lines);
        return;
    }
    set_text_position(g_count_place.row, g_count_place.column);
    out_text(std::to_string(lines));
}
void reading_end(void* user) {
    if (!graphics_active()) text_screen_progress().show_end(user);
}
void reading_warning(void* user, std::string_view text) {
    // On the graphics screen a file that does not open is passed over silently.
    if (!graphics_active()) text_screen_progress().show_warning(user, text);
}

}  // namespace

void register_screen_hooks() {
    QuakeListHooks list = quake_list_hooks();
    list.list_inserted = on_inserted;
    list.list_removed = on_removed;
    list.is_on_map = on_map;
    list.redraw_map = map_redraw;
    list.redraw_list_and_map = list_and_map_redraw;
    list.redraw_row = row_redraw;
    list.remove_cursor_bar = bar_off;
    list.clear_list_window = window_clear;
    list.redraw_screen = screen_redraw;
    list.screen_blanked = blanked;
    list.pager_input_waiting = pager_waiting;
    list.age_colour = colour_by_age;
    set_quake_list_hooks(list);

    set_program_decoding(&kPlaces, &g_reactions);

    PagerStatusHooks status;
    status.screen_blanked = blanked;
    status.clock_shows_local = clock_local;
    status.show_message_box = message_box;
    set_pager_status_hooks(status);

    set_program_info_hook(&kProgramInfo);

    FramingHooks framing;
    framing.while_waiting = keep_alarm_going;
    set_framing_hooks(framing);

    // The map draws with the configuration's colours, overlays and ages.
    MapContext& map = program_map();
    map.screen_colours = &config_state().screen_colors;
    map.configuration_file = &configuration_file_name();
    map.age_colours = &config_state().ages;

    LoadProgressHooks reading;
    reading.show_start = reading_start;
    reading.show_count = reading_count;
    reading.show_end = reading_end;
    reading.show_warning = reading_warning;
    set_load_progress_hooks(reading);
}

}  // namespace kestra
