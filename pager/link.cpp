#include "pager/link.h"

#include <algorithm>

#include "core/fields.h"

namespace kestra {

namespace {

PagerLinkSettings g_settings;
ReceiveRing g_ring;

constexpr int32_t kBaudRates[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
// Each rate may also be given by its first two digits.
constexpr int32_t kShortBaudRates[8] = {11, 15, 30, 60, 12, 24, 48, 96};

int baud_code(int16_t number) {
    for (int code = 0; code < 8; ++code) {
        if (number == kBaudRates[code] || number == kShortBaudRates[code]) return code;
    }
    return -1;
}

}  // namespace

PagerLinkSettings& pager_link_settings() {
    return g_settings;
}
void reset_pager_link_settings() {
    g_settings = PagerLinkSettings{};
}

ReceiveRing& pager_ring() {
    return g_ring;
}
int port_read(bool take) {
    return g_ring.read(take);
}

void set_port_index(int index) {
    g_settings.port_index = static_cast<int16_t>(std::clamp(index, -32767, 32767));
}
void set_line_settings(uint8_t settings) {
    g_settings.line_settings = settings;
}
void set_raw_log(bool on) {
    g_settings.raw_log = on;
}

int32_t line_settings_baud(uint8_t settings) {
    return kBaudRates[settings >> 5];
}

int16_t read_port_settings(const char* text, uint8_t& settings) {
    if (!text) return 1;
    uint8_t s = settings;
    const char* p = text;
    auto error = [&]() -> int16_t {
        return static_cast<int16_t>(std::clamp<std::ptrdiff_t>(p - text, 1, 32767));
    };

    // Baud rate; without a number the rate stays and reading goes on here.
    int16_t number = 0;
    const char* after = p;
    if (read_integer(p, number, &after, 5) > 0) {
        p = after;
        int code = baud_code(number);
        if (code < 0) return error();
        s = static_cast<uint8_t>((s & 0x1F) | (code << 5));
    }
    if (*p == '\0') return settings = s, 0;
    if (*p != ',') return error();
    ++p;

    // Parity; a comma here is also the separator before the data bits.
    switch (*p) {
        case '\0':
            return settings = s, 0;
        case ',':
            break;
        case 'E':
        case 'e':
            s = static_cast<uint8_t>((s & ~0x18) | 0x18);
            ++p;
            break;
        case 'N':
        case 'n':
            s = static_cast<uint8_t>(s & ~0x18);
            ++p;
            break;
        case 'O':
        case 'o':
            s = static_cast<uint8_t>((s & ~0x18) | 0x08);
            ++p;
            break;
        default:
            return error();
    }
    if (*p == '\0') return settings = s, 0;
    if (*p != ',') return error();
    ++p;

    // Data bits; a comma here is also the separator before the stop bits.
    if (*p == '\0') return settings = s, 0;
    if (*p >= '5' && *p <= '8') {
        s = static_cast<uint8_t>((s & ~0x03) | (*p - '5'));
        ++p;
    } else if (*p != ',') {
        return error();
    }
    if (*p == '\0') return settings = s, 0;
    if (*p != ',') return error();
    ++p;

    // Stop bits, and then the end.
    if (*p == '\0') return settings = s, 0;
    if (*p == '1') {
        s = static_cast<uint8_t>(s & ~0x04);
    } else if (*p == '2') {
        s = static_cast<uint8_t>(s | 0x04);
    } else if (*p != ',') {
        return error();
    }
    ++p;
    if (*p != '\0') return error();
    settings = s;
    return 0;
}

int16_t read_port_settings(const char* text) {
    return read_port_settings(text, g_settings.line_settings);
}

}  // namespace kestra
