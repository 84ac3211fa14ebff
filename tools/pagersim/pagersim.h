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
    std::vector<std::string> files;
};

// Reads the command line; false with `error` set when it is not usable.
bool parse_pagersim_arguments(int argc, const char* const* argv, PagerSimOptions& options,
                              std::string& error);

// Splits a message file into messages: every non-empty line, sent with CR LF.
std::vector<std::string> messages_of_text(const std::string& text);
// Splits a raw message log by its "<nnn>" length headers; false when a
// header is malformed or a record runs past the end.
bool messages_of_raw_log(const std::string& log, std::vector<std::string>& messages);

// Rewrites the date and time of an event ("E") message to `now` (calendar
// seconds since 1970, GMT) and recomputes its check character; when that
// would be "[" or "]", which the monitor's bracket rule refuses, the time
// moves on by tenths of a second until it is not.  Messages of
// other kinds, and event messages too short to carry a date, are left alone.
std::string redate_message(const std::string& message, int64_t now);

// Bits on the line per character (start, data, parity, stop).
int bits_per_character(uint8_t settings);

int pagersim_main(int argc, const char* const* argv);

}  // namespace kestra
