// The events of a list data file, replayed as the monitor's load replays
// them but without the quake list's capacity or history: every event the
// file holds, each in its latest version.
//
// The lines are cut and read as the loader cuts and reads them
// (list_line_content, parse_list_line) and take the merge's own rules
// (merge_admits, is_repeat_of, record_of): an exact repeat changes nothing,
// any other line with an event's key (event id and kind) is a revision
// that replaces it at its new time, a D line removes the event, an M line
// replaces its note.  The events come out in the list's order: by time and
// second offset, equal times in arrival order.
//
// Unlike the list, a note is kept whole (the list keeps its first 59
// characters), and each event keeps its values as read (position, depth
// and magnitude as 64-bit floats, the quality values, the magnitude type).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/list_file.h"
#include "core/quake.h"
#include "core/quake_list.h"

namespace kestra {

// The quality values read from an event line, in file column order (Nst,
// Nph, Dmin, Rmss, Erhz, Erzz, Gp, Nm, Em).
constexpr int kLineQualityCount = 9;

struct ReplayedEvent {
    QuakeRecord record;  // as the list keeps it: key, quake minutes, second offset
    double latitude = 0;
    double longitude = 0;
    double depth = kUnknownReal;
    double magnitude = kUnknownReal;
    int16_t quality[kLineQualityCount] = {};
    unsigned char magnitude_type = 0;
    char line_type = 0;
    bool live = false;
    int32_t note = -1;  // index of its note text, -1 for none
    uint32_t hash = 0;  // of its key
};

// Calendar milliseconds since 1970-01-01 00:00 GMT of an event.
int64_t event_unix_ms(const QuakeRecord& r);

class ListReplay {
  public:
    explicit ListReplay(const MergeFilter& filter = {});

    // Forgets every event and any line waiting for its end.
    void clear();
    // Makes room for about this many events at once (a file of n bytes
    // holds about n / 100 lines), up to a few million.
    void reserve(size_t events);

    // One line of the file, without its line feed.
    void take_line(std::string_view line);
    // Bytes of the file as they come, cut into lines at their line feeds;
    // a line whose end has not come yet waits for more bytes or for
    // finish_input.
    void take_bytes(std::string_view bytes);
    // Takes the line still waiting for its line feed (the file's last line).
    void finish_input();
    // Whether a line is waiting for its line feed.
    bool line_waiting() const { return waiting_length_ > 0; }

    // Grows by one for each line that changed the events (an event new or
    // revised, deleted, or its note changed).
    uint64_t changes() const { return changes_; }
    // Lines taken, comments and unusable lines included.
    uint64_t lines() const { return lines_; }

    // The events now held, in the list's order.
    std::vector<const ReplayedEvent*> events() const;
    size_t count() const { return live_; }
    // The note of an event (empty for none).
    std::string_view note_of(const ReplayedEvent& e) const;
    bool has_note(const ReplayedEvent& e) const { return e.note >= 0; }

  private:
    // A line read and judged: what it does, and for a merge its quake
    // minutes; the key's hash.  Lines are prepared apart from one another
    // (a large input on several threads), then applied in file order.
    struct Prepared {
        QuakeEvent e;
        ListLineAction action = ListLineAction::kNone;
        int32_t t = 0;
        uint32_t hash = 0;
    };
    void prepare(std::string_view raw, Prepared& p) const;
    void apply(Prepared& p);
    void take_lines(const std::vector<std::string_view>& lines);

    void merge(const QuakeEvent& e, int32_t t, uint32_t hash);
    void remove(const QuakeEvent& e, uint32_t hash);
    void set_note(const QuakeEvent& e, uint32_t hash);
    int32_t store_note(const QuakeEvent& e);
    // The index table: open addressing over the live events by key.
    int find(const EventKey& key, uint32_t hash) const;  // cell, or -1
    void insert(uint32_t index);
    void erase_cell(int cell);
    // Asks the processor to bring in the index cell of a key used soon.
    void prefetch_cell(uint32_t hash) const;

    MergeFilter filter_;
    std::vector<ReplayedEvent> events_;  // in arrival order; replaced ones not live
    std::vector<std::string> notes_;
    struct Cell {
        uint32_t hash = 0;
        int32_t index = -1;  // of the event, -1 free
    };
    std::vector<Cell> cells_;
    size_t live_ = 0;
    uint64_t changes_ = 0;
    uint64_t lines_ = 0;
    // The start of a line whose line feed has not come: its first bytes
    // (enough to decide what the loader keeps of it) and its full length.
    std::string waiting_;
    size_t waiting_length_ = 0;
    std::vector<std::string_view> lines_found_;
    std::vector<Prepared> prepared_;
};

}  // namespace kestra
