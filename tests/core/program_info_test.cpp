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
    std::string text = program_information_text(9999, 9999);
    int rows = 1;
    size_t longest = 0, start = 0;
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

int g_rows, g_columns, g_timeout;
std::string g_text;
int fake_box(int rows, int columns, const std::string& text, int32_t timeout) {
    g_rows = rows;
    g_columns = columns;
    g_timeout = timeout;
    g_text = text;
    return 'x';
}

TEST(ProgramInfo, ShownThroughTheScreensMessageBox) {
    EXPECT_EQ(show_program_information(), 0);  // no screen yet
    reset_quake_list();
    ProgramInfoHook hook{fake_box};
    set_program_info_hook(&hook);
    EXPECT_EQ(show_program_information(), 'x');
    EXPECT_EQ(g_rows, 17);
    EXPECT_EQ(g_columns, 55);
    EXPECT_EQ(g_timeout, 256);
    EXPECT_EQ(g_text, program_information_text(0, kDefaultListCapacity));
    set_program_info_hook(nullptr);
}

TEST(ProgramInfo, Banner) {
    EXPECT_STREQ(kBanner, "\nTAVO Earthquake Pager, Version 2.8");
}

}  // namespace
}  // namespace kestra
