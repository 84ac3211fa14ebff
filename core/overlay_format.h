// Layout of the binary overlay files (kinds polygonbin and polylinebin),
// written by ovlconv and drawn by the map.  A file is a sequence of records,
// each a 38-byte header followed by its points; little-endian IEEE numbers.
//
//   header offset size  type            field
//   0             8     double          minimum longitude of the points
//   8             8     double          maximum latitude
//   16            8     double          maximum longitude
//   24            8     double          minimum latitude
//   32            2     signed 16-bit   number of points n
//   34            4     -               reserved, 0
//
//   point offset  size  type            field
//   0             4     float           longitude
//   4             4     float           latitude
//
// A file may end with a header whose count is 0.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "core/le_bytes.h"

namespace kestra {

constexpr int kOverlayHeaderSize = 38;
constexpr int kOverlayPointSize = 8;
// The most points one record can hold (its count is signed 16-bit).
constexpr int kOverlayMaxPoints = 32767;

struct OverlayHeader {
    double min_longitude = std::numeric_limits<double>::max();
    double max_latitude = std::numeric_limits<double>::lowest();
    double max_longitude = std::numeric_limits<double>::lowest();
    double min_latitude = std::numeric_limits<double>::max();
    int16_t count = 0;
};

inline void encode_overlay_header(const OverlayHeader& h, uint8_t (&out)[kOverlayHeaderSize]) {
    put_le_double(out + 0, h.min_longitude);
    put_le_double(out + 8, h.max_latitude);
    put_le_double(out + 16, h.max_longitude);
    put_le_double(out + 24, h.min_latitude);
    put_le16(out + 32, static_cast<uint16_t>(h.count));
    std::memset(out + 34, 0, 4);
}

inline OverlayHeader decode_overlay_header(const uint8_t* in) {
    OverlayHeader h;
    h.min_longitude = get_le_double(in + 0);
    h.max_latitude = get_le_double(in + 8);
    h.max_longitude = get_le_double(in + 16);
    h.min_latitude = get_le_double(in + 24);
    h.count = static_cast<int16_t>(get_le16(in + 32));
    return h;
}

}  // namespace kestra
