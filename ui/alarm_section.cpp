/*
 * Turns the lines of the [alarm] section into AlarmRules. read_alarm_entry splits a line into
 * words and picks an entry function by the first one. Each entry function checks its values before
 * it stores them, so a refused line leaves the rules as they were. The section header is handled
 * apart, by start_alarm_section, and marks the rules as configured even if no entry follows.
 */
#include "ui/alarm_section.h"

#include <cmath>
#include <optional>
#include <vector>

#include "core/decimal_text.h"
#include "ui/config_words.h"

namespace kestra {

namespace {

// A whole word that is a finite decimal number.
std::optional<double> number(std::string_view word) {
    const char* begin = word.data();
    const char* end = begin + word.size();
    double value = 0.0;
    // Parsing has to end exactly at the word's end, so a number with letters after it is refused
    // instead of being cut short.
    if (word.empty() || parse_decimal(begin, end, value) != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A whole word of one to `most` digits (and at least `least`).
std::optional<int> digits(std::string_view word, size_t least, size_t most) {
    // The length limit also rules out overflow: the callers allow two digits, at most 99. A sign
    // is not a digit and is refused.
    if (word.size() < least || word.size() > most) return std::nullopt;
    int value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The rest of the line after offset `from`: separators skipped at its
// start, blanks and the line end dropped at its end.
std::string rest_of_line(std::string_view line, size_t from) {
    size_t a = line.find_first_not_of(kEntrySeparators, from);
    if (a == std::string_view::npos) return std::string();
    // Only blanks and line ends are dropped here, so a comma or colon that ends a command stays
    // part of it.
    size_t b = line.find_last_not_of(" \t\r\n");
    return std::string(line.substr(a, b + 1 - a));
}

AlarmEntryResult refused(std::string why) {
    return AlarmEntryResult{false, std::move(why)};
}

AlarmEntryResult home_entry(std::string_view line, const std::vector<EntryWord>& w,
                            AlarmRules& rules) {
    std::optional<double> lat, lon;
    if (w.size() >= 3) {
        lat = number(w[1].text);
        lon = number(w[2].text);
    }
    if (!lat || !lon || *lat < -90.0 || *lat > 90.0 || *lon < -180.0 || *lon > 180.0)
        return refused("home needs a latitude (-90 to 90) and a longitude (-180 to 180)");
    // Both numbers are read only from a line of three words or more, so w[2] exists once they have
    // passed. The name starts right after it and may be empty.
    rules.home = HomePlace{*lat, *lon, rest_of_line(line, w[2].end)};
    return {};
}

AlarmEntryResult felt_entry(const std::vector<EntryWord>& w, AlarmRules& rules) {
    std::optional<int> level;
    if (w.size() >= 2) level = digits(w[1].text, 1, 2);
    if (!level || *level < 1 || *level > 12) return refused("felt needs an intensity from 1 to 12");
    rules.felt_intensity = *level;
    return {};
}

AlarmEntryResult near_entry(const std::vector<EntryWord>& w, AlarmRules& rules) {
    std::optional<double> magnitude, km;
    if (w.size() >= 3) {
        magnitude = number(w[1].text);
        km = number(w[2].text);
    }
    // The magnitude may be any finite number, negative ones included; only the distance has a
    // limit.
    if (!magnitude || !km || *km <= 0.0)
        return refused("near needs a magnitude and a distance in km above 0");
    rules.near = NearRule{*magnitude, *km};
    return {};
}

// "quiet HH:MM HH:MM": the colons split the times into words of their own.
AlarmEntryResult quiet_entry(const std::vector<EntryWord>& w, AlarmRules& rules) {
    // -1 marks a time that was not read. "quiet 22:00 6:30" gives the words quiet, 22, 00, 6, 30:
    // the first pass reads words 1 and 2 as 1320, the second words 3 and 4 as 390. With fewer than
    // five words both stay -1 and the line is refused, as it is for 24:00.
    int minutes[2] = {-1, -1};
    for (size_t t = 0; t < 2 && w.size() >= 5; ++t) {
        std::optional<int> hour = digits(w[1 + 2 * t].text, 1, 2);
        std::optional<int> minute = digits(w[2 + 2 * t].text, 2, 2);
        if (hour && minute && *hour < 24 && *minute < 60) minutes[t] = *hour * 60 + *minute;
    }
    if (minutes[0] < 0 || minutes[1] < 0)
        return refused("quiet needs two times of day, HH:MM HH:MM");
    rules.quiet = QuietHours{minutes[0], minutes[1]};
    return {};
}

AlarmEntryResult command_entry(std::string_view line, const std::vector<EntryWord>& w,
                               AlarmRules& rules) {
    std::string command = rest_of_line(line, w[0].end);
    if (command.empty()) return refused("command needs the command to run");
    rules.command = std::move(command);
    return {};
}

}  // namespace

void start_alarm_section(AlarmRules& rules) {
    rules.configured = true;
}

AlarmEntryResult read_alarm_entry(std::string_view line, AlarmRules& rules) {
    const std::vector<EntryWord> w = entry_words(line);
    // A line without words is accepted and changes nothing; the test must come before w[0] is
    // read.
    if (w.empty()) return {};
    const std::string_view key = w[0].text;
    if (key == "home") return home_entry(line, w, rules);
    if (key == "felt") return felt_entry(w, rules);
    if (key == "near") return near_entry(w, rules);
    if (key == "quiet") return quiet_entry(w, rules);
    if (key == "command") return command_entry(line, w, rules);
    return refused("unknown key \"" + std::string(key) + "\"");
}

}  // namespace kestra
