#include "ui/menus.h"

#include <string>
#include <string_view>

#include "core/program_info.h"
#include "core/quake_list.h"
#include "map/circles.h"
#include "map/ground_motion.h"
#include "map/map.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "platform/text.h"
#include "ui/config.h"
#include "ui/main_loop.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace kestra {

namespace {
MenuSettings g_settings;
MenuState g_state;

// Pull-down geometry in text cells: the text window's left column, the
// width and the item rows.
struct MenuShape {
    int left, width, rows;
};
constexpr MenuShape kShapes[5] = {{0, 0, 0}, {2, 20, 4}, {8, 16, 8}, {23, 14, 4}, {30, 17, 1}};

enum class Check : int { none, legend, overlay, earthquakes, ground_motions };

// One item: its text at a column of its row (1-based inside the menu), the
// highlighted letter written over the blank left for it, a shortcut text and
// the flag whose check mark stands at column 1.
struct MenuItem {
    int menu, row;
    std::string_view text;
    int text_column;
    char letter;  // 0: none
    int letter_column;
    std::string_view shortcut;
    int shortcut_column;
    Check check;
};

constexpr MenuItem kItems[] = {
    {kMenuEdit, 1, "Delete Quake", 2, 0, 0, "<Del>", 15, Check::none},
    {kMenuEdit, 2, "Delete All E cept", 2, 'x', 14, "", 0, Check::none},
    {kMenuEdit, 3, "Restore  ist", 2, 'L', 10, "", 0, Check::none},
    {kMenuEdit, 4, "how 15 Minutes", 3, 'S', 2, "", 0, Check::none},
    {kMenuView, 1, " egend", 2, 'L', 2, "", 0, Check::legend},
    {kMenuView, 2, " ap overlay", 2, 'M', 2, "", 0, Check::overlay},
    {kMenuView, 3, " arthquakes", 2, 'E', 2, "", 0, Check::earthquakes},
    {kMenuView, 4, " round motions", 2, 'G', 2, "", 0, Check::ground_motions},
    {kMenuView, 5, "Re resh", 2, 'f', 4, "", 0, Check::none},
    {kMenuView, 6, " estore", 2, 'R', 2, "", 0, Check::none},
    {kMenuView, 7, " oom In", 2, 'Z', 2, "", 0, Check::none},
    {kMenuView, 8, "Zoom Out", 2, 0, 0, "Alt+Z", 11, Check::none},
    {kMenuTools, 1, " cceleration", 2, 'A', 2, "", 0, Check::none},
    {kMenuTools, 2, " elocity", 2, 'V', 2, "", 0, Check::none},
    {kMenuTools, 3, " ntensity", 2, 'I', 2, "", 0, Check::none},
    {kMenuTools, 4, " ircle", 2, 'C', 2, "", 0, Check::none},
    {kMenuHelp, 1, " bout KESTRA...", 2, 'A', 2, "", 0, Check::none},
};

constexpr uint8_t kCheckMark = 251;

bool checked(Check c) {
    switch (c) {
        case Check::legend:
            return legend_shown();
        case Check::overlay:
            return program_map().overlay_shown;
        case Check::earthquakes:
            return quake_list().earthquakes_shown;
        case Check::ground_motions:
            return quake_list().ground_motions_shown;
        case Check::none:
            break;
    }
    return false;
}

uint8_t attribute(ScreenColor foreground) {
    return static_cast<uint8_t>(
        ((screen_colour(foreground) ^ screen_colour(kColorMenuBar)) & 0x7F) | 0x80);
}

// Cell text at (row, column) of the menu's text window: its rows start at
// screen row 2, its columns at the menu's left column.
void put_text(int menu, int row, int column, std::string_view text, uint8_t attr) {
    put_cell_text(row + 1, kShapes[menu].left + column - 1, text, attr);
}

int upper(int c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

void signal_error() {
    sound_signal(kSignalError);
}

bool have_selection() {
    const QuakeList& l = quake_list();
    return quake_list_allocated() && l.count > 0 && l.selection >= 0 && l.selection < l.count;
}

// The menu bar's letters: E, V, T and H open their pull-downs.
void menu_bar_key(int c) {
    switch (upper(c)) {
        case 'E':
            open_menu(kMenuEdit);
            return;
        case 'V':
            open_menu(kMenuView);
            return;
        case 'T':
            open_menu(kMenuTools);
            return;
        case 'H':
            open_menu(kMenuHelp);
            return;
        default:
            signal_error();
    }
}

void edit_key(int c) {
    switch (upper(c)) {
        case 'E':
            open_menu(kMenuNone);
            return;
        case 'X':
            open_menu(kMenuNone);
            if (!have_selection() || !edit_allowed()) {
                signal_error();
                return;
            }
            {
                // The quake kept is the one selected when asked, whatever
                // messages came in under the question.
                const EventKey asked = event_key(list_record(quake_list().selection));
                const int answer = ask_question(
                    3, 54, "\n  Delete all quakes except the selected quake (y/n)?", 30);
                const int index = find_event(asked);
                if ((answer == 'y' || answer == 'Y') && index >= 0) keep_only(index);
            }
            return;
        case 'L':
            open_menu(kMenuNone);
            reload_quake_list();
            return;
        case 'S':
            open_menu(kMenuNone);
            if (!have_selection() || !edit_allowed()) {
                signal_error();
                return;
            }
            keep_following(quake_list().selection, 15);
            return;
        default:
            menu_bar_key(c);
    }
}

void view_key(int c) {
    switch (upper(c)) {
        case 'V':
            open_menu(kMenuNone);
            return;
        case 'E':
            open_menu(kMenuNone);
            set_earthquakes_shown(!quake_list().earthquakes_shown);
            reload_quake_list();
            return;
        case 'G':
            open_menu(kMenuNone);
            set_ground_motions_shown(!quake_list().ground_motions_shown);
            reload_quake_list();
            return;
        case 'L':
            // The legend sits beside the list, clear of the pull-down.
            open_menu(kMenuNone);
            set_legend_shown(!legend_shown());
            return;
        case 'M':
            if (!overlay_configured()) {
                signal_error();  // the menu stays open
                return;
            }
            program_map().overlay_shown = !program_map().overlay_shown;
            open_menu(kMenuNone);
            redraw_map();
            highlight_selected(true);
            return;
        default:
            menu_bar_key(c);
    }
}

void tools_key(int c) {
    bool (*show)(MapContext&, const QuakeRecord*, const QuakeRecord*) = nullptr;
    switch (upper(c)) {
        case 'A':
            show = show_acceleration;
            break;
        case 'V':
            show = show_velocity;
            break;
        case 'I':
            show = show_intensity;
            break;
        case 'C':
            show = show_circle;
            break;
        default:
            menu_bar_key(c);
            return;
    }
    open_menu(kMenuNone);
    // The estimate of the selected quake, its pointer put back after it.
    const QuakeRecord* selected = have_selection() ? &list_record(quake_list().selection) : nullptr;
    if (!selected || !show(program_map(), selected, selected)) signal_error();
}

void help_key(int c) {
    if (upper(c) == 'A') {
        show_program_information();
        open_menu(kMenuNone);
        return;
    }
    menu_bar_key(c);
}

void draw_menu(int m, int x1, int y1, int x2, int y2) {
    Painter& p = screen_painter();
    PainterStateSaver saved(p);
    p.reset_viewport();
    p.set_write_mode(WriteMode::replace);
    p.set_line_style(0xFFFF);
    p.set_solid_fill();
    p.set_colour(screen_colour(kColorMenuBar));
    p.rectangle(Fill::filled, x1, y1, x2, y2 - 2);
    p.set_colour(3);
    p.rectangle(Fill::outline, x1, y1, x2 - 1, y2 - 1);
    p.set_colour(8);
    p.move_to(x1 + 1, y2);
    p.line_to(x2, y2);
    p.line_to(x2, y1);

    const uint8_t text_attr = attribute(kColorMenuText);
    const uint8_t key_attr = attribute(kColorMenuKey);
    for (const MenuItem& item : kItems) {
        if (item.menu != m) continue;
        put_text(m, item.row, item.text_column, item.text, text_attr);
        if (item.letter)
            put_text(m, item.row, item.letter_column, std::string_view(&item.letter, 1), key_attr);
        if (!item.shortcut.empty())
            put_text(m, item.row, item.shortcut_column, item.shortcut, key_attr);
        if (checked(item.check)) {
            const char mark = static_cast<char>(kCheckMark);
            put_text(m, item.row, 1, std::string_view(&mark, 1), text_attr);
        }
    }
}
}  // namespace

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

MenuState& menu_state() {
    return g_state;
}
void reset_menu_state() {
    g_state = MenuState{};
}

bool menu_box(int m, int& x1, int& y1, int& x2, int& y2) {
    if (m < kMenuEdit || m > kMenuHelp) return false;
    const TextMetrics& t = text_metrics();
    const MenuShape& s = kShapes[m];
    x1 = (s.left - 1) * t.cell_width - t.cell_width / 2;
    y1 = t.cell_height;
    x2 = x1 + s.width * t.cell_width;
    y2 = (s.rows + 1) * t.cell_height;
    return true;
}

int open_menu(int m) {
    if (g_state.saved) {
        if (screen_is_open()) {
            Painter& p = screen_painter();
            PainterStateSaver saved(p);
            p.reset_viewport();
            p.put_image(g_state.corner.x, g_state.corner.y, g_state.area);
        }
        release_menu_area();
    }
    const int previous = g_state.open;
    g_state.open = kMenuNone;
    int x1, y1, x2, y2;
    if (m == previous || !menu_box(m, x1, y1, x2, y2)) return kMenuNone;
    if (!screen_is_open()) {
        signal_error();
        return kMenuNone;
    }
    Painter& p = screen_painter();
    {
        PainterStateSaver saved(p);
        p.reset_viewport();
        g_state.area = p.get_image(x1, y1, x2, y2);
    }
    if (g_state.area.pixels.empty()) {
        signal_error();
        return kMenuNone;
    }
    g_state.saved = true;
    g_state.corner = {x1, y1};
    draw_menu(m, x1, y1, x2, y2);
    g_state.open = m;
    return m;
}

int open_menu_number() {
    return g_state.open;
}

void menu_key(int c) {
    switch (g_state.open) {
        case kMenuEdit:
            edit_key(c);
            break;
        case kMenuView:
            view_key(c);
            break;
        case kMenuTools:
            tools_key(c);
            break;
        case kMenuHelp:
            help_key(c);
            break;
        default:
            menu_bar_key(c);
    }
}

void release_menu_area() {
    g_state.area = Image{};
    g_state.saved = false;
}

}  // namespace kestra
