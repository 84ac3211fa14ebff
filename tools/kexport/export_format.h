// The two forms kexport writes: CSV (RFC 4180) and GeoJSON (RFC 7946).
//
// Both name their fields alike.  Where the widely used earthquake feeds have
// a field of the same meaning it has their name (time, latitude, longitude,
// depth, mag, magType, place, type, id, net, code); the rest keep the names
// of the list data file (the quality columns Nst ... Em, locMethod for its
// column L) or say what they are (kind, version, size).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/list_replay.h"

namespace kestra::kexport {

enum class Format { kGeoJson, kCsv };

// Which events are written.  Every bound is optional.
struct Selection {
    std::optional<int64_t> since_ms;  // at or after (ms since 1970, GMT)
    std::optional<int64_t> until_ms;  // before
    std::optional<double> minimum_magnitude;
    // West, south, east, north; west above east crosses the 180th meridian.
    std::optional<double> bbox[4];
    bool kinds[3] = {true, true, true};  // E, C, G
};

bool selected(const ReplayedEvent& e, const Selection& s);

// Receives the text in pieces; false stops the writing (the write failed).
class TextSink {
  public:
    virtual ~TextSink() = default;
    virtual bool write(const std::string& text) = 0;
};

// Writes the selected events of the replay, in its order.  False when the
// sink refused a piece.
bool write_export(const ListReplay& replay, const Selection& selection, Format format,
                  TextSink& sink);

// The ISO 8601 GMT time with tenths of an event, "2024-03-15T12:00:05.3Z".
std::string iso_time(const QuakeRecord& r);

}  // namespace kestra::kexport
