#include "pager/station_db.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "core/station_format.h"
#include "platform/read_only_file.h"

namespace kestra {

namespace {

struct StationDbState {
    // The open database: its code (0 when none is open) and size.
    uint16_t code = 0;
    int64_t size = 0;
    // The last valid database file, kept open after its database is closed:
    // the compact station messages of one broadcaster follow each other,
    // and each opens and closes its database.  It serves the next open of
    // the same code for as long as its name still names it unchanged.
    ReadOnlyFile file;
    uint16_t file_code = 0;
    std::string file_name;
    std::string program_directory;
    // Look-ups already answered from the kept file, by station number (a
    // number of -1 remembers a station the file does not have).  A
    // broadcaster's messages name the same few hundred stations again and
    // again; the answers hold for as long as the file is kept unchanged.
    std::unordered_map<int, Station> answers;
};

StationDbState g_db;

bool read_at(int64_t offset, void* out, size_t n) {
    if (g_db.code == 0 || offset < 0 || offset > g_db.size) return false;
    return g_db.file.read_at(offset, out, n);
}

// Opens and checks the database file of a code; false (nothing kept) when
// it is missing, unreadable or not that code's database.
bool open_valid_file(const std::string& name, uint16_t code) {
    g_db.file_code = 0;
    g_db.answers.clear();
    if (!g_db.file.open(name)) return false;
    uint8_t header[kSdbHeaderSize];
    const bool valid = g_db.file.read_at(0, header, sizeof header) &&
                       station_signature_valid(header) &&
                       header[kSdbHeaderVersionMajor] == kSdbVersionMajor &&
                       header[kSdbHeaderVersionMinor] == kSdbVersionMinor &&
                       get_le16(header + kSdbHeaderBroadcaster) == code;
    if (!valid) {
        g_db.file.close();
        return false;
    }
    g_db.file_code = code;
    g_db.file_name = name;
    return true;
}

char channel_component(const Station& s) {
    return s.channel[2];
}

}  // namespace

int set_program_directory(const std::string& program_path) {
    std::filesystem::path dir = std::filesystem::path(program_path).parent_path();
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return 0;
    std::string text = dir.string();
    if (text.back() != '/') text += '/';
    g_db.program_directory = text;
    return static_cast<int>(text.size());
}

const std::string& program_directory() {
    return g_db.program_directory;
}
void reset_program_directory() {
    station_db_release();
    g_db.program_directory.clear();
}

std::string station_db_file_name(uint16_t code) {
    std::string name = g_db.program_directory;
    name += static_cast<char>(code & 0xFF);
    name += static_cast<char>(code >> 8);
    name += ".sdb";
    return name;
}

uint16_t station_db_open(uint16_t code) {
    if (code < 32) return 0;
    station_db_close();
    // Codes come from the broadcast: a separator or NUL in them never
    // names a file outside the program's directory.
    for (int i = 0; i < 2; ++i) {
        char c = static_cast<char>(i == 0 ? code & 0xFF : code >> 8);
        if (c == '\0' || c == '/' || c == '\\') return 0;
    }
    std::string name = station_db_file_name(code);
    const bool kept = g_db.file.is_open() && g_db.file_code == code && g_db.file_name == name &&
                      g_db.file.unchanged_at(name);
    if (!kept && !open_valid_file(name, code)) return 0;
    g_db.size = g_db.file.size();
    g_db.code = code;
    return code;
}

void station_db_close() {
    g_db.code = 0;
    g_db.size = 0;
}

void station_db_release() {
    station_db_close();
    g_db.file.close();
    g_db.file_code = 0;
    g_db.file_name.clear();
    g_db.answers.clear();
}

namespace {

enum class Read { found, absent, failed };

// Reads station `number` from the open file: found, absent (no record or a
// damaged one) or failed (the read itself failed, which may pass).
Read read_station(int number, Station& out) {
    const int64_t entry = station_index_entry_offset(number);
    uint8_t raw[kSdbRecordSize];
    if (!read_at(entry, raw, kSdbIndexEntrySize)) return Read::failed;
    const int64_t offset = static_cast<int32_t>(get_le32(raw));
    if (offset < entry || offset + kSdbRecordSize > g_db.size) return Read::absent;
    if (!read_at(offset, raw, kSdbRecordSize)) return Read::failed;
    const StationRecord r = decode_station_record(raw);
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

}  // namespace

bool station_lookup(uint16_t code, int number, Station& out) {
    out = default_station();
    if (g_db.code == 0 || g_db.code != code) return false;
    if (number < 0 || number >= kSdbIndexEntries) return false;
    auto it = g_db.answers.find(number);
    if (it == g_db.answers.end()) {
        Station s;
        const Read r = read_station(number, s);
        if (r == Read::failed) return false;
        if (r == Read::absent) s = default_station();
        it = g_db.answers.emplace(number, s).first;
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
