// The public feeds kwatch knows by name: each a URL template for the live
// polls and one for the history that fills the list at start, with the
// format the service answers in.
//
// Placeholders of the templates, filled from the kit's box and the list:
//   {west} {south} {north}  the box's edges in degrees
//   {east}                  the east edge, above 180 for a box across the
//                           180 degree meridian (the USGS service's form)
//   {east180}               the east edge within -180 ... 180, so below the
//                           west edge for such a box (the FDSN form)
//   {limit}                 the list's size: the newest that many events
//   {&minmagnitude}         "&minmagnitude=M" with a minimum magnitude, or
//                           nothing
//   {start}                 left for kfeed, which puts in the time so many
//                           days before each poll (kfeed --days)
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/kfeed/feeder.h"

namespace kestra {

struct NamedFeed {
    std::string name;             // "usgs-all-day", "emsc"
    std::string format;           // "GeoJSON" or "QuakeML"
    std::string what;             // a line for --feeds
    std::string live;             // the URL template of the polls
    int live_days = 0;            // the polls' {start}: this many days back (0: none)
    std::string history;          // the URL template of the history ({start} back --history days)
    std::optional<double> level;  // the feed's own lowest magnitude
};

// Every named feed, in the order --feeds lists them.
const std::vector<NamedFeed>& named_feeds();
// The feed of that name, or nullptr.
const NamedFeed* find_named_feed(const std::string& name);

// What the placeholders are filled with.
struct FeedQuery {
    GeoBox box;
    int limit = 512;
    std::optional<double> min_magnitude;
};

// The template with every placeholder but {start} filled.
std::string fill_feed_url(const std::string& url_template, const FeedQuery& query);

// A named feed's URL with its service's address replaced by `base` (for
// tests: "http://127.0.0.1:8000" makes "https://host/path?q" into
// "http://127.0.0.1:8000/host/path?q"); as it was when `base` is empty.
std::string with_feed_base(const std::string& url, const std::string& base);

// The feed for a kit's box when the user names none: the world's
// magnitude 2.5 and up for a box of half the globe or more, the USGS
// summary of every quake for a box over the United States, otherwise the
// EMSC service.
std::string default_feed_name(const GeoBox& box);

}  // namespace kestra
