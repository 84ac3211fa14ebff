// A refused message changes nothing: no list change, no list data file
// line, no pager activity, no old-format event number used up.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/quake_list.h"
#include "list_fixture.h"
#include "message_builders.h"
#include "pager/decoders.h"
#include "pager/framing.h"
#include "pager/pager_status.h"
#include "platform/clock.h"

namespace kestra {
namespace {

using namespace kestra::testing;

struct RefusedCase {
    const char* what;
    std::string message;
};
// GoogleTest finds this overload by argument-dependent lookup, so a failing case shows its label
// instead of a byte dump of the struct and its unprintable characters.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.what;
}

// The scene is a second base class that GoogleTest knows nothing about, so its set_up and
// tear_down have to be forwarded from the two hooks here; each case then starts from a newly set
// up scene.
class Refused : public ::testing::TestWithParam<RefusedCase>, protected DecodingScene {
  protected:
    void SetUp() override { set_up(); }
    void TearDown() override { tear_down(); }
};

TEST_P(Refused, ChangesNothing) {
    // Taken before the message is processed, so the later comparison holds whatever text the scene
    // put into the list.
    const std::string before = list.contents();
    std::string b = GetParam().message;
    // The decoder gets a writable buffer, hence the copy. The added NUL lies just past the message
    // and is not counted in the length passed: for "DE12345678C" the buffer has 12 bytes and the
    // length is 11.
    b.push_back('\0');
    EXPECT_EQ(process_message(b.data(), static_cast<int>(GetParam().message.size())), 0);
    EXPECT_EQ(quakes.count(), 0);
    EXPECT_EQ(list.contents(), before);
    EXPECT_EQ(pager_status(), kPagerAbsent);
    EXPECT_EQ(decoder.old_format_counter, 0);
}

// The other fields keep their defaults, so the minute is the one value that can cause the refusal.
EventFields with_minute(int minute) {
    EventFields f;
    f.minute = minute;
    return f;
}
// Latitude is in ten-thousandths of a degree: 900001 stands for 90.0001, the smallest step beyond
// the pole.
EventFields with_latitude(long latitude) {
    EventFields f;
    f.latitude = latitude;
    return f;
}
// Overwrites as many characters as it inserts, so the length and the later offsets stay the same.
// Offsets count from 0, and one beyond the end of the string makes std::string throw.
std::string replaced(std::string s, size_t at, const std::string& what) {
    return s.replace(at, what.size(), what);
}
// The same with the check character or CRC suffix made right again, so the
// change alone refuses the message.
std::string event_changed(size_t at, const std::string& what) {
    // Keeps the first 79 characters and computes the check over the changed text, so the offset
    // must be below 79.
    return with_e_check(replaced(full_event().substr(0, 79), at, what));
}
std::string crc_changed(const std::string& m, size_t at, const std::string& what) {
    // The last three characters are the old CRC suffix; with_crc supplies a new one for the
    // changed text.
    return with_crc(replaced(m.substr(0, m.size() - 3), at, what));
}

// Positions in the labels count from 0: in "DE12345678C]" the bracket is character 11. The
// old-format rows with a bad value vary 453412-1730-301215 in one place each, such as 34 to 91 for
// the latitude, 30 to 00 for the day or 15 to 61 for the minute.
INSTANTIATE_TEST_SUITE_P(
    Table, Refused,
    ::testing::Values(
        // Event "E".
        RefusedCase{"E second character x", event_changed(1, "x")},
        RefusedCase{"E 42 characters", full_event().substr(0, 42)},
        RefusedCase{"E bracket at 48", event_changed(48, "]")},
        RefusedCase{"E minute 61", full_event(with_minute(61))},
        // Centroid "C".
        RefusedCase{"C second character not blank", crc_changed(full_centroid(), 1, "A")},
        RefusedCase{"C 40 characters", full_centroid().substr(0, 40)},
        RefusedCase{"C bracket at 53", crc_changed(full_centroid(), 53, "[")},
        RefusedCase{"C latitude 90.0001", full_centroid(with_latitude(900001))},
        RefusedCase{"C high character in the head", crc_changed(full_centroid(), 12, "\xC1")},
        // Ground motion "G".
        RefusedCase{"G quantity X", ground_motion('X', 100)},
        RefusedCase{"G 60 characters", ground_motion('A', 100).substr(0, 60)},
        RefusedCase{"G bracket at 50", crc_changed(ground_motion('A', 100), 50, "[")},
        RefusedCase{"G minute 61", ground_motion('A', 100, " 0", ' ', with_minute(61))},
        RefusedCase{"G amplitude blank", with_crc(ground_motion('A', 100).substr(0, 56) + "     ")},
        // Compact station "g".
        RefusedCase{"g 13 characters", station_message("CI", 1, 0, 77172480, "").substr(0, 13)},
        RefusedCase{"g DEL character",
                    replaced(station_message("CI", 1, 0, 77172480, station_reading(7, 0, 0, 9)), 15,
                             "\x7f")},
        RefusedCase{"g high character",
                    replaced(station_message("CI", 1, 0, 77172480, station_reading(7, 0, 0, 9)), 15,
                             "\xE9")},
        // Delete "D" and comment "M".
        RefusedCase{"D kind X", "DX12345678CI"}, RefusedCase{"D 11 characters", "DE12345678C"},
        RefusedCase{"D bracket at 11", "DE12345678C]"}, RefusedCase{"M kind X", "MX12345678CInote"},
        RefusedCase{"M 11 characters", "ME12345678C"},
        // Activity: nothing to do.
        RefusedCase{"A 11 characters", "A 123456789"},
        RefusedCase{"A second character X", "AX1234567890"},
        // Old format.
        RefusedCase{"old 7 conversions", "453412-1730-3012"},
        RefusedCase{"old day 0", "453412-1730-001215"},
        RefusedCase{"old latitude 91", "459112-1730-301215"},
        RefusedCase{"old longitude beyond 180", "453412-8130-301215"},
        RefusedCase{"old minute 61", "453412-1730-301261"},
        RefusedCase{"old bracket at 23", "453412-1730-301215HA-12]"},
        RefusedCase{"0 not followed by -", "0x1234567890"}));

}  // namespace
}  // namespace kestra
