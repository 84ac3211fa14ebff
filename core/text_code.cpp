#include "core/text_code.h"

#include <cstdint>

#include "platform/fonts.h"

namespace kestra {
namespace {

void put_utf8(char32_t u, std::string& out) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Reads one UTF-8 character at `i`, moving `i` past it; false (and `i` past
// one byte) for a malformed, overlong or surrogate sequence.
bool next_utf8(std::string_view s, std::size_t& i, char32_t& u) {
    const auto b0 = static_cast<uint8_t>(s[i]);
    int len = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        u = b0;
        ++i;
        return true;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, u = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, u = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, u = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return false;
    }
    if (i + len > s.size()) {
        ++i;
        return false;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        u = (u << 6) | (b & 0x3F);
    }
    if (u < min || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += len;
    return true;
}

}  // namespace

std::string cp437_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x80)
            out += c;
        else
            put_utf8(cp437_to_unicode(b), out);
    }
    return out;
}

std::string utf8_to_cp437(std::string_view text, char unknown, int* replaced) {
    std::string out;
    out.reserve(text.size());
    int count = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t u = 0;
        int c = -1;
        if (next_utf8(text, i, u)) {
            if (u == '\t' || u == '\r' || u == '\n')
                c = static_cast<int>(u);
            else if (u >= 0x80 || (u >= 32 && u != 127))
                c = unicode_to_cp437(u);
        }
        if (c >= 0) {
            out += static_cast<char>(c);
        } else {
            ++count;
            if (unknown != '\0') out += unknown;
        }
    }
    if (replaced) *replaced = count;
    return out;
}

}  // namespace kestra
