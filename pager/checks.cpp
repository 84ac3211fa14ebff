#include "pager/checks.h"

namespace kestra {

char e_check_character(std::string_view text) {
    uint16_t sum = 0;
    for (char ch : text) {
        // Rotate right by one bit, then add the character as a signed byte.
        sum = static_cast<uint16_t>((sum >> 1) | ((sum & 1u) << 15));
        sum = static_cast<uint16_t>(sum + static_cast<int16_t>(static_cast<signed char>(ch)));
    }
    return static_cast<char>(sum % 91 + 36);
}

bool verify_e_check(std::string_view message) {
    if (message.empty()) return false;
    return message.back() == e_check_character(message.substr(0, message.size() - 1));
}

namespace {

// The CRC of each byte value shifted through the polynomial 1021h, so that
// a message costs one look-up a character instead of eight shifts.
struct CrcTable {
    uint16_t value[256] = {};
    constexpr CrcTable() {
        for (int i = 0; i < 256; ++i) {
            uint16_t c = static_cast<uint16_t>(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                c = static_cast<uint16_t>((c & 0x8000u) ? (c << 1) ^ 0x1021u : c << 1);
            value[i] = c;
        }
    }
};
constexpr CrcTable kCrcTable;

}  // namespace

uint16_t message_crc16(std::string_view text) {
    uint16_t crc = 0;
    for (char ch : text) {
        const unsigned index = ((crc >> 8) ^ static_cast<unsigned char>(ch)) & 0xFFu;
        crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable.value[index]);
    }
    return crc;
}

void encode_crc_suffix(uint16_t crc, char out[3]) {
    out[0] = static_cast<char>(32 + (crc >> 12));
    out[1] = static_cast<char>(32 + ((crc >> 6) & 63));
    out[2] = static_cast<char>(32 + (crc & 63));
}

bool verify_crc_suffix(std::string_view message) {
    if (message.size() < 3) return false;
    size_t n = message.size() - 3;
    auto digit = [&](size_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>(message[n + i])) - 32u;
    };
    uint16_t carried = static_cast<uint16_t>((digit(0) << 12) | (digit(1) << 6) | digit(2));
    return carried == message_crc16(message.substr(0, n));
}

}  // namespace kestra
