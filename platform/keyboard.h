// The keyboard as a DOS program sees it: key bytes 1-255 for ordinary keys,
// and a 0 byte followed by the scan code for extended keys.  Back-ends push
// keys through keyboard_sink(); Ctrl-C and Ctrl-Break are recorded as a
// break instead of being queued; F11 toggles full screen and F12 saves a
// screenshot, wherever the program is.
//
// The mouse comes through the same queue, in order with the keys, as
// finished actions: a click, a wheel turn or a drag of the left button.  A
// loop that reads only keys passes over the mouse actions in front of the
// next key (a modal box that knows no mouse ignores it); a loop that knows
// the mouse asks input_waiting() and takes them with read_mouse_action().
#pragma once

#include <cstdint>
#include <memory>

#include "platform/screen.h"

namespace kestra {

namespace keys {
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
// Scan codes of extended keys (after the 0 byte).
constexpr uint8_t kShiftTab = 15;
constexpr uint8_t kF1 = 59;
constexpr uint8_t kF10 = 68;
constexpr uint8_t kHome = 71;
constexpr uint8_t kUp = 72;
constexpr uint8_t kPageUp = 73;
constexpr uint8_t kLeft = 75;
constexpr uint8_t kRight = 77;
constexpr uint8_t kEnd = 79;
constexpr uint8_t kDown = 80;
constexpr uint8_t kPageDown = 81;
constexpr uint8_t kInsert = 82;
constexpr uint8_t kDelete = 83;
constexpr uint8_t kAltA = 30;
constexpr uint8_t kAltZ = 44;
constexpr uint8_t kF11 = 133;
constexpr uint8_t kF12 = 134;
// The scan code of Alt with a letter ('a'..'z' or 'A'..'Z'); 0 for others.
uint8_t alt_letter_scan(char letter);
// The scan code of Alt with a digit ('0'..'9'); 0 for others.
uint8_t alt_digit_scan(char digit);
}  // namespace keys

// A finished mouse action, in the picture's pixels.
struct MouseAction {
    enum class Kind : uint8_t { click, wheel, drag };
    Kind kind = Kind::click;
    int x = 0, y = 0;          // the pointer; for a drag, where the button went down
    int end_x = 0, end_y = 0;  // a drag: where the button came up
    int clicks = 1;            // a click: 2 (or more) when it ends a double click
    int steps = 0;             // a wheel: positive away from the user
    friend bool operator==(const MouseAction&, const MouseAction&) = default;
};
// A press and release of the left button is a click unless the pointer
// moved more than this many pixels from the press in either direction
// between them; then it is a drag.
constexpr int kDragThreshold = 4;

// True when a key byte waits (mouse actions in front of it are dropped).
// Lets the screen back-end present the frame and read its events first, so
// a loop that only tests for keys keeps the window alive.
bool key_waiting();
// True when a key byte or a mouse action waits, without asking the back-end.
bool keys_queued();
// True when a key byte or a mouse action waits (asks the back-end first).
bool input_waiting();
// Takes the mouse action at the head of the queue; false (nothing taken)
// when the next input is a key or nothing waits.
bool read_mouse_action(MouseAction& out);
// The next key byte, waiting (with the idle wait) until there is one.
uint8_t read_key();
// Drops every waiting key byte and mouse action.
void discard_keys();
// A mark of the keys (and mouse actions) so far, the back-end's events read
// first: the count of inputs queued in this run.
uint64_t key_mark();
// Drops the waiting inputs queued before the mark; those since stay.
void discard_keys_before(uint64_t mark);

// Queues keys and mouse actions (as the back-ends do).
void push_key(uint8_t byte);
void push_extended_key(uint8_t scan);
void push_mouse_action(const MouseAction& action);

// The break flag: set by Ctrl-C or Ctrl-Break.
void record_break();
bool break_recorded();
void clear_break();
// Called on every break, after the flag is set (nullptr: none).
void set_break_hook(void (*hook)(void* user), void* user);

// The sink the screen back-ends deliver into.  It makes the finished mouse
// actions from the button, motion and wheel events it is given.
InputSink& keyboard_sink();

// A stretch of the process with a keyboard of its own (a test's): while
// it lives the queue starts empty, no button is held and no break is
// flagged; at its end what it queued is dropped and the keyboard of
// before is back.
class KeyboardScope {
  public:
    KeyboardScope();
    ~KeyboardScope();
    KeyboardScope(const KeyboardScope&) = delete;
    KeyboardScope& operator=(const KeyboardScope&) = delete;

  private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace kestra
