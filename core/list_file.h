// The list data file: a plain-text file of every event the monitor has
// received, one line per event, deletion or note (the line's layout, reader
// and writer are in core/list_line.h): its name, the appends, and the load
// that rebuilds the quake list from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/list_line.h"
#include "core/quake.h"

namespace kestra {

// The list data file name ("kestra.dat" by default).
const std::string& data_file_name();
// Accepted only when the file exists and is writable; the reason of a
// refusal is left in errno.
bool set_data_file_name(const std::string& name);
// Back to the default, for tests.
void reset_data_file_name();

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
    // The reading is over (after the last count): the text screen ends the
    // line, so that what is printed next starts a line of its own.
    void (*show_end)(void* user) = nullptr;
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
