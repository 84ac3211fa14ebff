/*
 * Decodes a pager message and carries out its effects on the quake list, the data file and the
 * observer. decode_and_record_message takes its targets from the registered ProgramDecoding and
 * fills the one DecodedMessage held in line_decoding(). record_message then picks the steps by the
 * message's kind, handing new events to record_new_event one by one. The accessors at the end
 * refer to that same shared message, so what they show changes with the next decode.
 */
#include "pager/record.h"

#include <string>

#include "core/list_file.h"
#include "core/quake_list.h"
#include "pager/framing.h"
#include "pager/pager_line.h"
#include "pager/pager_status.h"

namespace kestra {

namespace {

LineDecoding& line_decoding() {
    return pager_line().decoding;
}

void tell(PagerObserver* observer, DecodeOutcome what, const QuakeEvent& e, int result) {
    if (observer) observer->recorded(what, e, result);
}

}  // namespace

int16_t decode_and_record_message(char* text) {
    const ProgramDecoding& to = line_decoding().to;
    DecodeEnv env;
    env.places = to.places;
    env.smallest_event_number = to.list ? to.list->smallest_event_number() : 0;
    env.checksum_test = framing_settings().checksum_test;
    DecoderState& state = to.state ? *to.state : line_decoding().own_state;
    const int16_t result = decode_message(text, state, env, line_decoding().message);
    // List and data file are both required. With either one absent the message is still decoded
    // and kept, but the observer is not told either.
    if (to.list && to.data)
        record_message(*to.list, *to.data, line_decoding().message, to.observer);
    return result;
}

int16_t record_new_event(QuakeList& list, DataFile& data, QuakeEvent& event,
                         PagerObserver* observer) {
    const int r = list.merge_event(event);
    // A refused event (-1) is still written; only an exact repeat (-2) is left out.
    if (r >= -1) data.append_event(event);
    tell(observer, DecodeOutcome::kRecorded, event, r);
    // A negative result is no list index, so it must not reach new_quake.
    if (r < 0) return static_cast<int16_t>(r);
    // A quake without a magnitude sounds as one of 0.0.
    if (event.magnitude <= -9.0) event.magnitude = 0.0;
    // The magnitude was adjusted after the append and after recorded(), so those two were given
    // the event before that change.
    if (observer) observer->new_quake(r, event);
    return static_cast<int16_t>(r);
}

void record_message(QuakeList& list, DataFile& data, DecodedMessage& m, PagerObserver* observer) {
    switch (m.kind) {
        case MessageKind::kRefused:
            break;
        case MessageKind::kEvents:
            // Each event stands alone: a refused or repeated one does not stop those after it.
            for (int i = 0; i < m.count; ++i)
                record_new_event(list, data, m.events[i].event, observer);
            break;
        case MessageKind::kChecksumError:
            for (int i = 0; i < m.count; ++i) {
                log_checksum_rejection(data, m.events[i].event);
                tell(observer, DecodeOutcome::kChecksumError, m.events[i].event, 0);
            }
            break;
        case MessageKind::kDeletion: {
            QuakeEvent& e = m.events[0].event;
            data.append_event(e);
            // The deletion is an argument of tell, so it is carried out even when there is no
            // observer.
            tell(observer, DecodeOutcome::kDeletion, e, list.delete_event_by_id(e));
            break;
        }
        case MessageKind::kNote: {
            QuakeEvent& e = m.events[0].event;
            const int r = list.set_event_note(e);
            if (r >= 0 && observer) observer->quake_note_changed(r);
            // A note for a quake that is not in the list (-1) is written all the same; an
            // unchanged one (-2) is not.
            if (r >= -1) data.append_event(e);
            tell(observer, DecodeOutcome::kNote, e, r);
            break;
        }
        case MessageKind::kActivity:
            mark_pager_active();
            if (m.activity_page) {
                std::string line(m.text);
                line += '\n';
                data.append_text_line(line);
            }
            tell(observer, DecodeOutcome::kActivity, m.events[0].event, m.activity_page ? 1 : 0);
            break;
    }
}

void set_program_decoding(const ProgramDecoding& decoding) {
    line_decoding().to = decoding;
}

const ProgramDecoding& program_decoding() {
    return line_decoding().to;
}

DecodedMessage& program_decoded_message() {
    return line_decoding().message;
}

QuakeEvent& decoding_event() {
    DecodedMessage& m = line_decoding().message;
    // With a count of 3 this is events[2]; with an empty message it is the first slot, never index
    // -1.
    return m.events[m.count > 0 ? m.count - 1 : 0].event;
}

void clear_decoding_event() {
    line_decoding().message.clear();
}

}  // namespace kestra
