/*
 * Cuts a stream of characters into messages, cleans each one and hands it to the decoders. There
 * are two ways in: read_pager_message collects one message live against a clock, and
 * drain_resident_messages empties a stored buffer without one. Both apply the same line rules, log
 * the raw text before clean_message edits it in place, and end in process_message. They share the
 * line's framing state, above all carried_start, through which the drain leaves a half-received
 * message to the live reader, so the drain has to run first.
 */
#include "pager/framing.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/list_file.h"
#include "core/quake.h"
#include "core/quake_list.h"
#include "pager/decoders.h"
#include "pager/link.h"
#include "pager/pager_line.h"
#include "pager/pager_status.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace kestra {

namespace {

FramingState& framing() {
    return pager_line().framing;
}

constexpr bool is_line_char(int c) {
    return c == kCr || c == kLf;
}

void log_raw(const char* text, size_t length) {
    if (framing().hooks.log_raw) {
        framing().hooks.log_raw(framing().hooks.user, text, length);
    } else {
        log_raw_message(text, static_cast<int>(length));
    }
}

int resident_next(void*) {
    return resident_read();
}

int ring_read(void*, bool take) {
    return port_read(take);
}
void ring_wait(void*, int64_t max_ms) {
    if (max_ms > 0) pager_ring().wait_for_data(max_ms);
}

}  // namespace

FramingSettings& framing_settings() {
    return framing().settings;
}
void set_checksum_test(bool on) {
    framing().settings.checksum_test = on;
}

void set_framing_hooks(const FramingHooks& hooks) {
    framing().hooks = hooks;
}
void clear_framing_hooks() {
    framing().hooks = FramingHooks{};
}

CharacterSource pager_port_source() {
    return CharacterSource{nullptr, &ring_read, &ring_wait};
}

// Characters of the first line are taken from the source; once that line has ended they are only
// peeked at, so the next message's first character can stay where it is. The loop stops on that
// character, on silence, on a full buffer, or at once when the source has no read function.
int16_t read_pager_message(const CharacterSource& source) {
    char* buffer = framing().live_buffer;
    int length = 0;
    bool first_line = true;
    bool started = false;
    int previous = -1;
    int64_t deadline = now_ms() + kInterCharacterTimeoutMs;
    // The start of a message that the resident buffer held comes first.
    size_t carried = 0;
    // Serves the carried characters before the source's, under the same take or peek rule, so the
    // loop below sees one unbroken stream.
    const auto read = [&](bool take) {
        if (carried < framing().carried_start.size()) {
            const int c = static_cast<unsigned char>(framing().carried_start[carried]);
            if (take) ++carried;
            return c;
        }
        return source.read(source.user, take);
    };

    while (source.read) {
        int64_t now = now_ms();
        if (now >= deadline || length >= kMessageMaxLength) break;
        int c = read(first_line);
        if (c < 0) {
            int64_t wait = deadline - now;
            if (framing().hooks.while_waiting) {
                // The hook's answer counts as at least 1 ms, so a 0 cannot make the loop spin.
                // With 120 ms left and 40 from the hook the wait is 40; a negative answer leaves
                // the 120.
                const int64_t most = framing().hooks.while_waiting(framing().hooks.user);
                if (most >= 0) wait = std::min(wait, std::max<int64_t>(most, 1));
            }
            if (source.wait) source.wait(source.user, wait);
            continue;
        }
        if (length == 0) framing().message_keys = key_mark();
        buffer[length++] = static_cast<char>(c);
        if (!started) {
            if (!is_line_char(c)) started = true;
        } else {
            // A single LF does not end the first line: "AB", LF, "C", CR is one line. After the
            // end, each further CR or LF still belongs to this message.
            bool line_end =
                first_line ? (c == kCr || (c == kLf && previous == kLf)) : is_line_char(c);
            if (line_end) {
                if (first_line) {
                    first_line = false;
                } else {
                    read(true);  // the peeked line character
                }
            } else if (!first_line) {
                // The first character of the next message stays in the ring.
                --length;
                break;
            }
        }
        previous = c;
        deadline = now_ms() + kInterCharacterTimeoutMs;
    }
    // Drops only what was taken; if the length limit stopped the loop early, the remaining carried
    // text begins the next message.
    framing().carried_start.erase(0, carried);
    buffer[length] = '\0';
    if (length > 0) {
        log_raw(buffer, static_cast<size_t>(length));
        mark_pager_active();
    }
    // The line end is looked for in the raw text, because the cleaning removes the very characters
    // that show it.
    const int16_t result = process_message(buffer, length, message_has_line_end(buffer, length));
    framing().message_keys.reset();
    return result;
}

std::optional<uint64_t> message_key_mark() {
    return framing().message_keys;
}

int16_t read_pager_message() {
    return read_pager_message(pager_port_source());
}

// State 0 skips leftover line characters, 1 is inside the line, 2 collects the line characters
// after its end, and 3 means the message is complete. State 3 lasts only until the bottom of the
// same pass, which processes the buffer and goes back to 0 or 1.
void drain_resident_messages(int (*next_character)(void* user), void* user) {
    char* buffer = framing().drain_buffer;
    int length = 0;
    int state = 0;
    int previous = -1;
    bool more = next_character != nullptr;
    for (;;) {
        int c = more ? next_character(user) : -1;
        int carried = -1;
        if (c < 0) {
            more = false;
            // The buffer ends inside a line: the monitor took the line over
            // while the message came, and the rest of it arrives live.  It
            // is read with its rest, whole, instead of as two halves that
            // no decoder takes.
            if (state == 1 && length > 0) {
                framing().carried_start.assign(buffer, static_cast<size_t>(length));
                break;
            }
            state = 3;
        } else {
            buffer[length++] = static_cast<char>(c);
            switch (state) {
                case 0:
                    if (!is_line_char(c)) state = 1;
                    break;
                case 1:
                    if (c == kCr || (c == kLf && previous == kLf)) state = 2;
                    break;
                default:
                    if (!is_line_char(c)) {
                        state = 3;
                        // This character was already taken from the buffer and cannot be peeked
                        // again, so it is held here and becomes the first character of the next
                        // message.
                        carried = c;
                        --length;
                    }
                    break;
            }
            previous = c;
        }
        if (state == 3 || length >= kMessageMaxLength) {
            buffer[length] = '\0';
            log_raw(buffer, static_cast<size_t>(length));  // also when empty
            process_message(buffer, length, message_has_line_end(buffer, length));
            length = 0;
            if (carried >= 0) {
                buffer[length++] = static_cast<char>(carried);
                state = 1;
            } else {
                state = 0;
            }
        }
        if (!more) break;
    }
}

char* clean_message(char* text, int length) {
    if (!text || length <= 0 || text[0] == '\0') return nullptr;
    // Leading line characters go; trailing ones become NULs.
    char* start = text;
    char* end = text + length;
    while (start < end && is_line_char(*start)) ++start;
    while (end > start && is_line_char(end[-1])) *--end = '\0';
    *end = '\0';
    // A NUL inside the message ends it here.
    size_t n = strnlen(start, static_cast<size_t>(end - start));
    if (n == 0) return nullptr;
    if (start[0] == '[' || (n > 1 && start[1] == '[')) return nullptr;

    // The tail: everything from the first ETB, or else from an LF among the
    // last 22 characters.
    if (char* etb = static_cast<char*>(std::memchr(start, kEtb, n))) {
        n = static_cast<size_t>(etb - start);
    } else {
        // The search runs backwards, so the last LF in the window decides. With n = 100 it looks
        // at indexes 99 down to 78: an LF at 90 cuts the text to 90 characters, one at 70 is
        // merely deleted below.
        size_t from = n > 22 ? n - 22 : 0;
        for (size_t i = n; i > from; --i) {
            if (start[i - 1] == kLf) {
                n = i - 1;
                break;
            }
        }
    }
    start[n] = '\0';

    // Remaining line characters are deleted, other control characters shown
    // as "^".
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = start[i];
        if (is_line_char(c)) continue;
        unsigned char u = static_cast<unsigned char>(c);
        // The write position never passes the read position, so the text can be compacted in
        // place.
        start[out++] = (u >= 1 && u <= 31) ? '^' : c;
    }
    start[out] = '\0';
    return start;
}

void drain_resident_messages() {
    drain_resident_messages(&resident_next, nullptr);
}

bool message_has_line_end(const char* text, int length) {
    if (!text) return false;
    int i = 0;
    while (i < length && is_line_char(text[i])) ++i;
    // The extra step passes the first ordinary character, so text[i - 1] is in range and a leading
    // LF cannot count as half of an LF LF pair.
    for (++i; i < length; ++i)
        if (text[i] == kCr || (text[i] == kLf && text[i - 1] == kLf)) return true;
    return false;
}

int16_t process_message(char* text, int length, bool line_ended) {
    char* start = clean_message(text, length);
    // An ignored message returns before the clear, so the last decoded event stays as it was.
    if (!start) return 0;
    if (start[0] == 'M' && !line_ended) return 0;
    clear_decoding_event();
    return decode_and_record_message(start);
}

void log_checksum_rejection(DataFile& data, QuakeEvent& event) {
    // One write: the comment and the event's line land together or not
    // at all, so a half-written rejection can never turn the next event
    // into a comment.
    std::string text = ";* Following event is ignored because of checksum error:\n;";
    // The text above ends in ";" without a line break, so the event line must follow it directly.
    text += format_event_line(event);
    data.append_text_line(text);
}

}  // namespace kestra
