/*
 * Reads whole answer lines and prints a running number. RunningCount decides once, when built,
 * whether it writes to a terminal; if not, only finish prints. Otherwise show backs over the width
 * it printed last.
 */
#include "platform/terminal.h"

#include <unistd.h>

#include "platform/clock.h"

namespace kestra {

bool is_terminal(std::FILE* stream) {
    return stream && isatty(fileno(stream)) == 1;
}

bool read_answer_line(std::FILE* in, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(in)) != EOF) {
        // Set even for a bare line end, so an empty answer differs from the end of input.
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

int read_answer_char(std::FILE* in) {
    int first = std::fgetc(in);
    int c = first;
    while (c != EOF && c != '\n') c = std::fgetc(in);
    // An empty answer line returns the line feed itself.
    return first;
}

RunningCount::RunningCount(std::FILE* out, int64_t interval_ms)
    : out_(out), in_place_(is_terminal(out)), interval_ms_(interval_ms) {
    if (in_place_) {
        last_ms_ = now_ms();
        show(0);
    }
}

void RunningCount::update_now(int64_t value) {
    int64_t t = now_ms();
    if (t - last_ms_ < interval_ms_) return;
    last_ms_ = t;
    show(value);
}

void RunningCount::show(int64_t value) {
    for (int i = 0; i < shown_width_; ++i) std::fputc('\b', out_);
    shown_width_ = std::fprintf(out_, "%lld", static_cast<long long>(value));
    if (shown_width_ < 0) shown_width_ = 0;
    std::fflush(out_);
}

void RunningCount::finish(int64_t value) {
    show(value);
    // Forgetting the width keeps a later show from backing over the finished number.
    shown_width_ = 0;
}

}  // namespace kestra
