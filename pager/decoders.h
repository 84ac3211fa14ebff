// The decoders of every broadcast message type.
//
// Each cleaned message reaches exactly one decoder by its first character.
// A decoder is pure: it reads the message (editing it in place by the
// bracket rule, so that its events may refer into it) and fills a
// DecodedMessage: the events it describes, a deletion, a note, a pager
// activity page, or a refusal and its reason.  It changes nothing else but
// the decoder state it is given (the old-format counter).  What a decoded
// message does to the list, the data file and the screen is done in one
// place, record_message (pager/record.h).
//
// Positions count from 0 in the cleaned message after the bracket rule.
// The layouts are written out beside each decoder (decoders.cpp,
// station_message.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/place_describer.h"
#include "core/quake.h"
#include "pager/station_db.h"

namespace kestra {

struct DecoderSettings {
    bool ground_motion_alarm = true;  // /NOGA switches it off
};

void set_ground_motion_alarm(DecoderSettings& settings, bool on);

constexpr int kNoteBufferSize = 160;
constexpr int kStationTextSize = 128;

// The decoders' state between messages: the old-format counter and the
// station databases (the last one read is kept open).
struct DecoderState {
    int32_t old_format_counter = 0;
    // The list's smallest event number last applied to the counter.
    int32_t applied_smallest = 0;
    StationDatabase stations;
};

// Loading the list data file lowers the counter to the smallest event
// number found there (the old-format decoder applies a new smallest number
// of the list itself, so this is for callers that keep their own).
void lower_old_format_counter(DecoderState& state, int32_t smallest_event_number);

// What a decoder may ask of the program besides the message.
struct DecodeEnv {
    // Names a new quake's place; none: no place names.
    const PlaceDescriber* places = nullptr;
    // The list's smallest event number (the old-format counter starts below
    // it).
    int32_t smallest_event_number = 0;
    // When off, no message is refused for a wrong check character.
    bool checksum_test = true;
};

// One event of a decoded message, with the texts it refers to: its source
// text is the message itself, or for a compact station reading the text
// built here; its note the place description, the centroid label, the
// ground-motion sentence or the broadcast comment.
struct DecodedEvent {
    QuakeEvent event;
    char note[kNoteBufferSize] = {};
    char source[kStationTextSize] = {};
};

enum class MessageKind : uint8_t {
    kRefused,        // nothing to record (`refusal` says why)
    kEvents,         // new or revised events, to be merged and written
    kChecksumError,  // events whose check failed: written as comment lines only
    kDeletion,       // delete the event with events[0]'s id and kind
    kNote,           // replace the note of that event
    kActivity,       // the pager is alive; `activity_page`: copy the page
};

// A compact station message holds at most this many readings.
constexpr int kMostReadings = 12;

// The result of decoding one message.  Its events refer into the message
// and into themselves: it is filled in place and never copied.
struct DecodedMessage {
    MessageKind kind = MessageKind::kRefused;
    // The decoder's result, 0 meaning refused or nothing to record (for
    // the earthquake decoders the number of fields read).
    int16_t result = 0;
    // Why a message was refused (never empty then), or "" otherwise.
    const char* refusal = "";
    int count = 0;  // events in `events`
    DecodedEvent events[kMostReadings];
    // kActivity: the page is copied to the list data file ("AA" messages).
    bool activity_page = false;
    // The cleaned message text (the activity page's text).
    std::string_view text;

    DecodedMessage() = default;
    DecodedMessage(const DecodedMessage&) = delete;
    DecodedMessage& operator=(const DecodedMessage&) = delete;

    // Empties it for the next message: no events, the first one blank.
    void clear();
    // The next event, blank; its source and note not set.
    DecodedEvent& add_event();
    // Refuses the message for this reason; returns 0 (the result).
    int16_t refuse(const char* reason);
};

// Decoders: each takes the cleaned, NUL-terminated message (edited in place
// by the bracket rule), fills `out` (cleared first) and returns the
// result.
int16_t decode_event_message(char* text, DecoderState& state, const DecodeEnv& env,
                             DecodedMessage& out);  // "E": 12 + optional fields read
int16_t decode_centroid_message(char* text, DecoderState& state, const DecodeEnv& env,
                                DecodedMessage& out);  // "C": 12 + optional fields read
int16_t decode_ground_motion_message(char* text, DecoderState& state, const DecodeEnv& env,
                                     DecodedMessage& out);  // "G": fields read, 13 or more
int16_t decode_station_motion_message(char* text, DecoderState& state, const DecodeEnv& env,
                                      DecodedMessage& out);  // "g": 1 when readings, CRC ok
int16_t decode_delete_message(char* text, DecoderState& state, const DecodeEnv& env,
                              DecodedMessage& out);  // "D": 0
int16_t decode_comment_message(char* text, DecoderState& state, const DecodeEnv& env,
                               DecodedMessage& out);  // "M": 0
int16_t decode_activity_message(char* text, DecoderState& state, const DecodeEnv& env,
                                DecodedMessage& out);  // "A", "0-": 0
int16_t decode_old_format_message(char* text, DecoderState& state, const DecodeEnv& env,
                                  DecodedMessage& out);  // others: conversions (8-11) or 0

// The dispatch by the first character (the second for "0-"): the decoder's
// result.  To add a message type, add its decoder and its line here.
int16_t decode_message(char* text, DecoderState& state, const DecodeEnv& env, DecodedMessage& out);

// The compact station messages' clock: tens of seconds since 1996-01-01
// 00:00:00 GMT in four base-95 digits.  It wraps every 95^4 tens of seconds
// (about 25.8 years, the first time on 2021-10-23 at 03:44:10 GMT), so a
// broadcaster writes its time modulo that span.
constexpr int64_t kCompactClockEpoch = 820454400;  // calendar seconds of 1996-01-01
constexpr int64_t kCompactClockSteps = 95LL * 95 * 95 * 95;
constexpr int64_t kCompactClockSpan = kCompactClockSteps * 10;  // seconds
// Calendar seconds of a written base time (seconds since the epoch, 0 to
// the span) in the wrap period that puts it nearest to `now`; never before
// the first period, so every time before the first wrap reads as written.
int64_t compact_clock_time(int64_t written_seconds, int64_t now);
// The base time to write for calendar seconds `t`: whole tens of seconds
// since the epoch modulo the span (0 to 95^4 - 1).
int64_t compact_clock_digits(int64_t t);

// Quantity of a ground-motion reading.
struct GroundQuantity {
    char letter;
    const char* name;
    const char* unit;
};
// 0 acceleration, 1 velocity, 2 displacement; a compact station message's
// types 3-7 have no quantity of their own.
const GroundQuantity& ground_quantity(int type);

// --- The framing's way in -------------------------------------------------
// process_message hands each message of the line to this: decoded by
// decode_message into the program's decoder state with its environment
// (pager/record.h), and recorded at once.  Its result is decode_message's.
int16_t decode_and_record_message(char* text);
// The program's last decoded event (its last reading for a compact station
// message), or a blank event before the first.
QuakeEvent& decoding_event();
void clear_decoding_event();

}  // namespace kestra
