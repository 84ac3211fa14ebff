/*
 * Builds the table of named earthquake feeds and turns their URL templates into URLs for a map's
 * box. The table is made at the first call of named_feeds(), and find_named_feed() hands out
 * pointers into it. fill_feed_url() puts in the box, the limit and the magnitude but leaves
 * {start}; with_feed_base() can then send the result to another host. default_feed_name() picks an
 * entry by the size and the centre of a box.
 */
#include "tools/kwatch/feeds.h"

#include <algorithm>
#include <cstdio>

namespace kestra {

namespace {

// The USGS event service's query for the box, newest first, at most the
// list's size; {start} for kfeed.
const char kUsgsQuery[] =
    "https://earthquake.usgs.gov/fdsnws/event/1/query?format=%s&starttime={start}"
    "&minlatitude={south}&maxlatitude={north}&minlongitude={west}&maxlongitude={east}"
    "{&minmagnitude}&orderby=time&limit={limit}";

// An FDSN event service's query in QuakeML (format=xml) at `base`.
std::string fdsn_query(const std::string& base) {
    return base +
           "/fdsnws/event/1/query?format=xml&starttime={start}&minlatitude={south}"
           "&maxlatitude={north}&minlongitude={west}&maxlongitude={east180}"
           "{&minmagnitude}&orderby=time&limit={limit}";
}

std::string usgs_query(const char* format, const std::string& more = "") {
    char text[512];
    // Only %s is filled here and the brace placeholders pass through unchanged, so the template
    // must hold no other percent sign.
    std::snprintf(text, sizeof text, kUsgsQuery, format);
    return text + more;
}

std::vector<NamedFeed> make_feeds() {
    std::vector<NamedFeed> feeds;
    struct Level {
        const char* name;
        const char* what;
        // Unset where the summary has no magnitude limit; "significant" narrows its history with
        // minsig instead.
        std::optional<double> magnitude;
        const char* history_more;
    };
    const Level levels[] = {{"all", "every quake", std::nullopt, ""},
                            {"1.0", "magnitude 1.0 and up", 1.0, ""},
                            {"2.5", "magnitude 2.5 and up", 2.5, ""},
                            {"4.5", "magnitude 4.5 and up", 4.5, ""},
                            {"significant", "significant quakes", std::nullopt, "&minsig=600"}};
    for (const char* period : {"hour", "day", "week", "month"}) {
        for (const Level& l : levels) {
            // Four periods by five levels give 20 feeds, such as "usgs-2.5-day" with
            // 2.5_day.geojson. live_days stays 0, because the period is in the URL and there is no
            // {start}.
            NamedFeed f;
            f.name = std::string("usgs-") + l.name + "-" + period;
            f.format = "GeoJSON";
            f.what = std::string("USGS summary: ") + l.what + ", the past " + period;
            f.live = std::string("https://earthquake.usgs.gov/earthquakes/feed/v1.0/summary/") +
                     l.name + "_" + period + ".geojson";
            // A summary reaches back only over its own period, perhaps an hour, so the history is
            // asked of the event service.
            f.history = usgs_query("geojson", l.history_more);
            f.level = l.magnitude;
            feeds.push_back(f);
        }
    }
    struct Service {
        const char* name;
        const char* what;
        std::string query;
    };
    const Service services[] = {
        {"usgs", "USGS event service (FDSN), QuakeML", usgs_query("quakeml")},
        {"emsc", "EMSC-CSEM event service (FDSN), the Euro-Mediterranean centre",
         fdsn_query("https://www.seismicportal.eu")},
        {"geofon", "GFZ GEOFON event service (FDSN)", fdsn_query("https://geofon.gfz.de")},
        {"ingv", "INGV event service (FDSN), Italy", fdsn_query("https://webservices.ingv.it")},
        {"geonet", "GeoNet event service (FDSN), New Zealand",
         fdsn_query("https://service.geonet.org.nz")},
    };
    for (const Service& s : services) {
        NamedFeed f;
        f.name = s.name;
        f.format = "QuakeML";
        f.what = s.what;
        f.live = s.query;
        // Polls and history share one query here; only the days put in for {start} differ.
        f.live_days = 1;
        f.history = s.query;
        feeds.push_back(f);
    }
    return feeds;
}

std::string degrees(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

void replace_all(std::string& text, const std::string& key, const std::string& value) {
    // The search goes on behind the inserted value, so a value that holds the key is not replaced
    // again. The key must not be empty, as it would be found without end.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
        text.replace(at, key.size(), value), at += value.size();
}

}  // namespace

const std::vector<NamedFeed>& named_feeds() {
    // Built once and const, so pointers from find_named_feed() stay good until the program exits.
    static const std::vector<NamedFeed> feeds = make_feeds();
    return feeds;
}

const NamedFeed* find_named_feed(const std::string& name) {
    for (const NamedFeed& f : named_feeds())
        if (f.name == name) return &f;
    return nullptr;
}

std::string fill_feed_url(const std::string& url_template, const FeedQuery& q) {
    std::string url = url_template;
    replace_all(url, "{west}", degrees(q.box.west));
    replace_all(url, "{south}", degrees(q.box.south));
    replace_all(url, "{north}", degrees(q.box.north));
    replace_all(url, "{east}", degrees(q.box.east));
    // A box from 170 to 200 gives {east} as 200.0000 and {east180} as -160.0000.
    replace_all(url, "{east180}", degrees(q.box.east > 180 ? q.box.east - 360 : q.box.east));
    replace_all(url, "{limit}", std::to_string(q.limit));
    std::string magnitude;
    if (q.min_magnitude) {
        char text[48];
        // Rounded to one decimal: 3.14 is sent as 3.1.
        std::snprintf(text, sizeof text, "&minmagnitude=%.1f", *q.min_magnitude);
        magnitude = text;
    }
    // Without a minimum the value is empty, and the placeholder goes together with its "&".
    replace_all(url, "{&minmagnitude}", magnitude);
    return url;
}

std::string with_feed_base(const std::string& url, const std::string& base) {
    if (base.empty()) return url;
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    std::string b = base;
    while (!b.empty() && b.back() == '/') b.pop_back();
    return b + "/" + url.substr(scheme + 3);
}

std::string default_feed_name(const GeoBox& box) {
    // Tested before the centre, which says little about so large a box.
    if (box.east - box.west >= 180 || box.north - box.south >= 90) return "usgs-2.5-day";
    double lon = (box.west + box.east) / 2;
    // Edges 170 and 200 have their middle at 185, which becomes -175 to suit the table's -180 to
    // 180.
    if (lon > 180) lon -= 360;
    const double lat = (box.south + box.north) / 2;
    struct Area {
        double west, east, south, north;
    };
    // The contiguous states, Alaska (both sides of the 180 degree
    // meridian), Hawaii, Puerto Rico.
    const Area us[] = {{-125, -66, 24, 50},
                       {-180, -129, 51, 72},
                       {172, 180, 51, 56},
                       {-161, -154, 18, 23},
                       {-68, -65, 17, 19}};
    // Only the box's centre counts. For -121.5 to -115.5 and 32.3 to 36.7 it is -118.5, 34.5,
    // which lies in the first row. The rectangles are rough and take in some land across the
    // borders.
    for (const Area& a : us)
        if (lon >= a.west && lon <= a.east && lat >= a.south && lat <= a.north)
            return "usgs-all-day";
    return "emsc";
}

}  // namespace kestra
