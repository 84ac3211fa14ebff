// Times written as ISO 8601 dates and times, GMT ("2026-12-31T08:00:00Z"),
// as the tools take them on their command lines and kfeed reads them in
// the feeds.  One reader; each use says which forms it takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestra {

struct IsoTimeForm {
    // What may end the text after the seconds.
    enum class Zone : uint8_t {
        kNone,       // nothing
        kZ,          // "Z", and only that
        kOptionalZ,  // "Z" or nothing
        kZOrOffset,  // "Z", "+hh:mm", "-hh:mm" or nothing
    };
    Zone zone = Zone::kZ;
    bool date_alone = false;   // "YYYY-MM-DD" alone: its midnight
    bool blank_for_t = false;  // "YYYY-MM-DD HH:MM:SS" too
    bool lower_case = false;   // "t" and "z" as well as "T" and "Z"
    bool fraction = false;     // ".f", ".ff", ... after the seconds
    int latest_second = 59;    // 60 takes a leap second
    int earliest_year = 0;
};

// The forms of the tools.  The exact form, YYYY-MM-DDTHH:MM:SSZ, is the
// default IsoTimeForm{} (the monitor's KESTRA_CLOCK; pagersim's --shift-to
// takes a leap second too).
// kexport's --since and --until: a date alone, a blank or "t" for the T,
// and an optional "Z" or "z"; years from 1000.
constexpr IsoTimeForm kSelectionTimeForm{
    IsoTimeForm::Zone::kOptionalZ, true, true, true, false, 59, 1000};
// The feeds' times: a blank for the T, a fraction of a second, a leap
// second, and "Z", an offset or nothing for GMT.
constexpr IsoTimeForm kFeedTimeForm{IsoTimeForm::Zone::kZOrOffset, false, true, false, true, 60, 0};

// The time in milliseconds since 1970-01-01 00:00 GMT (the offset, when
// given, taken off), or nothing when the text is not of the form or names
// no such day ("2023-02-30").  Days are counted as the list data file
// counts them (core/calendar.h).
std::optional<int64_t> read_iso_time_ms(std::string_view text, const IsoTimeForm& form);

}  // namespace kestra
