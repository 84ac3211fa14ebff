// Read-only access to the binary station databases, one file per
// broadcaster, named by the broadcaster's two-letter code with the
// extension "sdb" in the program's directory.
//
// File layout (all integers little-endian):
//   offset  size  content
//   0       16    "IsamStationData" and NUL
//   16      1     format version major, 1
//   17      1     format version minor, 0
//   18      4     creation time (twice, the second at 22)
//   26      2     reserved
//   28      2     broadcaster code, first character in the low byte
//   30      482   network abbreviation and name, zero fill
//   512     40960 index: 10240 signed 32-bit record offsets, 0 = none
//   41472   ...   station records of 39 bytes:
//     0 latitude (64-bit float), 8 longitude (64-bit float), 16 elevation
//     (32-bit float), 20 station number (signed 16-bit), 22 station code
//     (4), 26 channel code (3), 29 text A (3), 32 text B (4), 36 text C
//     (3), 38 zero.  Texts are NUL-padded, not terminated when full.
//
// Every read is bounds-checked: a damaged or hostile file yields the
// default station, never more.
#pragma once

#include <cstdint>
#include <string>

namespace kestra {

constexpr int kStationDbHeaderSize = 512;
constexpr int kStationRecordSize = 39;
constexpr int kStationIndexEntries = 10240;

struct Station {
    double latitude = 0.0;
    double longitude = 0.0;
    float elevation = 0.0f;
    int16_t number = -1;
    char code[4] = {'?', '?', '?', '?'};
    char channel[3] = {'?', '?', '?'};
    char text_a[3] = {'?', '?', '?'};
    char text_b[4] = {'?', '?', '?', '?'};
    char text_c[3] = {'?', '?', '?'};
};

// The default station: 0.0, 0.0, number -1, codes "????" and "???".
inline Station default_station() {
    return Station{};
}

// A broadcaster code as the database compares it: one 16-bit word with the
// first character in the low byte.
constexpr uint16_t station_code_word(char first, char second) {
    return static_cast<uint16_t>(static_cast<unsigned char>(first) |
                                 (static_cast<unsigned char>(second) << 8));
}

// Takes the directory of the program's own file; returns the length of the
// stored directory text (with its trailing separator), or 0 when the path
// has no existing directory (the previous setting is kept).
int set_program_directory(const std::string& program_path);
const std::string& program_directory();
void reset_program_directory();

// The program directory, the two code characters and ".sdb".
std::string station_db_file_name(uint16_t code);

// Opens the broadcaster's database; the code when a valid one is open,
// else 0.
uint16_t station_db_open(uint16_t code);
void station_db_close();
// The station with this number, or the default station and false.
bool station_lookup(uint16_t code, int number, Station& out);

// Orientation of the component from the channel code's third character:
// azimuth 90 for "E", else 0; inclination 0 for "E" or "N", 90 for "Z",
// -9999 otherwise.
int component_azimuth(const Station& s);
int component_inclination(const Station& s);

}  // namespace kestra
