/*
 * Tests the two message checks of the pager code: a one-character checksum and a CRC-16 written as
 * three characters. Both are compared with known values and with an independent method, the
 * system's sum program or a plain bitwise version, over random or exhaustive texts. The verify
 * functions are then given messages with a right, a wrong and a missing check.
 */
#include "pager/checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kestra {
namespace {

struct CheckCase {
    const char* text;
    char check;
};

class ECheckKnown : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ECheckKnown, GivesTheCharacter) {
    EXPECT_EQ(e_check_character(GetParam().text), GetParam().check);
}

// For "abc" the 16-bit sum is rotated right before each byte is added: 97, then 32816 + 98 =
// 32914, then 16457 + 99 = 16556. 16556 % 91 is 85, and 85 + 36 is 'y'. An empty text leaves 0,
// hence '$'.
INSTANTIATE_TEST_SUITE_P(Examples, ECheckKnown,
                         ::testing::Values(CheckCase{"abc", 'y'}, CheckCase{"123456789", '4'},
                                           CheckCase{"", '$'}));

// The BSD checksum as coreutils "sum" prints it, reduced modulo 91, plus 36.
TEST(ECheck, MatchesTheSumProgramOnRandomTexts) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("kestra_sum_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::mt19937 rng(20261231);
    std::vector<std::string> texts;
    // One run of sum handles all the files and prints a line for each in argument order, so output
    // line i belongs to texts[i].
    std::string command = "cd '" + dir.string() + "' && sum -r";
    for (int i = 0; i < 300; ++i) {
        std::string t;
        int len = static_cast<int>(rng() % 120);
        for (int k = 0; k < len; ++k) t += static_cast<char>(32 + rng() % 95);
        texts.push_back(t);
        std::string name = std::string("t").append(std::to_string(i));
        // The temporary stream closes at the end of this statement, so the file is complete before
        // sum reads it.
        std::ofstream(dir / name, std::ios::binary) << t;
        command += " " + name;
    }
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256];
    int i = 0;
    while (fgets(line, sizeof line, p)) {
        ASSERT_LT(i, 300);
        unsigned sum = 0;
        // sum pads the checksum with leading zeros; %u still reads it as decimal.
        ASSERT_EQ(std::sscanf(line, "%u", &sum), 1);
        EXPECT_EQ(e_check_character(texts[i]), static_cast<char>(sum % 91 + 36)) << texts[i];
        ++i;
    }
    // A zero status and a count of 300 together show that no file was skipped.
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(i, 300);
    fs::remove_all(dir);
}

// Every text of one and two bytes against a second formulation of the
// checksum in 32-bit arithmetic.
TEST(ECheck, EveryShortTextAgreesWithASecondMethod) {
    auto reference = [](const std::string& t) {
        uint32_t sum = 0;
        for (unsigned char c : t) {
            sum = ((sum >> 1) + ((sum & 1) << 15)) & 0xFFFF;
            int add = c < 128 ? c : c - 256;
            // Adding 65536 keeps the sum positive when add is negative, and the mask removes it
            // again.
            sum = (sum + 65536 + add) & 0xFFFF;
        }
        return static_cast<char>(36 + sum % 91);
    };
    for (int a = 0; a < 256; ++a) {
        std::string one(1, static_cast<char>(a));
        ASSERT_EQ(e_check_character(one), reference(one)) << a;
        for (int b = 0; b < 256; ++b) {
            std::string two = one + static_cast<char>(b);
            ASSERT_EQ(e_check_character(two), reference(two)) << a << " " << b;
        }
    }
}

TEST(ECheck, HighCharactersAddAsSignedBytes) {
    // 0xFF adds -1: one character gives 65535 % 91 + 36.
    EXPECT_EQ(e_check_character("\xFF"), static_cast<char>(65535 % 91 + 36));
}

TEST(ECheck, VerifyLooksAtTheLastCharacter) {
    std::string m = "E 12345678CI1 text";
    m += e_check_character(m);
    EXPECT_TRUE(verify_e_check(m));
    // Check characters run from '$' (36) to '~' (126). Stepping to the next one, with '~' going
    // round to '$', gives a wrong character that is still a possible one.
    m.back() = m.back() == '~' ? '$' : m.back() + 1;
    EXPECT_FALSE(verify_e_check(m));
    EXPECT_FALSE(verify_e_check(""));
    EXPECT_TRUE(verify_e_check("$"));  // the check over an empty text
}

// A second method: CRC-16/XMODEM bit by bit, as the polynomial division
// is written out.
uint16_t bitwise_crc(const std::string& s) {
    uint16_t crc = 0;
    for (unsigned char ch : s) {
        crc = static_cast<uint16_t>(crc ^ (ch << 8));
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

TEST(Crc, StandardCheckValue) {
    EXPECT_EQ(message_crc16("123456789"), 0x31C3);
    EXPECT_EQ(message_crc16(""), 0);
    char suffix[3];
    // The 16 bits are split 4, 6 and 6, and 32 is added to each part: 0x31C3 gives 3, 7 and 3, so
    // 35, 39 and 35, which is "#'#" as text.
    encode_crc_suffix(0x31C3, suffix);
    EXPECT_EQ(suffix[0], 35);
    EXPECT_EQ(suffix[1], 39);
    EXPECT_EQ(suffix[2], 35);
}

TEST(Crc, AgreesWithTheBitwiseMethod) {
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        std::string t;
        int len = static_cast<int>(rng() % 90);
        for (int k = 0; k < len; ++k) t += static_cast<char>(rng() % 256);
        ASSERT_EQ(message_crc16(t), bitwise_crc(t));
    }
}

TEST(Crc, SuffixVerification) {
    EXPECT_TRUE(verify_crc_suffix("123456789#'#"));
    EXPECT_FALSE(verify_crc_suffix("123456789#'$"));
    EXPECT_TRUE(verify_crc_suffix("   "));  // CRC 0 of the empty text
    // Two characters are too short to hold a suffix.
    EXPECT_FALSE(verify_crc_suffix("  "));
    // Only the low four bits of the first character take part.
    EXPECT_TRUE(verify_crc_suffix(std::string("123456789") + static_cast<char>(35 + 16) + "'#"));
    std::mt19937 rng(11);
    for (int i = 0; i < 500; ++i) {
        std::string t;
        int len = static_cast<int>(rng() % 70);
        for (int k = 0; k < len; ++k) t += static_cast<char>(32 + rng() % 95);
        char s[3];
        // The suffix has no terminating zero, so the string below is built with an explicit length
        // of 3.
        encode_crc_suffix(message_crc16(t), s);
        ASSERT_TRUE(verify_crc_suffix(t + std::string(s, 3))) << t;
    }
}

}  // namespace
}  // namespace kestra
