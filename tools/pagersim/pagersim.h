// The pager simulator: sends message files or raw message logs into a
// serial device, or into a pseudo-terminal it creates, at the character
// rate of the line settings, with a pause between messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestra {

struct PagerSimOptions {
    std::string device;          // --device PATH, or from --port COMn
    bool create_pty = false;     // --pty
    uint8_t settings = 0x83;     // line settings byte (--port COMn:settings, --settings)
    int32_t baud = 0;            // --baud N: overrides the rate of the settings byte
    int64_t pause_ms = 1000;     // --pause MS between messages
    int64_t start_delay_ms = 0;  // --start-delay MS before the first message
    int64_t linger_ms = 1000;    // --linger MS before a pseudo-terminal is closed
    int repeat = 1;              // --repeat N (0 = for ever)
    bool raw = false;            // --raw: the files are raw message logs
    bool redate = false;         // --redate: event messages carry the current time
    bool shift_to_now = false;   // --shift-to now
    bool shift_to_time = false;  // --shift-to TIME: the script's latest time moves to shift_to
    int64_t shift_to = 0;        // calendar seconds (GMT) of --shift-to TIME
    bool shift_by = false;       // --shift SECONDS: every dated message moves by shift_seconds
    int64_t shift_seconds = 0;
    double speed = 1.0;   // --speed F: pauses are divided by F
    bool print = false;   // --print: the messages go to standard output, not to a line
    bool latest = false;  // --latest: prints the feed's latest time and ends
    std::vector<std::string> files;
};

// One message of a message script and the pause before it.
struct ScriptMessage {
    std::string text;       // with CR LF
    int64_t pause_ms = -1;  // from "@" lines; -1: the --pause default
};

// Reads the command line; false with `error` set when it is not usable.
bool parse_pagersim_arguments(int argc, const char* const* argv, PagerSimOptions& options,
                              std::string& error);

// A message script: every non-empty line is a message, sent with CR LF,
// except a line beginning with "#" (a comment) and a line "@ SECONDS" (the
// pause before the next message, in seconds with an optional fraction;
// several such lines add up).
// False, with `error` naming the line, when an "@" line has no pause that reads.
bool script_of_text(const std::string& text, std::vector<ScriptMessage>& messages,
                    std::string& error);
// The messages of a script without their pauses.
std::vector<std::string> messages_of_text(const std::string& text);
// Splits a raw message log by its "<nnn>" length headers (pager/raw_log.h),
// skipping a stretch that holds no whole record (told in `skipped` when
// given); false when the log holds no record at all.
bool messages_of_raw_log(const std::string& log, std::vector<std::string>& messages,
                         std::vector<std::string>* skipped = nullptr);

// Rewrites the date and time of an event ("E") message to `now` (calendar
// seconds since 1970, GMT) and recomputes its check character; when that
// would be "[" or "]", which the monitor's bracket rule refuses, the time
// moves on by tenths of a second until it is not.  Messages of
// other kinds, and event messages too short to carry a date, are left alone.
std::string redate_message(const std::string& message, int64_t now);

// The latest time (calendar seconds since 1970, GMT) that a dated message
// carries: the origin time of an event ("E") or centroid ("C") message,
// the reading time of a ground-motion ("G") message, the latest reading of a
// compact station ("g") message, whose wrapping clock is read in the period
// nearest to now as the monitor reads it.  False for other messages and for
// dated ones whose date does not read.
bool message_latest_time(const std::string& message, int64_t& latest);

// Moves the date and time of a dated message by `seconds` (a multiple of
// 10, the step of the compact station messages' clock) and recomputes its
// check character or CRC, keeping every other character.  Other messages
// come back as they are.  False, with the message unchanged, when the new
// time cannot be written in the message's fields (the two-digit years of
// "C" and "G" messages cover 1950-2049, the four-digit one of "E" messages
// 1900-2036).  The compact station clock wraps every 25.8 years: its moved
// time is written modulo that span and always fits.
bool shift_message(std::string& message, int64_t seconds);

// True when a bracket ("[" or "]") among the check characters of a message
// lies where the monitor deletes brackets, so that the check would fail.
bool check_meets_bracket_rule(const std::string& message);

// The script's text with every message line shifted as by shift_message
// (comments, pauses and line ends kept); `unshifted` counts the dated
// messages whose new time could not be written.
std::string shift_script_text(const std::string& text, int64_t seconds, int& unshifted);

// The offset, a whole multiple of 10 seconds, that moves `latest` to at
// most 10 seconds before `target`.
int64_t shift_to_target(int64_t latest, int64_t target);

// Reads "now" or "YYYY-MM-DDTHH:MM:SSZ" (GMT) into calendar seconds.
bool read_shift_target(const std::string& text, bool& now, int64_t& seconds);

// Bits on the line per character (start, data, parity, stop).
int bits_per_character(uint8_t settings);

int pagersim_main(int argc, const char* const* argv);

}  // namespace kestra
