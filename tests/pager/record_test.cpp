// Decoding into the quake list and the list data file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/quake_list.h"
#include "list_fixture.h"
#include "message_builders.h"
#include "pager/decoders.h"
#include "pager/framing.h"
#include "pager/record.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace kestra {
namespace {

using namespace kestra::testing;

// Records what the recording tells the screen: each new quake shown.  (What
// the screen then sounds is the screen's own: tests/ui/message_reactions_test.)
struct Screen final : PagerObserver {
    std::vector<int> shown;
    std::vector<int> notes;
    void new_quake(int index, QuakeEvent&) override { shown.push_back(index); }
    void quake_note_changed(int index) override { notes.push_back(index); }
};

class Record : public ::testing::Test {
  protected:
    void SetUp() override {
        set_clock(&clock);
        program_decoder_state() = DecoderState{};
        set_checksum_test(true);
        list.set_up();
        set_program_decoding(nullptr, &screen);
    }
    void TearDown() override {
        set_program_decoding(nullptr, nullptr);
        list.tear_down();
        set_checksum_test(true);
        set_clock(nullptr);
    }
    int16_t run(const std::string& message) {
        std::vector<char> b(message.begin(), message.end());
        b.push_back('\0');
        return process_message(b.data(), static_cast<int>(message.size()));
    }
    FakeClock clock{1798634400, 0};  // 2026-12-30 12:40 GMT
    ListFiles list;
    Screen screen;
};

TEST_F(Record, NewQuakeIsStoredShownAndWritten) {
    EXPECT_EQ(run(full_event()), 25);
    ASSERT_EQ(list_count(), 1);
    EXPECT_EQ(screen.shown, std::vector<int>{0});
    auto lines = list.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 35), "E 12345678CI1 2026/12/30 12:34:56.7");
    EXPECT_EQ(lines[0].substr(58, 10), "  12.3 4.5");
}

TEST_F(Record, RepeatIsNotWrittenAgain) {
    run(full_event());
    EXPECT_EQ(run(full_event()), 25);
    EXPECT_EQ(list_count(), 1);
    EXPECT_EQ(list.lines().size(), 1u);
    EXPECT_EQ(screen.shown.size(), 1u);
}

TEST_F(Record, GroundMotionIsShownLikeAQuake) {
    EXPECT_GE(run(ground_motion('A', 5)), 13);
    EventFields f;
    f.number = "00000002";
    run(ground_motion('A', 5, " 0", ' ', f));
    EXPECT_EQ(screen.shown, (std::vector<int>{0, 1}));
    EXPECT_EQ(list_count(), 2);
}

TEST_F(Record, RefusedByTheListIsStillWritten) {
    set_minimum_magnitude(5.0);
    EXPECT_EQ(run(full_event()), 25);
    EXPECT_EQ(list_count(), 0);
    EXPECT_EQ(list.lines().size(), 1u);
    EXPECT_TRUE(screen.shown.empty());
}

TEST_F(Record, ChecksumFailureBecomesACommentLine) {
    std::string m = full_event();
    m[79] = m[79] == '~' ? '}' : '~';
    EXPECT_EQ(run(m), 0);
    EXPECT_EQ(list_count(), 0);
    auto lines = list.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], ";* Following event is ignored because of checksum error:");
    EXPECT_EQ(lines[1].substr(0, 15), ";E 12345678CI1 ");
    EXPECT_TRUE(screen.shown.empty());
    // Reading the file back takes nothing from it.
    EXPECT_EQ(load_quake_list(), 0);
}

// Fails every write to the data file after the first.
int fail_after_first_write(void* user, FileStep step, const std::string&) {
    int& writes = *static_cast<int*>(user);
    return step == FileStep::kWrite && ++writes > 1 ? ENOSPC : 0;
}

TEST_F(Record, ChecksumRejectionIsWrittenInOnePiece) {
    EventFields first;
    first.number = "00000001";
    ASSERT_GT(run(full_event(first)), 0);  // the file and its header exist
    std::string m = full_event();
    m[79] = m[79] == '~' ? '}' : '~';
    int writes = 0;
    set_file_fault_hook(fail_after_first_write, &writes);
    EXPECT_EQ(run(m), 0);
    set_file_fault_hook(nullptr, nullptr);
    // Comment and event line arrived together, so the line that follows is
    // an event of its own, not the tail of a comment.
    EventFields f;
    f.number = "00000099";
    EXPECT_GT(run(full_event(f)), 0);
    auto lines = list.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], ";* Following event is ignored because of checksum error:");
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 2), ";E");
    EXPECT_EQ(lines.back().substr(0, 14), "E 00000099CI1 ");
}

TEST_F(Record, CentroidChecksumFailure) {
    std::string m = full_centroid();
    m[79] = m[79] == '~' ? '}' : '~';
    EXPECT_EQ(run(m), 0);
    auto lines = list.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, 2), ";C");
}

TEST_F(Record, DeleteMessages) {
    run(full_event());
    ASSERT_EQ(list_count(), 1);
    EXPECT_EQ(run("DX12345678CI"), 0);  // not a kind
    EXPECT_EQ(list_count(), 1);
    EXPECT_EQ(list.lines().size(), 1u);
    EXPECT_EQ(run("DE12345678CI"), 0);
    EXPECT_EQ(list_count(), 0);
    auto lines = list.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "DE12345678CI ");
    EXPECT_EQ(run("DE12345678CI1 gone"), 0);
    EXPECT_EQ(list.lines().back(), "DE12345678CI1 gone");
    EXPECT_EQ(run("DE1234[678CI"), 0);  // bracket in the fixed part
    EXPECT_EQ(list.lines().size(), 3u);
}

TEST_F(Record, CommentMessages) {
    run(full_event());
    EXPECT_EQ(run("ME12345678CIFelt widely"), 0);
    EXPECT_EQ(std::string(list_entry(0).note_text), "Felt widely");
    EXPECT_EQ(list.lines().back(), "ME12345678CI Felt widely");  // no version: a blank
    EXPECT_EQ(screen.notes, std::vector<int>{0});
    size_t n = list.lines().size();
    run("ME12345678CIFelt widely");  // unchanged: not written again
    EXPECT_EQ(list.lines().size(), n);
    EXPECT_EQ(screen.notes, std::vector<int>{0});
    run("MC99999999CIno such quake");  // not found: written
    EXPECT_EQ(list.lines().size(), n + 1);
}

TEST_F(Record, ActivityPagesAreCopied) {
    run("AA Test page 1");
    run("A 1234567890");
    run("AA12345678");  // too short
    auto lines = list.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "AA Test page 1");
}

TEST_F(Record, DrainWritesEachEventOnce) {
    std::string feed = "\r\n" + full_event() + "\r\n" + ground_motion('V', 40) + "\r\n";
    set_minimum_magnitude(9.0);  // the quake is refused by the list
    struct Feed {
        std::string s;
        size_t i = 0;
    } f{feed};
    FramingHooks quiet;
    quiet.log_raw = [](void*, const char*, size_t) {};
    set_framing_hooks(quiet);
    drain_resident_messages(
        [](void* u) {
            auto* d = static_cast<Feed*>(u);
            return d->i < d->s.size() ? static_cast<unsigned char>(d->s[d->i++]) : -1;
        },
        &f);
    clear_framing_hooks();
    auto lines = list.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][0], 'E');
    EXPECT_EQ(lines[1][0], 'G');
    EXPECT_EQ(list_count(), 1);  // the ground motion is exempt from the minimum
}

TEST_F(Record, OldFormatCounterFollowsTheDataFile) {
    // A data file whose smallest event number is -40.
    run("453412-1730-301215");
    ASSERT_EQ(list.lines().size(), 1u);
    std::string line = list.lines()[0];
    line.replace(2, 8, "-40     ");
    ASSERT_TRUE(append_text_line(line + "\n"));
    program_decoder_state() = DecoderState{};
    load_quake_list();
    ASSERT_EQ(smallest_event_number(), -40);
    run("453412-1730-301216");
    EXPECT_EQ(std::string(decoding_event().id, 10), "-41       ");
}

}  // namespace
}  // namespace kestra

namespace kestra {
namespace {

using namespace kestra::testing;

// The live framing into the decoders: the whole stream is waiting; when it
// is used up the wait moves the fake clock on, so the time-out ends the
// last message.
struct Waiting {
    std::string s;
    size_t i = 0;
    FakeClock* clock = nullptr;
    static int read(void* u, bool take) {
        auto* w = static_cast<Waiting*>(u);
        if (w->i >= w->s.size()) return -1;
        int c = static_cast<unsigned char>(w->s[w->i]);
        if (take) ++w->i;
        return c;
    }
    static void wait(void* u, int64_t max_ms) {
        static_cast<Waiting*>(u)->clock->advance_ms(max_ms);
    }
};

struct LiveCase {
    const char* what;
    std::string stream;
    std::vector<int> results;  // of each read_pager_message
    std::vector<std::string> logged;
    // The list data file's lines afterwards; one ending in "*" gives only
    // the line's start.
    std::vector<std::string> lines;
};
void PrintTo(const LiveCase& c, std::ostream* os) {
    *os << c.what;
}

class LiveDecoding : public Record, public ::testing::WithParamInterface<LiveCase> {};

TEST_P(LiveDecoding, MessagesAsFramed) {
    const LiveCase& c = GetParam();
    Waiting w{c.stream, 0, &clock};
    std::vector<std::string> logged;
    FramingHooks hooks;
    hooks.user = &logged;
    hooks.log_raw = [](void* u, const char* text, size_t n) {
        static_cast<std::vector<std::string>*>(u)->emplace_back(text, n);
    };
    set_framing_hooks(hooks);
    std::vector<int> results;
    while (w.i < w.s.size()) {
        results.push_back(read_pager_message(CharacterSource{&w, &Waiting::read, &Waiting::wait}));
    }
    clear_framing_hooks();
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(logged, c.logged);
    std::vector<std::string> lines = list.lines();
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string expected = c.lines[i];
        if (!expected.empty() && expected.back() == '*') {
            expected.pop_back();
            lines[i].resize(std::min(lines[i].size(), expected.size()));
        }
        EXPECT_EQ(lines[i], expected) << i;
    }
}

const std::string kEvent = full_event();
// An event split after 40 characters: the second part is longer than 21
// characters, so a single LF between them is only deleted.
const std::string kFirst = kEvent.substr(0, 40);
const std::string kSecond = kEvent.substr(40);
const std::string kStored = "E 12345678CI1 2026/12/30 12:34:56.7*";

INSTANTIATE_TEST_SUITE_P(
    Table, LiveDecoding,
    ::testing::Values(LiveCase{"single LF joins the lines",
                               "\r\n" + kFirst + "\n" + kSecond + "\r\n",
                               {25},
                               {"\r\n" + kFirst + "\n" + kSecond + "\r\n"},
                               {kStored}},
                      LiveCase{"LF LF ends the line",
                               kFirst + "\n\n" + kSecond + "\r\n",
                               {0, 0},
                               {kFirst + "\n\n", kSecond + "\r\n"},
                               {}},
                      LiveCase{"two messages back to back",
                               kEvent + "\r\nAA Test page\r\n",
                               {25, 0},
                               {kEvent + "\r\n", "AA Test page\r\n"},
                               {kStored, "AA Test page"}},
                      // A NUL ends the text for the processing; the raw log has it all.
                      LiveCase{"NUL inside the message",
                               std::string("AA Test page\0 and more\r\n", 24),
                               {0},
                               {std::string("AA Test page\0 and more\r\n", 24)},
                               {"AA Test page"}},
                      // A comment has no check character: one that stops
                      // before its line end (a sender killed in the middle)
                      // is refused, not stored as a note cut short.
                      LiveCase{"a comment cut short",
                               kEvent + "\r\nME12345678CIFelt wi",
                               {25, 0},
                               {kEvent + "\r\n", "ME12345678CIFelt wi"},
                               {kStored}},
                      LiveCase{"a whole comment",
                               kEvent + "\r\nME12345678CIFelt widely\r\n",
                               {25, 0},
                               {kEvent + "\r\n", "ME12345678CIFelt widely\r\n"},
                               {kStored, "ME12345678CI Felt widely"}}));

TEST(LineEnd, IsACarriageReturnOrTwoLineFeedsAfterTheStart) {
    struct Case {
        std::string text;
        bool ended;
    };
    for (const Case& c : {Case{"ME12345678CInote\r", true}, Case{"\r\nME1234\n\n", true},
                          Case{"\r\nME12345678CInote", false}, Case{"ab\ncd", false},
                          Case{"\r\n\r\n", false}, Case{"", false}})
        EXPECT_EQ(message_has_line_end(c.text.data(), static_cast<int>(c.text.size())), c.ended)
            << c.text;
}

}  // namespace
}  // namespace kestra
