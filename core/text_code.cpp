/*
 * Converts text between UTF-8 and code page 437 and replaces accented letters and typographic
 * marks with plain ones. Both readers of UTF-8, fold_marks and utf8_to_cp437, step through the
 * text with next_utf8, which moves on even after a bad byte, so their loops end on any input. They
 * differ there: fold_marks copies the bad byte through, while utf8_to_cp437 counts it as unknown.
 */
#include "core/text_code.h"

#include <cstdint>

#include "platform/fonts.h"

namespace kestra {
namespace {

// U+00E9 takes the two-byte form: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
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
    // C0 and C1 could only begin overlong forms, and F5 upward would pass U+10FFFF, so neither is
    // accepted as a first byte.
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
    // The minimum catches overlong forms the first byte lets through: E0 80 80 decodes to 0, below
    // 0x800.
    if (u < min || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += len;
    return true;
}

// Plain letters of U+00C0-U+017F (Latin-1 letters and Latin Extended-A);
// "?" where there is none.
constexpr char kPlainLetters[] =
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUY?saaaaaaaceeeeiiiidnooooo?ouuuuy?y"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

}  // namespace

char plain_of(char32_t u) {
    if (u >= 0xC0 && u <= 0x17F) {
        const char c = kPlainLetters[u - 0xC0];
        return c == '?' ? 0 : c;
    }
    if (u >= 0x2010 && u <= 0x2015) return '-';
    if (u >= 0x2018 && u <= 0x201B) return '\'';
    if (u >= 0x201C && u <= 0x201F) return '"';
    if (u == 0x00A0 || u == 0x2009 || u == 0x202F) return ' ';
    return 0;
}

std::string fold_marks(std::string_view s, bool seven_bits) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t at = i;
        char32_t u = 0;
        const bool whole = next_utf8(s, i, u);
        const char plain = whole && u >= 0x80 ? plain_of(u) : 0;
        // With seven_bits set, every character that has a plain form is replaced; otherwise only
        // those code page 437 lacks, so U+00E9 stays and U+0100 becomes "A". Characters without a
        // plain form are copied unchanged in both modes.
        if (plain && (seven_bits || unicode_to_cp437(u) < 0))
            out += plain;
        else
            out.append(s.substr(at, i - at));
    }
    return out;
}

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
            // These three bypass the table lookup and keep their values; other control characters
            // and 127 leave c at -1 and count as unknown.
            if (u == '\t' || u == '\r' || u == '\n')
                c = static_cast<int>(u);
            else if (u >= 0x80 || (u >= 32 && u != 127))
                c = unicode_to_cp437(u);
        }
        if (c >= 0) {
            out += static_cast<char>(c);
        } else {
            // Counted even when unknown is NUL and the character is simply dropped. Malformed
            // input counts per byte: a text ending in the cut-off sequence E2 82 adds 2.
            ++count;
            if (unknown != '\0') out += unknown;
        }
    }
    if (replaced) *replaced = count;
    return out;
}

}  // namespace kestra
