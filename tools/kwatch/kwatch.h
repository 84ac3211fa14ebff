// kwatch: today's earthquakes in one command.  It fills the monitor's list
// from a public feed's history for the kit's box, then runs kfeed on a
// pseudo-terminal, rxbuffer on that line and the monitor on it, and ends
// them all when the monitor quits or kwatch is interrupted, terminated or
// hung up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestra {

struct KwatchOptions {
    std::string kit;     // --kit DIR|NAME
    std::string region;  // --region W/E/S/N
    std::string feed;    // --feed NAME|URL
    int64_t interval_s = 60;
    std::optional<double> min_magnitude;
    int64_t history_days = 7;
    bool history_given = false;  // --history
    bool alarm_kept = false;     // the user's kept settings give the alarm
    bool list_feeds = false;     // --feeds
    bool help = false;
    std::vector<std::string> monitor;  // after "--"
};

// Reads the command line; false with `error` set when it is not usable.
bool parse_kwatch_arguments(int argc, const char* const* argv, KwatchOptions& options,
                            std::string& error);

// The monitor's arguments after its program name: the line (/COM1:9600),
// the history (/H), the alarm at magnitude 5.0 (/A5.0) unless the user's
// options or kept settings set it, and the silence warning after an hour
// (/PL1) unless the options set it, then the user's own.  False with `error` for an option that
// kwatch gives itself (the port, the configuration and list files, the history).
bool monitor_arguments(const KwatchOptions& options, std::vector<std::string>& args,
                       std::string& error);

// The time before which the live feed sends no new event (milliseconds
// since 1970): the start of the history, or, when the list data file
// already holds a full list of events since then, the time of the oldest
// of them, since the monitor refuses anything older.
int64_t list_floor_ms(const std::string& data_file, int capacity, int64_t history_days,
                      int64_t now_ms);

// What the user's kept settings (the monitor's options dialog, saved in
// $XDG_CONFIG_HOME/kestra/kestra.ini) change: a kept alarm is the user's,
// and a kept history of 1 to 3650 days is the default of --history.  A
// file that is missing or damaged changes nothing (the monitor tells of a
// damaged one).
void take_kept_settings(const std::string& path, KwatchOptions& options);

int kwatch_main(int argc, const char* const* argv);

}  // namespace kestra
