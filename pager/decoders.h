// The decoders of every broadcast message type, and record_new_event.
//
// Each cleaned message reaches exactly one decoder by its first character.
// The earthquake decoders fill the shared decoding event from fixed
// positions and hand it to record_new_event, which merges it into the quake
// list, appends it to the list data file, shows it and sounds the alarm.
// Positions count from 0 in the cleaned message after the bracket rule.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/quake.h"

namespace kestra {

struct DecoderSettings {
    bool ground_motion_alarm = true;  // /NOGA switches it off
};

DecoderSettings& decoder_settings();
void set_ground_motion_alarm(bool on);

constexpr int kNoteBufferSize = 160;
constexpr int kStationTextSize = 128;

// The decoders' state: the shared decoding event, the shared note buffer,
// the text built for a compact station reading and the old-format counter.
struct DecoderState {
    QuakeEvent event;
    char note[kNoteBufferSize] = {};
    char station_text[kStationTextSize] = {};
    int32_t old_format_counter = 0;
    // The list's smallest event number last applied to the counter.
    int32_t applied_smallest = 0;
};

DecoderState& decoder_state();
void reset_decoder_state();

// The shared decoding event, reset to the blank event before each dispatch.
QuakeEvent& decoding_event();
void reset_decoding_event();

// Loading the list data file lowers the counter to the smallest event
// number found there; the old-format decoder applies a new smallest number
// of the list itself, so this is for callers that keep their own.
void lower_old_format_counter(int32_t smallest_event_number);

// What became of a decoded message, for tools that report it.
enum class DecodeOutcome {
    kRecorded,       // result: the merge's (slot >= 0, -1 refused, -2 repeat)
    kChecksumError,  // result 0: written as a comment line only
    kDeletion,       // result: the index the quake had, or -1
    kNote,           // result: the quake's index, -1 not found, -2 unchanged
    kActivity,       // result 1 when the page was copied to the list data file
};

// What the decoders need of the map and the screen.  With nothing
// registered they run headless: no place names, nothing drawn, no alarm.
struct DecoderHooks {
    void* user = nullptr;
    // The place description of a position into out[room]; its length.
    int (*describe_location)(void* user, double latitude, double longitude, char* out,
                             size_t room) = nullptr;
    // A new quake at list slot `index`: plot it, highlight and select it.
    void (*show_new_event)(void* user, int index) = nullptr;
    double (*alarm_magnitude)(void* user) = nullptr;
    void (*start_alarm)(void* user) = nullptr;
    void (*discard_keys)(void* user) = nullptr;
    // Told of every outcome (tools).
    void (*outcome)(void* user, DecodeOutcome what, const QuakeEvent& event, int result) = nullptr;
};
void set_decoder_hooks(const DecoderHooks& hooks);
void clear_decoder_hooks();

// Decoders: each takes the cleaned, NUL-terminated message (edited in place
// by the bracket rule) and returns 0 for refused or nothing to record.
int16_t decode_event_message(char* text);           // "E": 12 + optional fields read
int16_t decode_centroid_message(char* text);        // "C": 12 + optional fields read
int16_t decode_ground_motion_message(char* text);   // "G": fields read, 13 or more
int16_t decode_station_motion_message(char* text);  // "g": 1 when readings and CRC ok
int16_t decode_delete_message(char* text);          // "D": 0
int16_t decode_comment_message(char* text);         // "M": 0
int16_t decode_activity_message(char* text);        // "A", "0-": 0
int16_t decode_old_format_message(char* text);      // others: conversions (8-11) or 0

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

// Merges the event, appends it to the list data file unless it is an exact
// repeat, shows it and sounds the alarm: the merge's result (slot >= 0, -1
// refused, -2 repeat).
int16_t record_new_event(QuakeEvent& event);

// Quantity of a ground-motion reading.
struct GroundQuantity {
    char letter;
    const char* name;
    const char* unit;
};
// 0 acceleration, 1 velocity, 2 displacement; a compact station message's
// types 3-7 have no quantity of their own.
const GroundQuantity& ground_quantity(int type);

}  // namespace kestra
