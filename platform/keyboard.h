// The keyboard as a DOS program sees it: key bytes 1-255 for ordinary keys,
// and a 0 byte followed by the scan code for extended keys.  Back-ends push
// keys through keyboard_sink(); Ctrl-C and Ctrl-Break are recorded as a
// break instead of being queued.
#pragma once

#include <cstdint>

#include "platform/screen.h"

namespace kestra {

namespace keys {
constexpr uint8_t kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27;
// Scan codes of extended keys (after the 0 byte).
constexpr uint8_t kShiftTab = 15, kF1 = 59, kF10 = 68, kHome = 71, kUp = 72, kPageUp = 73,
                  kLeft = 75, kRight = 77, kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82,
                  kDelete = 83, kAltA = 30, kAltZ = 44, kF11 = 133, kF12 = 134;
// The scan code of Alt with a letter ('a'..'z' or 'A'..'Z'); 0 for others.
uint8_t alt_letter_scan(char letter);
// The scan code of Alt with a digit ('0'..'9'); 0 for others.
uint8_t alt_digit_scan(char digit);
}  // namespace keys

// True when a key byte waits.  Lets the screen back-end present the frame
// and read its events first, so a loop that only tests for keys keeps the
// window alive.
bool key_waiting();
// True when a key byte waits, without asking the back-end.
bool keys_queued();
// The next key byte, waiting (with the idle wait) until there is one.
uint8_t read_key();
// Drops every waiting key byte.
void discard_keys();
// A mark of the keys typed so far (the back-end's events read first): the
// count of keys queued in this run.
uint64_t key_mark();
// Drops the waiting keys typed before the mark; those typed since stay.
void discard_keys_before(uint64_t mark);

// Queues keys (as the back-ends do).
void push_key(uint8_t byte);
void push_extended_key(uint8_t scan);

// The break flag: set by Ctrl-C or Ctrl-Break.
void record_break();
bool break_recorded();
void clear_break();
// Called on every break, after the flag is set (nullptr: none).
void set_break_hook(void (*hook)(void* user), void* user);

// The sink the screen back-ends deliver into.
InputSink& keyboard_sink();

// Empties the queue and clears the break flag (for tests and start-up).
void reset_keyboard();

}  // namespace kestra
