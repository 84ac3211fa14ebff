/*
 * Finds a broadcaster's stations by number in its binary database file. The directory is set
 * first; then station_db_open selects a broadcaster, station_lookup answers from memory or through
 * read_station, and station_db_close ends the session. Two states are kept apart: code_ and size_
 * describe the open session, while file_code_, file_name_ and answers_ belong to the kept file and
 * outlive it. Remembered answers are dropped whenever another file is opened or the kept one is
 * released.
 */
#include "pager/station_db.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/station_format.h"

namespace kestra {

namespace {

char channel_component(const Station& s) {
    return s.channel[2];
}

}  // namespace

// Refuses everything while no database is open, because station_db_close leaves the file itself
// readable.
bool StationDatabase::read_at(int64_t offset, void* out, size_t n) {
    if (code_ == 0 || offset < 0 || offset > size_) return false;
    return file_.read_at(offset, out, n);
}

// Opens and checks the database file of a code; false (nothing kept) when
// it is missing, unreadable or not that code's database.
bool StationDatabase::open_valid_file(const std::string& name, uint16_t code) {
    // The old code and answers go before the new file is tried. Answers are keyed by station
    // number alone, so leftovers would pass for stations of the new broadcaster.
    file_code_ = 0;
    answers_.clear();
    if (!file_.open(name)) return false;
    uint8_t header[kSdbHeaderSize];
    // The read comes first in the chain, so the header bytes are examined only once they have been
    // filled.
    const bool valid = file_.read_at(0, header, sizeof header) && station_signature_valid(header) &&
                       header[kSdbHeaderVersionMajor] == kSdbVersionMajor &&
                       header[kSdbHeaderVersionMinor] == kSdbVersionMinor &&
                       get_le16(header + kSdbHeaderBroadcaster) == code;
    if (!valid) {
        file_.close();
        return false;
    }
    file_code_ = code;
    file_name_ = name;
    return true;
}

// For "/opt/kestra/monitor" this stores "/opt/kestra/" and returns 12. A bare file name has no
// parent path and returns 0.
int StationDatabase::set_program_directory(const std::string& program_path) {
    std::filesystem::path dir = std::filesystem::path(program_path).parent_path();
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return 0;
    std::string text = dir.string();
    // The root directory already ends in its separator and gets no second one.
    if (text.back() != '/') text += '/';
    directory_ = text;
    return static_cast<int>(text.size());
}

// The low byte is the first character: 0x4943 gives "CI.sdb" after the directory.
std::string StationDatabase::station_db_file_name(uint16_t code) const {
    std::string name = directory_;
    name += static_cast<char>(code & 0xFF);
    name += static_cast<char>(code >> 8);
    name += ".sdb";
    return name;
}

uint16_t StationDatabase::station_db_open(uint16_t code) {
    // Code 0 means "none open", so it can never be opened. This return leaves the current session
    // as it was; any later failure leaves none open.
    if (code < 32) return 0;
    station_db_close();
    // Codes come from the broadcast: a separator or NUL in them never
    // names a file outside the program's directory.
    for (int i = 0; i < 2; ++i) {
        char c = static_cast<char>(i == 0 ? code & 0xFF : code >> 8);
        if (c == '\0' || c == '/' || c == '\\') return 0;
    }
    std::string name = station_db_file_name(code);
    // The name is compared as well as the code, since the program directory may have been set anew
    // in between. A kept file brings its remembered answers along.
    const bool kept =
        file_.is_open() && file_code_ == code && file_name_ == name && file_.unchanged_at(name);
    if (!kept && !open_valid_file(name, code)) return 0;
    size_ = file_.size();
    code_ = code;
    return code;
}

void StationDatabase::station_db_close() {
    code_ = 0;
    size_ = 0;
}

void StationDatabase::station_db_release() {
    station_db_close();
    file_.close();
    file_code_ = 0;
    file_name_.clear();
    answers_.clear();
}

// Reads station `number` from the open file: found, absent (no record or a
// damaged one) or failed (the read itself failed, which may pass).
StationDatabase::Read StationDatabase::read_station(int number, Station& out) {
    const int64_t entry = station_index_entry_offset(number);
    uint8_t raw[kSdbRecordSize];
    if (!read_at(entry, raw, kSdbIndexEntrySize)) return Read::failed;
    const int64_t offset = static_cast<int32_t>(get_le32(raw));
    // The record must not start before its own index entry and must fit whole into the file. A
    // negative offset fails the first test.
    if (offset < entry || offset + kSdbRecordSize > size_) return Read::absent;
    if (!read_at(offset, raw, kSdbRecordSize)) return Read::failed;
    const StationRecord r = decode_station_record(raw);
    // The record repeats its station number, so an index entry leading to another station's record
    // counts as absent.
    if (r.number != number) return Read::absent;

    Station s;
    s.latitude = r.latitude;
    s.longitude = r.longitude;
    s.elevation = r.elevation;
    s.number = r.number;
    std::memcpy(s.code, r.code, sizeof s.code);
    std::memcpy(s.channel, r.channel, sizeof s.channel);
    std::memcpy(s.text_a, r.field_a, sizeof s.text_a);
    std::memcpy(s.text_b, r.field_b, sizeof s.text_b);
    std::memcpy(s.text_c, r.field_c, sizeof s.text_c);
    // A damaged record's position is no position at all.
    if (!std::isfinite(s.latitude) || !std::isfinite(s.longitude)) return Read::absent;
    out = s;
    return Read::found;
}

// The result is reset first, so each failing return leaves the default station in out.
bool StationDatabase::station_lookup(uint16_t code, int number, Station& out) {
    out = default_station();
    if (code_ == 0 || code_ != code) return false;
    if (number < 0 || number >= kSdbIndexEntries) return false;
    auto it = answers_.find(number);
    if (it == answers_.end()) {
        Station s;
        const Read r = read_station(number, s);
        // A failed read is not remembered, so the next look-up of this number tries the file
        // again.
        if (r == Read::failed) return false;
        // An absent station is remembered as the default one, whose number -1 is what the test
        // below recognises.
        if (r == Read::absent) s = default_station();
        it = answers_.emplace(number, s).first;
    }
    if (it->second.number < 0) return false;
    out = it->second;
    return true;
}

int component_azimuth(const Station& s) {
    return channel_component(s) == 'E' ? 90 : 0;
}

int component_inclination(const Station& s) {
    switch (channel_component(s)) {
        case 'E':
        case 'N':
            return 0;
        case 'Z':
            return 90;
        default:
            return -9999;
    }
}

}  // namespace kestra
