/*
 * Checks how a stream of characters is cut into pager messages and how a cut message is cleaned
 * for the decoder. A fake clock and a timed character source drive the live framing, so pauses are
 * tested without real waiting, and a logging hook collects the raw text of each message. The
 * draining of messages already waiting at start-up is tested with the same hook, including a line
 * that begins in the drain and ends in the live framing. A last test runs the framing on the
 * program's own receive ring.
 */
#include "pager/framing.h"
#include "pager/record.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pager/decoders.h"
#include "pager/link.h"
#include "pager/pager_line.h"
#include "pager/pager_status.h"
#include "platform/clock.h"

namespace kestra {
namespace {

// Characters that arrive at given times on a fake clock.
struct TimedSource {
    struct Arrival {
        // Compared with the monotonic clock. Arrivals must be added in time order, because just
        // the next one is looked at.
        int64_t at_ms;
        char c;
    };
    FakeClock* clock = nullptr;
    std::vector<Arrival> arrivals;
    size_t next = 0;

    void add(int64_t at_ms, const std::string& text) {
        for (char c : text) arrivals.push_back({at_ms, c});
    }
    // Returns -1 when nothing has arrived yet. With take false the character stays, which lets the
    // framing look at the next message's first character without using it up.
    static int read(void* user, bool take) {
        auto* s = static_cast<TimedSource*>(user);
        if (s->next >= s->arrivals.size() || s->arrivals[s->next].at_ms > s->clock->monotonic_ms())
            return -1;
        // Through unsigned char, so that byte 0xFF gives 255 and is not mistaken for -1.
        int c = static_cast<unsigned char>(s->arrivals[s->next].c);
        if (take) ++s->next;
        return c;
    }
    // Stands in for sleeping: it moves the clock to the next arrival or by max_ms, whichever comes
    // first.
    static void wait(void* user, int64_t max_ms) {
        auto* s = static_cast<TimedSource*>(user);
        int64_t now = s->clock->monotonic_ms();
        int64_t until = now + max_ms;
        if (s->next < s->arrivals.size() && s->arrivals[s->next].at_ms < until) {
            until = std::max(now, s->arrivals[s->next].at_ms);
        }
        // Moves at least 1 ms even when a character is already due, so a loop that waits for time
        // to pass cannot hang.
        s->clock->advance_ms(std::max<int64_t>(until - now, 1));
    }
    CharacterSource source() { return CharacterSource{this, &read, &wait}; }
    // What the framing has left unread; the tests use it to show that nothing of the next message
    // was taken.
    std::string rest() const {
        std::string r;
        for (size_t i = next; i < arrivals.size(); ++i) r += arrivals[i].c;
        return r;
    }
};

class Framing : public ::testing::Test {
  protected:
    void SetUp() override {
        set_clock(&clock);
        source.clock = &clock;
        // The line keeps an unfinished message between calls, so each test brings its own and no
        // leftover text reaches the next test.
        use_pager_line(&line_);
        // The messages are decoded and recorded nowhere.
        ProgramDecoding to;
        to.state = &decoder;
        set_program_decoding(to);
        FramingHooks hooks;
        hooks.user = &logged;
        // The hook is a plain function pointer and the lambda can capture nothing, so the list to
        // fill travels in the user pointer.
        hooks.log_raw = [](void* user, const char* text, size_t n) {
            static_cast<std::vector<std::string>*>(user)->emplace_back(text, n);
        };
        set_framing_hooks(hooks);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp. The hooks, the decoding, the line and the clock
        // point into this fixture and must not outlive it.
        clear_framing_hooks();
        set_program_decoding(ProgramDecoding{});
        use_pager_line(nullptr);
        set_clock(nullptr);
    }
    FakeClock clock{1'800'000'000, 1000};
    DecoderState decoder;
    TimedSource source;
    std::vector<std::string> logged;
    PagerLine line_;  // the test's own pager line
};

TEST_F(Framing, OneLineAndItsLineCharactersThenStopsAtTheNextCharacter) {
    source.add(1000, "\r\nAB CD\r\n\r\nX");
    read_pager_message(source.source());
    ASSERT_EQ(logged.size(), 1u);
    // Line characters before the text do not end the message, and those after it belong to it up
    // to the next other character. The raw log keeps them, since it is written before cleaning.
    EXPECT_EQ(logged[0], "\r\nAB CD\r\n\r\n");
    EXPECT_EQ(source.rest(), "X");
    EXPECT_EQ(pager_status(), kPagerOk);
    EXPECT_EQ(last_message_time(), clock.calendar_seconds());
}

TEST_F(Framing, SingleLineFeedJoinsTwoLines) {
    source.add(1000, "AB\nCD\rNEXT");
    read_pager_message(source.source());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "AB\nCD\r");
    EXPECT_EQ(source.rest(), "NEXT");
}

TEST_F(Framing, DoubleLineFeedEndsTheLine) {
    source.add(1000, "AB\n\nCD\r");
    read_pager_message(source.source());
    read_pager_message(source.source());
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], "AB\n\n");
    EXPECT_EQ(logged[1], "CD\r");
}

TEST_F(Framing, APauseOfHalfASecondEndsTheMessage) {
    source.add(1000, "AB");
    source.add(1499, "C");
    source.add(2000, "D\r");
    // The pause is counted from the last character, C at 1499 ms, so the first call gives up
    // before D arrives at 2000 ms and leaves it for the second call.
    read_pager_message(source.source());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "ABC");  // 499 ms is in time, 501 ms is not
    read_pager_message(source.source());
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[1], "D\r");
}

TEST_F(Framing, AfterTheLineOnlyLineCharactersAreTaken) {
    source.add(1000, "AB\r");
    source.add(1400, "\n");
    source.add(1800, "\r");
    source.add(1900, "Z");
    read_pager_message(source.source());
    // The closing CR comes 800 ms after the line's end but 400 ms after the LF, so a line
    // character starts the half second anew.
    EXPECT_EQ(logged[0], "AB\r\n\r");
    EXPECT_EQ(source.rest(), "Z");
}

TEST_F(Framing, CutAt319Characters) {
    source.add(1000, std::string(400, 'x') + "\r");
    read_pager_message(source.source());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].size(), 319u);
    // 401 characters were sent, and 401 - 319 = 82 remain for the next call, the CR among them.
    EXPECT_EQ(source.rest().size(), 82u);
}

TEST_F(Framing, OnlyLineCharactersAreLoggedButGiveNothing) {
    source.add(1000, "\r\n\r\n");
    // The raw text is logged even though cleaning leaves nothing to decode, hence the result 0.
    EXPECT_EQ(read_pager_message(source.source()), 0);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "\r\n\r\n");
}

TEST_F(Framing, NothingArrivingLogsNothing) {
    EXPECT_EQ(read_pager_message(source.source()), 0);
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(pager_status(), kPagerAbsent);
    EXPECT_EQ(clock.monotonic_ms(), 1500);  // it waited the time-out on the fake clock
}

// A buffer that gives out its characters once and then returns -1; unlike the timed source it
// cannot look ahead without taking.
struct Drain {
    std::string data;
    size_t next = 0;
    static int read(void* user) {
        auto* d = static_cast<Drain*>(user);
        if (d->next >= d->data.size()) return -1;
        return static_cast<unsigned char>(d->data[d->next++]);
    }
};

TEST_F(Framing, DrainCutsMessagesByTheStartUpRules) {
    Drain d{"\nAB\nCD\rE\r\n\n\nFG\n\nH", 0};
    drain_resident_messages(&Drain::read, &d);
    // The leading LF is kept and a single LF joins two lines, so the first message ends at its CR
    // when E follows. The second takes its CR and all LFs after it, and the double LF ends the
    // third.
    std::vector<std::string> expected = {"\nAB\nCD\r", "E\r\n\n\n", "FG\n\n"};
    EXPECT_EQ(logged, expected);
    // The buffer ended inside the line of "H": the line was taken over
    // while it came.  The live framing reads it with its rest, whole.
    source.add(1000, "IJ\r\nK");
    read_pager_message(source.source());
    expected.push_back("HIJ\r\n");
    EXPECT_EQ(logged, expected);
    EXPECT_EQ(source.rest(), "K");
}

TEST_F(Framing, DrainOfAnEmptyBufferLogsOneEmptyRecord) {
    Drain d{"", 0};
    drain_resident_messages(&Drain::read, &d);
    // An empty drain still leaves a record, whereas the live framing logs nothing when nothing
    // arrives.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "");
}

TEST_F(Framing, DrainCutsAt319) {
    Drain d{std::string(319, 'x') + "yy\r", 0};
    // The drain has no character to put back at the cut, so the 320th must open the second message
    // and not get lost.
    drain_resident_messages(&Drain::read, &d);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].size(), 319u);
    EXPECT_EQ(logged[1], "yy\r");
}

// Cleaning: input, and the text the decoder sees (nullptr when ignored).
struct CleanCase {
    std::string input;
    // No value means the message is ignored and clean_message returns null; an empty string means
    // it is kept with no text left.
    std::optional<std::string> expected;
};
void PrintTo(const CleanCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.input);
}

class Cleaning : public ::testing::TestWithParam<CleanCase> {};

TEST_P(Cleaning, GivesTheText) {
    std::string buffer = GetParam().input;
    buffer.push_back('\0');
    // The length leaves out the NUL added above. Cleaning may write into the text, so the test
    // works on a copy of the parameter.
    char* out = clean_message(buffer.data(), static_cast<int>(GetParam().input.size()));
    if (!GetParam().expected) {
        EXPECT_EQ(out, nullptr);
    } else {
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(out), *GetParam().expected);
    }
}

// Thirty characters, long enough to keep a line feed or CR placed after it away from the beginning
// of the message.
const std::string k30 = "0123456789abcdefghijklmnopqrst";

// Characters below 0x20 that remain become carets, while 0x7f and above pass unchanged. 0x17 ends
// the text, even at the very start, where it leaves an empty text and not null. Some literals are
// split because a hex escape takes in the hex digits that follow: without the split, 0x17 and the
// letters CD would be read as one escape. The text with an inner NUL needs its length given, or it
// would stop at AB.
INSTANTIATE_TEST_SUITE_P(
    Table, Cleaning,
    ::testing::Values(CleanCase{"", std::nullopt}, CleanCase{"\r\n\r\n", std::nullopt},
                      CleanCase{"[E abc", std::nullopt}, CleanCase{"E[abc", std::nullopt},
                      CleanCase{"\r\nE]abc\r\n", "E]abc"}, CleanCase{"\r\nABC\r\n", "ABC"},
                      // An LF with at most 21 characters after it cuts the tail.
                      CleanCase{k30 + "\n" + std::string(21, 'z'), k30},
                      // One further back is only deleted.
                      CleanCase{k30 + "\n" + std::string(22, 'z'), k30 + std::string(22, 'z')},
                      CleanCase{"AB\x17"
                                "CD\nEF",
                                "AB"},
                      CleanCase{"\x17"
                                "ABC",
                                ""},
                      CleanCase{"A\x01\x1f"
                                "B\x7f\x80\xff",
                                "A^^B\x7f\x80\xff"},
                      CleanCase{std::string("AB\0CD", 5), "AB"}, CleanCase{"A\rB\r\nC\n", "AB"},
                      CleanCase{k30 + "\r" + k30, k30 + k30}));

// A null pointer, a length of zero and a negative length are each turned away with 0.
TEST(ProcessMessage, RefusesWhatIsNotAMessage) {
    EXPECT_EQ(process_message(nullptr, 5), 0);
    char empty[] = "";
    EXPECT_EQ(process_message(empty, 0), 0);
    char text[] = "xyz";
    EXPECT_EQ(process_message(text, -1), 0);
}

}  // namespace
}  // namespace kestra

namespace kestra {
namespace {

// The pager port's own ring: the next message's first character ends the
// collection at once, and stays in the ring.
TEST(FramingOnThePort, StopsAtTheNextMessage) {
    ReceiveRing& ring = pager_ring();
    // The ring belongs to the program and not to this test, so characters left by earlier use are
    // removed first.
    ring.clear();
    for (char c : std::string("A 1234567890\r\nA")) ring.put(static_cast<uint8_t>(c));
    std::vector<std::string> logged;
    FramingHooks hooks;
    hooks.user = &logged;
    hooks.log_raw = [](void* user, const char* text, size_t n) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(text, n);
    };
    set_framing_hooks(hooks);
    read_pager_message();
    // Cleared before logged goes out of scope, since the hook holds its address.
    clear_framing_hooks();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "A 1234567890\r\n");
    EXPECT_EQ(pager_status(), kPagerOk);
    // The second A is still there to be taken, and the -1 after it shows that the first message
    // was used up completely.
    EXPECT_EQ(port_read(true), 'A');
    EXPECT_EQ(port_read(true), -1);
}

}  // namespace
}  // namespace kestra
