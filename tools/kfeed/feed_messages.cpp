/*
 * Turns feed events into fixed-column text messages: E for an event, DE for its deletion and ME
 * for its place comment. The ten-character id from broadcast_event_id ties the three together, and
 * the E message also carries a version character, which next_version advances. place_text prepares
 * the text that build_comment_message appends. No state is kept between calls; refusals, clamped
 * values and lost characters are reported through out-parameters or the returned struct.
 */
#include "tools/kfeed/feed_messages.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/text_code.h"
#include "pager/checks.h"
#include "platform/fonts.h"

namespace kestra {

namespace {

// A blank is replaced as well, so blanks in a finished id are padding alone.
char id_character(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 32 || b >= 127 || c == '[' || c == ']' || c == ';' || c == '$') return '_';
    return c;
}

}  // namespace

// Keeps the end of a long code and pads a short one: net "us" with code "us7000abcd" gives
// "7000abcdUS". Padding follows the substitution, or its blanks would become underscores.
std::string broadcast_event_id(const std::string& net, const std::string& code) {
    std::string number = code.size() > 8 ? code.substr(code.size() - 8) : code;
    for (char& c : number) c = id_character(c);
    number.resize(8, ' ');
    std::string network = net.substr(0, 2);
    for (char& c : network)
        c = id_character(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    network.resize(2, ' ');
    return number + network;
}

// Runs 0 to 9, then A to Z. 'Z' and any character outside the sequence give '0', so a later
// version need not compare higher.
char next_version(char version) {
    if (version >= '0' && version < '9') return static_cast<char>(version + 1);
    if (version == '9') return 'A';
    if (version >= 'A' && version < 'Z') return static_cast<char>(version + 1);
    return '0';
}

std::optional<char> magnitude_type_letter(const std::string& type) {
    const size_t at = !type.empty() && (type[0] == 'm' || type[0] == 'M') ? 1 : 0;
    // Covers both an empty type and a lone "m". "mb" gives 'b', "Mww" gives 'w'.
    if (at >= type.size()) return std::nullopt;
    const auto c = static_cast<unsigned char>(type[at]);
    if (!std::isalpha(c) || c >= 128) return std::nullopt;
    return static_cast<char>(std::tolower(c));
}

// Returns an empty string when it refuses the event. `event_id` must be ten characters long: the
// format cuts a longer one but does not pad a shorter one, which would shift the columns after it.
std::string build_event_message(const FeedEvent& e, const std::string& event_id, char version,
                                Clamps& clamps, BuildRefusal& refusal) {
    clamps = Clamps{};
    refusal = BuildRefusal::kNone;
    if (!e.time_ms) {
        refusal = BuildRefusal::kNoTime;
        return {};
    }
    // Longitudes up to one turn beyond the 180th meridian are accepted and wrapped below: 190
    // becomes -170.
    if (!e.latitude || !e.longitude || std::fabs(*e.latitude) > 90.0 ||
        std::fabs(*e.longitude) > 540.0) {
        refusal = BuildRefusal::kNoPosition;
        return {};
    }
    // The time to the nearest tenth of a second, broken down (GMT).
    const int64_t tenths_total =
        static_cast<int64_t>(std::floor((static_cast<double>(*e.time_ms) + 50.0) / 100.0));
    // Division truncates toward zero, so times before 1970 need the repair below: -1 tenth becomes
    // day -1, tenth 863999, which is 23:59:59.9 on 31 December 1969.
    int64_t days = tenths_total / 864000;
    int64_t in_day = tenths_total % 864000;
    if (in_day < 0) in_day += 864000, --days;
    // Counts days from 1 March of year 0, in eras of 400 years, so that a leap day ends its year.
    // Day 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10: 1 January 1970.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp + (mp < 10 ? 3 : -9);
    // January and February belong to the March-based year that began before them, hence the added
    // 1.
    const int64_t year = yoe + era * 400 + (month <= 2);
    // Tested after rounding, so the last 50 ms of 2036 already count as 2037 and are refused.
    if (year < 1900 || year > 2036) {
        refusal = BuildRefusal::kYear;
        return {};
    }
    const int64_t hour = in_day / 36000;
    const int64_t minute = in_day / 600 % 60;
    // Seconds and tenths in one number, 0 to 599: 5.3 s is printed as 053.
    const int64_t tenths = in_day % 600;

    double lon = *e.longitude;
    while (lon > 180.0) lon -= 360.0;
    while (lon < -180.0) lon += 360.0;
    // Ten-thousandths of a degree; the extremes -900000 and -1800000 just fill their 7 and 8
    // columns.
    const long lat_units = std::lround(*e.latitude * 10000.0);
    const long lon_units = std::lround(lon * 10000.0);

    // An absent depth or magnitude leaves its columns blank, which keeps it distinct from zero.
    char depth[8] = "    ";
    if (e.depth_km) {
        long d = std::lround(*e.depth_km * 10.0);
        // The limits keep the number within four columns, and a flag tells the caller of the
        // change. 12.3 km is written as 123.
        if (d > 9999) d = 9999, clamps.depth_high = true;
        if (d < -998) d = -998, clamps.depth_low = true;
        std::snprintf(depth, sizeof depth, "%4ld", d);
    }
    char magnitude[8] = "  ";
    if (e.magnitude) {
        long m = std::lround(*e.magnitude * 10.0);
        if (m > 99) m = 99, clamps.magnitude_high = true;
        if (m < -9) m = -9, clamps.magnitude_low = true;
        std::snprintf(magnitude, sizeof magnitude, "%2ld", m);
    }
    char text[128];
    std::snprintf(text, sizeof text, "E %.10s%c%04d%02d%02d%02d%02d%03d%7ld%8ld%s%s",
                  event_id.c_str(), version, static_cast<int>(year), static_cast<int>(month),
                  static_cast<int>(day), static_cast<int>(hour), static_cast<int>(minute),
                  static_cast<int>(tenths), lat_units, lon_units, depth, magnitude);
    std::string m(text);
    // The fields end at 49 characters; padding makes index 73 exist for the letter. The check
    // character is computed last, over all 79.
    m.resize(79, ' ');
    if (auto letter = magnitude_type_letter(e.magnitude_type)) m[73] = *letter;
    m += e_check_character(m);
    return m;
}

std::string build_delete_message(const std::string& event_id) {
    return "DE" + event_id.substr(0, 10);
}

PlaceText place_text(const std::string& place, const std::string& type, bool seven_bits) {
    std::string utf8 = place;
    std::string kind = type;
    std::transform(kind.begin(), kind.end(), kind.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Any type but an earthquake is put before the place, in its own case, as in "quarry blast: 5
    // km N of town".
    if (!kind.empty() && kind != "earthquake" && !place.empty()) utf8 = type + ": " + place;
    PlaceText r;
    // From here on each character is one byte, so the cut to 59 cannot split one.
    std::string text = utf8_to_cp437(fold_marks(utf8, seven_bits), '?', &r.replaced);
    for (char& c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) {
            c = ' ';
        } else if (c == '[') {
            c = '(';
        } else if (c == ']') {
            c = ')';
        } else if (c == ';') {
            c = ',';
        } else if (c == '$') {
            c = 'S';
        } else if (b >= 128 && seven_bits) {
            const char plain = plain_of(cp437_to_unicode(b));
            c = plain ? plain : '?';
            // A '?' put in by the conversion is below 128 and does not come here, so no loss is
            // counted twice.
            if (!plain) ++r.replaced;
        }
    }
    // Blanks at either end carry nothing.
    const size_t a = text.find_first_not_of(' ');
    text =
        a == std::string::npos ? std::string() : text.substr(a, text.find_last_not_of(' ') - a + 1);
    if (text.size() > 59) {
        text.resize(59);
        r.cut = true;
    }
    r.text = text;
    return r;
}

std::string build_comment_message(const std::string& event_id, const std::string& place) {
    // Without a place there is no comment to send, and the caller gets an empty string.
    if (place.empty()) return {};
    return "ME" + event_id.substr(0, 10) + place;
}

}  // namespace kestra
