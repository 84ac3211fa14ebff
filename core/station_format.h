// Layout of the binary station database ("<broadcaster>.sdb"), written by
// statab and read by the monitor's station look-up.  All integers are
// little-endian.
//
//   file offset   size    content
//   0             512     header (below)
//   512           40960   index: 10240 entries of 4 bytes, entry n holds the
//                         file offset of station n's record, 0 for none
//   41472         39 * k  station records, in the order they were added
//
//   header offset size  content
//   0             16    signature "IsamStationData" and NUL
//   16            1     format version major (1)
//   17            1     format version minor (0)
//   18            4     creation time, seconds since 1970 (unsigned)
//   22            4     the same time again
//   26            2     0
//   28            2     broadcaster code, first character in the low byte
//   30            16    network abbreviation, NUL-padded (15 characters kept)
//   46            64    network full name, NUL-padded (63 characters kept)
//   110           402   0
//
//   record offset size  content
//   0             8     latitude, degrees, double
//   8             8     longitude, degrees, double
//   16            4     elevation (text value * 1000), float
//   20            2     station number, signed 16-bit
//   22            4     station code  } NUL-padded, not terminated when full
//   26            3     channel code  }
//   29            3     text field A  }
//   32            4     text field B  }
//   36            3     text field C  }
//
// (Byte 38, the third character of text field C, is 0 whenever that field
// is shorter than three characters.)
#pragma once

#include <cstdint>
#include <cstring>

#include "core/le_bytes.h"

namespace kestra {

constexpr char kSdbSignature[16] = "IsamStationData";  // 15 characters and NUL
constexpr int kSdbSignatureSize = 16;
constexpr uint8_t kSdbVersionMajor = 1;
constexpr uint8_t kSdbVersionMinor = 0;

constexpr int kSdbHeaderSize = 512;
constexpr int kSdbIndexOffset = 512;
constexpr int kSdbIndexEntries = 10240;
constexpr int kSdbIndexEntrySize = 4;
constexpr int kSdbRecordsOffset = kSdbIndexOffset + kSdbIndexEntries * kSdbIndexEntrySize;  // 41472
constexpr int kSdbRecordSize = 39;
// The highest station number the builder writes (the index has one more entry).
constexpr int kSdbHighestBuilt = 10238;

// Header field offsets and sizes.
constexpr int kSdbHeaderVersionMajor = 16;
constexpr int kSdbHeaderVersionMinor = 17;
constexpr int kSdbHeaderCreated = 18;
constexpr int kSdbHeaderCreatedAgain = 22;
constexpr int kSdbHeaderBroadcaster = 28;
constexpr int kSdbHeaderAbbreviation = 30;
constexpr int kSdbAbbreviationSize = 16;
constexpr int kSdbHeaderFullName = 46;
constexpr int kSdbFullNameSize = 64;

constexpr int64_t station_index_entry_offset(int number) {
    return kSdbIndexOffset + int64_t{kSdbIndexEntrySize} * number;
}

// One station record as stored.
struct StationRecord {
    double latitude = 0;
    double longitude = 0;
    float elevation = 0;
    int16_t number = 0;
    char code[4] = {};
    char channel[3] = {};
    char field_a[3] = {};
    char field_b[4] = {};
    char field_c[3] = {};
};

inline void encode_station_record(const StationRecord& r, uint8_t (&out)[kSdbRecordSize]) {
    put_le_double(out + 0, r.latitude);
    put_le_double(out + 8, r.longitude);
    put_le_float(out + 16, r.elevation);
    put_le16(out + 20, static_cast<uint16_t>(r.number));
    std::memcpy(out + 22, r.code, 4);
    std::memcpy(out + 26, r.channel, 3);
    std::memcpy(out + 29, r.field_a, 3);
    std::memcpy(out + 32, r.field_b, 4);
    std::memcpy(out + 36, r.field_c, 3);
}

inline StationRecord decode_station_record(const uint8_t* in) {
    StationRecord r;
    r.latitude = get_le_double(in + 0);
    r.longitude = get_le_double(in + 8);
    r.elevation = get_le_float(in + 16);
    r.number = static_cast<int16_t>(get_le16(in + 20));
    std::memcpy(r.code, in + 22, 4);
    std::memcpy(r.channel, in + 26, 3);
    std::memcpy(r.field_a, in + 29, 3);
    std::memcpy(r.field_b, in + 32, 4);
    std::memcpy(r.field_c, in + 36, 3);
    return r;
}

// True when the first bytes of a header are the signature and its NUL.
inline bool station_signature_valid(const uint8_t* header) {
    return std::memcmp(header, kSdbSignature, kSdbSignatureSize) == 0;
}

}  // namespace kestra
