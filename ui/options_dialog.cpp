/*
 * Shows the options dialog over the map screen, either editable or only to be looked at until it
 * is closed. The settings are first copied into a Values object, and the editing loop changes only
 * this copy, so Cancel has nothing to undo. On OK the pixels under the box are put back first,
 * then apply() compares the copy with the live settings, sets them and redraws what depends on
 * them, and last the settings file is saved. The tables of fields, groups and buttons drive the
 * drawing, the focus and the mouse alike, so their orders must agree.
 */
#include "ui/options_dialog.h"

#include <cstdio>
#include <string_view>

#include "core/fields.h"
#include "core/list_settings.h"
#include "core/quake_list.h"
#include "map/circles.h"
#include "map/graticule.h"
#include "map/ground_motion.h"
#include "platform/clock.h"
#include "platform/floor_div.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "ui/alarm.h"
#include "ui/clock.h"
#include "ui/kept_settings.h"
#include "ui/list_window.h"
#include "ui/monitor.h"
#include "ui/private/dialog_cells.h"
#include "ui/screen.h"

namespace kestra {

using namespace dialog;

namespace {

// The dialog's size in text cells; the pixel size follows from the font. With cells of 8 by 16
// pixels the box is 520 by 208.
constexpr int kColumns = 65, kRows = 13;

// --- Fields ----------------------------------------------------------------

enum class Kind { choice, decimal, integer };

// Rows and columns count cells within the dialog. A choice uses only `options`; the other kinds
// use `row`, `column` and `width`. `group` is the index in kGroups of the frame raised while the
// field has the focus.
struct Field {
    Kind kind;
    int group;
    int row = 0, column = 0, width = 0;  // text fields
    ChoiceOption options[2] = {};        // choice fields
};

// Indexed by FieldIndex, so both must keep the same order, which is also the order in which Tab
// visits the fields. The place of an option in its pair is the value stored for it: for the unit,
// 0 is Km. and 1 is Miles, although Miles stands a row higher on the screen.
constexpr Field kFields[12] = {
    {Kind::choice, 0, 0, 0, 0, {{2, 2, "OFF"}, {2, 10, "ON"}}},
    {Kind::decimal, 0, 3, 12, 5, {}},
    {Kind::choice, 1, 0, 0, 0, {{2, 20, "GMT"}, {3, 20, "Local"}}},
    {Kind::decimal, 2, 2, 46, 8, {}},
    {Kind::decimal, 2, 3, 46, 8, {}},
    {Kind::integer, 2, 4, 46, 8, {}},
    {Kind::decimal, 3, 7, 12, 5, {}},
    {Kind::integer, 3, 8, 12, 5, {}},
    {Kind::choice, 4, 0, 0, 0, {{8, 20, "Km."}, {7, 20, "Miles"}}},
    {Kind::decimal, 5, 6, 46, 8, {}},
    {Kind::decimal, 5, 7, 46, 8, {}},
    {Kind::choice, 5, 0, 0, 0, {{8, 46, "OFF"}, {8, 55, "ON"}}},
};

enum FieldIndex : int {
    kAlarmOn = 0,
    kAlarmMagnitude,
    kTimeZone,
    kAcceleration,
    kVelocity,
    kIntensity,
    kMinimumMagnitude,
    kHistory,
    kUnit,
    kRadius,
    kGraticuleSpacing,
    kGraticuleOn,
    kFieldCount
};

// Groups: first and last column, first and last row; then the buttons.
struct Frame {
    int left, right, top, bottom;
};
constexpr Frame kGroups[6] = {{2, 16, 1, 3}, {20, 28, 1, 3}, {32, 61, 1, 4},
                              {2, 16, 6, 8}, {20, 28, 6, 8}, {32, 61, 6, 8}};
// One row high each, in the order of kButtonKeys in clicked_target(); the labels are the last
// three entries of kTexts.
constexpr Frame kButtons[3] = {{7, 20, 11, 11}, {25, 33, 11, 11}, {38, 55, 11, 11}};

struct StaticText {
    int row, column;
    const char* text;
};
// The labels that never change. The unit after the circle radius (row 6, column 55) is not among
// them, because it follows the chosen unit; draw_unit_label() writes it.
constexpr StaticText kTexts[] = {
    {1, 2, "Alarm"},
    {3, 2, "Magnitude"},
    {1, 20, "Time Zone"},
    {1, 32, "Peak Ground Motion Estimate"},
    {2, 32, "Acceleration\xF2"},
    {2, 55, "g"},
    {3, 32, "Velocity \xF2"},
    {3, 55, "cm/sec"},
    {4, 32, "MM Intensity\xF2"},
    {6, 2, "Quake List"},
    {7, 2, "Magnitude"},
    {8, 2, "Age (days)"},
    {6, 20, "Units"},
    {6, 32, "Circle Radius"},
    {7, 32, "Map Graticule"},
    {7, 55, "Degrees"},
    {8, 32, "Map Graticule"},
    {11, 8, "Esc = Cancel"},
    {11, 26, "F1 = OK"},
    {11, 39, "Tab = Next field"},
};

// Draws a frame just outside the cells it encloses. Raised and sunken differ only in which edges
// get colour 11 and which colour 1, so drawing a frame again the other way fully replaces it; the
// focus is shown like this.
void draw_frame(Monitor& m, const Frame& f, bool raised) {
    // The right and bottom edges are reckoned from the start of the cell after the last one: less
    // 1 is the last pixel inside, and 4 more is the margin.
    const int left = cell_x(m, f.left) - 4, right = cell_x(m, f.right + 1) - 1 + 4;
    const int top = cell_y(m, f.top) - 3, bottom = cell_y(m, f.bottom + 1) - 1 + 4;
    Painter& p = screen_painter();
    PainterStateSaver saved(p);
    p.reset_viewport();
    p.set_write_mode(WriteMode::replace);
    p.set_line_style(0xFFFF);
    p.set_colour(raised ? 11 : 1);
    p.move_to(left, bottom);
    p.line_to(left, top);
    p.line_to(right, top);
    p.set_colour(raised ? 1 : 11);
    // Starting one pixel below the top and ending one pixel short of the left edge leaves the two
    // shared corners in the first colour.
    p.move_to(right, top + 1);
    p.line_to(right, bottom);
    p.line_to(left + 1, bottom);
}

void draw_unit_label(Monitor& m, int unit_choice) {
    // "Km.  " is padded to the five characters of "Miles", so that no letters of the longer name
    // stay behind it.
    put_text(m, 6, 55, unit_choice == 1 ? "Miles" : "Km.  ");
}

// The dialog's working copy, indexed by FieldIndex. A choice field uses only its `choice`, 0 or 1,
// and a number field only its `text`, which stays as typed until apply() reads it.
struct Values {
    int choice[kFieldCount] = {};
    std::string text[kFieldCount];
};

Values current_values(Monitor& m) {
    Values v;
    char buf[64];
    // Copies the shared buffer, so it must be called after each snprintf and before the next one
    // overwrites the number.
    auto text = [&] { return std::string(buf); };
    v.choice[kAlarmOn] = alarm_enabled(m) ? 1 : 0;
    std::snprintf(buf, sizeof buf, "%4.1f", alarm_magnitude(m));
    v.text[kAlarmMagnitude] = text();
    v.choice[kTimeZone] = time_zone_local(m) ? 1 : 0;
    std::snprintf(buf, sizeof buf, "%6.3f", m.map.levels.acceleration);
    v.text[kAcceleration] = text();
    std::snprintf(buf, sizeof buf, "%6.3f", m.map.levels.velocity);
    v.text[kVelocity] = text();
    std::snprintf(buf, sizeof buf, "%2d", m.map.levels.intensity);
    v.text[kIntensity] = text();
    std::snprintf(buf, sizeof buf, "%4.1f", m.list.settings().minimum_magnitude);
    v.text[kMinimumMagnitude] = text();
    std::snprintf(buf, sizeof buf, "%3hd", m.list.settings().history_days);
    v.text[kHistory] = text();
    // The map's unit numbers are twice the dialog's: 0 gives choice 0 (Km.) and 2 gives choice 1
    // (Miles). apply() multiplies by 2 to go back.
    v.choice[kUnit] = distance_unit_name(m.map.graticule, nullptr) / 2;
    std::snprintf(buf, sizeof buf, "%5.1f", m.map.circles.radius);
    v.text[kRadius] = text();
    std::snprintf(buf, sizeof buf, "%5.2f", m.map.graticule.interval);
    v.text[kGraticuleSpacing] = text();
    v.choice[kGraticuleOn] = m.map.graticule.shown ? 1 : 0;
    return v;
}

// Reads a field's whole text as its number; false when it is empty, does
// not read or has text left over.
bool read_decimal(const std::string& text, double& out) {
    const char* end = nullptr;
    const int n = read_real(text.c_str(), out, &end, static_cast<int>(text.size()));
    return n > 0 && end && *end == '\0';
}
bool read_whole(const std::string& text, int16_t& out) {
    const char* end = nullptr;
    const int n = read_integer(text.c_str(), out, &end, static_cast<int>(text.size()));
    return n > 0 && end && *end == '\0';
}
// For number fields only: whatever is not a decimal is read as a whole number, a choice field too.
bool field_reads(int index, const std::string& text) {
    double d;
    int16_t i;
    return kFields[index].kind == Kind::decimal ? read_decimal(text, d) : read_whole(text, i);
}

void draw_dialog(Monitor& m, const Values& v) {
    Painter& p = screen_painter();
    {
        PainterStateSaver saved(p);
        p.reset_viewport();
        p.set_write_mode(WriteMode::replace);
        p.set_line_style(0xFFFF);
        p.set_solid_fill();
        const int x0 = m.dialog.x0, y0 = m.dialog.y0, x1 = m.dialog.x1, y1 = m.dialog.y1;
        p.set_colour(0);
        p.rectangle(Fill::filled, x0, y0, x1, y1);
        p.set_colour(11);
        p.rectangle(Fill::filled, x0, y0, x1 - 1, y0 + 1);
        p.rectangle(Fill::filled, x0, y0, x0 + 1, y1 - 1);
        p.set_colour(1);
        // Painted after the two-pixel top and left edges, these lines take over the pixels where
        // they meet, (x0 + 1, y1 - 1) and (x1 - 1, y0 + 1).
        p.line(x0 + 1, y1 - 1, x1 - 1, y1 - 1);
        p.line(x1 - 1, y0 + 1, x1 - 1, y1 - 1);
        p.set_colour(kBlack);
        p.line(x0, y1, x1, y1);
        p.line(x1, y0, x1, y1);
    }
    for (const StaticText& t : kTexts) put_text(m, t.row, t.column, t.text);
    for (int i = 0; i < kFieldCount; ++i) {
        const Field& f = kFields[i];
        if (f.kind == Kind::choice) {
            for (const ChoiceOption& o : f.options) {
                put_text(m, o.row, o.column, "( ) ");
                put_text(m, o.row, o.column + 4, o.label);
            }
            draw_mark(m, f.options[v.choice[i]], kBlack);
        } else {
            draw_field_text(m, v.text[i], f.row, f.column, f.width);
            draw_field_box(m, f.row, f.column, f.width);
        }
    }
    draw_unit_label(m, v.choice[kUnit]);
    for (const Frame& g : kGroups) draw_frame(m, g, false);
    for (const Frame& b : kButtons) draw_frame(m, b, true);
}

// Where a click in the dialog goes: a field (`target`; for a choice's
// option also `option`), or a button, whose key is returned (Esc, F1, Tab);
// 0 for neither.
int clicked_target(const DialogCell& c, int& target, int& option) {
    // Both are cleared first, since the caller tells a hit on a field by `target` >= 0 and a hit
    // on an option by `option` >= 0.
    target = option = -1;
    for (int i = 0; i < kFieldCount; ++i) {
        const Field& f = kFields[i];
        if (f.kind != Kind::choice) {
            // The end is exclusive: a field at column 12 with width 5 takes clicks on columns 12
            // to 16. For a choice only its options count, not the rest of its group.
            if (c.row == f.row && c.column >= f.column && c.column < f.column + f.width) target = i;
            continue;
        }
        for (int o = 0; o < 2; ++o)
            if (on_option(c, f.options[o])) {
                target = i;
                option = o;
            }
    }
    if (target >= 0) return 0;
    static constexpr int kButtonKeys[3] = {dialog_keys::kEsc, dialog_keys::kF1, dialog_keys::kTab};
    for (int b = 0; b < 3; ++b)
        if (c.row == kButtons[b].top && c.column >= kButtons[b].left &&
            c.column <= kButtons[b].right)
            return kButtonKeys[b];
    return 0;
}

// Runs the editing loop; true for OK (F1), false for Cancel.
bool edit_fields(Monitor& m, Values& v) {
    int index = 0;
    for (;;) {
        m.dialog.field = index;
        const Field& f = kFields[index];
        // The group is raised only while its field waits for input. It is sunk again right after
        // the key, before any way out of this pass, so two groups are never raised together.
        draw_frame(m, kGroups[f.group], true);
        int key;
        if (f.kind == Kind::choice) {
            key = edit_choice(m, f.options, v.choice[index], 2, kBlack);
            if (index == kUnit) draw_unit_label(m, v.choice[kUnit]);
        } else {
            key = edit_text_field(m, v.text[index], f.row, f.column, f.width);
        }
        draw_frame(m, kGroups[f.group], false);
        // Tested before the field's text is, so that a half-typed number cannot keep the user from
        // cancelling.
        if (key == dialog_keys::kEsc) return false;
        // A click on a button acts as its key; Cancel also on a field that
        // does not read, as Esc does.
        int target = -1, option = -1;
        if (key == dialog_keys::kClick) {
            key = clicked_target(clicked_cell(m), target, option);
            if (key == dialog_keys::kEsc) return false;
            if (key == 0 && target < 0) continue;  // on nothing: the focus stays
        }
        // No number field is left, by key or by click, and no OK is taken while its text does not
        // read: the bell rings and the same field is edited again. So apply() gets readable text
        // from every field the user has edited.
        if (f.kind != Kind::choice && !field_reads(index, v.text[index])) {
            ring_bell();
            continue;
        }
        if (target >= 0) {
            index = target;
            if (option >= 0 && option != v.choice[index]) {
                // The old option's mark must be drawn before the new choice is stored, because
                // v.choice still tells which option that was.
                draw_mark(m, kFields[index].options[v.choice[index]], kBlack);
                v.choice[index] = option;
                draw_mark(m, kFields[index].options[option], kBlack);
                if (index == kUnit) draw_unit_label(m, option);
            }
            continue;
        }
        switch (key) {
            case dialog_keys::kTab:
            case dialog_keys::kEnter:
                index = (index + 1) % kFieldCount;
                break;
            case dialog_keys::kShiftTab:
                // Adding kFieldCount - 1 steps back without going negative: from field 0, (0 + 11)
                // % 12 is 11, while -1 % 12 would be -1 in C++.
                index = (index + kFieldCount - 1) % kFieldCount;
                break;
            case dialog_keys::kPageUp:
                index = 0;
                break;
            case dialog_keys::kPageDown:
                index = kFieldCount - 1;
                break;
            case dialog_keys::kF1:
                return true;
            default:
                break;
        }
    }
}

// The view that changes nothing: it returns on Esc, F1, their buttons or kCancelled, and ignores
// other keys and clicks, the Tab button included.
void wait_read_only(Monitor& m) {
    for (;;) {
        const int k = wait_key(m);
        if (k == kCancelled) return;
        if (k == dialog_keys::kClick) {
            // Cancel and OK close it, as Esc and F1 do.
            int target = -1, option = -1;
            const int button = clicked_target(clicked_cell(m), target, option);
            if (button == dialog_keys::kEsc || button == dialog_keys::kF1) return;
            continue;
        }
        // Masked only after kCancelled and kClick were compared as whole values, since the low
        // byte alone could not tell them from a key.
        const int byte = k & 0xFF;  // an extended key counts by its scan code
        if (byte == dialog_keys::kEsc || byte == dialog_keys::kF1) return;
    }
}

// Applies the dialog's values; true when a full redraw is needed.
bool apply(Monitor& m, const Values& v) {
    double d = 0;
    int16_t i = 0;
    // 1. The alarm.
    const bool on = v.choice[kAlarmOn] == 1;
    // The switch is set at once; the former state it returns shows whether the status must be
    // drawn again.
    const bool was_on = set_alarm_enabled(m, on);
    read_decimal(v.text[kAlarmMagnitude], d);
    if (was_on != on || d != alarm_magnitude(m)) {
        set_alarm_magnitude(m, d);
        draw_alarm_status(m, on);
    }
    // 2. Ground-motion levels, circle radius and distance unit.
    if (read_decimal(v.text[kAcceleration], d)) set_acceleration_level(m.map.levels, d);
    if (read_decimal(v.text[kVelocity], d)) set_velocity_level(m.map.levels, d);
    if (read_whole(v.text[kIntensity], i)) set_intensity_level(m.map.levels, i);
    if (read_decimal(v.text[kRadius], d)) set_circle_radius(m.map.circles, d);
    // The scale bar, the circle label and the place text name the unit:
    // another unit needs the full redraw that shows it.
    const int old_unit = distance_unit_name(m.map.graticule, nullptr);
    // The unit is read back after setting and compared with the old one, so choosing the same unit
    // costs no redraw.
    set_distance_unit(m.map.graticule, v.choice[kUnit] * 2);
    bool redraw = distance_unit_name(m.map.graticule, nullptr) != old_unit;
    // 3. The graticule.
    const bool grid_on = v.choice[kGraticuleOn] == 1;
    if (read_decimal(v.text[kGraticuleSpacing], d)) {
        // Compared before the setters below overwrite the old values. A new spacing asks for the
        // redraw even while the graticule is off.
        if (d != m.map.graticule.interval || grid_on != m.map.graticule.shown) redraw = true;
        set_graticule_interval(m.map.graticule, d);
    } else if (grid_on != m.map.graticule.shown) {
        redraw = true;
    }
    set_graticule_shown(m.map.graticule, grid_on);
    // 4. The time zone: the list (and the detail panel) show the other times.
    const bool local = v.choice[kTimeZone] == 1;
    // The flag is set before the list and the panel are drawn, as both show times by it.
    if (local != time_zone_local(m)) {
        set_time_zone_local(m, local);
        redraw_list(m);
        draw_detail_panel(m);
    }
    // 5. The list: a different minimum magnitude or a longer history reads
    // the list file again; a shorter one only drops the older quakes.  A
    // negative history keeps every quake: the longest of all.
    double magnitude = m.list.settings().minimum_magnitude;
    read_decimal(v.text[kMinimumMagnitude], magnitude);
    int16_t history = m.list.settings().history_days;
    read_whole(v.text[kHistory], history);
    const double old_magnitude = m.list.settings().minimum_magnitude;
    const int old_history = m.list.settings().history_days;
    // Makes a negative history the longest in comparisons. From 30 days to -1 the file is read
    // again; from -1 to 7 the older quakes are dropped; from -1 to -2 nothing happens, as both
    // keep every quake.
    auto span = [](int days) { return days < 0 ? INT32_MAX : days; };
    m.list.set_minimum_magnitude(magnitude);
    // The stored magnitude is compared, not the typed one, so only a real change of the setting
    // reads the file. This case comes first because it also covers a shorter history entered
    // together with a new magnitude.
    if (m.list.settings().minimum_magnitude != old_magnitude || span(history) > span(old_history)) {
        m.list.set_history_length(history);
        reload_quake_list(m);
        return false;
    }
    if (span(history) < span(old_history)) {
        m.list.set_history_length(history);
        m.list.expire_old_events();
        redraw = true;
    }
    return redraw;
}
}  // namespace

void show_options_dialog(Monitor& m, bool editable) {
    // There is one dialog state per monitor, so a second call while the box is open would
    // overwrite the position and focus in use.
    if (!screen_is_open() || m.dialog.open) return;
    const TextMetrics& tm = text_metrics();
    Values v = current_values(m);
    m.dialog = OptionsDialogState{};
    m.dialog.open = true;
    // The box is centred. On a screen 640 pixels wide with 8-pixel cells, x0 is (640 - 520) / 2 =
    // 60 and x1 is 580, and window_column becomes 60 / 8 + 2 = 9.
    m.dialog.x0 = floor_div(tm.width - kColumns * tm.cell_width, 2);
    m.dialog.y0 = floor_div(tm.height - kRows * tm.cell_height, 2);
    m.dialog.x1 = m.dialog.x0 + kColumns * tm.cell_width;
    m.dialog.y1 = m.dialog.y0 + kRows * tm.cell_height;
    m.dialog.window_column = m.dialog.x0 / tm.cell_width + 2;
    m.dialog.window_row = m.dialog.y0 / tm.cell_height + 1;

    Painter& p = screen_painter();
    Image saved;
    {
        PainterStateSaver keep(p);
        p.reset_viewport();
        saved = p.get_image(m.dialog.x0, m.dialog.y0, m.dialog.x1, m.dialog.y1);
    }
    draw_dialog(m, v);
    m.dialog.deadline_ms = now_ms() + kOptionsTimeoutSeconds * 1000;

    bool ok = false;
    if (editable)
        ok = edit_fields(m, v);
    else
        wait_read_only(m);

    // When the pixels under the box could not be kept, only a full redraw can remove it, even
    // after Cancel.
    bool redraw = saved.pixels.empty();
    if (!saved.pixels.empty()) {
        PainterStateSaver keep(p);
        p.reset_viewport();
        p.put_image(m.dialog.x0, m.dialog.y0, saved);
    }
    m.dialog.open = false;
    // Must follow the restoring above: apply() draws the alarm status, the list and the panel
    // straight to the screen, and the old pixels would cover them if put back later.
    if (editable && ok && apply(m, v)) redraw = true;
    if (redraw) redraw_screen(m);
    // Saved after apply(), so that the file gets the new values.
    if (editable && ok) save_kept_settings(m);
}

// Only sets the flag; the caller redraws what shows times, as apply() does.
void set_time_zone_local(Monitor& m, bool on) {
    m.time_zone_local = on;
}
bool time_zone_local(const Monitor& m) {
    return m.time_zone_local;
}

}  // namespace kestra
