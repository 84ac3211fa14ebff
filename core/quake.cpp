/*
 * Turns an event's values into the compact numbers of a record and into its fixed-column texts.
 * Times become minutes from one shared day, so that quake_minutes() and list_cutoff() give
 * comparable results, both held within plus or minus INT32_MAX. The text functions take their
 * columns from shared layout constants, which static assertions tie to the order of the pieces
 * written here.
 */
#include "core/quake.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/calendar.h"
#include "core/fields.h"

namespace kestra {

int16_t record_depth(double depth_km) {
    // Adding a half before truncating rounds positive depths to the nearest tenth: 12.36 gives
    // 124.1, stored as 124.
    double tenths = std::trunc(depth_km * 10.0 + 0.5);
    // Negated so that NaN also ends here; the bounds keep the cast to int32_t defined.
    if (!(tenths > -2147483648.0 && tenths < 2147483648.0)) return 0;
    // Kept to the low 16 bits, as the record has always stored it.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(tenths) & 0xFFFF));
}

int8_t record_magnitude(double magnitude) {
    // The negated test also catches NaN. The lowest magnitude let through, -9.0, gives -89, which
    // fits in 8 bits.
    if (!(magnitude >= -9.0)) return kNoMagnitude;
    double tenths = std::trunc(magnitude * 10.0 + 0.5);
    if (tenths > 127.0) return 127;
    return static_cast<int8_t>(tenths);
}

int32_t quake_minutes(BrokenDownTime& gmt) {
    int64_t jd = normalise_time(gmt);
    // Seconds are dropped. One day after the base day at 01:30 gives 1440 + 90 = 1530; 64-bit
    // arithmetic leaves the limits below to catch large results.
    int64_t m = (jd - kJulianDay1989_12_31) * 1440 + int64_t{gmt.hour} * 60 + gmt.minute;
    if (m > INT32_MAX) return INT32_MAX;
    if (m < -INT32_MAX) return -INT32_MAX;
    return static_cast<int32_t>(m);
}

int32_t list_cutoff(int history_days) {
    // This is the lowest value quake_minutes() can return, so no quake falls below the cutoff; a
    // failed local time lookup gives the same.
    if (history_days < 0) return -2147483647;
    int64_t now = now_seconds();
    BrokenDownTime local;
    if (!local_time(now, local)) return -2147483647;
    int64_t jd = julian_day(int32_t{local.year} + 1900, local.month, local.day);
    // Seconds west of Greenwich: the platform's time now against the same
    // local broken-down time read as GMT.
    int64_t zone = (now + kUnixEpochCalendarSeconds) - gmt_to_calendar_seconds(local);
    // Local midnight `history_days` days back, expressed in GMT minutes: eight hours west makes
    // zone 28800, adding 480 minutes.
    int64_t c = (jd - history_days - kJulianDay1989_12_31) * 1440 + zone / 60;
    if (c > INT32_MAX) return INT32_MAX;
    if (c < -INT32_MAX) return -INT32_MAX;
    return static_cast<int32_t>(c);
}

void format_position_text(const QuakeEvent& e, char (&out)[kPositionTextSize]) {
    char magnitude[16];
    if (e.magnitude < -9.9) {
        // Four characters, like the "%4.1f" below, so the latitude keeps its column.
        std::snprintf(magnitude, sizeof magnitude, " ???");
    } else {
        std::snprintf(magnitude, sizeof magnitude, "%4.1f", e.magnitude);
    }
    DmsValue lat, lon;
    degrees_to_dms(e.latitude, lat);
    degrees_to_dms(e.longitude, lon);
    char depth[16];
    if (e.depth < -9.0) {
        std::snprintf(depth, sizeof depth, "     ");
    } else {
        std::snprintf(depth, sizeof depth, "%5.1f", e.depth);
    }
    // Formatted in full, then cut to the text's room.
    using namespace position_text;
    static_assert(kMagnitude.column == 0 && kLatitude.column == kMagnitude.end() &&
                  kLongitude.column == kLatitude.end() && kDepth.column == kLongitude.end() &&
                  kDepth.end() < kPositionTextSize);
    char full[96];
    // With values that fit their widths this is 4 + 10 + 11 + 5 = 30 characters; a wider value
    // shifts everything after it.
    std::snprintf(full, sizeof full, "%s%2d\370%02d'%02d\"%c%3d\370%02d'%02d\"%c%s", magnitude,
                  lat.degrees, lat.minutes, lat.seconds,
                  lat.hemisphere == kNegativeHemisphere ? 'S' : 'N', lon.degrees, lon.minutes,
                  lon.seconds, lon.hemisphere == kNegativeHemisphere ? 'W' : 'E', depth);
    const size_t n = strnlen(full, sizeof out - 1);
    std::memcpy(out, full, n);
    out[n] = '\0';
}

bool format_time_text(const QuakeEvent& e, char (&out)[kTimeTextSize]) {
    // `out` is left untouched here, so the caller must clear it, as format_texts() in the list
    // store does.
    if (!e.gmt_known()) return false;
    std::memset(out, 0, sizeof out);
    using namespace time_text;
    constexpr size_t kGmtLength = kGmt.width;
    size_t n = format_time(out, kTimeTextSize, "%b %d, %y%m/%d %H:%M:%S", e.gmt);
    if (n != kGmtLength) {
        // Dates the fixed columns cannot hold (a year past 9999) are padded.
        std::memset(out + n, ' ', kGmtLength - (n < kGmtLength ? n : kGmtLength));
        n = kGmtLength;
        out[n] = '\0';
    }
    static_assert(kLocal.column == kGmt.end() && kLocalHour12.end() == kLocal.end() &&
                  kLocalMeridiem.column == kLocal.end());
    char* local = out + kLocal.column;
    const size_t room = kTimeTextSize - kLocal.column;
    // An unknown local time still returns true, because the GMT part is already valid.
    if (!e.local_known()) {
        std::snprintf(local, room, "No localtime?? ??:???? ?? ???");
        return true;
    }
    size_t m = format_time(local, room > 36 ? 36 : room, "%b %d, %y%m/%d %H:%M%I", e.local);
    if (m != static_cast<size_t>(kLocal.width)) {
        std::snprintf(local, room, "No localtime?? ??:???? ?? ???");
        return true;
    }
    // A leading zero in the hour becomes a blank: "07" reads " 7".
    if (out[kLocalHour12.column] == '0') out[kLocalHour12.column] = ' ';
    // Starts on the NUL that ended the local time, joining the two parts. Hour 0 is "am" and hour
    // 12 "pm"; a zero or negative daylight flag selects the non-daylight zone name.
    std::snprintf(out + kLocalMeridiem.column, kTimeTextSize - kLocalMeridiem.column, " %s %s",
                  e.local.hour < 12 ? "am" : "pm", zone_name(e.local.daylight > 0).c_str());
    return true;
}

}  // namespace kestra
