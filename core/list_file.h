// The list data file: a plain-text file of every event the monitor has
// received, one line per event, deletion or note, in code page 437 (the
// degree sign is byte F8h).
//
// Column layout of an event line (columns counted from 0):
//
//   column  width  content
//   0       1      line type: E (0 is an old form), C, G; D deletion, M note
//   1       1      blank; on D and M lines the kind (E, C, G) of the event meant
//   2       8      event number
//   10      2      source network code
//   12      1      version letter; on G lines A, V or D (ground-motion kind)
//   13      1      blank; on D and M lines the note text starts here
//   14      21     GMT "yyyy/mm/dd hh:mm:ss.t"
//   35      11     latitude  "ddd\370mm'ss\"N"
//   46      12     longitude "dddd\370mm'ss\"E"
//   58      6      depth "%6.1f" (" ?????" unknown)
//   64      4      magnitude "%4.1f" (" ???" unknown, blanks on G lines)
//   68      ...    the tail of the pager message: quality columns
//                  68 Nst(4) 72 Nph(3) 75 Dmin(4) 79 Rmss(4) 83 Erhz(4)
//                  87 Erzz(4) 91 Gp(2) 93 M(1) 94 Nm(2) 96 Em(2) 98 L(1);
//                  on G lines the ground-motion value at 84 (5)
//   after   ...    optional " $" and the note text
//
// A ";" anywhere ends the data part of a line; lines starting with ";" are
// comments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/quake.h"

namespace kestra {

// The list data file name ("kestra.dat" by default).
const std::string& data_file_name();
// Accepted only when the file exists and is writable; the reason of a
// refusal is left in errno.
bool set_data_file_name(const std::string& name);
// Back to the default, for tests.
void reset_data_file_name();

// The four header lines written when an append creates the file.
extern const char kDataFileHeader[];
std::string_view data_file_header();

// Lines are read in pieces of at most this many characters.
constexpr int kListLineRoom = 254;

// Fills `e` (a fresh event) from a list file line.  Returns 0 when the line
// is not usable, else 16 plus one per optional field found.  The event's
// source and note texts refer into `line`.  The line ends at its first NUL
// byte or line feed.
int parse_list_line(std::string_view line, QuakeEvent& e);

// A line of the data file as the loader takes it (the line without its
// line feed): one carriage return at its end dropped, then cut to
// kListLineRoom characters.
std::string_view list_line_content(std::string_view line);

// What the loader does with a line that parse_list_line accepted, by its
// first character: event lines (E, 0, C, G) are merged, D lines delete, M
// lines replace the note; anything else is left alone.
enum class ListLineAction { kNone, kMerge, kDelete, kNote };
ListLineAction list_line_action(char line_type);

// parse_list_line with the fields read the writer's way first: the same
// event, sooner (for reading whole files).
int parse_list_line_quick(std::string_view line, QuakeEvent& e);

// Whether append_event writes a full event line for this event (else a
// short deletion or note line).
bool is_event_line_form(const QuakeEvent& e);
// The line append_event writes, line feed included.  The event's source text
// is shortened to the part the line keeps (a view, so nothing is lost).
std::string format_event_line(QuakeEvent& e);
// The same into a caller's string (cleared first), for writers that keep
// one buffer.
void format_event_line(QuakeEvent& e, std::string& out);

// Appends the event's line to the data file, creating the file with the
// header when it does not exist.  The line is written whole or not at all.
bool append_event(QuakeEvent& e);
// Appends a text as it is, without adding a line feed.  Every append starts
// a line: when the file ends inside a line (cut short, edited by hand, or a
// text written without its line feed) a line feed is written first.
bool append_text_line(std::string_view text);
// The same for any file (tools).
bool append_to_list_file(const std::string& path, std::string_view text);

// What becomes of a failed append_event or append_text_line (the call
// returns false either way).  With no hook registered the first failure of
// the program is written to standard error, with the file's name and the
// system's reason; later ones are not repeated.  Registering a hook (or an
// empty one) starts over.
struct AppendFailureHook {
    void* user = nullptr;
    void (*failed)(void* user, const std::string& path, int error) = nullptr;
};
void set_append_failure_hook(const AppendFailureHook& hook);

// How load_data_file reports its progress.  With none registered it writes
// to standard output, as at start-up on the text screen.
struct LoadProgressHooks {
    void* user = nullptr;
    // "Reading file   'name' ... "
    void (*show_start)(void* user, std::string_view text) = nullptr;
    // The number of lines read so far, at the place after the start text.
    void (*show_count)(void* user, long lines) = nullptr;
    // The file cannot be opened: "\nWarning: 'name': reason\n".  Left empty,
    // nothing is shown.
    void (*show_warning)(void* user, std::string_view text) = nullptr;
};
// The start-up form on standard output.
LoadProgressHooks text_screen_progress();
void set_load_progress_hooks(const LoadProgressHooks& hooks);
const LoadProgressHooks& load_progress_hooks();

// Empties the quake list and reads the data file through the list merge;
// returns the number of quakes in the list afterwards.  The count display is
// updated at most every few milliseconds and once at the end.
int load_data_file();

// Line numbers the loader counted in the last load (comments included).
long last_load_line_count();

}  // namespace kestra
