// The feed readers on the hand-written fixture feeds and on broken ones.
#include "tools/kfeed/feed_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_run.h"

namespace kestra {
namespace {

const std::string kData = std::string(KESTRA_SOURCE_DIR) + "/tests/kfeed/data/";

std::string fixture(const std::string& name) {
    return testsupport::read_file(kData + name);
}

const FeedEvent* find(const FeedParseResult& r, const std::string& id) {
    for (const FeedEvent& e : r.events)
        if (e.id == id) return &e;
    return nullptr;
}

TEST(FeedReader, FormatIsFoundFromTheContent) {
    EXPECT_EQ(detect_feed_format("  \n{\"type\":1}"), FeedFormat::kGeoJson);
    EXPECT_EQ(detect_feed_format("\xEF\xBB\xBF<?xml version=\"1.0\"?>"), FeedFormat::kQuakeMl);
    EXPECT_EQ(detect_feed_format("Error 404: not found"), FeedFormat::kUnknown);
    EXPECT_EQ(detect_feed_format(""), FeedFormat::kUnknown);
    EXPECT_FALSE(parse_feed("Error 404: not found").ok);
}

// The values written into the fixture by hand.
TEST(FeedReader, GeoJsonSummaryFeed) {
    const FeedParseResult r = parse_feed(fixture("day1.geojson"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.format, FeedFormat::kGeoJson);
    ASSERT_EQ(r.events.size(), 6u);
    const FeedEvent* a = find(r, "ci40191336");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->net, "ci");
    EXPECT_EQ(a->code, "40191336");
    EXPECT_EQ(a->time_ms, 1798696964480);  // 2026-12-31 06:02:44.480 GMT
    EXPECT_EQ(a->updated_ms, 1798697400000);
    EXPECT_DOUBLE_EQ(*a->latitude, 35.7701);
    EXPECT_DOUBLE_EQ(*a->longitude, -117.6012);
    EXPECT_DOUBLE_EQ(*a->depth_km, 8.04);
    EXPECT_DOUBLE_EQ(*a->magnitude, 4.27);
    EXPECT_EQ(a->magnitude_type, "ml");
    EXPECT_EQ(a->place, "12 km ESE of Little Lake, CA");
    EXPECT_EQ(a->status, "reviewed");
    EXPECT_EQ(a->type, "earthquake");
    EXPECT_FALSE(a->deleted);

    // A magnitude of null stays absent; so does its type.
    const FeedEvent* b = find(r, "ci40191400");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->magnitude.has_value());
    EXPECT_EQ(b->magnitude_type, "");
    EXPECT_EQ(b->place, "8 km SW of Ejido \xC3\x9Arsulo Galv\xC3\xA1n, B.C., MX");
    // A JSON escape arrives as its UTF-8.
    EXPECT_EQ(find(r, "hv74500000")->place, "31 km E of P\xC4\x81hala, Hawaii");
}

TEST(FeedReader, GeoJsonDeletionAndIds) {
    const FeedParseResult r = parse_feed(fixture("day2.geojson"));
    ASSERT_TRUE(r.ok) << r.error;
    const FeedEvent* f = find(r, "ci40191500");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->deleted);
    const FeedParseResult two = parse_feed(R"({"type":"Feature","id":"ci1",
        "properties":{"ids":",us7000ab,ci1,","net":"ci","code":"1"},
        "geometry":{"type":"Point","coordinates":[1,2]}})");
    ASSERT_TRUE(two.ok) << two.error;
    ASSERT_EQ(two.events.size(), 1u);
    EXPECT_EQ(two.events[0].ids, (std::vector<std::string>{"us7000ab", "ci1"}));
    EXPECT_FALSE(two.events[0].depth_km.has_value());  // two coordinates only
}

// Values of the wrong type, out of range or not numbers count as not given;
// entries that are not events are counted and passed over.
TEST(FeedReader, GeoJsonValuesOfTheWrongKindAreNotGiven) {
    const FeedParseResult r = parse_feed(R"({"type":"FeatureCollection","features":[
        {"type":"Feature","id":"x1","properties":{"mag":"4.5","time":"soon","updated":1e300,
         "place":17,"net":["ci"],"code":{"a":1}},
         "geometry":{"type":"Point","coordinates":["-117",35,null]}},
        {"type":"Feature","properties":{}},
        17, null, "text",
        {"type":"Feature","id":"x2","properties":{"time":"2026-12-31T06:02:44.480Z","mag":-1.25},
         "geometry":{"type":"LineString","coordinates":[[1,2],[3,4]]}}]})");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.skipped, 4);
    ASSERT_EQ(r.events.size(), 2u);
    const FeedEvent& x = r.events[0];
    EXPECT_FALSE(x.magnitude || x.time_ms || x.updated_ms || x.longitude || x.depth_km);
    EXPECT_DOUBLE_EQ(*x.latitude, 35.0);
    EXPECT_EQ(x.place, "");
    EXPECT_EQ(x.net, "");
    const FeedEvent& y = r.events[1];
    EXPECT_EQ(y.time_ms, 1798696964480);  // an ISO time is read too
    EXPECT_DOUBLE_EQ(*y.magnitude, -1.25);
    EXPECT_FALSE(y.latitude.has_value());  // not a Point
}

struct BrokenFeed {
    const char* text;
    const char* error_part;
};

class BrokenFeeds : public ::testing::TestWithParam<BrokenFeed> {};

TEST_P(BrokenFeeds, AreRefusedWithAReason) {
    const FeedParseResult r = parse_feed(GetParam().text);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(GetParam().error_part), std::string::npos) << r.error;
    EXPECT_TRUE(r.events.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, BrokenFeeds,
    ::testing::Values(BrokenFeed{R"({"type":"FeatureCollection","features":[{"type":)",
                                 "broken JSON"},
                      BrokenFeed{R"({"type":"FeatureCollection"})", "without a \"features\""},
                      BrokenFeed{R"({"type":"Topology"})", "not a GeoJSON"},
                      BrokenFeed{"<html><body>502 Bad Gateway</body></html>", "not QuakeML"},
                      BrokenFeed{"<q:quakeml xmlns:q=\"x\"><eventParameters>", "broken XML"},
                      BrokenFeed{"", "empty"}));

// A byte that is not UTF-8 in one place name (a Latin-1 "é", a cut or
// overlong sequence, a surrogate) costs that character only, not the
// whole feed: it reads as "?".  Valid characters of every length stay.
TEST(FeedReader, BytesThatAreNotUtf8CostOnlyThemselves) {
    const FeedParseResult r = parse_feed(
        "{\"type\":\"FeatureCollection\",\"features\":["
        "{\"type\":\"Feature\",\"id\":\"ci1\",\"properties\":{\"place\":\"Pas\xE9"
        "dena \xC3\xA9\xE2\x80\x94\xF0\x9F\x8C\x8B \xC0\x80 \xED\xA0\x80 \xF4\x90\x80\x80 "
        "\xE2\x80\"}},"
        "{\"type\":\"Feature\",\"id\":\"ci2\",\"properties\":{\"place\":\"Home\"}}]}");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.events[0].place, "Pas?dena \xC3\xA9\xE2\x80\x94\xF0\x9F\x8C\x8B ?? ??? ???? ??");
    EXPECT_EQ(r.events[1].place, "Home");
}

TEST(FeedReader, DeepNestingIsRefusedBeforeTheDocumentIsBuilt) {
    const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const FeedParseResult r = parse_feed(deep);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("nested deeper"), std::string::npos) << r.error;
}

TEST(FeedReader, QuakeMlEventService) {
    const FeedParseResult r = parse_feed(fixture("events.quakeml"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.format, FeedFormat::kQuakeMl);
    ASSERT_EQ(r.events.size(), 3u);

    // ANSS: network and code from the catalog attributes; the preferred
    // origin, not the first; depth in metres; the latest creation time.
    const FeedEvent& a = r.events[0];
    EXPECT_EQ(a.net, "ci");
    EXPECT_EQ(a.code, "40191700");
    EXPECT_EQ(a.time_ms, 1798701600040);  // 2026-12-31 07:20:00.040
    EXPECT_DOUBLE_EQ(*a.latitude, 35.7123);
    EXPECT_DOUBLE_EQ(*a.longitude, -117.7012);
    EXPECT_DOUBLE_EQ(*a.depth_km, 11.2);
    EXPECT_DOUBLE_EQ(*a.magnitude, 3.6);
    EXPECT_EQ(a.magnitude_type, "Ml");
    EXPECT_EQ(a.updated_ms, 1798701900000);  // the event's 07:25:00
    EXPECT_EQ(a.place, "10 km NW of Ridgecrest, CA");
    EXPECT_EQ(a.status, "reviewed");
    EXPECT_FALSE(a.deleted);

    // Another agency: the code is the last part of the public id, the
    // network the agency.
    const FeedEvent& b = r.events[1];
    EXPECT_EQ(b.id, "smi:org.gfz-potsdam.de/geofon/gfz2026zabc");
    EXPECT_EQ(b.code, "gfz2026zabc");
    EXPECT_EQ(b.net, "GFZ");
    EXPECT_EQ(b.time_ms, 1798702205300);  // 07:30:05.3
    EXPECT_EQ(b.place, "OFF COAST OF SOUTHERN CALIFORNIA");
    EXPECT_EQ(b.magnitude_type, "mb");

    // Withdrawn: "not existing".
    EXPECT_TRUE(r.events[2].deleted);
    EXPECT_FALSE(r.events[2].magnitude.has_value());
    EXPECT_FALSE(r.events[2].depth_km.has_value());
}

TEST(FeedReader, QuakeMlRevisionAndWithdrawal) {
    const FeedParseResult r = parse_feed(fixture("events-later.quakeml"));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.events.size(), 3u);
    EXPECT_EQ(r.events[0].updated_ms, 1798702860000);  // 07:41:00
    EXPECT_DOUBLE_EQ(*r.events[0].magnitude, 3.8);
    EXPECT_DOUBLE_EQ(*r.events[0].depth_km, 11.9);
    EXPECT_TRUE(r.events[1].deleted);
    EXPECT_EQ(r.events[1].updated_ms, 1798702920000);  // 07:42:00
}

TEST(FeedReader, QuakeMlNeedsNoNetworkAndRefusesExternalEntities) {
    // An entity that names a file is not fetched; the document still reads.
    const FeedParseResult r = parse_feed(R"(<?xml version="1.0"?>
<!DOCTYPE q:quakeml [<!ENTITY secret SYSTEM "file:///etc/passwd">]>
<q:quakeml xmlns:q="http://quakeml.org/xmlns/quakeml/1.2" xmlns="http://quakeml.org/xmlns/bed/1.2">
 <eventParameters publicID="p"><event publicID="smi:x/ev1">
  <description><text>&secret;</text></description>
  <origin publicID="o"><time><value>2026-12-31T07:20:00Z</value></time>
   <latitude><value>not a number</value></latitude><longitude><value>inf</value></longitude></origin>
 </event></eventParameters></q:quakeml>)");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].place.find("root"), std::string::npos);
    EXPECT_FALSE(r.events[0].latitude.has_value());
    EXPECT_FALSE(r.events[0].longitude.has_value());
    EXPECT_EQ(r.events[0].net, "");
    EXPECT_EQ(r.events[0].code, "ev1");
}

// A small document whose entities, expanded, come to many megabytes (a
// 50,000-character text referred to 200 times; with a few more references,
// gigabytes): an entity is never expanded, in an element's text or in an
// attribute, so its text reaches no field and the document reads at once.
TEST(FeedReader, QuakeMlEntitiesAreNeverExpanded) {
    const std::string big(50000, 'x');
    std::string refs;
    for (int i = 0; i < 200; ++i) refs += "&big;";
    const FeedParseResult r = parse_feed(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE q:quakeml [<!ENTITY big \"" + big +
        "\"><!ENTITY name \"Home\">]>\n"
        "<q:quakeml xmlns:q=\"http://quakeml.org/xmlns/quakeml/1.2\" "
        "xmlns=\"http://quakeml.org/xmlns/bed/1.2\"><eventParameters publicID=\"p\">"
        "<event publicID=\"smi:x/ev1&name;" +
        refs + "\"><description><text>Near &name; &lt;5 km&gt;" + refs +
        "</text></description>"
        "<origin publicID=\"o\"><time><value>2026-12-31T07:20:00Z</value></time>"
        "<latitude><value>35.5</value></latitude><longitude><value>-117.5</value></longitude>"
        "</origin></event></eventParameters></q:quakeml>");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].id, "smi:x/ev1");
    EXPECT_EQ(r.events[0].code, "ev1");
    // The predefined entities are the parser's own and are taken.
    EXPECT_EQ(r.events[0].place, "Near  <5 km>");
    EXPECT_DOUBLE_EQ(*r.events[0].latitude, 35.5);
}

struct IsoTime {
    const char* text;
    std::optional<int64_t> ms;
};

class IsoTimes : public ::testing::TestWithParam<IsoTime> {};

TEST_P(IsoTimes, Read) {
    EXPECT_EQ(read_iso_time_ms(GetParam().text), GetParam().ms) << GetParam().text;
}

// Milliseconds worked out with Python's calendar.timegm.
INSTANTIATE_TEST_SUITE_P(Texts, IsoTimes,
                         ::testing::Values(IsoTime{"1970-01-01T00:00:00Z", 0},
                                           IsoTime{"2026-12-31T06:02:44.480Z", 1798696964480},
                                           IsoTime{"2026-12-31T06:02:44.48", 1798696964480},
                                           IsoTime{"2026-12-31T06:02:44.4809Z", 1798696964480},
                                           IsoTime{"2026-12-31T08:02:44.480+02:00", 1798696964480},
                                           IsoTime{"2026-12-31T01:32:44.480-04:30", 1798696964480},
                                           IsoTime{"2000-02-29T12:00:00Z", 951825600000},
                                           IsoTime{"1969-12-31T23:59:59.900Z", -100},
                                           IsoTime{"2040-06-01T00:00:00Z", 2222121600000},
                                           IsoTime{"2026-02-30T00:00:00Z", std::nullopt},
                                           IsoTime{"2026-12-31", std::nullopt},
                                           IsoTime{"2026-12-31T06:02:44.Z", std::nullopt},
                                           IsoTime{"2026-12-31T06:02:44Zjunk", std::nullopt},
                                           IsoTime{"2026-13-01T00:00:00Z", std::nullopt}));

}  // namespace
}  // namespace kestra
