/*
 * Checks reading answers and showing a running count, with temporary files in place of a terminal.
 */
#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kestra {
namespace {

std::FILE* stream_of(const std::string& text) {
    std::FILE* f = std::tmpfile();
    std::fputs(text.c_str(), f);
    // Reading starts at the first byte, and stdio requires a reposition between writing and
    // reading one stream.
    std::rewind(f);
    return f;
}

std::string all_of(std::FILE* f) {
    std::rewind(f);
    std::string s;
    // c is an int so that byte 0xFF stays distinct from EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    return s;
}

TEST(Terminal, AnswerLines) {
    // Covers a CR LF ending, an empty line, which still counts as an answer, and a last line
    // without a newline.
    std::FILE* in = stream_of("first\r\n\nlast");
    std::string line;
    EXPECT_TRUE(read_answer_line(in, line));
    EXPECT_EQ(line, "first");
    EXPECT_TRUE(read_answer_line(in, line));
    EXPECT_EQ(line, "");
    EXPECT_TRUE(read_answer_line(in, line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(read_answer_line(in, line));
    std::fclose(in);
}

TEST(Terminal, AnswerCharacterTakesTheWholeLine) {
    std::FILE* in = stream_of("yes please\nnext\n");
    EXPECT_EQ(read_answer_char(in), 'y');
    std::string line;
    EXPECT_TRUE(read_answer_line(in, line));
    EXPECT_EQ(line, "next");
    EXPECT_EQ(read_answer_char(in), EOF);
    std::fclose(in);
}

TEST(Terminal, RunningCountOnAFileShowsOnlyTheFinalValue) {
    std::FILE* out = std::tmpfile();
    EXPECT_FALSE(is_terminal(out));
    {
        // The 5000 updates must leave no bytes in the file.
        RunningCount count(out, 0);
        for (int i = 1; i <= 5000; ++i) count.update(i);
        count.finish(5000);
    }
    EXPECT_EQ(all_of(out), "5000");
    std::fclose(out);
}

}  // namespace
}  // namespace kestra
