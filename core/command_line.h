// The monitor's command line: slash options, each read into the setting of
// the module that owns it.
//
// Options whose settings live in the core (history length, minimum
// magnitude, list data file, archiving) are applied here.  The others belong
// to higher layers (pager, map, screen); the program registers a hook that
// applies them through their owners' setters.  With no hook registered those
// options are accepted and change nothing.
#pragma once

#include <cstdint>
#include <string>

namespace kestra {

enum class OptionKind : uint8_t {
    archiving,                // /ARC
    alarm_magnitude,          // /A real
    port,                     // /COMn[:settings]
    alarm_duration,           // /D integer
    history_length,           // /H integer
    configuration_file,       // /I file
    distance_km,              // /KM
    data_file,                // /L file
    raw_log,                  // /MSG
    minimum_magnitude,        // /M real
    edit_off,                 // /NOE
    alarm_off,                // /NOA
    no_pager,                 // /NOC
    menu_bar_off,             // /NOM
    quit_off,                 // /NOQ
    checksum_off,             // /NOF
    ground_motion_alarm_off,  // /NOG
    silence_limit,            // /PL hours
    aspect_factor,            // /R integer
    blank_delay,              // /SA minutes
    video_mode,               // /V hexadecimal
};

// One option as read from its argument.
struct CommandLineOption {
    OptionKind kind = OptionKind::archiving;
    double real = 0.0;          // alarm magnitude, minimum magnitude, aspect factor
    int64_t integer = 0;        // port index, seconds, days, minutes, video mode
    std::string text;           // file name; port settings text
    bool has_settings = false;  // /COMn:settings
};

// Applies one option owned by a higher layer; false when the owner refused
// the value (the command line then reports the option's error).
// `program_path` receives argument 0, the full path of the program file,
// before any option is read (the station database reader takes the
// program's directory from it).
struct CommandLineHook {
    bool (*apply)(const CommandLineOption& option) = nullptr;
    void (*program_path)(const std::string& path) = nullptr;
};
// Registers the hook (nullptr: none).  Not owned.
void set_command_line_hook(const CommandLineHook* hook);

// The full path of the program file (argument 0), for the modules that look
// for files beside it.
const std::string& program_path();

// How the command line ended: status 0 when every argument was accepted;
// otherwise the exit status and the complete text to print.
struct CommandLineOutcome {
    int status = 0;
    std::string message;
};

// The messages of a configuration file (/I) or a list data file (/L) that
// cannot be used, with the reason ("No such file or directory", "Is a
// named pipe (FIFO), not a regular file").
std::string ini_file_error(const std::string& name, const std::string& reason);
std::string list_file_error(const std::string& name, const std::string& reason);

// Reads one argument.  `next` is the argument after it (or nullptr); when the
// option takes it as its file name, `took_next` is set.  False when the
// argument is not recognized.
bool decode_option(const char* argument, const char* next, CommandLineOption& out, bool& took_next);

// Applies every argument in turn; options before a refused one stay in
// effect.  Does not print and does not end the program.
CommandLineOutcome apply_command_line(int argc, const char* const* argv);

// The start-up step: applies the arguments and, when one is refused, prints
// its message on standard output and ends the program through the exit steps
// with the outcome's status.  Returns only when every argument was accepted.
void parse_command_line(int argc, const char* const* argv);

// The lenient text-to-number readers of the command line (and of the
// configuration file): leading blanks skipped, reading stops at the first
// character that does not fit, no number at all reads as 0.  Integers
// saturate at the signed 32-bit range; reals take only the decimal form
// (sign, digits, fraction, exponent).
int32_t lenient_integer(const char* text);
int32_t lenient_hexadecimal(const char* text);
double lenient_real(const char* text);

}  // namespace kestra
