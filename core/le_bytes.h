// Little-endian byte order for the binary files the tools write and the
// monitor reads, whatever the byte order of the machine.
#pragma once

#include <bit>
#include <cstdint>

namespace kestra {

inline void put_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12. Four bytes must be writable at p,
    // which needs no alignment.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_le64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_le_float(uint8_t* p, float v) {
    // The bit pattern is stored, not a converted number, so nothing is rounded; bit_cast compiles
    // only where float has 32 bits.
    put_le32(p, std::bit_cast<uint32_t>(v));
}
inline void put_le_double(uint8_t* p, double v) {
    put_le64(p, std::bit_cast<uint64_t>(v));
}

inline uint16_t get_le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get_le32(const uint8_t* p) {
    uint32_t v = 0;
    // Starts at the highest byte, so each shift makes room for the next lower one: 78 56 34 12
    // gives 0x12345678.
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
inline uint64_t get_le64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
inline float get_le_float(const uint8_t* p) {
    return std::bit_cast<float>(get_le32(p));
}
inline double get_le_double(const uint8_t* p) {
    return std::bit_cast<double>(get_le64(p));
}

}  // namespace kestra
