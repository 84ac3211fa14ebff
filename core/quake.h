// The two earthquake records and the list's time base.
//
// A QuakeEvent is the full description of one event as read from a list
// data file line or decoded from a pager message: filled in one place,
// handed to the list merge and to the data file writer, then dropped.  A
// QuakeRecord is the compact entry the quake list keeps per event.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/fields.h"
#include "platform/clock.h"

namespace kestra {

// Unknown values.
constexpr int16_t kUnknownInt = -9999;
constexpr double kUnknownReal = -9999.0;

constexpr int kQualityCount = 11;
// Indices of the quality values, in list data file column order; the last
// two are set only by the message decoders.
enum QualityIndex { kNst, kNph, kDmin, kRmss, kErhz, kErzz, kGp, kNm, kEm, kQuality9, kQuality10 };

// Magnitude type that exempts an event from the minimum magnitude.
constexpr unsigned char kMagnitudeTypeExempt = 0xFF;

struct QuakeEvent {
    double latitude = kUnknownReal;   // degrees, north positive
    double longitude = kUnknownReal;  // degrees, east positive
    double magnitude = kUnknownReal;  // for ground-motion points a size value
    double depth = kUnknownReal;      // km
    char id[10] = {};                 // event number (8) and network code (2)
    char kind = 0;                    // 'E', 'C', 'G' (for D and M lines the line's 2nd character)
    BrokenDownTime gmt{0, 0, 0, 0, 0, kUnknownInt, 0, 0, 0};
    BrokenDownTime local{0, 0, 0, 0, 0, kUnknownInt, 0, 0, 0};
    int16_t milliseconds = kUnknownInt;
    int16_t quality[kQualityCount] = {kUnknownInt, kUnknownInt, kUnknownInt, kUnknownInt,
                                      kUnknownInt, kUnknownInt, kUnknownInt, kUnknownInt,
                                      kUnknownInt, kUnknownInt, kUnknownInt};
    std::string_view source;               // the line or message it came from; not owned
    std::optional<std::string_view> note;  // the text after "$"; not owned
    char line_type = 0;
    char line_type2 = 0;
    unsigned char magnitude_type = 0;
    char version = 0;
    char network1 = 0;
    char network2 = 0;
    char location_method = 0;

    bool gmt_known() const { return gmt.year != kUnknownInt; }
    bool local_known() const { return local.year != kUnknownInt; }
};

// A fresh event: every field zero except the unknown values.
inline QuakeEvent blank_event() {
    return QuakeEvent{};
}

// Length of the event key: event id and kind, compared byte by byte.
constexpr int kEventKeyLength = 11;

struct QuakeRecord {
    float latitude = 0;
    float longitude = 0;
    int32_t time = 0;            // quake minutes
    uint16_t second_offset = 0;  // second * 1000 + milliseconds within the minute
    int16_t depth = 0;           // tenths of km
    uint8_t colour = 0;          // age colour
    int8_t magnitude = 0;        // tenths; -99 no magnitude
    char version = 0;
    char location_method = 0;
    char id[10] = {};
    char kind = 0;
};

// Quake records in the list's order, oldest first: what the map draws (the
// quake list, or a test's own records).
class QuakeRecords {
  public:
    virtual int count() const = 0;
    virtual const QuakeRecord& record(int i) const = 0;

  protected:
    ~QuakeRecords() = default;
};

// Depth in tenths of km as the record keeps it: depth * 10 + 0.5 truncated
// toward zero, kept to its low 16 bits (unknown -9999 becomes 31083).
int16_t record_depth(double depth_km);
// Magnitude in tenths: magnitude * 10 + 0.5 truncated toward zero when the
// magnitude is at least -9.0, else -99.
int8_t record_magnitude(double magnitude);
constexpr int8_t kNoMagnitude = -99;

// Quake minutes: (julian_day - 2447892) * 1440 + hour * 60 + minute of a GMT
// time, normalised in place.  Minutes since 1989-12-31 00:00 GMT.
int32_t quake_minutes(BrokenDownTime& gmt);

// Quake minutes before which events are not kept: local midnight,
// `history_days` days ago, in GMT.  A negative history keeps everything.
int32_t list_cutoff(int history_days);

constexpr int kPositionTextSize = 32;
constexpr int kTimeTextSize = 60;
constexpr int kNoteTextSize = 60;

// The position text, as format_position_text writes it:
// "%4.1f" magnitude, latitude "%2d\370%02d'%02d\"%c", longitude
// "%3d\370%02d'%02d\"%c", "%5.1f" depth (blanks when unknown).
namespace position_text {
inline constexpr FixedField kMagnitude{0, 4};
inline constexpr FixedField kLatitude{4, 10};
inline constexpr FixedField kLongitude{14, 11};
inline constexpr FixedField kDepth{25, 5};
}  // namespace position_text

// The date/time text, as format_time_text writes it: the GMT part
// "%b %d, %y%m/%d %H:%M:%S", then the local part "%b %d, %y%m/%d %H:%M%I"
// (the 12-hour clock's leading zero blanked) and " am ZONE" or " pm ZONE".
namespace time_text {
inline constexpr FixedField kGmt{0, 24};
inline constexpr FixedField kGmtDate{0, 10};        // "Jul 04, 19"
inline constexpr FixedField kGmtListStamp{10, 11};  // "07/04 13:25"
inline constexpr FixedField kGmtClock{16, 8};       // "13:25:07"
inline constexpr FixedField kGmtSeconds{21, 3};     // ":07"
inline constexpr FixedField kLocal{24, 23};         // up to the 12-hour clock's hour
inline constexpr FixedField kLocalDate{24, 10};
inline constexpr FixedField kLocalListStamp{34, 11};
inline constexpr FixedField kLocalMinutes{42, 3};   // ":25"
inline constexpr FixedField kLocalHour12{45, 2};    // " 1"
inline constexpr FixedField kLocalMeridiem{47, 7};  // " pm PDT"
}  // namespace time_text

// Magnitude, latitude and longitude in degrees, minutes and seconds, depth.
void format_position_text(const QuakeEvent& e, char (&out)[kPositionTextSize]);
// GMT and local date and time texts; false (and no text) when the GMT time
// is unknown.
bool format_time_text(const QuakeEvent& e, char (&out)[kTimeTextSize]);

}  // namespace kestra
