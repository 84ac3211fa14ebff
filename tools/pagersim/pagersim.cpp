#include "tools/pagersim/pagersim.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "core/iso_time.h"
#include "core/long_options.h"
#include "pager/checks.h"
#include "pager/decoders.h"
#include "pager/link.h"
#include "pager/raw_log.h"
#include "platform/clock.h"
#include "platform/floor_div.h"
#include "platform/line_writer.h"
#include "platform/signals.h"

namespace kestra {

namespace {

// Sleeps for `ms`, or less when an end is asked for meanwhile.
void pause_for(int64_t ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!end_asked() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(20), until - std::chrono::steady_clock::now()));
}

bool read_number(const char* text, int64_t& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (*end != '\0' || v < 0) return false;
    value = v;
    return true;
}

const char kUsage[] =
    "usage: pagersim [--port COMn[:settings] | --device PATH | --pty | --print] [--settings S]\n"
    "                [--baud N] [--pause MS] [--start-delay MS] [--linger MS] [--speed F]\n"
    "                [--repeat N] [--raw] [--redate | --shift-to now|YYYY-MM-DDTHH:MM:SSZ |\n"
    "                --shift SECONDS] [--latest] FILE...\n";

}  // namespace

int bits_per_character(uint8_t settings) {
    return line_bits_per_character(serial_line_from_settings(settings));
}

namespace {

// One argument into `o`: an option, or a message file.  False with `error`
// set when it is not usable.
bool read_pagersim_argument(LongOptions& args, PagerSimOptions& o, std::string& error) {
    const std::string& a = args.name();
    // The option's value, or nullptr when there is none.
    std::string text;
    auto value = [&]() -> const char* { return args.take_value(text) ? text.c_str() : nullptr; };
    auto number = [&](int64_t& out) {
        const char* v = value();
        if (!read_number(v, out)) {
            error = a + ": needs a number";
            return false;
        }
        return true;
    };
    if (a == "--pty") {
        o.create_pty = true;
    } else if (a == "--device") {
        const char* v = value();
        if (!v) return error = "--device: needs a path", false;
        o.device = v;
    } else if (a == "--port") {
        error = read_port_option(value(), o.device, o.settings);
        if (!error.empty()) return false;
    } else if (a == "--settings") {
        const char* v = value();
        if (!v || read_port_settings(v, o.settings) != 0)
            return error = "--settings: bad settings", false;
    } else if (a == "--baud") {
        int64_t n = 0;
        if (!number(n)) return false;
        if (n < 50 || n > 4000000) return error = "--baud: out of range", false;
        o.baud = static_cast<int32_t>(n);
    } else if (a == "--pause") {
        if (!number(o.pause_ms)) return false;
    } else if (a == "--start-delay") {
        if (!number(o.start_delay_ms)) return false;
    } else if (a == "--linger") {
        if (!number(o.linger_ms)) return false;
    } else if (a == "--repeat") {
        int64_t n = 0;
        if (!number(n)) return false;
        o.repeat = static_cast<int>(std::min<int64_t>(n, 1000000000));
    } else if (a == "--raw") {
        o.raw = true;
    } else if (a == "--redate") {
        o.redate = true;
    } else if (a == "--shift-to") {
        const char* v = value();
        bool now = false;
        if (!v || !read_shift_target(v, now, o.shift_to))
            return error = "--shift-to: now or YYYY-MM-DDTHH:MM:SSZ", false;
        o.shift_to_now = now;
        o.shift_to_time = !now;
    } else if (a == "--shift") {
        const char* v = value();
        char* end = nullptr;
        long long n = v ? std::strtoll(v, &end, 10) : 0;
        if (!v || !*v || *end != '\0' || n % 10 != 0 || n > 4000000000LL || n < -4000000000LL)
            return error = "--shift: a whole number of seconds, a multiple of 10", false;
        o.shift_by = true;
        o.shift_seconds = n;
    } else if (a == "--speed") {
        const char* v = value();
        char* end = nullptr;
        double f = v ? std::strtod(v, &end) : 0.0;
        if (!v || !*v || *end != '\0' || !(f >= 0.001 && f <= 1000000.0))
            return error = "--speed: a factor from 0.001 to 1000000", false;
        o.speed = f;
    } else if (a == "--print") {
        o.print = true;
    } else if (a == "--latest") {
        o.latest = true;
    } else if (a.size() > 1 && a[0] == '-') {
        return error = a + ": unknown option", false;
    } else {
        o.files.push_back(a);
    }
    return true;
}

}  // namespace

bool parse_pagersim_arguments(int argc, const char* const* argv, PagerSimOptions& o,
                              std::string& error) {
    // The reader's own messages are not pagersim's: each option says its own.
    std::ostringstream unused;
    LongOptions args(argc, argv, "pagersim", unused);
    while (args.next())
        if (!read_pagersim_argument(args, o, error)) return false;
    if (o.print || o.latest) {
        if (o.create_pty || !o.device.empty())
            return error = "--print and --latest write to standard output: give no line", false;
    } else if (o.create_pty == !o.device.empty()) {
        return error = "give exactly one of --pty, --device and --port", false;
    }
    if (int(o.redate) + int(o.shift_to_now || o.shift_to_time) + int(o.shift_by) > 1)
        return error = "give at most one of --redate, --shift-to and --shift", false;
    if (o.files.empty()) return error = "no message file", false;
    return true;
}

bool script_of_text(const std::string& text, std::vector<ScriptMessage>& messages,
                    std::string& error) {
    size_t at = 0;
    int line_number = 0;
    int64_t pause_ms = -1;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++line_number;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '@') {
            const char* p = line.c_str() + 1;
            char* stop = nullptr;
            double seconds = std::strtod(p, &stop);
            while (stop && (*stop == ' ' || *stop == '\t')) ++stop;
            if (stop == p || !stop || *stop != '\0' || !(seconds >= 0.0 && seconds <= 86400.0)) {
                error = "line " + std::to_string(line_number) + ": \"" + line +
                        "\" is no pause (@ SECONDS, 0 to 86400)";
                return false;
            }
            pause_ms = std::max<int64_t>(pause_ms, 0) + std::llround(seconds * 1000.0);
            continue;
        }
        messages.push_back({line + "\r\n", pause_ms});
        pause_ms = -1;
    }
    return true;
}

std::vector<std::string> messages_of_text(const std::string& text) {
    std::vector<ScriptMessage> script;
    std::string error;
    script_of_text(text, script, error);
    std::vector<std::string> out;
    for (auto& m : script) out.push_back(std::move(m.text));
    return out;
}

namespace {

// The whole of an input file; false with the system's reason in `error`
// (a folder, a file that may not be read, a failed read).
bool read_input_file(const std::string& path, std::string& text, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    text.clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    const int why = errno;
    std::fclose(f);
    if (failed) error = std::strerror(why);
    return !failed;
}

}  // namespace

namespace {

// The messages of every file (and each file's text, for --print); false
// (told) when a file cannot be read or is not what it should be.
bool read_messages(const PagerSimOptions& o, std::vector<ScriptMessage>& messages,
                   std::vector<std::string>& texts) {
    std::string error;
    for (const auto& file : o.files) {
        std::string text;
        if (!read_input_file(file, text, error)) {
            std::fprintf(stderr, "pagersim: %s: cannot read: %s\n", file.c_str(), error.c_str());
            return false;
        }
        texts.push_back(text);
        if (o.raw) {
            std::vector<std::string> raw, skipped;
            if (!messages_of_raw_log(text, raw, &skipped)) {
                std::fprintf(stderr, "pagersim: %s: not a raw message log\n", file.c_str());
                return false;
            }
            for (const std::string& s : skipped)
                std::fprintf(stderr, "pagersim: %s: %s\n", file.c_str(), s.c_str());
            for (auto& m : raw) messages.push_back({std::move(m), -1});
        } else if (!script_of_text(text, messages, error)) {
            std::fprintf(stderr, "pagersim: %s: %s\n", file.c_str(), error.c_str());
            return false;
        }
    }
    return true;
}

// The latest time any dated message gives; false when none does.
bool latest_time(const std::vector<ScriptMessage>& messages, int64_t& latest) {
    bool any = false;
    for (const auto& m : messages) {
        int64_t t = 0;
        if (message_latest_time(m.text, t)) {
            latest = any ? std::max(latest, t) : t;
            any = true;
        }
    }
    return any;
}

// Moves every dated message by `shift` seconds, telling of those that
// cannot move and of those whose check characters got a bracket.
void shift_messages(std::vector<ScriptMessage>& messages, int64_t shift) {
    int unshifted = 0;
    int bracketed = 0;
    for (auto& m : messages) {
        int64_t t = 0;
        if (!message_latest_time(m.text, t)) continue;
        if (!shift_message(m.text, shift))
            ++unshifted;
        else if (check_meets_bracket_rule(m.text))
            ++bracketed;
    }
    if (unshifted)
        std::fprintf(stderr,
                     "pagersim: %d dated messages keep their own time: their fields cannot hold "
                     "the time moved by %lld s\n",
                     unshifted, static_cast<long long>(shift));
    if (bracketed)
        std::fprintf(stderr,
                     "pagersim: %d moved messages got a bracket among their check characters "
                     "where the monitor deletes brackets: they will fail their check\n",
                     bracketed);
}

// Each message line of a script redated to now (comments and pauses kept).
std::string redate_script_text(const std::string& text) {
    std::string redated;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size() - 1;
        std::string line = text.substr(at, end + 1 - at);
        at = end + 1;
        redated += line[0] == '#' || line[0] == '@' ? line : redate_message(line, now_seconds());
    }
    return redated;
}

// --print: the files on standard output as they would be sent.
int print_files(const PagerSimOptions& o, const std::vector<std::string>& texts, bool shifting,
                int64_t shift) {
    for (const std::string& file_text : texts) {
        if (o.raw) {
            std::vector<std::string> raw;
            messages_of_raw_log(file_text, raw);
            for (auto& m : raw) {
                int64_t t = 0;
                if (shifting && message_latest_time(m, t)) shift_message(m, shift);
                if (o.redate) m = redate_message(m, now_seconds());
                std::printf("<%03zu>", m.size());
                std::fwrite(m.data(), 1, m.size(), stdout);
            }
            continue;
        }
        int ignored = 0;
        std::string text = shifting ? shift_script_text(file_text, shift, ignored) : file_text;
        if (o.redate) text = redate_script_text(text);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The messages on the line at its pace, round after round, until done, a
// stop or a failed write.
int send_messages(const PagerSimOptions& o, const std::vector<ScriptMessage>& messages) {
    // Taken before the line is named, so an interrupt always ends the run
    // in order; without restarting, so that a write blocked on a full line
    // returns.
    install_signal_handlers(false);
    std::string error;
    LineWriter line_out;
    SerialLine line = serial_line_from_settings(o.settings);
    if (o.baud) line.baud = o.baud;
    if (o.create_pty) {
        std::string name;
        if (!line_out.open_pty(line, name, error)) {
            std::fprintf(stderr, "pagersim: %s\n", error.c_str());
            return 1;
        }
        std::printf("pagersim: pager on %s\n", name.c_str());
        std::fflush(stdout);
    } else if (!line_out.open_device(o.device, line, error)) {
        std::fprintf(stderr, "pagersim: %s\n", error.c_str());
        return 1;
    }

    pause_for(o.start_delay_ms);
    // An interrupt or a termination request ends the run (the platform's
    // handlers only note it); so does a write that fails.
    bool failed = false;
    const auto stop_asked = [&failed] { return failed || end_asked(); };
    for (int round = 0; (o.repeat == 0 || round < o.repeat) && !stop_asked(); ++round) {
        for (size_t m = 0; m < messages.size() && !stop_asked(); ++m) {
            const int64_t pause = messages[m].pause_ms >= 0 ? messages[m].pause_ms : o.pause_ms;
            if (round > 0 || m > 0 || messages[m].pause_ms >= 0)
                pause_for(std::llround(static_cast<double>(pause) / o.speed));
            const std::string& text =
                o.redate ? redate_message(messages[m].text, now_seconds()) : messages[m].text;
            // Each character leaves at its own time on the line.
            if (!line_out.write_paced(text, stop_asked, error)) {
                std::fprintf(stderr, "pagersim: %s\n", error.c_str());
                failed = true;
            }
        }
    }
    // Give a reader of the pseudo-terminal time to take and process what is
    // still on the line.
    if (line_out.is_pty()) pause_for(o.linger_ms);
    line_out.close();
    return failed ? 1 : 0;
}

}  // namespace

int pagersim_main(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    PagerSimOptions o;
    std::string error;
    if (!parse_pagersim_arguments(argc, argv, o, error)) {
        std::fprintf(stderr, "pagersim: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    std::vector<ScriptMessage> messages;
    std::vector<std::string> texts;  // of each file, for --print
    if (!read_messages(o, messages, texts)) return 1;

    int64_t latest = 0;
    const bool any = latest_time(messages, latest);
    if (o.latest) {
        BrokenDownTime t;
        if (!any || !gmt_time(latest, t)) {
            std::fprintf(stderr, "pagersim: the feed holds no dated message\n");
            return 1;
        }
        std::printf("%04d-%02d-%02dT%02d:%02d:%02dZ\n", t.year + 1900, t.month + 1, t.day, t.hour,
                    t.minute, t.second);
        return 0;
    }
    // One offset for the whole feed keeps the times between its messages.
    int64_t shift = o.shift_by ? o.shift_seconds : 0;
    if (any && (o.shift_to_now || o.shift_to_time))
        shift = shift_to_target(latest, o.shift_to_now ? now_seconds() : o.shift_to);
    const bool shifting = o.shift_by || o.shift_to_now || o.shift_to_time;
    if (shifting) shift_messages(messages, shift);
    if (o.print) return print_files(o, texts, shifting, shift);
    return send_messages(o, messages);
}

}  // namespace kestra
