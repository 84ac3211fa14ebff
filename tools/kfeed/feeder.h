// One reading of a feed against what was sent before: which events are new,
// which changed, which were deleted, and the messages that tell the monitor.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/kfeed/feed_messages.h"
#include "tools/kfeed/feed_parser.h"
#include "tools/kfeed/feed_state.h"

namespace kestra {

// A box of longitudes and latitudes.  west <= east; a box across the 180
// degree meridian has east above 180.
struct GeoBox {
    double west = -180, south = -90, east = 180, north = 90;
    bool contains(double latitude, double longitude) const;
};

// Reads "WEST,SOUTH,EAST,NORTH" in degrees; a west above the east means a
// box across the 180 degree meridian.  False when it does not read or is
// empty.
bool read_geo_box(const std::string& text, GeoBox& box);

struct FeedFilters {
    std::optional<double> min_magnitude;   // new events below it are not sent
    std::optional<GeoBox> box;             // new events outside it are not sent
    std::optional<int64_t> not_before_ms;  // new events before it are not sent
};

struct PollReport {
    int new_events = 0;
    int revised = 0;
    int deleted = 0;
    int filtered = 0;  // new events outside the filters
    int unchanged = 0;
    std::vector<std::string> notes;  // each told once per run and event
    // New events outside the box (of the magnitude asked for), each
    // counted in the first reading that holds it, and the largest of them.
    int outside = 0;
    std::optional<double> largest_outside_magnitude;
    std::string largest_outside_place;  // UTF-8, control characters made blanks
};

// The count of events outside the box and the largest, for the log:
// "3 outside the view, largest M6.1 120 km SW of Neiafu, Tonga"; empty when
// there were none.  `where` is "the view" or "the box".
std::string outside_summary(const PollReport& report, const std::string& where);

// The messages of one event, and its entry in the state once they are out:
// what is sent is recorded message by message, so that a crash sends again
// only what was going out when it came.
struct FeedDispatch {
    std::string feed_id;
    SentEvent sent;
    std::vector<std::string> messages;  // oldest first, without line ends
};
// Records a dispatch as sent.
void record_sent(FeedState& state, const FeedDispatch& dispatch);

// Keeps the notes it has told, so each is told once.
class Feeder {
  public:
    Feeder(FeedState& state, FeedFilters filters, bool seven_bits)
        : state_(state), filters_(std::move(filters)), seven_bits_(seven_bits) {}

    // What to send for the events of one reading of the feed, oldest event
    // first; the state keeps what was sent before (and when each event was
    // last seen) until each dispatch is recorded with record_sent.  `now`
    // is the time of the reading (seconds since 1970).
    std::vector<FeedDispatch> dispatches(const std::vector<FeedEvent>& events, int64_t now,
                                         PollReport& report);
    // The same, every dispatch recorded at once: the messages, with the
    // state changed as if they were sent.
    std::vector<std::string> poll(const std::vector<FeedEvent>& events, int64_t now,
                                  PollReport& report);

  private:
    struct Reading;
    struct Draft;
    // The steps of one event of a reading: its entry in the state (also
    // under an earlier id), its messages, and whether they go out.
    void dispatch_event(const FeedEvent& e, Reading& r);
    std::map<std::string, SentEvent>::iterator known_entry(const FeedEvent& e, Reading& r);
    Draft draft(const FeedEvent& e, Reading& r);
    bool revision_goes_out(const FeedEvent& e, const Draft& d, Reading& r);
    bool new_event_goes_out(const FeedEvent& e, const Draft& d, Reading& r);
    void note_clamps(PollReport& report, const FeedEvent& e, const Clamps& clamps);
    void note(PollReport& report, const std::string& key, const std::string& text);
    bool passes_magnitude(const FeedEvent& e) const;
    bool inside_box(const FeedEvent& e) const;
    void count_outside(PollReport& report, const FeedEvent& e);

    FeedState& state_;
    FeedFilters filters_;
    bool seven_bits_;
    std::set<std::string> told_;
    std::set<std::string> outside_told_;  // feed ids counted outside the box
};

}  // namespace kestra
