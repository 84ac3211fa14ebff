#include "ui/monitor.h"

#include <algorithm>
#include <string>

#include "map/places.h"
#include "pager/framing.h"
#include "pager/pager_status.h"
#include "pager/record.h"
#include "platform/screen.h"
#include "ui/message_box.h"
#include "ui/on_message.h"
#include "ui/video.h"

namespace kestra {

namespace {

// The quake list tells the list window (which redraws the map when a quake
// on it went).
class ListWatch final : public ListObserver {
  public:
    explicit ListWatch(Monitor& m) : m_(m) {}
    void list_inserted(int index) override { kestra::list_inserted(m_, index); }
    void list_removed(int index, const QuakeRecord& removed) override {
        kestra::list_removed(m_, index, removed);
    }
    void list_note_changed(int index) override { kestra::list_note_changed(m_, index); }
    void list_reshaped(Reshape how) override { kestra::list_reshaped(m_, how); }

  private:
    Monitor& m_;
};

// A decoded message, once recorded, is shown and sounded.
class MessageWatch final : public PagerObserver {
  public:
    explicit MessageWatch(Monitor& m) : m_(m) {}
    void new_quake(int index, QuakeEvent& event) override { on_new_quake(m_, index, event); }
    void quake_note_changed(int index) override { on_quake_note_changed(m_, index); }

  private:
    Monitor& m_;
};

// At start-up the data file is read on the text screen (standard output);
// once the graphics screen is up (Restore List, a raised history), the
// progress is shown centred on the screen, which the redraw after the
// reading clears.
class ScreenProgress final : public LoadProgress {
  public:
    explicit ScreenProgress(Monitor& m) : m_(m) {}
    void show_start(std::string_view text) override {
        if (!graphics_active()) {
            text_screen_.show_start(text);
            return;
        }
        const TextMetrics& tm = text_metrics();
        reset_text_window();
        set_text_colour(screen_colour(m_, kColorHeadings));
        set_text_position(tm.rows / 2,
                          std::max(1, (tm.columns - static_cast<int>(text.size()) - 6) / 2));
        out_text(text);
        m_.count_place = text_position();
    }
    void show_count(long lines) override {
        if (!graphics_active()) {
            text_screen_.show_count(lines);
            return;
        }
        set_text_position(m_.count_place.row, m_.count_place.column);
        out_text(std::to_string(lines));
    }
    void show_warning(std::string_view text) override {
        // On the graphics screen a file that does not open is passed over
        // silently.
        if (!graphics_active()) text_screen_.show_warning(text);
    }

  private:
    Monitor& m_;
    TextScreenProgress text_screen_;
};

// --- The pager side's hooks (the pager line is one per process) -----------

Monitor& monitor_of(void* user) {
    return *static_cast<Monitor*>(user);
}
bool status_blanked(void* user) {
    return screen_blanked(monitor_of(user));
}
bool clock_local(void* user) {
    return monitor_of(user).time_zone_local;
}
int status_box(void* user, const char* text, int rows, int columns, int64_t timeout_seconds) {
    return show_message_box(monitor_of(user), rows, columns, text, timeout_seconds);
}
// While a message comes in (the framing waits up to half a second for each
// character), the alarm keeps its tones and its flash in time.
int64_t keep_alarm_going(void* user) {
    Monitor& m = monitor_of(user);
    alarm_step(m);
    return alarm_ms_to_next_step(m);
}

}  // namespace

struct Monitor::Observers {
    explicit Observers(Monitor& m) : list(m), messages(m), progress(m), places(m.map) {}
    ListWatch list;
    MessageWatch messages;
    ScreenProgress progress;
    ReferencePlaces places;
};

Monitor::Monitor() : observers_(std::make_unique<Observers>(*this)) {
    archive.data = &data;
    archive.list = &list.settings();
    list.set_observer(&observers_->list);
    list.set_age_colours(&config.ages);
    data.set_load_progress(&observers_->progress);
    // The map draws the list with the configuration's colours, overlays
    // and ages.
    map.quakes = &list;
    map.screen_colours = &config.screen_colors;
    map.configuration_file = &config.file_name;
    map.age_colours = &config.ages;
}

Monitor::~Monitor() {
    // The list and the file outlive the observers by a moment.
    list.set_observer(nullptr);
    data.set_load_progress(nullptr);
    if (takes_pager_messages_) {
        set_program_decoding(ProgramDecoding{});
        clear_pager_status_hooks();
        clear_framing_hooks();
    }
}

void Monitor::take_pager_messages() {
    ProgramDecoding to;
    to.state = &decoder;
    to.list = &list;
    to.data = &data;
    to.places = &observers_->places;
    to.observer = &observers_->messages;
    set_program_decoding(to);

    PagerStatusHooks status;
    status.user = this;
    status.screen_blanked = status_blanked;
    status.clock_shows_local = clock_local;
    status.show_message_box = status_box;
    set_pager_status_hooks(status);

    FramingHooks framing;
    framing.user = this;
    framing.while_waiting = keep_alarm_going;
    set_framing_hooks(framing);
    takes_pager_messages_ = true;
}

}  // namespace kestra
