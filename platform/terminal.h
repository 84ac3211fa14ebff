// Console output of the command-line tools: whether standard output is a
// terminal, and a count that counts up in place there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kestra {

// True when the stream is an interactive terminal.
bool is_terminal(std::FILE* stream);

// Reads one answer line (without its line end; a CR before it is dropped
// too).  False at the end of input with nothing read.
bool read_answer_line(std::FILE* in, std::string& line);
// Reads the first character of an answer line and discards the rest of the
// line, so the next question reads a fresh line.  EOF at the end of input.
int read_answer_char(std::FILE* in);

// A number printed at the current cursor position that counts up in place
// on a terminal (each new value backs over the previous one), updated a few
// times a second however often it is told.  On a pipe or a file only the
// final value is printed, so the output is plain text.
class RunningCount {
  public:
    explicit RunningCount(std::FILE* out, int64_t interval_ms = 200);
    RunningCount(const RunningCount&) = delete;
    RunningCount& operator=(const RunningCount&) = delete;

    // Cheap enough to call once per item.
    void update(int64_t value) {
        if (!in_place_ || (++calls_ & 1023) != 0) return;
        update_now(value);
    }
    // Prints the final value in place (or plainly).
    void finish(int64_t value);

  private:
    void update_now(int64_t value);
    void show(int64_t value);

    std::FILE* out_;
    bool in_place_;
    int64_t interval_ms_;
    int64_t last_ms_ = 0;
    uint32_t calls_ = 0;
    int shown_width_ = 0;
};

}  // namespace kestra
