/*
 * Opens, draws and closes the pull-down menus and turns a letter into the command of the open one.
 * A key byte enters through menu_key, which picks a handler by m.menu.open; a letter that handler
 * does not know goes on to menu_bar_key, which opens a menu or signals an error. open_menu keeps
 * the pixels under a pull-down in m.menu.area and puts them back when it closes, so commands that
 * draw on the map or the list close the menu first. kShapes and kItems describe the same menus and
 * have to agree.
 */
#include "ui/menus.h"

#include <string>
#include <string_view>

#include "core/program_info.h"
#include "core/quake_list.h"
#include "map/circles.h"
#include "map/ground_motion.h"
#include "map/map.h"
#include "pager/link.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "platform/text.h"
#include "ui/config.h"
#include "ui/kept_settings.h"
#include "ui/keys_help.h"
#include "ui/main_loop.h"
#include "ui/message_box.h"
#include "ui/monitor.h"
#include "ui/screen.h"

namespace kestra {

namespace {
// Pull-down geometry in text cells: the text window's left column, the
// width and the item rows.
struct MenuShape {
    int left, width, rows;
};
// Indexed by MenuNumber, with entry 0 standing for no menu. The rows must match the last row of
// that menu in kItems, and the width must hold its longest line: Edit's "<Del>" starts at column
// 15 and ends at 19, within 20.
constexpr MenuShape kShapes[5] = {{0, 0, 0}, {2, 20, 4}, {8, 16, 8}, {23, 14, 4}, {30, 17, 2}};

enum class Check : int { none, legend, overlay, earthquakes, ground_motions };

// One item: its text at a column of its row (1-based inside the menu), the
// highlighted letter written over the blank left for it, a shortcut text and
// the flag whose check mark stands at column 1.  An item without a letter
// runs by the extended key of its shortcut (its scan code).
struct MenuItem {
    int menu, row;
    std::string_view text;
    int text_column;
    char letter;  // 0: none
    int letter_column;
    std::string_view shortcut;
    int shortcut_column;
    Check check;
    // Counts only for an item without a letter (menu_item_key); the default lets the lettered
    // items leave it out.
    uint8_t scan = 0;
};

// The blank in a text is the cell of its letter: "Delete All E cept" starts at column 2, so the
// blank falls on column 14, where the x goes. A text that is changed or moved needs its
// letter_column moved too. The table serves drawing and menu_item_key; what a letter does is
// decided in the key handlers.
constexpr MenuItem kItems[] = {
    {kMenuEdit, 1, "Delete Quake", 2, 0, 0, "<Del>", 15, Check::none, keys::kDelete},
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
    {kMenuView, 8, "Zoom Out", 2, 0, 0, "Alt+Z", 11, Check::none, keys::kAltZ},
    {kMenuTools, 1, " cceleration", 2, 'A', 2, "", 0, Check::none},
    {kMenuTools, 2, " elocity", 2, 'V', 2, "", 0, Check::none},
    {kMenuTools, 3, " ntensity", 2, 'I', 2, "", 0, Check::none},
    {kMenuTools, 4, " ircle", 2, 'C', 2, "", 0, Check::none},
    {kMenuHelp, 1, " bout KESTRA...", 2, 'A', 2, "", 0, Check::none},
    {kMenuHelp, 2, " eys and mouse", 2, 'K', 2, "", 0, Check::none},
};

constexpr uint8_t kCheckMark = 251;

bool checked(Monitor& m, Check c) {
    switch (c) {
        case Check::legend:
            return legend_shown(m);
        case Check::overlay:
            return m.map.overlay_shown;
        case Check::earthquakes:
            return m.list.earthquakes_shown();
        case Check::ground_motions:
            return m.list.ground_motions_shown();
        case Check::none:
            break;
    }
    return false;
}

// Bit 7 asks for exclusive-or drawing, as in BIOS graphics text, so the colour is first XORed with
// the bar's. With bar 7 and foreground 1 the result is 6 with bit 7, 0x86, and 6 drawn over 7
// gives 1. It holds only on pixels that still have the bar's colour.
uint8_t attribute(Monitor& m, ScreenColor foreground) {
    return static_cast<uint8_t>(
        ((screen_colour(m, foreground) ^ screen_colour(m, kColorMenuBar)) & 0x7F) | 0x80);
}

// Cell text at (row, column) of the menu's text window: its rows start at
// screen row 2, its columns at the menu's left column.
void put_text(Monitor& m, int menu, int row, int column, std::string_view text, uint8_t attr) {
    put_cell_text(m, row + 1, kShapes[menu].left + column - 1, text, attr);
}

int upper(int c) {
    // Changes a to z alone; other codes pass through as they are.
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

void signal_error() {
    sound_signal(kSignalError);
}

// The menu bar's letters: E, V, T and H open their pull-downs.
void menu_bar_key(Monitor& m, int c) {
    // The letter of the menu already open closes it, by open_menu's toggle: T with Tools open ends
    // here and closes Tools. A letter of no menu leaves an open one standing.
    if (const int menu = menu_of_letter(c); menu != kMenuNone)
        open_menu(m, menu);
    else
        signal_error();
}

// X and S need a selected quake and edit_allowed; when either is lacking, the error sounds with
// the menu already closed.
void edit_key(Monitor& m, int c) {
    switch (upper(c)) {
        case 'E':
            open_menu(m, kMenuNone);
            return;
        case 'X':
            open_menu(m, kMenuNone);
            if (!has_selection(m) || !edit_allowed(m)) {
                signal_error();
                return;
            }
            {
                // The quake kept is the one selected when asked, whatever
                // messages came in under the question.
                const EventKey asked = event_key(m.list.record(m.window.selection));
                const int answer = ask_question(
                    m, 3, 54, "\n  Delete all quakes except the selected quake (y/n)?", 30);
                // Looked up again because the list may have shifted during the question. If the
                // quake has left the list meanwhile the index is negative, and nothing is deleted
                // even after a "y".
                const int index = m.list.find_event(asked);
                if ((answer == 'y' || answer == 'Y') && index >= 0) m.list.keep_only(index);
            }
            return;
        case 'L':
            open_menu(m, kMenuNone);
            reload_quake_list(m);
            return;
        case 'S':
            open_menu(m, kMenuNone);
            if (!has_selection(m) || !edit_allowed(m)) {
                signal_error();
                return;
            }
            m.list.keep_following(m.window.selection, 15);
            return;
        default:
            menu_bar_key(m, c);
    }
}

// F, R and Z of this menu have no case here: dispatch_key takes those letters itself before it
// would call menu_key. E means the earthquakes switch while View is open, not the Edit menu.
void view_key(Monitor& m, int c) {
    switch (upper(c)) {
        case 'V':
            open_menu(m, kMenuNone);
            return;
        case 'E':
            open_menu(m, kMenuNone);
            // Switched before the reload, so that the list is loaded under the new setting.
            m.list.set_earthquakes_shown(!m.list.earthquakes_shown());
            reload_quake_list(m);
            save_kept_settings(m);
            return;
        case 'G':
            open_menu(m, kMenuNone);
            m.list.set_ground_motions_shown(!m.list.ground_motions_shown());
            reload_quake_list(m);
            save_kept_settings(m);
            return;
        case 'L':
            // The legend sits beside the list, clear of the pull-down.
            open_menu(m, kMenuNone);
            set_legend_shown(m, !legend_shown(m));
            save_kept_settings(m);
            return;
        case 'M':
            if (!overlay_configured(m)) {
                signal_error();  // the menu stays open
                return;
            }
            m.map.overlay_shown = !m.map.overlay_shown;
            // Closed before the map is redrawn: closing later would paste the saved piece of the
            // old map over the new one.
            open_menu(m, kMenuNone);
            redraw_map(m.map);
            highlight_selected(m, true);
            save_kept_settings(m);
            return;
        default:
            menu_bar_key(m, c);
    }
}

void tools_key(Monitor& m, int c) {
    // The four tools share this signature, so the letter only picks a function and the call is
    // made once, below.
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
            menu_bar_key(m, c);
            return;
    }
    // The tool draws on the map, so the menu's saved pixels must be back before it starts.
    open_menu(m, kMenuNone);
    // The estimate of the selected quake, its pointer put back after it.
    const QuakeRecord* selected = selected_quake(m);
    // With no quake selected the test stops at the first half and show is not called; a tool that
    // returns false gives the same signal.
    if (!selected || !show(m.map, selected, selected)) signal_error();
}

// The program information box on the screen's message box.
class InformationBox final : public ProgramInfoScreen {
  public:
    // Keeps a reference, so the box must not outlive the monitor; help_key makes it on the stack
    // for one call.
    explicit InformationBox(Monitor& m) : m_(m) {}
    int show_message_box(int rows, int columns, const std::string& text,
                         int32_t timeout_seconds) override {
        // The kestra:: is needed: the bare name would find this member, which hides the free
        // function and takes no Monitor.
        return kestra::show_message_box(m_, rows, columns, text.c_str(), timeout_seconds);
    }
    uint64_t characters_lost() const override { return pager_characters_lost(); }

  private:
    Monitor& m_;
};

void help_key(Monitor& m, int c) {
    switch (upper(c)) {
        case 'A': {
            InformationBox box(m);
            // The menu stays open under the box and closes after it, so the two saved pictures go
            // back in the reverse order of their saving.
            show_program_information(m.list, &box);
            open_menu(m, kMenuNone);
            return;
        }
        case 'K':
            show_keys_help(m);
            open_menu(m, kMenuNone);
            return;
        default:
            menu_bar_key(m, c);
    }
}

void draw_menu(Monitor& m, int menu, int x1, int y1, int x2, int y2) {
    Painter& p = screen_painter();
    PainterStateSaver saved(p);
    p.reset_viewport();
    p.set_write_mode(WriteMode::replace);
    p.set_line_style(0xFFFF);
    p.set_solid_fill();
    p.set_colour(screen_colour(m, kColorMenuBar));
    // Everything drawn here must stay inside x1..x2 and y1..y2, since open_menu saved just that
    // area and can restore no more. The outline stops one pixel short on the right and at the
    // bottom, which leaves room for the line in colour 8.
    p.rectangle(Fill::filled, x1, y1, x2, y2 - 2);
    p.set_colour(3);
    p.rectangle(Fill::outline, x1, y1, x2 - 1, y2 - 1);
    p.set_colour(8);
    p.move_to(x1 + 1, y2);
    p.line_to(x2, y2);
    p.line_to(x2, y1);

    const uint8_t text_attr = attribute(m, kColorMenuText);
    const uint8_t key_attr = attribute(m, kColorMenuKey);
    for (const MenuItem& item : kItems) {
        if (item.menu != menu) continue;
        put_text(m, menu, item.row, item.text_column, item.text, text_attr);
        // Written as a second pass over the blank cell; by exclusive-or it would mix with a
        // character already standing there.
        if (item.letter)
            put_text(m, menu, item.row, item.letter_column, std::string_view(&item.letter, 1),
                     key_attr);
        if (!item.shortcut.empty())
            put_text(m, menu, item.row, item.shortcut_column, item.shortcut, key_attr);
        if (checked(m, item.check)) {
            const char mark = static_cast<char>(kCheckMark);
            put_text(m, menu, item.row, 1, std::string_view(&mark, 1), text_attr);
        }
    }
}
}  // namespace

void set_menu_bar_shown(Monitor& m, bool on) {
    m.menu_settings.menu_bar_shown = on;
}
bool menu_bar_shown(const Monitor& m) {
    return m.menu_settings.menu_bar_shown;
}

bool menu_box(int menu, int& x1, int& y1, int& x2, int& y2) {
    if (menu < kMenuEdit || menu > kMenuHelp) return false;
    const TextMetrics& t = text_metrics();
    const MenuShape& s = kShapes[menu];
    // Half a cell of margin is left before the text. View (left 8, width 16, 8 rows) with cells of
    // 8 by 16 pixels gives x1 = 56 - 4 = 52, x2 = 52 + 128 = 180, y1 = 16 and y2 = 9 * 16 = 144.
    // The top row of cells stays free for the menu bar.
    x1 = (s.left - 1) * t.cell_width - t.cell_width / 2;
    y1 = t.cell_height;
    x2 = x1 + s.width * t.cell_width;
    y2 = (s.rows + 1) * t.cell_height;
    return true;
}

int open_menu(Monitor& m, int menu) {
    // Whatever is asked for, the open menu comes off first, so at most one pull-down is on the
    // screen and one area is saved. With the screen closed the copy is just dropped.
    if (m.menu.saved) {
        if (screen_is_open()) {
            Painter& p = screen_painter();
            PainterStateSaver saved(p);
            p.reset_viewport();
            p.put_image(m.menu.corner.x, m.menu.corner.y, m.menu.area);
        }
        release_menu_area(m);
    }
    // Remembered before it is cleared, as the toggle test below compares with it.
    const int previous = m.menu.open;
    m.menu.open = kMenuNone;
    int x1, y1, x2, y2;
    // Ends with no menu, and without a signal, for the same number again, for 0 and for a number
    // out of range: Right on Help asks for 5 and so closes it.
    if (menu == previous || !menu_box(menu, x1, y1, x2, y2)) return kMenuNone;
    if (!screen_is_open()) {
        signal_error();
        return kMenuNone;
    }
    Painter& p = screen_painter();
    {
        PainterStateSaver saved(p);
        p.reset_viewport();
        m.menu.area = p.get_image(x1, y1, x2, y2);
    }
    // Without a copy of the pixels the menu could not be taken off again, so it is not drawn.
    if (m.menu.area.pixels.empty()) {
        signal_error();
        return kMenuNone;
    }
    m.menu.saved = true;
    m.menu.corner = {x1, y1};
    draw_menu(m, menu, x1, y1, x2, y2);
    m.menu.open = menu;
    return menu;
}

int open_menu_number(const Monitor& m) {
    return m.menu.open;
}

int menu_item_key(int menu, int row) {
    for (const MenuItem& item : kItems) {
        if (item.menu != menu || item.row != row) continue;
        // Letters are below 0x100, so a caller can tell the two kinds apart and take the scan code
        // from the low byte.
        return item.letter ? item.letter : kMenuExtendedItem + item.scan;
    }
    return 0;
}

int menu_of_letter(int letter) {
    switch (upper(letter)) {
        case 'E':
            return kMenuEdit;
        case 'V':
            return kMenuView;
        case 'T':
            return kMenuTools;
        case 'H':
            return kMenuHelp;
        default:
            return kMenuNone;
    }
}

int menu_bar_letter_at(int column) {
    // The end column is exclusive: E at 3 with length 4 covers columns 3 to 6, and 7 gives 0.
    for (const MenuBarWord& w : kMenuBarWords)
        if (column >= w.column && column < w.column + w.length) return w.letter;
    return 0;
}

void menu_key(Monitor& m, int c) {
    switch (m.menu.open) {
        case kMenuEdit:
            edit_key(m, c);
            break;
        case kMenuView:
            view_key(m, c);
            break;
        case kMenuTools:
            tools_key(m, c);
            break;
        case kMenuHelp:
            help_key(m, c);
            break;
        default:
            menu_bar_key(m, c);
    }
}

void release_menu_area(Monitor& m) {
    // Draws nothing and leaves m.menu.open alone; open_menu puts the pixels back before it calls
    // this.
    m.menu.area = Image{};
    m.menu.saved = false;
}

}  // namespace kestra
