// Message boxes: a framed text in the middle of the screen, waiting for a
// key, a time-out, a pager character or the screen blanker.
#pragma once

#include <cstdint>

namespace kestra {

// The key byte typed; 1 for an extended key; 0 when the time-out passed, a
// pager character arrived, the blanker started or the box could not be
// shown.
int show_message_box(int rows, int columns, const char* text, int64_t timeout_seconds);
bool message_box_open();

}  // namespace kestra
