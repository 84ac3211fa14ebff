/*
 * Reads an INI-style text file into one file-wide ConfigState and passes map and alarm entries on
 * to their owners. read_configuration drops comments, lets a header line choose the section, and
 * gives the lines below it to that section's entry function, which picks out the values it can
 * use. The accessors return whatever the state holds at the time, so the file name must be set
 * before the read, and colours and title fetched after it.
 */
#include "ui/config.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/breaks.h"
#include "core/command_line.h"
#include "core/fields.h"
#include "map/graticule.h"
#include "map/map.h"
#include "map/places.h"
#include "map/view.h"
#include "platform/read_only_file.h"
#include "ui/alarm_notice.h"
#include "ui/alarm_section.h"
#include "ui/config_words.h"

namespace kestra {

// colors_entry uses a key's index here directly as the index into screen_colors, so the order must
// stay that of ScreenColor.
const char* const kScreenColorKeys[kScreenColorCount] = {
    "menubar",       "menutext",     "menukey",      "title",      "titlebar",
    "headings",      "datatext",     "dataverified", "listtext",   "listtextverified",
    "statusbar",     "statustext",   "legend",       "listcursor", "selectedquake",
    "mapbackground", "acceleration", "velocity",     "intensity",  "circle"};

namespace {

ConfigState g_state;

// A line is read in pieces of at most this many characters.
constexpr int kPieceLength = 254;

constexpr std::string_view kSeparators = kEntrySeparators;
// No colon here, unlike kSeparators, so a path such as C:\POINTS.TXT stays one word; the equals
// sign lets pointfile=POINTS.TXT split in two.
constexpr std::string_view kReferenceSeparators = " \t\n,=";

enum class Section {
    none,
    unknown,
    mapfiles,
    quakecolors,
    mapview,
    title,
    colors,
    reference,
    alarm
};

struct Header {
    const char* text;
    Section section;
};
// Matched as prefixes and with case: "[colors] x" opens the section, "[Colors]" does not.
constexpr Header kHeaders[] = {
    {"[mapfiles]", Section::mapfiles}, {"[quakecolors]", Section::quakecolors},
    {"[mapview]", Section::mapview},   {"[title]", Section::title},
    {"[colors]", Section::colors},     {"[reference]", Section::reference},
    {"[alarm]", Section::alarm},
};

// Copies the words out of the line, which gives them the terminating NUL that the number readers
// need and a view lacks.
std::vector<std::string> split_words(const std::string& line, std::string_view separators) {
    std::vector<std::string> words;
    for (const EntryWord& w : entry_words(line, separators)) words.emplace_back(w.text);
    return words;
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Clamps symmetrically instead of letting the narrowing wrap: 40000 becomes 32767 and -40000
// becomes -32767.
int16_t to_colour(int32_t v) {
    if (v > 32767) return 32767;
    if (v < -32767) return -32767;
    return static_cast<int16_t>(v);
}

// A fresh AgeColourTable already holds the default ages, so the count has to be zeroed as well
// before file entries are added.
void empty_age_table() {
    g_state.ages = AgeColourTable{};
    g_state.ages.count = 0;
}

void mapview_entry(const std::string& line) {
    std::vector<std::string> w = split_words(line, kSeparators);
    if (w.empty()) return;
    const std::string& key = w[0];
    if (key == "graticule") {
        set_graticule_shown(true);
        if (w.size() > 1) set_graticule_interval(lenient_real(w[1].c_str()));
        return;
    }
    if (w.size() < 2) return;
    double value = lenient_real(w[1].c_str());
    if (key == "toplatitude") {
        set_configured_top(program_map().view_settings, value);
    } else if (key == "bottomlatitude") {
        set_configured_bottom(program_map().view_settings, value);
    } else if (key == "centralmeridian") {
        set_configured_central_meridian(program_map().view_settings, value);
    }
}

// Returns the missing file's name, or an empty text when there is nothing
// to warn about.
std::string mapfiles_entry(const std::string& line) {
    std::vector<std::string> w = split_words(line, kSeparators);
    if (w.empty()) return {};
    // An overlay line has the file name as its second word, other lines as their first. The
    // overlay flag is set even if no name follows.
    size_t name_index = 0;
    if (equal_ignoring_case(w[0], "overlay")) {
        g_state.overlay_configured = true;
        name_index = 1;
    }
    if (name_index >= w.size()) return {};
    const std::string& name = w[name_index];
    // With the error code, exists does not throw on file system errors; it returns false, and the
    // file is reported as missing.
    std::error_code ec;
    if (std::filesystem::exists(name, ec)) return {};
    return name;
}

// "age 3 color 12" adds colour 12 for age 3, and "age 3" alone takes colour 14. Any other third
// word, or color with nothing after it, drops the whole line.
void quakecolors_entry(const std::string& line) {
    std::vector<std::string> w = split_words(line, kSeparators);
    if (w.size() < 2 || w[0] != "age") return;
    AgeColourEntry entry;
    entry.age_days = lenient_integer(w[1].c_str());
    entry.colour = 14;
    if (w.size() > 2) {
        if (w[2] != "color" || w.size() < 4) return;
        entry.colour = to_colour(lenient_integer(w[3].c_str()));
    }
    AgeColourTable& ages = g_state.ages;
    if (ages.count >= kAgeColourCapacity) return;
    ages.entries[static_cast<size_t>(ages.count++)] = entry;
}

// Each non-empty line replaces the title, so the last one in the section stands, cut to
// kTitleCapacity characters with its line feed counted.
void title_entry(const std::string& line) {
    if (line.empty() || line[0] == '\n') return;
    g_state.title = line.substr(0, kTitleCapacity);
}

void colors_entry(const std::string& line) {
    std::vector<std::string> w = split_words(line, kSeparators);
    if (w.size() < 2) return;
    for (int i = 0; i < kScreenColorCount; ++i) {
        if (!equal_ignoring_case(w[0], kScreenColorKeys[i])) continue;
        int16_t value = 0;
        const char* cursor = nullptr;
        const char* text = w[1].c_str();
        // The word must be a number to its end: "12x" stops the reader before the NUL, and the
        // colour keeps its value.
        if (read_integer_word(text, value, &cursor) > 0 && cursor && *cursor == '\0') {
            g_state.screen_colors[static_cast<size_t>(i)] = value;
        }
        return;
    }
}

void reference_entry(const std::string& line) {
    std::vector<std::string> w = split_words(line, kReferenceSeparators);
    if (w.size() < 2 || w[0] != "pointfile") return;
    set_place_file(program_map(), w[1]);
}

// One piece of a line as the file gives it: at most kPieceLength
// characters, with its line feed when the line ended within them.  A
// carriage return before the line feed is taken as part of the line end.
bool read_piece(std::FILE* f, std::string& piece) {
    // The extra byte is for the NUL that fgets adds. A line of 300 characters and a line feed
    // comes as pieces of 254 and 47, and the caller handles each as a line of its own.
    char buffer[kPieceLength + 1];
    if (!std::fgets(buffer, sizeof buffer, f)) return false;
    piece.assign(buffer);  // a NUL byte ends the text, as it would on the screen
    size_t n = piece.size();
    if (n >= 2 && piece[n - 2] == '\r' && piece[n - 1] == '\n') piece.erase(n - 2, 1);
    return true;
}

}  // namespace

ConfigState& config_state() {
    return g_state;
}
// Puts back the file name too, so a name from the command line must be set again afterwards.
void reset_config_state() {
    g_state = ConfigState{};
}

void set_configuration_file_name(const std::string& name) {
    g_state.file_name = name;
}
const std::string& configuration_file_name() {
    return g_state.file_name;
}

void read_configuration() {
    read_configuration(std::cout, std::cerr);
}

void read_configuration(std::ostream& screen, std::ostream& errors) {
    const std::string& name = g_state.file_name;
    // Only a regular file is read: a pipe or a device under the name would
    // hold the reader or feed it without end.
    std::string why = not_a_regular_file(name);
    std::FILE* f = why.empty() ? open_regular_file(name) : nullptr;
    // errno is read right after the failed open, before other calls can change it.
    if (!f && why.empty()) why = std::strerror(errno);
    if (!f) {
        errors << "Warning: \"" << name << "\" "
               << ": " << why << "\n";
        errors.flush();
        return;
    }
    screen << "Reading file   '" << name << "' ... ";
    screen.flush();  // shown while the file is read

    // The warnings of missing overlay files come on their own lines below
    // the line counter, as they would on a text screen.
    std::string warnings;
    Section section = Section::none;
    std::string piece;
    // Counts from 0 at the first piece and stays -1 for an empty file, in which case no number is
    // shown; alarm warnings add 1 to count from 1.
    long line_number = -1;
    while (read_piece(f, piece)) {
        // A file that never ends (a device, a pipe that keeps writing)
        // must not keep a termination request waiting.
        end_if_terminated();
        ++line_number;
        if (!piece.empty() && piece[0] == ';') continue;
        size_t cut = piece.find(';');
        if (cut != std::string::npos) piece.erase(cut);
        if (!piece.empty() && piece[0] == '[') {
            // Set before the search, so entries below an unrecognised header are dropped instead
            // of going to the previous section.
            section = Section::unknown;
            for (const Header& h : kHeaders) {
                if (piece.compare(0, std::strlen(h.text), h.text) == 0) {
                    section = h.section;
                    break;
                }
            }
            // Emptied at the header, so the file's ages replace the defaults, and a second
            // [quakecolors] header starts over.
            if (section == Section::quakecolors) empty_age_table();
            if (section == Section::alarm) start_alarm_section(alarm_notice().rules);
            continue;
        }
        switch (section) {
            case Section::mapview:
                mapview_entry(piece);
                break;
            case Section::mapfiles: {
                std::string missing = mapfiles_entry(piece);
                if (!missing.empty()) {
                    warnings += "\nWarning: \"" + missing + "\": Map file not found.";
                }
                break;
            }
            case Section::quakecolors:
                quakecolors_entry(piece);
                break;
            case Section::title:
                title_entry(piece);
                break;
            case Section::colors:
                colors_entry(piece);
                break;
            case Section::reference:
                reference_entry(piece);
                break;
            case Section::alarm: {
                const AlarmEntryResult r = read_alarm_entry(piece, alarm_notice().rules);
                if (!r.accepted) {
                    warnings += "\nWarning: \"" + name + "\" line " +
                                std::to_string(line_number + 1) + ": " + r.refusal + ".";
                }
                break;
            }
            case Section::none:
            case Section::unknown:
                break;
        }
    }
    std::fclose(f);
    if (line_number >= 0) screen << line_number;
    screen << warnings << "\n";
    screen.flush();
}

int16_t age_colour(int32_t days) {
    return g_state.ages.colour_of(days);
}

const ScreenColors& screen_colors() {
    return g_state.screen_colors;
}
// The index is not checked: which must be below kScreenColorCount.
int16_t screen_colour(ScreenColor which) {
    return g_state.screen_colors[static_cast<size_t>(which)];
}
bool overlay_configured() {
    return g_state.overlay_configured;
}
const std::string& title_text() {
    return g_state.title;
}

}  // namespace kestra
