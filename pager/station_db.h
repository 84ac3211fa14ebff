// Read-only access to the binary station databases, one file per
// broadcaster, named by the broadcaster's two-letter code with the
// extension "sdb" in the program's directory.
//
// The file layout is in core/station_format.h (statab writes it).
//
// Every read is bounds-checked: a damaged or hostile file yields the
// default station, never more.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/read_only_file.h"

namespace kestra {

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

// The station databases of the broadcasters, read from the program's
// directory.  One is open at a time (a compact station message opens its
// broadcaster's, looks its stations up and closes it); the last valid file
// is kept open after it is closed, for the next message of the same
// broadcaster, for as long as its name still names it unchanged.
class StationDatabase {
  public:
    // Takes the directory of the program's own file; returns the length of
    // the stored directory text (with its trailing separator), or 0 when
    // the path has no existing directory (the previous setting is kept).
    int set_program_directory(const std::string& program_path);
    const std::string& program_directory() const { return directory_; }

    // The program directory, the two code characters and ".sdb".
    std::string station_db_file_name(uint16_t code) const;

    // Opens the broadcaster's database; the code when a valid one is open,
    // else 0.
    uint16_t station_db_open(uint16_t code);
    // Closes the open database: look-ups fail until the next open.  The
    // file itself stays open for the next open of the same code, which uses
    // it unless the file under its name has been replaced or changed
    // meanwhile.
    void station_db_close();
    // Closes the kept file as well.
    void station_db_release();
    // The station with this number, or the default station and false.
    bool station_lookup(uint16_t code, int number, Station& out);

  private:
    enum class Read { found, absent, failed };
    bool read_at(int64_t offset, void* out, size_t n);
    bool open_valid_file(const std::string& name, uint16_t code);
    Read read_station(int number, Station& out);

    // The open database: its code (0 when none is open) and size.
    uint16_t code_ = 0;
    int64_t size_ = 0;
    // The last valid database file, kept open after its database is closed.
    ReadOnlyFile file_;
    uint16_t file_code_ = 0;
    std::string file_name_;
    std::string directory_;
    // Look-ups already answered from the kept file, by station number (a
    // number of -1 remembers a station the file does not have).  A
    // broadcaster's messages name the same few hundred stations again and
    // again; the answers hold for as long as the file is kept unchanged.
    std::unordered_map<int, Station> answers_;
};

// Orientation of the component from the channel code's third character:
// azimuth 90 for "E", else 0; inclination 0 for "E" or "N", 90 for "Z",
// -9999 otherwise.
int component_azimuth(const Station& s);
int component_inclination(const Station& s);

}  // namespace kestra
