// Writes station database files for the tests, byte by byte and
// little-endian, as the station tool lays them out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace kestra::testing {

// Builds a station database byte by byte, little-endian, as the station
// tool lays it out.
struct DbWriter {
    // 512 bytes of header and 10240 index entries of 4 bytes make 41472. A zero entry means that
    // the station has no record.
    std::vector<unsigned char> bytes = std::vector<unsigned char>(41472, 0);
    explicit DbWriter(const char code[2]) {
        // Sixteen bytes take in the 15 letters and their terminating NUL.
        std::memcpy(bytes.data(), "IsamStationData", 16);
        bytes[16] = 1;
        bytes[17] = 0;
        bytes[28] = static_cast<unsigned char>(code[0]);
        bytes[29] = static_cast<unsigned char>(code[1]);
    }
    // Shifting puts the low byte first on any host. The bytes must already exist, as nothing here
    // grows the vector.
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
    }
    void put64(size_t at, uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
    }
    // Appends a 39-byte record and points the station's index entry at it. The number must be 0 to
    // 10239, or the entry would be written over the records; adding a number twice leaves the
    // entry on the later record.
    void add(int number, double lat, double lon, const char* code, const char* channel) {
        size_t at = bytes.size();
        bytes.resize(at + 39, 0);
        uint64_t b = 0;
        // Copies the bit pattern unchanged, so a NaN can be stored as well.
        std::memcpy(&b, &lat, 8);
        put64(at, b);
        std::memcpy(&b, &lon, 8);
        put64(at + 8, b);
        float elev = 12.5f;
        uint32_t e = 0;
        std::memcpy(&e, &elev, 4);
        put32(at + 16, e);
        bytes[at + 20] = static_cast<unsigned char>(number & 0xFF);
        bytes[at + 21] = static_cast<unsigned char>((number >> 8) & 0xFF);
        std::memcpy(&bytes[at + 22], code, std::min<size_t>(4, std::strlen(code)));
        std::memcpy(&bytes[at + 26], channel, std::min<size_t>(3, std::strlen(channel)));
        put32(512 + 4 * static_cast<size_t>(number), static_cast<uint32_t>(at));
    }
    void write(const std::filesystem::path& p) const {
        // Opening this way truncates an existing file, so no old bytes remain behind a shorter
        // image.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
};

}  // namespace kestra::testing
