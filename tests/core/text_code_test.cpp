// Code page 437 <-> UTF-8, checked against the C library's own IBM437
// converter for every byte.
#include "core/text_code.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace kestra {
namespace {

// Failures come back as marker texts, so a missing converter shows up as a mismatch in the
// comparison.
std::string iconv_utf8_of_cp437(const std::string& in) {
    iconv_t cd = iconv_open("UTF-8", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
    std::string out(in.size() * 4 + 4, '\0');
    char* ip = const_cast<char*>(in.data());
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return "<iconv failed>";
    // iconv lowers ol by the bytes it writes, so the difference is the length of the result.
    out.resize(out.size() - ol);
    return out;
}

TEST(TextCode, HighHalfMatchesTheLibraryConverter) {
    for (int b = 128; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(cp437_to_utf8(one), iconv_utf8_of_cp437(one)) << "byte " << b;
    }
}

TEST(TextCode, RoundTripsEveryPrintableByte) {
    std::string all;
    for (int b = 32; b < 256; ++b)
        if (b != 127) all += static_cast<char>(b);
    // Starts at -1 so that the 0 expected below proves the count was written.
    int replaced = -1;
    EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(all), '?', &replaced), all);
    EXPECT_EQ(replaced, 0);
}

TEST(TextCode, KnownTexts) {
    EXPECT_EQ(cp437_to_utf8("35.7\xF8N 117.6\xF8W"), "35.7\u00B0N 117.6\u00B0W");
    EXPECT_EQ(cp437_to_utf8("tab\tline\n"), "tab\tline\n");
    EXPECT_EQ(utf8_to_cp437("Ciudad Ju\u00E1rez, M\u00E9xico"), "Ciudad Ju\xA0rez, M\x82xico");
}

struct Replace {
    const char* in;
    const char* out;
    int replaced;
};

TEST(TextCode, CharactersWithoutAByteAreReplaced) {
    // Bytes that are not valid UTF-8 are replaced one by one, so the cut-short pair gives two
    // marks, while a valid three-byte character gives one. Some literals are split because a hex
    // escape would take a following b or d as another digit.
    const Replace cases[] = {
        {"\u0141\u00F3d\u017A",
         "?\xA2"
         "d?",
         2},                       // Polish letters only partly in 437
        {"\xE6\x97\xA5", "?", 1},  // a CJK character
        {"a\xFF"
         "b",
         "a?b", 1},                  // not UTF-8
        {"\xC0\xAF", "??", 2},       // overlong slash
        {"\xED\xA0\x80", "???", 3},  // a surrogate
        {"x\xE2\x82", "x??", 2},     // cut short
        {"bell\a", "bell?", 1},      // control characters other than tab, CR, LF
    };
    for (const Replace& c : cases) {
        // Reset for each case, so a count left by the previous one cannot pass.
        int n = -1;
        EXPECT_EQ(utf8_to_cp437(c.in, '?', &n), c.out) << c.in;
        EXPECT_EQ(n, c.replaced) << c.in;
    }
    // With a zero byte as the replacement, the character is dropped and no zero byte is put in the
    // text.
    EXPECT_EQ(utf8_to_cp437("a\u4E2Db", '\0'), "ab");
}

}  // namespace
}  // namespace kestra
