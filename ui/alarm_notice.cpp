#include "ui/alarm_notice.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/list_replay.h"
#include "core/quake_list.h"
#include "map/graticule.h"
#include "pager/decoders.h"
#include "platform/clock.h"
#include "platform/detached_command.h"
#include "platform/floor_div.h"
#include "ui/alarm.h"
#include "ui/alarm_tones.h"
#include "ui/screen.h"

namespace kestra {

namespace {

// The monitor's one notice (its rules come from the configuration).
AlarmNotice g_notice;

int local_minute_of_day() {
    BrokenDownTime t;
    if (!local_time(now_seconds(), t)) return 0;
    return t.hour * 60 + t.minute;
}

std::string_view note_of(int index) {
    const QuakeEntry& e = list_entry(index);
    return std::string_view(e.note_text, strnlen(e.note_text, kNoteTextSize));
}

// Tells on standard error how a notification command failed; called on the
// thread that waited for it.
void tell_command_end(const CommandEnd& end) {
    const std::string what = describe_command_end(end);
    if (!what.empty()) std::fprintf(stderr, "kestra: notification command %s\n", what.c_str());
}

// Sounds the alarm of the decided level for the quake at `index`; with an
// [alarm] section the note row says why and the command runs.
void sound(AlarmNotice& n, const AlarmDecision& d, int index, const QuakeEvent& event) {
    if (d.level == AlarmLevel::none || !alarm_enabled()) return;
    // The keys are the caller's to drop (those typed while the message came
    // in stay).
    start_alarm(alarm_pattern(d.level, d.sounds), false);
    if (!n.rules.configured) return;
    const QuakeRecord& r = list_record(index);
    const double magnitude =
        r.kind == 'G' || r.magnitude == kNoMagnitude ? kUnknownReal : r.magnitude * 0.1;
    n.why = alarm_why_text(d, n.rules, magnitude, note_of(index), distance_unit_name(nullptr));
    set_note_row_notice(n.why);
    if (!n.rules.command.empty()) {
        // The merge counts a quake without a magnitude as 0.0; the command
        // is told it has none.
        QuakeEvent told = event;
        if (r.magnitude == kNoMagnitude) told.magnitude = kUnknownReal;
        start_detached_command(n.rules.command, alarm_command_environment(d, told, note_of(index)),
                               tell_command_end);
    }
}

AlarmQuake quake_of(const QuakeRecord& r, double latitude, double longitude, double magnitude) {
    AlarmQuake q;
    q.latitude = latitude;
    q.longitude = longitude;
    q.magnitude = r.magnitude == kNoMagnitude ? kUnknownReal : magnitude;
    q.ground_motion = r.kind == 'G';
    return q;
}

// The event that a list record keeps, for the command's values.
QuakeEvent event_of(const QuakeRecord& r) {
    QuakeEvent e;
    e.latitude = r.latitude;
    e.longitude = r.longitude;
    if (r.depth != record_depth(kUnknownReal)) e.depth = r.depth * 0.1;
    if (r.magnitude != kNoMagnitude) e.magnitude = r.magnitude * 0.1;
    std::memcpy(e.id, r.id, sizeof e.id);
    e.kind = r.kind;
    if (!gmt_time(floor_div(event_unix_ms(r), 1000), e.gmt)) e.gmt.year = kUnknownInt;
    return e;
}

}  // namespace

AlarmNotice& alarm_notice() {
    return g_notice;
}
void reset_alarm_notice() {
    g_notice = AlarmNotice{};
}

void alarm_for_new_quake(AlarmNotice& n, int index, const QuakeEvent& event) {
    // The merge counts a quake without a magnitude as 0.0; the list keeps
    // that it has none.
    const AlarmQuake q =
        quake_of(list_record(index), event.latitude, event.longitude, event.magnitude);
    const MagnitudeRule rule{alarm_magnitude(), decoder_settings().ground_motion_alarm};
    sound(n, decide_alarm(n.rules, q, rule, local_minute_of_day()), index, event);
}

void alarm_for_changed_note(AlarmNotice& n, int index) {
    const QuakeRecord& r = list_record(index);
    if (r.magnitude == kNoMagnitude) return;
    // A comment sounds the alarm again by the magnitude the list keeps, for
    // a ground-motion point too (its size).
    const double magnitude = r.magnitude * 0.1;
    const AlarmQuake q = quake_of(r, r.latitude, r.longitude, magnitude);
    const MagnitudeRule rule{alarm_magnitude(), magnitude >= alarm_magnitude()};
    sound(n, decide_alarm(n.rules, q, rule, local_minute_of_day()), index, event_of(r));
}

void keep_alarm_why(AlarmNotice& n) {
    if (!n.why.empty() && !alarm_sounding()) end_alarm_why(n);
}

void end_alarm_why(AlarmNotice& n) {
    if (n.why.empty()) return;
    n.why.clear();
    set_note_row_notice(std::string());
}

}  // namespace kestra
