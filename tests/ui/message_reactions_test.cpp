// What a decoded message shows and sounds on the monitor's screen: a new
// quake is selected; the alarm sounds for a quake of the alarm magnitude or
// more, for every ground-motion reading (unless /NOGA), and for a broadcast
// comment on such a quake while the list is shown; keys typed meanwhile are
// dropped.  Refused and rejected events stay quiet.
#include <filesystem>
#include <string>
#include <vector>

#include "core/list_file.h"
#include "core/list_settings.h"
#include "pager/framing.h"
#include "platform/screen.h"
#include "screen_session.h"
#include "tests/pager/message_builders.h"
#include "tests/support/scratch_dir.h"
#include "ui/blanker.h"

namespace kestra::screen_test {
namespace {

using kestra::testing::EventFields;

class MessageReactions : public ScreenSession {
  protected:
    void SetUp() override {
        ScreenSession::SetUp();
        dir_ = testsupport::scratch_dir("kestra_reactions_");
        const std::string data = (dir_ / "kestra.dat").string();
        ASSERT_TRUE(append_to_list_file(data, ""));
        ASSERT_TRUE(m.data.set_data_file_name(data));
        set_alarm_magnitude(m, 4.0);
    }
    void TearDown() override {
        set_ground_motion_alarm(m.decoder_settings, true);
        set_checksum_test(true);
        std::filesystem::remove_all(dir_);
        ScreenSession::TearDown();
    }
    // The message arrives (as the framing hands it on) with a key waiting.
    int16_t arrives(const std::string& message) {
        push_key('x');
        std::vector<char> b(message.begin(), message.end());
        b.push_back('\0');
        return process_message(b.data(), static_cast<int>(message.size()));
    }
    // The full event message with its magnitude replaced (tenths, 2 wide).
    static std::string event_of_magnitude(const char* tenths, const EventFields& f) {
        std::string tail = kestra::testing::event_tail();
        tail.replace(4, 2, tenths);
        return kestra::testing::with_e_check(kestra::testing::event_head(f) + tail);
    }
    static EventFields numbered(const char* number) {
        EventFields f;
        f.number = number;
        return f;
    }

    std::filesystem::path dir_;
};

TEST_F(MessageReactions, ANewQuakeIsSelectedAndSoundsFromTheAlarmMagnitudeOn) {
    ASSERT_EQ(arrives(event_of_magnitude("45", numbered("00000001"))), 25);
    EXPECT_EQ(m.list.count(), 1);
    EXPECT_EQ(m.window.selection, 0);
    EXPECT_TRUE(alarm_sounding(m));  // 4.5 >= 4.0
    EXPECT_FALSE(keys_queued());
    stop_alarm(m);
    set_alarm_magnitude(m, 5.0);
    ASSERT_EQ(arrives(event_of_magnitude("45", numbered("00000002"))), 25);
    EXPECT_EQ(m.list.count(), 2);
    EXPECT_EQ(m.window.selection, 1);
    EXPECT_FALSE(alarm_sounding(m));
    EXPECT_FALSE(keys_queued());
}

TEST_F(MessageReactions, EveryGroundMotionReadingSoundsUnlessSwitchedOff) {
    set_alarm_magnitude(m, 9.0);
    EXPECT_GE(arrives(kestra::testing::ground_motion('A', 5)), 13);
    EXPECT_TRUE(alarm_sounding(m));
    stop_alarm(m);
    set_ground_motion_alarm(m.decoder_settings, false);
    arrives(kestra::testing::ground_motion('A', 5, " 0", ' ', numbered("00000002")));
    EXPECT_FALSE(alarm_sounding(m));
    EXPECT_EQ(m.list.count(), 2);
}

TEST_F(MessageReactions, AQuakeArrivingOnTheBlankedScreenIsNotDrawn) {
    set_alarm_magnitude(m, 9.0);
    m.blanker.blanked = true;
    const std::vector<uint8_t> before = screen_surface().pixels;
    arrives(event_of_magnitude("45", numbered("00000001")));
    EXPECT_EQ(m.list.count(), 1);
    EXPECT_EQ(screen_surface().pixels, before);
    m.blanker.blanked = false;
}

TEST_F(MessageReactions, RefusedAndRejectedEventsStayQuiet) {
    m.list.set_minimum_magnitude(5.0);
    EXPECT_EQ(arrives(event_of_magnitude("45", numbered("00000001"))), 25);
    EXPECT_EQ(m.list.count(), 0);
    EXPECT_FALSE(alarm_sounding(m));
    std::string bad = event_of_magnitude("60", numbered("00000002"));
    bad.back() = bad.back() == '~' ? '}' : '~';
    EXPECT_EQ(arrives(bad), 0);
    EXPECT_FALSE(alarm_sounding(m));
}

TEST_F(MessageReactions, ACommentOnALargeQuakeInTheListSoundsAgain) {
    arrives(event_of_magnitude("45", numbered("00000001")));
    arrives(event_of_magnitude("30", numbered("00000002")));
    stop_alarm(m);
    ASSERT_GT(m.window.window_row, 0);  // the list is shown
    arrives("ME00000001CIFelt widely");
    EXPECT_STREQ(m.list.entry(0).note_text, "Felt widely");
    EXPECT_TRUE(alarm_sounding(m));
    EXPECT_FALSE(keys_queued());
    stop_alarm(m);
    arrives("ME00000001CIFelt widely");  // unchanged
    EXPECT_FALSE(alarm_sounding(m));
    EXPECT_TRUE(keys_queued());
    discard_keys();
    arrives("ME00000002CIsmall");
    EXPECT_STREQ(m.list.entry(1).note_text, "small");
    EXPECT_FALSE(alarm_sounding(m));
    EXPECT_FALSE(keys_queued());
}

}  // namespace
}  // namespace kestra::screen_test
