// pagersim's messages: the dated fields of E, C and G messages and the
// wrapping clock of compact station messages, read, moved and written back
// with their check characters sealed again; the records of a raw log.
#include <algorithm>
#include <cstdint>
#include <string>

#include "core/calendar.h"
#include "core/iso_time.h"
#include "pager/checks.h"
#include "pager/decoders.h"
#include "pager/raw_log.h"
#include "platform/floor_div.h"
#include "tools/pagersim/pagersim.h"

namespace kestra {

namespace {

// Days since 1970-01-01 of a date (month 1-12), as the list data file
// counts them, and back.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    return int64_t{julian_day(static_cast<int32_t>(y), static_cast<int32_t>(m - 1),
                              static_cast<int32_t>(d))} -
           kJulianDay1970_01_01;
}

void civil_from_days(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    const CalendarDate c = date_from_julian_day(static_cast<int32_t>(z + kJulianDay1970_01_01));
    y = c.year;
    m = c.month + 1;
    d = c.day;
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

}  // namespace kestra
