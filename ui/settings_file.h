// The user's own settings file: what the options dialog and the View menu
// last applied, kept from one run to the next in
// $XDG_CONFIG_HOME/kestra/kestra.ini (user_config_dir).  The monitor writes
// it; KESTRA.INI it only ever reads.
//
// The file has KESTRA.INI's syntax: a line beginning with ';' is a comment
// and anything from a ';' on is cut off; a line beginning with '[' is a
// section header, compared over the header's own length; other lines are
// entries of their section, split into words at blanks, tabs, commas and
// colons, the key (exact lower case) and its value.  Lines are read in
// pieces of 254 characters, as KESTRA.INI's are.
//
//   [alarm]     enabled on|off, magnitude N
//   [options]   timezone gmt|local, acceleration G, velocity CM_PER_S,
//               intensity N, minmagnitude N, history DAYS,
//               units km|meters|miles|feet, radius N,
//               graticule on|off, graticulespacing DEGREES
//   [view]      legend, overlay, earthquakes, groundmotions, fullscreen:
//               on|off
//
// Reading is apart from the file, so any bytes can be handed in (the fuzzer
// does).  Nothing here trusts the text: a file that is not text, is too
// large, or gives one of the keys above a value that does not read is
// damaged as a whole, and none of it is used (the caller names the file and
// goes on with what it had).  Keys and sections of no one's are passed over;
// the [alarm] section's other lines are handed on to the alarm's reader.
// Values are not limited here: each setting's setter applies its limits.
//
// Writing keeps every line the monitor does not own (comments, other keys,
// other sections) as it stands, and replaces the values of its own keys in
// place, so that the user's own lines survive the monitor's saves.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestra {

// The settings the file holds; a value it does not give stays empty.
struct UserSettings {
    std::optional<bool> alarm_enabled;
    std::optional<double> alarm_magnitude;
    std::optional<bool> time_zone_local;
    std::optional<double> acceleration_level;  // g
    std::optional<double> velocity_level;      // cm/s
    std::optional<int> intensity_level;
    std::optional<double> minimum_magnitude;
    std::optional<int> history_days;
    std::optional<int> distance_unit;  // 0 km, 1 meters, 2 miles, 3 feet
    std::optional<double> circle_radius;
    std::optional<bool> graticule_shown;
    std::optional<double> graticule_interval;  // degrees
    std::optional<bool> legend_shown;
    std::optional<bool> overlay_shown;
    std::optional<bool> earthquakes_shown;
    std::optional<bool> ground_motions_shown;
    std::optional<bool> full_screen;
    friend bool operator==(const UserSettings&, const UserSettings&) = default;
};

// A file larger than this is damaged (it cannot be one the monitor wrote).
constexpr size_t kSettingsFileLimit = 64 * 1024;

struct SettingsLine {
    int line = 0;  // 1-based
    std::string text;
    friend bool operator==(const SettingsLine&, const SettingsLine&) = default;
};

struct SettingsParse {
    UserSettings values;  // all empty when damaged
    bool damaged = false;
    int line = 0;       // the damaged line, 1-based; 0 for the whole file
    std::string error;  // what is wrong, when damaged
    // Whether the file has an [alarm] section, and its entry lines that are
    // not the two keys above (after the cut at ';', with their line
    // numbers), for the alarm's own reader.
    bool alarm_section = false;
    std::vector<SettingsLine> alarm_lines;
};

SettingsParse parse_user_settings(std::string_view text);

// The file's text with `values` written in: each given value replaces its
// key's line (the first, when the key stands more than once; the others are
// dropped), a key not in the file yet goes at the end of its section, and a
// section not in the file yet at the end of the file.  Every other line is
// kept.  `old_text` empty: a new file, with a comment at its top.
std::string merge_user_settings(std::string_view old_text, const UserSettings& values);

// The file's name: user_config_dir()/kestra.ini; empty when there is no
// home folder to find it in.
std::string user_settings_path();

// Reads the file.  A file that does not exist gives empty values and true.
// False when it cannot be read or is damaged: `message` then says so with
// the file's name, and the values are empty.
bool read_user_settings(const std::string& path, SettingsParse& out, std::string& message);

// Writes `values` into the file by replace-and-rename, making its folder
// when needed, so that a crash or a full disk leaves the old file whole.  A
// damaged file is first kept beside it as "<name>.damaged" and a new one is
// written.  False, with `message` naming the file and the reason, when it
// cannot be written.
bool write_user_settings(const std::string& path, const UserSettings& values, std::string& message);

}  // namespace kestra
