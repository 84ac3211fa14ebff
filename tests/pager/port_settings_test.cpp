/*
 * Checks how the text of a port's settings is packed into one byte, alone and after a port name,
 * and how the result lands in the current pager line. Each parse starts from the default byte, so
 * a field left out shows up as the default's bits. Refused text must leave that byte as it was.
 */
#include <gtest/gtest.h>

#include "pager/link.h"
#include "pager/pager_line.h"

namespace kestra {
namespace {

struct SettingsCase {
    const char* text;
    int16_t result;    // 0 accepted, else the characters consumed
    uint8_t settings;  // from the default 83h
};

class PortSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(PortSettings, ReadsTheLineSettingsByte) {
    const SettingsCase& c = GetParam();
    // 83h is code 4, no parity, one stop bit and data bits 11, the same as 1200,N,8,1. With
    // "300,e,," the code becomes 2 and the parity 11, while the empty fields keep the rest: 40h +
    // 18h + 03h = 5Bh.
    uint8_t s = kDefaultLineSettings;
    EXPECT_EQ(read_port_settings(c.text, s), c.result) << c.text;
    EXPECT_EQ(s, c.settings) << c.text;
}

// Code bits 7-5, parity 4-3 (01 odd, 11 even), stop bit 2, data bits 1-0.
INSTANTIATE_TEST_SUITE_P(
    Link, PortSettings,
    ::testing::Values(SettingsCase{"9600,E,7,1", 0, 0xE0 | 0x18 | 0x02},
                      SettingsCase{"12", 0, 0x83}, SettingsCase{"1200", 0, 0x83},
                      SettingsCase{",,8", 0, 0x83}, SettingsCase{",,5", 0, 0x80},
                      SettingsCase{"2400,N", 0, 0xA3}, SettingsCase{"9600", 0, 0xE3},
                      SettingsCase{"11", 0, 0x03}, SettingsCase{"150", 0, 0x23},
                      SettingsCase{"48,o,6,2", 0, 0xC0 | 0x08 | 0x04 | 0x01},
                      SettingsCase{"2400,,,2", 0, 0xA7}, SettingsCase{"300,e,,", 0, 0x5B},
                      SettingsCase{"9600,", 0, 0xE3}, SettingsCase{"", 0, 0x83},
                      SettingsCase{"9600;N", 4, 0x83}, SettingsCase{"1200,N,8,1,", 10, 0x83},
                      SettingsCase{"1300", 4, 0x83}, SettingsCase{"19200", 5, 0x83},
                      SettingsCase{"9600,X", 5, 0x83}, SettingsCase{"9600,N,9", 7, 0x83},
                      SettingsCase{"9600,N,8,3", 9, 0x83}, SettingsCase{"x", 1, 0x83}));

// The port as the tools name it on their command lines.
TEST(Link, PortNames) {
    struct Case {
        const char* text;
        // 0 when read, 1 when the name is not accepted, 2 when the name is good but the settings
        // after it are not.
        int result;
        int index;         // when read
        uint8_t settings;  // from the default 83h
    };
    const Case cases[] = {
        {"COM1", 0, 0, 0x83},   {"com2", 0, 1, 0x83},         {"CoM2:9600,E,7,1", 0, 1, 0xFA},
        {"COM1:", 0, 0, 0x83},  {"COM3", 1, -1, 0x83},        {"COM", 1, -1, 0x83},
        {"COM12", 1, -1, 0x83}, {"LPT1", 1, -1, 0x83},        {"", 1, -1, 0x83},
        {nullptr, 1, -1, 0x83}, {"COM1:9600,Q", 2, -1, 0x83},
    };
    for (const Case& c : cases) {
        // Starts at -1, so the "COM1:9600,Q" row shows that a good name yields no index when its
        // settings are refused.
        int index = -1;
        uint8_t s = kDefaultLineSettings;
        // One row passes a null name, which must not be streamed as text, hence the substitute
        // word.
        EXPECT_EQ(read_port_name(c.text, index, s), c.result) << (c.text ? c.text : "null");
        EXPECT_EQ(index, c.index) << (c.text ? c.text : "null");
        EXPECT_EQ(s, c.settings) << (c.text ? c.text : "null");
    }
}

TEST(Link, SettersAndDefaults) {
    PagerLine line;
    use_pager_line(&line);
    EXPECT_EQ(pager_link_settings().port_index, 0);
    EXPECT_EQ(pager_link_settings().line_settings, 0x83);
    EXPECT_FALSE(pager_link_settings().raw_log);
    // Without a byte to fill, the parser writes to the line in use: A0h for 2400, 18h for even,
    // 04h for two stop bits and 02h for 7 data bits make BEh.
    EXPECT_EQ(read_port_settings("2400,e,7,2"), 0);
    EXPECT_EQ(pager_link_settings().line_settings, 0xBE);
    EXPECT_EQ(line_settings_baud(pager_link_settings().line_settings), 2400);
    set_port_index(-1);
    EXPECT_EQ(pager_link_settings().port_index, -1);
    // The line is local to this test, so it is taken out of use before it goes out of scope.
    use_pager_line(nullptr);
}

}  // namespace
}  // namespace kestra
