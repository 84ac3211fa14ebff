#include "core/iso_time.h"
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
#include <thread>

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

// Days since 1970-01-01 of a Gregorian date, and back (month 1-12).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y = yoe + era * 400 + (m <= 2);
}

// A right-aligned decimal field: blanks, then at least one digit.
bool read_field(const std::string& s, size_t at, size_t width, int64_t& v) {
    if (at + width > s.size()) return false;
    size_t i = at;
    while (i < at + width && s[i] == ' ') ++i;
    if (i == at + width) return false;
    v = 0;
    for (; i < at + width; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    return true;
}

void write_field(std::string& s, size_t at, size_t width, int64_t v) {
    for (size_t k = width; k-- > 0; v /= 10) s[at + k] = static_cast<char>('0' + v % 10);
}

// The message proper: what follows any leading CR and LF, up to the next.
struct MessageParts {
    size_t start = 0;
    size_t end = 0;
};

MessageParts body_of(const std::string& m) {
    MessageParts p;
    p.start = m.find_first_not_of("\r\n");
    if (p.start == std::string::npos) return {m.size(), m.size()};
    p.end = m.find_first_of("\r\n", p.start);
    if (p.end == std::string::npos) p.end = m.size();
    return p;
}

int64_t base95(const std::string& s, size_t at, int digits) {
    int64_t v = 0;
    for (int i = 0; i < digits; ++i) v = v * 95 + (static_cast<unsigned char>(s[at + i]) - 32);
    return v;
}

// The date of an "E", "C" or "G" message: where its fields start, whether
// the year has two digits, and the time it gives (whole seconds; the tenth
// is kept apart).
struct DatedFields {
    size_t at = 0;
    bool two_digit_year = false;
    int64_t seconds = 0;
    int64_t tenth = 0;
};

bool dated_fields(const std::string& body, DatedFields& f) {
    if (body.size() < 2) return false;
    if (body[0] == 'E' && body.size() >= 44 &&
        (body[1] == ' ' || (body[1] >= '0' && body[1] <= '9'))) {
        f.at = 13;
        f.two_digit_year = false;
    } else if ((body[0] == 'C' && body.size() >= 41) || (body[0] == 'G' && body.size() >= 61)) {
        if (body[1] != ' ') return false;
        f.at = 13;
        f.two_digit_year = true;
    } else {
        return false;
    }
    size_t at = f.at;
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, tenths = 0;
    const size_t yw = f.two_digit_year ? 2 : 4;
    if (!read_field(body, at, yw, year) || !read_field(body, at + yw, 2, month) ||
        !read_field(body, at + yw + 2, 2, day) || !read_field(body, at + yw + 4, 2, hour) ||
        !read_field(body, at + yw + 6, 2, minute) || !read_field(body, at + yw + 8, 3, tenths))
        return false;
    if (f.two_digit_year) year += year < 50 ? 2000 : 1900;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 60 || tenths > 609)
        return false;
    f.seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + tenths / 10;
    f.tenth = tenths % 10;
    return true;
}

bool compact_message(const std::string& body) {
    if (body.size() < 14 || body[0] != 'g') return false;
    for (char c : body)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) return false;
    return true;
}

void seal(std::string& body) {
    if (body[0] == 'E') {
        body.back() = e_check_character(std::string_view(body).substr(0, body.size() - 1));
    } else {
        char crc[3];
        encode_crc_suffix(message_crc16(std::string_view(body).substr(0, body.size() - 3)), crc);
        body.replace(body.size() - 3, 3, crc, 3);
    }
}

}  // namespace

int bits_per_character(uint8_t settings) {
    return line_bits_per_character(serial_line_from_settings(settings));
}

bool parse_pagersim_arguments(int argc, const char* const* argv, PagerSimOptions& o,
                              std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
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
            const char* v = value();
            int index = 0;
            const int bad = read_port_name(v, index, o.settings);
            if (bad == 1) return error = "--port: COM1 or COM2, optionally with :settings", false;
            if (bad == 2)
                return error = std::string("--port: bad settings \"") + (v + 5) + "\"", false;
            o.device = serial_device_path(index);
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
    }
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

bool message_latest_time(const std::string& message, int64_t& latest) {
    MessageParts p = body_of(message);
    std::string body = message.substr(p.start, p.end - p.start);
    DatedFields f;
    if (dated_fields(body, f)) {
        latest = f.seconds;
        return true;
    }
    if (!compact_message(body)) return false;
    const size_t n = std::min<size_t>(body.size(), 80);
    int64_t offset = 0;
    for (size_t r = 11; r + 9 <= n; r += 6)
        offset = std::max(offset, (base95(body, r + 2, 4) / 8) % 300);
    // Read as the monitor reads it: in the wrap period nearest to now.
    latest = compact_clock_time(base95(body, 7, 4) * 10, now_seconds()) + offset;
    return true;
}

bool shift_message(std::string& message, int64_t seconds) {
    MessageParts p = body_of(message);
    std::string body = message.substr(p.start, p.end - p.start);
    DatedFields f;
    if (dated_fields(body, f)) {
        const int64_t t = f.seconds + seconds;
        const int64_t days = floor_div(t, 86400);
        const int64_t in_day = t - days * 86400;
        int64_t y = 0, m = 0, d = 0;
        civil_from_days(days, y, m, d);
        if (f.two_digit_year ? (y < 1950 || y > 2049) : (y < 1900 || y > 2036)) return false;
        const size_t yw = f.two_digit_year ? 2 : 4;
        write_field(body, f.at, yw, f.two_digit_year ? y % 100 : y);
        write_field(body, f.at + yw, 2, m);
        write_field(body, f.at + yw + 2, 2, d);
        write_field(body, f.at + yw + 4, 2, in_day / 3600);
        write_field(body, f.at + yw + 6, 2, in_day / 60 % 60);
        write_field(body, f.at + yw + 8, 3, in_day % 60 * 10 + f.tenth);
    } else if (compact_message(body)) {
        // The clock wraps: the moved time is written modulo its span.
        int64_t v = floor_mod(base95(body, 7, 4) + floor_div(seconds, 10), kCompactClockSteps);
        for (int k = 3; k >= 0; --k, v /= 95)
            body[7 + static_cast<size_t>(k)] = static_cast<char>(32 + v % 95);
    } else {
        return true;
    }
    seal(body);
    message.replace(p.start, p.end - p.start, body);
    return true;
}

bool check_meets_bracket_rule(const std::string& message) {
    MessageParts p = body_of(message);
    std::string body = message.substr(p.start, p.end - p.start);
    size_t first = 0, deleted_from = 0, deleted_to = 0;
    if (body.size() < 3) return false;
    switch (body[0]) {
        case 'E':
            first = body.size() - 1, deleted_from = 49, deleted_to = 78;
            break;
        case 'C':
            first = body.size() - 3, deleted_from = 54, deleted_to = 76;
            break;
        case 'G':
            first = body.size() - 3, deleted_from = 54, deleted_to = 62;
            break;
        default:
            return false;
    }
    for (size_t i = first; i < body.size(); ++i)
        if ((body[i] == '[' || body[i] == ']') && i >= deleted_from && i <= deleted_to) return true;
    return false;
}

std::string shift_script_text(const std::string& text, int64_t seconds, int& unshifted) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        const bool has_end = end != std::string::npos;
        if (!has_end) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line[0] != '#' && line[0] != '@' && line[0] != '\r') {
            int64_t t = 0;
            if (message_latest_time(line, t) && !shift_message(line, seconds)) ++unshifted;
        }
        out += line;
        if (has_end) out += '\n';
    }
    return out;
}

int64_t shift_to_target(int64_t latest, int64_t target) {
    return floor_div(target - latest, 10) * 10;
}

bool read_shift_target(const std::string& text, bool& now, int64_t& seconds) {
    if (text == "now") {
        now = true;
        return true;
    }
    now = false;
    IsoTimeForm form;  // exactly YYYY-MM-DDTHH:MM:SSZ
    form.latest_second = 60;
    const std::optional<int64_t> ms = read_iso_time_ms(text, form);
    if (!ms) return false;
    seconds = *ms / 1000;
    return true;
}

bool messages_of_raw_log(const std::string& log, std::vector<std::string>& messages,
                         std::vector<std::string>* skipped) {
    RawLogRecords records = read_raw_log(log);
    if (skipped)
        for (const RawLogGap& gap : records.gaps)
            skipped->push_back(raw_log_gap_text(gap, log.size()));
    if (!log.empty() && records.messages.empty()) return false;
    for (std::string& m : records.messages) messages.push_back(std::move(m));
    return true;
}

std::string redate_message(const std::string& message, int64_t now) {
    // The message proper, without its line characters.
    size_t end = message.find_first_of("\r\n");
    if (end == std::string::npos) end = message.size();
    std::string body = message.substr(0, end);
    if (body.size() < 44 || body[0] != 'E') return message;
    BrokenDownTime t;
    if (!gmt_time(now, t)) return message;
    // A check character "[" or "]" would make the monitor's bracket rule
    // refuse the message, so the tenths of the second move on until the
    // check is another character.
    for (int tenths = 0; tenths < 10; ++tenths) {
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%03d", t.year + 1900, t.month + 1,
                      t.day, t.hour, t.minute, t.second * 10 + tenths);
        body.replace(13, 15, stamp, 15);
        body.back() = e_check_character(std::string_view(body).substr(0, body.size() - 1));
        if (body.back() != '[' && body.back() != ']') break;
    }
    return body + message.substr(end);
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
    for (const auto& file : o.files) {
        std::string text;
        if (!read_input_file(file, text, error)) {
            std::fprintf(stderr, "pagersim: %s: cannot read: %s\n", file.c_str(), error.c_str());
            return 1;
        }
        texts.push_back(text);
        if (o.raw) {
            std::vector<std::string> raw, skipped;
            if (!messages_of_raw_log(text, raw, &skipped)) {
                std::fprintf(stderr, "pagersim: %s: not a raw message log\n", file.c_str());
                return 1;
            }
            for (const std::string& s : skipped)
                std::fprintf(stderr, "pagersim: %s: %s\n", file.c_str(), s.c_str());
            for (auto& m : raw) messages.push_back({std::move(m), -1});
        } else if (!script_of_text(text, messages, error)) {
            std::fprintf(stderr, "pagersim: %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
    }

    bool any = false;
    int64_t latest = 0;
    for (const auto& m : messages) {
        int64_t t = 0;
        if (message_latest_time(m.text, t)) {
            latest = any ? std::max(latest, t) : t;
            any = true;
        }
    }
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
    int unshifted = 0;
    int bracketed = 0;
    if (shifting) {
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
                         "pagersim: %d dated messages keep their own time: their fields cannot "
                         "hold the time moved by %lld s\n",
                         unshifted, static_cast<long long>(shift));
        if (bracketed)
            std::fprintf(stderr,
                         "pagersim: %d moved messages got a bracket among their check characters "
                         "where the monitor deletes brackets: they will fail their check\n",
                         bracketed);
    }

    if (o.print) {
        for (size_t f = 0; f < texts.size(); ++f) {
            if (o.raw) {
                std::vector<std::string> raw;
                messages_of_raw_log(texts[f], raw);
                for (auto& m : raw) {
                    int64_t t = 0;
                    if (shifting && message_latest_time(m, t)) shift_message(m, shift);
                    if (o.redate) m = redate_message(m, now_seconds());
                    std::printf("<%03zu>", m.size());
                    std::fwrite(m.data(), 1, m.size(), stdout);
                }
            } else {
                int ignored = 0;
                std::string text =
                    shifting ? shift_script_text(texts[f], shift, ignored) : texts[f];
                if (o.redate) {
                    std::string redated;
                    size_t at = 0;
                    while (at < text.size()) {
                        size_t end = text.find('\n', at);
                        if (end == std::string::npos) end = text.size() - 1;
                        std::string line = text.substr(at, end + 1 - at);
                        at = end + 1;
                        redated += line[0] == '#' || line[0] == '@'
                                       ? line
                                       : redate_message(line, now_seconds());
                    }
                    text = redated;
                }
                std::fwrite(text.data(), 1, text.size(), stdout);
            }
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    // Taken before the line is named, so an interrupt always ends the run
    // in order; without restarting, so that a write blocked on a full line
    // returns.
    install_signal_handlers(false);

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

    int status = 0;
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
                status = 1;
                failed = true;
            }
        }
    }
    // Give a reader of the pseudo-terminal time to take and process what is
    // still on the line.
    if (line_out.is_pty()) pause_for(o.linger_ms);
    line_out.close();
    return status;
}

}  // namespace kestra
