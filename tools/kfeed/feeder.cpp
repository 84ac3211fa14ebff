#include "tools/kfeed/feeder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/long_options.h"

namespace kestra {

namespace {

std::string fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    char out[20];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

std::string as_given(double v) {
    char out[32];
    std::snprintf(out, sizeof out, "%g", v);
    return out;
}

}  // namespace

bool GeoBox::contains(double latitude, double longitude) const {
    if (latitude < south || latitude > north) return false;
    for (double lon : {longitude, longitude - 360.0, longitude + 360.0})
        if (lon >= west && lon <= east) return true;
    return false;
}

bool read_geo_box(const std::string& text, GeoBox& box) {
    double v[4];
    if (!read_box_corners(text, v)) return false;
    GeoBox b{v[0], v[1], v[2], v[3]};
    // A box of some size: the south below the north, two meridians.
    if (b.south >= b.north || b.west == b.east) return false;
    if (b.west > b.east) b.east += 360.0;
    box = b;
    return true;
}

void Feeder::note(PollReport& report, const std::string& key, const std::string& text) {
    if (told_.insert(key).second) report.notes.push_back(text);
}

bool Feeder::passes_magnitude(const FeedEvent& e) const {
    // As the monitor's own minimum: an event without a magnitude passes
    // only a minimum of 0 or less.
    if (!filters_.min_magnitude) return true;
    return e.magnitude ? *e.magnitude >= *filters_.min_magnitude : *filters_.min_magnitude <= 0;
}

bool Feeder::inside_box(const FeedEvent& e) const {
    return !filters_.box || !e.latitude || !e.longitude ||
           filters_.box->contains(*e.latitude, *e.longitude);
}

void Feeder::count_outside(PollReport& report, const FeedEvent& e) {
    if (!outside_told_.insert(e.id).second) return;
    ++report.outside;
    if (!e.magnitude) return;
    if (report.largest_outside_magnitude && *report.largest_outside_magnitude >= *e.magnitude)
        return;
    report.largest_outside_magnitude = e.magnitude;
    // The place goes to a terminal: no control character of the feed's
    // reaches it (C0, DEL and the C1 range in UTF-8).
    std::string place;
    for (size_t i = 0; i < e.place.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(e.place[i]);
        if (c == 0xC2 && i + 1 < e.place.size() &&
            static_cast<unsigned char>(e.place[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(e.place[i + 1]) <= 0x9F) {
            place += ' ';
            ++i;
        } else {
            place += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
        }
    }
    report.largest_outside_place = place;
}

std::string outside_summary(const PollReport& report, const std::string& where) {
    if (report.outside == 0) return {};
    std::string text = std::to_string(report.outside) + " outside " + where;
    if (report.largest_outside_magnitude) {
        char m[32];
        std::snprintf(m, sizeof m, "M%.1f", *report.largest_outside_magnitude);
        text += ", largest " + std::string(m);
        if (!report.largest_outside_place.empty()) text += " " + report.largest_outside_place;
    }
    return text;
}

void record_sent(FeedState& state, const FeedDispatch& dispatch) {
    state.events[dispatch.feed_id] = dispatch.sent;
}

std::vector<std::string> Feeder::poll(const std::vector<FeedEvent>& events, int64_t now,
                                      PollReport& report) {
    std::vector<std::string> out;
    for (const FeedDispatch& d : dispatches(events, now, report)) {
        record_sent(state_, d);
        out.insert(out.end(), d.messages.begin(), d.messages.end());
    }
    return out;
}

// One reading of the feed as dispatches are made from it.
struct Feeder::Reading {
    const int64_t now;
    PollReport& report;
    std::vector<FeedDispatch> out;
    std::set<std::string> seen;
    // An id that an event of this reading has as its own is never taken
    // as another event's earlier id.
    std::set<std::string> own_ids;
    // Which feed id holds each broadcast id.
    std::map<std::string, std::string> owner;
};

// What one event of the feed would be sent as.
struct Feeder::Draft {
    std::map<std::string, SentEvent>::iterator known;  // the state's entry, or its end
    std::string event_id;
    char version = '0';
    Clamps clamps;
    BuildRefusal refusal = BuildRefusal::kNone;
    std::string event_message;
    std::string comment;
    std::string fingerprint;  // of what the messages say, apart from the version and the check
};

std::vector<FeedDispatch> Feeder::dispatches(const std::vector<FeedEvent>& events, int64_t now,
                                             PollReport& report) {
    report = PollReport{};
    // Oldest first, so the monitor's list ends on the newest quake; events
    // without a time last.
    std::vector<const FeedEvent*> order;
    for (const FeedEvent& e : events) order.push_back(&e);
    std::stable_sort(order.begin(), order.end(), [](const FeedEvent* a, const FeedEvent* b) {
        if (a->time_ms.has_value() != b->time_ms.has_value()) return a->time_ms.has_value();
        return a->time_ms && *a->time_ms < *b->time_ms;
    });

    Reading r{now, report, {}, {}, {}, {}};
    for (const FeedEvent& e : events) r.own_ids.insert(e.id);
    for (const auto& [id, s] : state_.events) r.owner.emplace(s.event_id, id);
    for (const FeedEvent* e : order) {
        if (!storable_feed_id(e->id)) {
            note(report, "id:" + e->id,
                 "an event whose id holds control characters or is too long: not sent");
            continue;
        }
        if (!r.seen.insert(e->id).second) continue;  // the feed lists it twice: the first counts
        dispatch_event(*e, r);
    }
    return std::move(r.out);
}

std::map<std::string, SentEvent>::iterator Feeder::known_entry(const FeedEvent& e, Reading& r) {
    // Known under this id, or under another id of the same event (the
    // feed's preferred id changes when another network takes over).
    auto it = state_.events.find(e.id);
    if (it != state_.events.end()) return it;
    for (const std::string& alias : e.ids) {
        if (r.own_ids.count(alias)) continue;
        auto a = state_.events.find(alias);
        if (a != state_.events.end()) {
            SentEvent moved = a->second;
            state_.events.erase(a);
            it = state_.events.emplace(e.id, std::move(moved)).first;
            r.owner[it->second.event_id] = e.id;
            return it;
        }
    }
    return state_.events.end();
}

Feeder::Draft Feeder::draft(const FeedEvent& e, Reading& r) {
    Draft d;
    d.known = known_entry(e, r);
    const bool known = d.known != state_.events.end();
    d.event_id = known ? d.known->second.event_id
                       : broadcast_event_id(e.net, e.code.empty() ? e.id : e.code);
    d.version = known ? next_version(d.known->second.version) : '0';
    if (!e.deleted) {
        d.event_message = build_event_message(e, d.event_id, d.version, d.clamps, d.refusal);
        d.comment =
            build_comment_message(d.event_id, place_text(e.place, e.type, seven_bits_).text);
    }
    std::string body = d.event_message;
    if (body.size() == 80) body = body.substr(0, 12) + body.substr(13, 66);
    d.fingerprint = fnv1a(body + "\n" + d.comment + (e.deleted ? "\nD" : ""));
    return d;
}

void Feeder::dispatch_event(const FeedEvent& e, Reading& r) {
    Draft d = draft(e, r);
    const bool known = d.known != state_.events.end();
    if (known ? !revision_goes_out(e, d, r) : !new_event_goes_out(e, d, r)) return;
    note_clamps(r.report, e, d.clamps);
    FeedDispatch out;
    out.feed_id = e.id;
    out.messages.push_back(d.event_message);
    if (!d.comment.empty()) out.messages.push_back(d.comment);
    if (known) {
        ++r.report.revised;
        out.sent = d.known->second;
        out.sent.deleted = false;
    } else {
        ++r.report.new_events;
        out.sent.event_id = d.event_id;
        out.sent.last_seen = r.now;
        r.owner.emplace(d.event_id, e.id);
    }
    out.sent.version = d.version;
    out.sent.updated_ms = e.updated_ms;
    out.sent.fingerprint = d.fingerprint;
    r.out.push_back(std::move(out));
}

bool Feeder::revision_goes_out(const FeedEvent& e, const Draft& d, Reading& r) {
    SentEvent& s = d.known->second;
    s.last_seen = r.now;
    bool changed;
    // An older copy changes nothing.  A withdrawal need not come with a
    // later time (QuakeML keeps its creation times when the type becomes
    // "not existing"), so at the same time it counts.
    if (e.updated_ms && s.updated_ms)
        changed = *e.updated_ms > *s.updated_ms ||
                  (*e.updated_ms == *s.updated_ms && e.deleted && !s.deleted);
    else
        changed = d.fingerprint != s.fingerprint;
    if (!changed) {
        ++r.report.unchanged;
        return false;
    }
    if (e.deleted) {
        SentEvent after = s;
        after.deleted = true;
        after.version = d.version;
        after.updated_ms = e.updated_ms;
        after.fingerprint = d.fingerprint;
        if (s.deleted) {
            s = after;  // nothing to send: the state alone changes
        } else {
            r.out.push_back({e.id, after, {build_delete_message(s.event_id)}});
            ++r.report.deleted;
        }
        return false;
    }
    if (d.event_message.empty()) {
        note(r.report, "refused:" + e.id,
             e.id + ": its revision has " +
                 (d.refusal == BuildRefusal::kNoTime       ? std::string("no time")
                  : d.refusal == BuildRefusal::kNoPosition ? std::string("no position")
                                                           : std::string("a year after 2036")) +
                 ": not sent");
        return false;
    }
    return true;
}

bool Feeder::new_event_goes_out(const FeedEvent& e, const Draft& d, Reading& r) {
    if (e.deleted) return false;  // never sent: nothing to delete
    const bool magnitude_passes = passes_magnitude(e);
    if (magnitude_passes && !inside_box(e)) count_outside(r.report, e);
    if (!magnitude_passes || !inside_box(e) ||
        (filters_.not_before_ms && e.time_ms && *e.time_ms < *filters_.not_before_ms)) {
        ++r.report.filtered;
        return false;
    }
    if (d.event_message.empty()) {
        const char* why = d.refusal == BuildRefusal::kNoTime ? "no time"
                          : d.refusal == BuildRefusal::kNoPosition
                              ? "no position"
                              : "a year before 1900 or after 2036";
        note(r.report, "refused:" + e.id, e.id + ": " + why + ": not sent");
        return false;
    }
    // Two feed ids that come to the same broadcast id would make one event
    // replace the other on the monitor.
    auto taken = r.owner.find(d.event_id);
    if (taken != r.owner.end()) {
        note(r.report, "collision:" + e.id,
             e.id + ": its event id \"" + d.event_id + "\" is that of " + taken->second +
                 " already: not sent");
        return false;
    }
    return true;
}

void Feeder::note_clamps(PollReport& report, const FeedEvent& e, const Clamps& clamps) {
    if (!clamps.any()) return;
    std::string what;
    if (clamps.magnitude_high) what = "magnitude " + as_given(*e.magnitude) + " sent as 9.9";
    if (clamps.magnitude_low) what = "magnitude " + as_given(*e.magnitude) + " sent as -0.9";
    if (clamps.depth_high || clamps.depth_low) {
        if (!what.empty()) what += ", ";
        what += "depth " + as_given(*e.depth_km) + " km sent as " +
                (clamps.depth_high ? "999.9" : "-99.8");
    }
    note(report, "clamp:" + e.id, e.id + ": " + what + " (the message's columns hold no more)");
}

}  // namespace kestra
