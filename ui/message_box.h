// Message boxes: a framed text in the middle of the screen, waiting for a
// key, a time-out, a pager character or the screen blanker.
#pragma once

#include <cstdint>

namespace kestra {

struct Monitor;

// The key byte typed; 1 for an extended key or a click (which answers no
// question); 0 when the time-out passed, a
// pager character arrived, the blanker started or the box could not be
// shown.  A break ends the program (status 3) once the box is closed.
int show_message_box(Monitor& m, int rows, int columns, const char* text, int64_t timeout_seconds);
bool message_box_open(const Monitor& m);

// A question (Quit, Del, Delete All Except): a message box that pager
// messages do not close.  They are taken in while it waits -- stored in the
// list and the data file, the alarm sounded -- with the screen left as it
// is under the box, and the screen is drawn again with them once it
// closes.  The answer as show_message_box gives it (0 after the time-out,
// the blanker or a break).
int ask_question(Monitor& m, int rows, int columns, const char* text, int64_t timeout_seconds);
bool question_open(const Monitor& m);
// Whether drawing waits: while the screen is blanked, and while a question
// takes messages in under its box.
bool screen_drawing_held(const Monitor& m);

// What every loop of the screen does when a pass found nothing to do:
// shows the frame if it changed and sleeps in the idle wait until a key, a
// pager character or the next clock second (or `max_ms`, when not negative,
// if that is sooner).
void wait_idle(Monitor& m, int64_t max_ms = -1);

}  // namespace kestra
