/*
 * Appends lines to the list data file and rebuilds the quake list from it. Appends go through
 * append_to_data_file, which reports a failure to a hook or to standard error. A load cuts the
 * file into lines, parses them in file order, and merges, deletes or annotates events by line
 * type. The file name, both sets of hooks and the last line count are globals of this file, used
 * without a lock.
 */
#include "core/list_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/quake_list.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/read_only_file.h"

namespace kestra {

namespace {
const char kDefaultDataFileName[] = "kestra.dat";
std::string g_data_file_name = kDefaultDataFileName;
LoadProgressHooks g_progress;
bool g_progress_set = false;
long g_last_line_count = 0;

void stdout_start(void*, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Width of the count now on the screen, which stdout_count backs over. load_data_file sets it to 0
// after the start text, so that the first count erases none of that text. Counts only grow during
// a load, so a new number covers the old one.
int g_shown_digits = 0;
void stdout_count(void*, long lines) {
    // Back over the previous number, then the new one in its place.
    char text[32];
    int n = std::snprintf(text, sizeof text, "%ld", lines);
    for (int i = 0; i < g_shown_digits; ++i) std::fputc('\b', stdout);
    std::fwrite(text, 1, static_cast<size_t>(n), stdout);
    g_shown_digits = n;
    std::fflush(stdout);
}

void stdout_end(void*) {
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void stdout_warning(void*, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Puts in the text screen hooks on first use, unless others were set before. The result refers to
// the global itself, so a later set_load_progress_hooks changes what a holder of the reference
// sees.
const LoadProgressHooks& progress() {
    if (!g_progress_set) {
        g_progress = text_screen_progress();
        g_progress_set = true;
    }
    return g_progress;
}

// The lenient conversion of an event number: leading blanks, a sign, then

}  // namespace

const std::string& data_file_name() {
    return g_data_file_name;
}

// On refusal the old name stays in force, and errno is still the one fopen left.
bool set_data_file_name(const std::string& name) {
    // Opening for update neither creates nor changes the file.
    std::FILE* f = std::fopen(name.c_str(), "r+");
    if (!f) return false;
    std::fclose(f);
    g_data_file_name = name;
    return true;
}

void reset_data_file_name() {
    g_data_file_name = kDefaultDataFileName;
}

bool append_to_list_file(const std::string& path, std::string_view text) {
    return append_whole(path, data_file_header(), text);
}

namespace {

struct AppendFailureState {
    AppendFailureHook hook;
    bool told = false;  // the first failure went to standard error
};
AppendFailureState g_append_failure;

bool append_to_data_file(std::string_view text) {
    if (append_to_list_file(g_data_file_name, text)) return true;
    // Saved first because the hook or fprintf may change errno, and put back below so that the
    // caller finds the reason of the append.
    const int error = errno;
    AppendFailureState& s = g_append_failure;
    // A hook hears of each failure; only the standard error message is limited to the first.
    if (s.hook.failed) {
        s.hook.failed(s.hook.user, g_data_file_name, error);
    } else if (!s.told) {
        s.told = true;
        std::fprintf(stderr, "Warning: cannot append to '%s': %s\n", g_data_file_name.c_str(),
                     std::strerror(error));
    }
    errno = error;
    return false;
}

}  // namespace

void set_append_failure_hook(const AppendFailureHook& hook) {
    // Replacing the whole state also clears `told`, so after an empty hook is set the next failure
    // is printed again.
    g_append_failure = AppendFailureState{hook, false};
}

bool append_event(QuakeEvent& e) {
    std::string line;
    // Also shortens the event's source text to the part the line keeps, which is why the event is
    // not const.
    format_event_line(e, line);
    return append_to_data_file(line);
}

bool append_text_line(std::string_view text) {
    return append_to_data_file(text);
}

LoadProgressHooks text_screen_progress() {
    LoadProgressHooks h;
    h.show_start = stdout_start;
    h.show_count = stdout_count;
    h.show_end = stdout_end;
    h.show_warning = stdout_warning;
    return h;
}

void set_load_progress_hooks(const LoadProgressHooks& hooks) {
    g_progress = hooks;
    g_progress_set = true;
}

const LoadProgressHooks& load_progress_hooks() {
    return progress();
}

long last_load_line_count() {
    return g_last_line_count;
}

int load_data_file() {
    // Cleared before the first early return, so a load that fails reports 0 lines. The new count
    // is stored only at the end.
    g_last_line_count = 0;
    if (prepare_quake_list() < 0) return 0;
    const LoadProgressHooks& hooks = progress();
    // Only a regular file is read: a pipe or a device would hold the load.
    std::string why = not_a_regular_file(g_data_file_name);
    std::FILE* f = why.empty() ? open_regular_file(g_data_file_name) : nullptr;
    // An empty reason here means the file passed the first check but did not open, so errno holds
    // the cause.
    if (!f && why.empty()) why = std::strerror(errno);
    if (!f) {
        if (hooks.show_warning) {
            std::string text = "\nWarning: '" + g_data_file_name + "': " + why + "\n";
            hooks.show_warning(hooks.user, text);
        }
        return 0;
    }
    if (hooks.show_start) {
        hooks.show_start(hooks.user, "Reading file   '" + g_data_file_name + "' ... ");
    }
    g_shown_digits = 0;
    // Paired with release_list_cutoff after the loop; a return added in between would skip the
    // release. The one cutoff read here serves the quick look at all lines.
    hold_list_cutoff();
    const int32_t cutoff = current_list_cutoff();
    // The cutoff of a history that keeps everything.
    constexpr int32_t kNoCutoff = -INT32_MAX;

    long lines = 0;
    long shown = -1;
    int64_t last_show_ms = now_ms();
    auto show = [&](bool force) {
        if (!hooks.show_count || shown == lines) return;
        // A count per line would cost more than the reading itself; the
        // display follows a few times a second and shows the final count.
        if (!force) {
            // The clock is read only at multiples of 1024 lines, and the count is shown only if
            // 100 ms have passed since the last one.
            if ((lines & 1023) != 0) return;
            int64_t ms = now_ms();
            if (ms - last_show_ms < 100) return;
            last_show_ms = ms;
        }
        hooks.show_count(hooks.user, lines);
        shown = lines;
    };

    auto handle = [&](std::string_view line) {
        // Counted before any test, so comments, blank lines and unusable lines are included.
        ++lines;
        line = list_line_content(line);
        if (!line.empty() && line[0] == ';') return;
        show(false);
        if (line.empty()) return;
        const char type = line[0];
        // Lines older than the cutoff skip the full parse, but their event number is still noted,
        // as it is for merged lines. Without a cutoff no line can be too old, so the look is left
        // out.
        if (list_line_action(type) == ListLineAction::kMerge && cutoff > kNoCutoff) {
            int32_t number = 0;
            if (list_line_too_old(line, cutoff, number)) {
                note_event_number(number);
                return;
            }
        }
        // A new blank event for each line, since the parser sets only the fields it finds. Its
        // source and note point into the line, so they hold only until the buffer is refilled.
        QuakeEvent e = blank_event();
        if (parse_list_line_for_list(line, e) == 0) return;
        switch (list_line_action(type)) {
            case ListLineAction::kMerge:
                note_event_number(event_number_of(e.id));
                merge_event(e);
                break;
            case ListLineAction::kDelete:
                delete_event_by_id(e);
                break;
            case ListLineAction::kNote:
                set_event_note(e);
                break;
            case ListLineAction::kNone:
                break;
        }
    };

    // Lines are cut from large blocks; a line longer than a block is kept to
    // its first part (only the first kListLineRoom characters count).
    constexpr size_t kBlock = 1 << 16;
    std::vector<char> buffer(kBlock);
    std::string long_line;
    bool in_long = false;
    size_t filled = 0;
    for (;;) {
        // Reads in behind the unfinished line kept from the last round. `filled` is below kBlock
        // here, so a result of 0 means no more data, not a lack of room.
        size_t n = std::fread(buffer.data() + filled, 1, kBlock - filled, f);
        filled += n;
        const char* p = buffer.data();
        const char* end = p + filled;
        while (p < end) {
            const char* nl =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!nl) break;
            // This line feed ends an overlong line: its saved start is handled and the text before
            // the line feed is dropped. Of a line of 70000 characters, 254 are kept.
            if (in_long) {
                handle(long_line);
                in_long = false;
                long_line.clear();
            } else {
                handle(std::string_view(p, static_cast<size_t>(nl - p)));
            }
            p = nl + 1;
        }
        size_t rest = static_cast<size_t>(end - p);
        if (n == 0) {
            // End of file: a last line without a line feed.
            if (in_long) {
                handle(long_line);
            } else if (rest > 0) {
                handle(std::string_view(p, rest));
            }
            break;
        }
        // True only when a full buffer holds no line feed. Emptying it lets the reading go on;
        // later full blocks of the same line are dropped, as in_long is already set.
        if (rest == kBlock) {
            // A line longer than the block: keep its start only.
            if (!in_long) long_line.assign(p, std::min<size_t>(rest, kListLineRoom));
            in_long = true;
            filled = 0;
        } else {
            // The unfinished line moves to the front: after "abc\ndef" the buffer holds "def", and
            // the next read starts at offset 3. The two ranges may overlap, hence memmove.
            std::memmove(buffer.data(), p, rest);
            filled = rest;
        }
    }
    // Forced, so the final count appears even between two checkpoints; an empty file shows 0.
    show(true);
    if (hooks.show_end) hooks.show_end(hooks.user);
    release_list_cutoff();
    std::fclose(f);
    g_last_line_count = lines;
    return list_count();
}

}  // namespace kestra
