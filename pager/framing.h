// Cutting the pager's character stream into messages, cleaning and
// dispatching them.
//
// A message is: any CR/LF left over from before, one line ended by CR or by
// LF LF, then any further CR and LF; it ends at the next other character,
// after 500 ms without a character, or at 319 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kestra {

struct QuakeEvent;

struct FramingSettings {
    bool checksum_test = true;  // /NOFCS switches it off
};

FramingSettings& framing_settings();
void set_checksum_test(bool on);

constexpr int kMessageBufferSize = 320;  // 319 characters and a NUL
constexpr int kMessageMaxLength = kMessageBufferSize - 1;
constexpr int64_t kInterCharacterTimeoutMs = 500;

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kEtb = 23;

// Where the live framing reads its characters.  read(take) returns the
// next character (0-255) or -1 when none waits; take = false only peeks.
// wait(max_ms) returns when a character may be waiting or after about
// max_ms on the platform clock, whichever comes first: the real port
// blocks on its ring, a test moves a fake clock.  Without a wait the
// framing simply polls the clock.
struct CharacterSource {
    void* user = nullptr;
    int (*read)(void* user, bool take) = nullptr;
    void (*wait)(void* user, int64_t max_ms) = nullptr;
};
// The pager port's receive ring and its idle wait.
CharacterSource pager_port_source();

// Where collected messages go besides the processing.  With nothing
// registered they go to the raw message log (log_raw_message), which writes
// only when the log is enabled.  While the live framing waits for the next
// character, while_waiting (when registered) keeps the program's timed
// work going and returns the longest the wait may last before it is called
// again (-1: no limit).
struct FramingHooks {
    void* user = nullptr;
    void (*log_raw)(void* user, const char* text, size_t length) = nullptr;
    int64_t (*while_waiting)(void* user) = nullptr;
};
void set_framing_hooks(const FramingHooks& hooks);
void clear_framing_hooks();

// Collects one message from the source by the live rules, logs it raw and
// marks the pager active when it is not empty, and returns
// process_message of it.
int16_t read_pager_message(const CharacterSource& source);
// The same on the pager port.
int16_t read_pager_message();
// While a message of the live framing is processed: the keyboard's mark
// (platform/keyboard.h) when its first character was taken, so that the
// keys typed while it came in can be told from those typed before.  Empty
// otherwise (a message handed to process_message directly).
std::optional<uint64_t> message_key_mark();

// The start-up framing over the resident buffer: reads next_character
// (returning 0-255, or -1 when the buffer is empty) until it is empty,
// logging and processing each message.  The drain logs one record even
// when the buffer is empty from the start.  A last message that the buffer
// ends in the middle of its line (the line was taken over while it came) is
// not processed as it is: the live framing reads it first, with the rest of
// it from the line.
void drain_resident_messages(int (*next_character)(void* user), void* user);
// The same on the resident buffer service (resident_read).
void drain_resident_messages();

// The cleaning of process_message: skips leading line characters, cuts
// trailing ones and the tail after an ETB or a late LF, deletes the other
// line characters and shows control characters as "^".  Returns the start
// of the cleaned NUL-terminated text, or nullptr when the message is
// ignored (empty, or "[" as its first or second character).
char* clean_message(char* text, int length);

// Whether a collected message holds the end of its line: after its first
// character other than CR and LF, a CR, or an LF right after an LF.  A
// message without it was cut short -- by half a second of silence (a sender
// that stopped in the middle) or at 319 characters.
bool message_has_line_end(const char* text, int length);

// Cleans a message in place (text[length] need not be a NUL; the buffer
// must hold length + 1 bytes) and dispatches it by its first character.
// Returns 0 when the message was ignored or refused, else the decoder's
// positive result.  A comment ("M") without the end of its line
// (`line_ended` false) is refused: it has no check character to show that
// it came whole, and a cut one would replace a quake's note with a piece
// of it.
int16_t process_message(char* text, int length, bool line_ended = true);

// Appends ";* Following event is ignored because of checksum error:\n;"
// and then the event's line to the list data file, so the line becomes a
// comment.
void log_checksum_rejection(QuakeEvent& event);

}  // namespace kestra
