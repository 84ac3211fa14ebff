/*
 * Pins the program information text character by character, checks that it fits its message box,
 * and checks how it is shown. The text is built from two numbers, the events held and the list's
 * capacity, and show_program_information() takes both from a QuakeList. A fake screen records what
 * it is handed, so no real display is needed.
 */
#include "core/program_info.h"

#include "core/quake_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kestra {
namespace {

const char kExpected[] =
    "                 KESTRA  Version 2.80\n"
    "                Seismicity monitor for\n"
    "        Orvalis-DGVN Broadcast of Earthquakes\n"
    "\n"
    "WARNING: Broadcast earthquake data are preliminary\n"
    "and are subject to errors.  Please confirm information\n"
    "broadcast by pager before relying on it.  Updated data\n"
    "for large earthquakes may be sent via pager about 30\n"
    "minutes after the event.\n"
    "\n"
    "        Number of events in list:   42\n"
    "        Maximum size of list:     2000\n"
    "\n"
    "              Press any key when ready...";

TEST(ProgramInfo, TextLineByLine) {
    EXPECT_EQ(program_information_text(42, 2000), kExpected);
}

TEST(ProgramInfo, TextFitsTheBox) {
    // Four-digit numbers fill the width that the counts are given in the expected text above.
    std::string text = program_information_text(9999, 9999);
    int rows = 1;
    size_t longest = 0, start = 0;
    // Runs one step past the last character so that the final line, which has no newline, is
    // measured too. For "ab\nc" the lengths are 2 and 1, and rows ends at 2.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            longest = std::max(longest, i - start);
            start = i + 1;
            if (i < text.size()) ++rows;
        }
    }
    EXPECT_LE(rows, kProgramInfoRows);
    EXPECT_LE(longest, static_cast<size_t>(kProgramInfoColumns));
}

struct FakeBox final : ProgramInfoScreen {
    int rows = 0, columns = 0, timeout = 0;
    std::string text;
    int show_message_box(int r, int c, const std::string& t, int32_t seconds) override {
        rows = r;
        columns = c;
        timeout = seconds;
        text = t;
        // An arbitrary key, which must come back unchanged from show_program_information().
        return 'x';
    }
};

TEST(ProgramInfo, ShownThroughTheScreensMessageBox) {
    QuakeList list;
    EXPECT_EQ(show_program_information(list, nullptr), 0);  // no screen yet
    FakeBox box;
    EXPECT_EQ(show_program_information(list, &box), 'x');
    EXPECT_EQ(box.rows, 17);
    EXPECT_EQ(box.columns, 55);
    EXPECT_EQ(box.timeout, 256);
    EXPECT_EQ(box.text, program_information_text(0, kDefaultListCapacity));
}

TEST(ProgramInfo, Banner) {
    EXPECT_STREQ(kBanner, "\nTAVO Earthquake Pager, Version 2.8");
}

}  // namespace
}  // namespace kestra
