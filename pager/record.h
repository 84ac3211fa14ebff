// The one place where a decoded message takes effect, in the order of a
// message's road: a new event is merged into the quake list and appended to
// the list data file, then shown and sounded; a failed check writes the
// event as a comment line; a deletion is written, then applied; a note is
// applied, then written; an activity page marks the pager alive and may be
// copied to the data file.
//
// The screen (and a tool that reports what it decoded) follows through a
// PagerObserver; with none, the message takes effect headless.
#pragma once

#include "core/list_file.h"
#include "core/quake.h"
#include "core/quake_list.h"
#include "pager/decoders.h"

namespace kestra {

// What became of an event of a decoded message.
enum class DecodeOutcome {
    kRecorded,       // result: the merge's (slot >= 0, -1 refused, -2 repeat)
    kChecksumError,  // result 0: written as a comment line only
    kDeletion,       // result: the index the quake had, or -1
    kNote,           // result: the quake's index, -1 not found, -2 unchanged
    kActivity,       // result 1 when the page was copied to the list data file
};

// What the pager side tells the screen.  Every member may be left as it is.
class PagerObserver {
  public:
    // A new quake at list index `index` (the event as merged): show it and
    // sound the alarm when it calls for one.
    virtual void new_quake(int /*index*/, QuakeEvent& /*event*/) {}
    // A broadcast comment changed the note of the quake at `index`.
    virtual void quake_note_changed(int /*index*/) {}
    // Told of every outcome (tools).
    virtual void recorded(DecodeOutcome /*what*/, const QuakeEvent& /*event*/, int /*result*/) {}

  protected:
    ~PagerObserver() = default;
};

// Applies a decoded message to a quake list, its list data file and the
// pager status, telling the observer (when given).
void record_message(QuakeList& list, DataFile& data, DecodedMessage& message,
                    PagerObserver* observer);

// Merges an event into the list, appends it to the data file unless it is
// an exact repeat, and shows and sounds it through the observer: the
// merge's result (slot >= 0, -1 refused, -2 repeat).
int16_t record_new_event(QuakeList& list, DataFile& data, QuakeEvent& event,
                         PagerObserver* observer);

// --- The program's decoding, reached by the framing -----------------------
// Until the framing is handed its decoding, the messages it collects are
// decoded with these and recorded into them: the monitor (or a tool)
// registers its own at start-up.  With none registered a message is decoded
// into a state of the framing's own and recorded nowhere.
struct ProgramDecoding {
    DecoderState* state = nullptr;
    QuakeList* list = nullptr;
    DataFile* data = nullptr;
    const PlaceDescriber* places = nullptr;  // none: no place names
    PagerObserver* observer = nullptr;
};
void set_program_decoding(const ProgramDecoding& decoding);
const ProgramDecoding& program_decoding();
// The last message the program decoded.
DecodedMessage& program_decoded_message();

}  // namespace kestra
