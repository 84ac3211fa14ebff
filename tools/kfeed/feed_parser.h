// Reading the public earthquake feeds: GeoJSON summary feeds (a
// FeatureCollection of Points) and FDSN event services in QuakeML 1.2.  The
// format is found from the content.  Reading is apart from fetching, so any
// bytes can be handed in (the fuzzer does); nothing here trusts the feed:
// a value of the wrong type, out of range or not a finite number counts as
// not given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestra {

// One event as a feed gives it.  A field the feed does not give stays empty.
struct FeedEvent {
    std::string id;                  // the feed's own id of the event (for the state)
    std::vector<std::string> ids;    // every id the feed knows the event by, `id` included
    std::string net;                 // the network that reported it ("ci")
    std::string code;                // the network's code of the event ("40191336")
    std::optional<int64_t> time_ms;  // origin time, milliseconds since 1970 (GMT)
    std::optional<double> latitude, longitude;  // degrees, north and east positive
    std::optional<double> depth_km;
    std::optional<double> magnitude;
    std::string magnitude_type;         // "ml", "Mw" ...
    std::optional<int64_t> updated_ms;  // last change, milliseconds since 1970
    std::string place;                  // UTF-8, as the feed gives it
    std::string status;                 // "automatic", "reviewed", "deleted" ...
    std::string type;                   // "earthquake", "quarry blast" ...
    bool deleted = false;               // the feed marks it deleted
};

enum class FeedFormat { kUnknown, kGeoJson, kQuakeMl };

struct FeedParseResult {
    FeedFormat format = FeedFormat::kUnknown;
    bool ok = false;
    std::string error;  // why the text is not a feed, when !ok
    std::vector<FeedEvent> events;
    int skipped = 0;  // entries that are not events at all (not an object, no id)
};

// The format by the first character that is not white space (a UTF-8 byte
// order mark skipped): "{" GeoJSON, "<" XML; kUnknown otherwise.
FeedFormat detect_feed_format(std::string_view text);

// Reads a feed of either format.
FeedParseResult parse_feed(std::string_view text);
FeedParseResult parse_geojson_feed(std::string_view text);
FeedParseResult parse_quakeml_feed(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS[.fff...][Z|+hh:mm|-hh:mm]" (the time of QuakeML
// and of some GeoJSON feeds) to milliseconds since 1970; a time without a
// zone is GMT.  Empty when it does not read.
std::optional<int64_t> read_iso_time_ms(std::string_view text);

}  // namespace kestra
