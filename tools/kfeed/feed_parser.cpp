/*
 * Turns the bytes of a GeoJSON or QuakeML feed into a list of FeedEvent records. parse_feed looks
 * at the first significant character and hands the text to one of two readers, which share the
 * record, the limit on text length and the rules for finite numbers and times. The GeoJSON path
 * repairs bad UTF-8, checks syntax and depth in a first pass, and only then builds the document;
 * the QuakeML path walks a libxml2 tree that is freed before returning. A field that does not read
 * is left empty, an entry without an id is counted as skipped, and only a broken or foreign
 * document fails as a whole.
 */
#include "tools/kfeed/feed_parser.h"
#include "core/iso_time.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

namespace kestra {

namespace {

using nlohmann::json;

constexpr size_t kMaxTextField = 4096;  // longer texts are not taken from a feed
constexpr int kMaxJsonDepth = 64;

// The byte order mark is looked for once, at the very start, and white space after it; the result
// is a view into the same bytes, so nothing is copied.
std::string_view skip_lead(std::string_view text) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    while (!text.empty() &&
           (text[0] == ' ' || text[0] == '\t' || text[0] == '\r' || text[0] == '\n'))
        text.remove_prefix(1);
    return text;
}

// A count of milliseconds from a number; only whole-number-like values
// within +-10^15 ms (some 31,000 years) are taken.
std::optional<int64_t> milliseconds_of(double v) {
    // The finite test is needed by itself: a NaN compares false with any limit and would pass the
    // second test. The limit keeps llround inside the range of its result, beyond which its value
    // is unspecified. 1500.6 becomes 1501.
    if (!std::isfinite(v) || std::fabs(v) > 1e15) return std::nullopt;
    return static_cast<int64_t>(std::llround(v));
}

std::optional<double> finite(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// --- GeoJSON --------------------------------------------------------------

// The length of the UTF-8 sequence at `at` (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF); 0 when the byte there starts none.
size_t utf8_length(std::string_view s, size_t at) {
    // A position past the end reads as 0, which no continuation range holds, so a sequence cut
    // short by the end of the text gives length 0 instead of a read outside the view.
    const auto byte = [&](size_t i) {
        return at + i < s.size() ? static_cast<unsigned char>(s[at + i]) : 0;
    };
    const auto in = [](unsigned char c, unsigned char low, unsigned char high) {
        return c >= low && c <= high;
    };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) return 1;
    if (in(b0, 0xC2, 0xDF)) return in(byte(1), 0x80, 0xBF) ? 2 : 0;
    if (in(b0, 0xE0, 0xEF)) {
        // The second byte carries the exceptions: after E0 it starts at A0, since lower values
        // would spell a character that fits in two bytes, and after ED it ends at 9F, since A0 and
        // up are the surrogates.
        const unsigned char low = b0 == 0xE0 ? 0xA0 : 0x80, high = b0 == 0xED ? 0x9F : 0xBF;
        return in(byte(1), low, high) && in(byte(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (in(b0, 0xF0, 0xF4)) {
        // F0 must be followed by 90 or more, or the character would fit in three bytes; F4 by 8F
        // at most, which ends the range at U+10FFFF.
        const unsigned char low = b0 == 0xF0 ? 0x90 : 0x80, high = b0 == 0xF4 ? 0x8F : 0xBF;
        return in(byte(1), low, high) && in(byte(2), 0x80, 0xBF) && in(byte(3), 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// JSON is UTF-8, and the JSON reader refuses a whole document for one
// byte that is not; a feed that carries one in a place name (a Latin-1
// letter) would never be read.  Each such byte becomes "?"; `text` is
// copied into `fixed` only when there is one.
std::string_view valid_utf8(std::string_view text, std::string& fixed) {
    // The first loop only measures the good start of the text. For "caf", the byte E9 and ", X" it
    // stops at 3, and the copy then begins with "caf" and goes on as "caf?, X". The view returned
    // points into either `text` or `fixed`, so both must outlive its use.
    size_t at = 0;
    while (at < text.size()) {
        const size_t n = utf8_length(text, at);
        if (n == 0) break;
        at += n;
    }
    if (at == text.size()) return text;
    fixed.assign(text.substr(0, at));
    while (at < text.size()) {
        const size_t n = utf8_length(text, at);
        if (n == 0) {
            // One byte is replaced at a time, so a good character right after a bad byte survives,
            // and the text keeps its length and its byte positions.
            fixed += '?';
            ++at;
        } else {
            fixed.append(text.substr(at, n));
            at += n;
        }
    }
    return fixed;
}

// Refuses nesting deeper than kMaxJsonDepth before the document is built,
// so that no input can exhaust the stack.
class DepthCheck : public nlohmann::json_sax<json> {
  public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    // Returning false makes sax_parse stop at once. The 64th open level still passes; the 65th is
    // refused before anything inside it is read. Objects and arrays share the one count.
    bool start_object(std::size_t) override { return ++depth_ <= kMaxJsonDepth; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return --depth_ >= 0; }
    bool start_array(std::size_t) override { return ++depth_ <= kMaxJsonDepth; }
    bool end_array() override { return --depth_ >= 0; }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) override {
        error_ = e.what();
        position_ = position;
        return false;
    }
    // Tells the two failures of the first pass apart: a refused level leaves the count at 65,
    // while a syntax error can only happen with 64 or fewer levels open.
    bool too_deep() const { return depth_ > kMaxJsonDepth; }
    const std::string& error() const { return error_; }
    std::size_t position() const { return position_; }

  private:
    int depth_ = 0;
    std::string error_;
    std::size_t position_ = 0;
};

// Null when `object` is not an object or has no such member. A member whose value is JSON null
// still gives a pointer, so callers must test the type. The pointer is into `object` and lives no
// longer than it.
const json* member(const json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// An over-long text is dropped whole rather than cut, so a shortened id or name can never pass for
// the real one.
std::string text_member(const json& object, const char* name) {
    const json* v = member(object, name);
    if (!v || !v->is_string()) return {};
    const std::string& s = v->get_ref<const std::string&>();
    return s.size() <= kMaxTextField ? s : std::string();
}

// Only JSON numbers count: 4.5 is taken, the text "4.5" is not.
std::optional<double> number_member(const json& object, const char* name) {
    const json* v = member(object, name);
    if (!v || !v->is_number()) return std::nullopt;
    return finite(v->get<double>());
}

// A time in milliseconds since 1970, or an ISO 8601 text.
std::optional<int64_t> time_member(const json& object, const char* name) {
    const json* v = member(object, name);
    if (!v) return std::nullopt;
    if (v->is_number_integer()) {
        // The JSON reader stores whole numbers without a minus sign as unsigned. They are compared
        // as such before the conversion, because a value above the int64_t range would otherwise
        // turn negative and slip under the limit.
        if (v->is_number_unsigned()) {
            const auto u = v->get<uint64_t>();
            if (u > 1000000000000000ULL) return std::nullopt;
            return static_cast<int64_t>(u);
        }
        const auto i = v->get<int64_t>();
        if (i > 1000000000000000LL || i < -1000000000000000LL) return std::nullopt;
        return i;
    }
    if (v->is_number()) return milliseconds_of(v->get<double>());
    if (v->is_string()) return read_iso_time_ms(v->get_ref<const std::string&>());
    return std::nullopt;
}

// The "ids" list: ",ci40191336,us70004jyv," (commas around every id).
std::vector<std::string> split_ids(const std::string& text) {
    std::vector<std::string> ids;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) ids.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return ids;
}

// Fills `e` from one Feature; false only when the entry is not an object or no id can be found or
// made. Expects a fresh `e`, as fields missing from the feed are not all reset here.
bool geojson_event(const json& feature, FeedEvent& e) {
    if (!feature.is_object()) return false;
    const json* p = member(feature, "properties");
    // Stands in for missing or wrongly typed properties, so the lookups below simply find nothing
    // and an entry with only an id still counts. It is static because `props` may refer to it.
    static const json empty = json::object();
    const json& props = p && p->is_object() ? *p : empty;
    e.net = text_member(props, "net");
    e.code = text_member(props, "code");
    if (const json* id = member(feature, "id")) {
        if (id->is_string())
            e.id = id->get_ref<const std::string&>();
        else if (id->is_number_integer())
            e.id = id->dump();
    }
    if (e.id.size() > kMaxTextField) e.id.clear();
    // The fallback joins network and code: "ci" and "40191336" give "ci40191336". It also serves
    // when the given id was over-long and has just been cleared.
    if (e.id.empty() && !e.code.empty()) e.id = e.net + e.code;
    if (e.id.empty()) return false;
    e.ids = split_ids(text_member(props, "ids"));
    // Keeps the promise that `ids` holds `id`, without listing it twice when the feed names it
    // already.
    if (std::find(e.ids.begin(), e.ids.end(), e.id) == e.ids.end())
        e.ids.insert(e.ids.begin(), e.id);
    e.time_ms = time_member(props, "time");
    e.updated_ms = time_member(props, "updated");
    e.magnitude = number_member(props, "mag");
    e.magnitude_type = text_member(props, "magType");
    e.place = text_member(props, "place");
    e.status = text_member(props, "status");
    e.type = text_member(props, "type");
    std::string status = e.status;
    // Lower case is used for the comparison alone, so "DELETED" also marks the event while
    // `status` keeps the feed's spelling.
    std::transform(status.begin(), status.end(), status.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    e.deleted = status == "deleted";
    const json* geometry = member(feature, "geometry");
    const json* coordinates = geometry ? member(*geometry, "coordinates") : nullptr;
    if (geometry && text_member(*geometry, "type") == "Point" && coordinates &&
        coordinates->is_array()) {
        // GeoJSON puts longitude before latitude, then the third value, read here as depth. Each
        // is taken by itself: a list of two leaves the depth empty, and a null in one place does
        // not lose the others.
        auto at = [&](size_t i) -> std::optional<double> {
            if (i >= coordinates->size() || !(*coordinates)[i].is_number()) return std::nullopt;
            return finite((*coordinates)[i].get<double>());
        };
        e.longitude = at(0);
        e.latitude = at(1);
        e.depth_km = at(2);
    }
    return true;
}

// --- QuakeML --------------------------------------------------------------

bool named(const xmlNode* n, const char* name) {
    // libxml2 keeps the prefix of a namespace apart from `name`, so "q:quakeml" and "quakeml" both
    // match. A null node is simply not a match, which lets callers pass the result of a failed
    // search.
    return n && n->type == XML_ELEMENT_NODE && n->name &&
           std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// Looks at direct children only and takes the first match. Null in gives null out, so calls can be
// nested along a path without a test at each step.
const xmlNode* child(const xmlNode* n, const char* name) {
    if (!n) return nullptr;
    for (const xmlNode* c = n->children; c; c = c->next)
        if (named(c, name)) return c;
    return nullptr;
}

// The text of a list of nodes: its text and CDATA parts.  An entity
// reference is never expanded (QuakeML has no entities), so no document can
// make a few bytes into gigabytes here; the predefined entities and the
// character references are the parser's and already text.
std::string text_of(const xmlNode* list) {
    std::string s;
    for (const xmlNode* c = list; c; c = c->next) {
        if ((c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE) || !c->content)
            continue;
        s += reinterpret_cast<const char*>(c->content);
        // Stopping just past the limit bounds the work on many small parts, and leaves the text
        // long enough for the caller's size test to see that it was too long.
        if (s.size() > kMaxTextField) break;
    }
    return s;
}

// A missing element, one with only white space and one whose trimmed text is over the limit all
// read as the empty string.
std::string content_of(const xmlNode* n) {
    if (!n) return {};
    std::string s = text_of(n->children);
    // Trim the white space around the text.
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r\n");
    s = s.substr(a, b - a + 1);
    return s.size() <= kMaxTextField ? s : std::string();
}

// An attribute by its local name; `ns_part`, when given, must occur in its
// namespace's name.
std::string attribute(const xmlNode* n, const char* name, const char* ns_part = nullptr) {
    if (!n) return {};
    for (const xmlAttr* a = n->properties; a; a = a->next) {
        if (!a->name || std::strcmp(reinterpret_cast<const char*>(a->name), name) != 0) continue;
        if (ns_part && (!a->ns || !a->ns->href ||
                        !std::strstr(reinterpret_cast<const char*>(a->ns->href), ns_part)))
            continue;
        const std::string s = text_of(a->children);
        return s.size() <= kMaxTextField ? s : std::string();
    }
    return {};
}

// The whole text must be the number, so "12 km" gives none instead of 12. strtod also accepts
// "inf" and "nan" and returns infinity on overflow; finite() drops these.
std::optional<double> real_of(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return std::nullopt;
    return finite(v);
}

// The <value> of a quantity element such as <latitude>.
std::optional<double> quantity(const xmlNode* parent, const char* name) {
    return real_of(content_of(child(child(parent, name), "value")));
}

std::optional<int64_t> creation_time(const xmlNode* n) {
    return read_iso_time_ms(content_of(child(child(n, "creationInfo"), "creationTime")));
}

// The element among `parent`'s children called `name` whose publicID is
// `id`, else the first one.
const xmlNode* preferred(const xmlNode* parent, const char* name, const std::string& id) {
    const xmlNode* first = nullptr;
    for (const xmlNode* c = parent->children; c; c = c->next) {
        if (!named(c, name)) continue;
        if (!first) first = c;
        if (!id.empty() && attribute(c, "publicID") == id) return c;
    }
    return first;
}

// The last part of a resource identifier: what follows its last "/", "=",
// "?", "#" or ":".
std::string last_part(const std::string& id) {
    const size_t at = id.find_last_of("/=?#:");
    return at == std::string::npos ? id : id.substr(at + 1);
}

bool quakeml_event(const xmlNode* ev, FeedEvent& e) {
    e.id = attribute(ev, "publicID");
    // ANSS (USGS) services name the network and its code as attributes.
    const std::string source = attribute(ev, "eventsource", "anss.org/xmlns/catalog");
    const std::string code = attribute(ev, "eventid", "anss.org/xmlns/catalog");
    // The two attributes are used as a pair. Without an event id attribute the code is the tail of
    // publicID and the network is the agency that created the event.
    if (!code.empty()) {
        e.net = source;
        e.code = code;
    } else {
        e.code = last_part(e.id);
        e.net = content_of(child(child(ev, "creationInfo"), "agencyID"));
    }
    if (e.id.empty() && !e.code.empty()) e.id = e.net + e.code;
    if (e.id.empty()) return false;
    e.ids = {e.id};
    // The second id is network plus code, the same form the GeoJSON fallback makes, so the event
    // can also be recognised by it. It is added only when the attributes named a code and it
    // differs from `id`.
    if (!code.empty() && e.net + e.code != e.id) e.ids.push_back(e.net + e.code);

    e.type = content_of(child(ev, "type"));
    e.deleted = e.type == "not existing";
    const xmlNode* origin = preferred(ev, "origin", content_of(child(ev, "preferredOriginID")));
    const xmlNode* mag = preferred(ev, "magnitude", content_of(child(ev, "preferredMagnitudeID")));
    if (origin) {
        e.time_ms = read_iso_time_ms(content_of(child(child(origin, "time"), "value")));
        e.latitude = quantity(origin, "latitude");
        e.longitude = quantity(origin, "longitude");
        if (auto d = quantity(origin, "depth")) e.depth_km = *d / 1000.0;  // metres
        e.status = content_of(child(origin, "evaluationStatus"));
        // The evaluation status is preferred; the mode is only read when the origin has no status.
        if (e.status.empty()) e.status = content_of(child(origin, "evaluationMode"));
        // A last resort for the network. It comes after the ids were built, so it does not alter
        // them.
        if (e.net.empty()) e.net = content_of(child(child(origin, "creationInfo"), "agencyID"));
    }
    if (mag) {
        e.magnitude = quantity(mag, "mag");
        e.magnitude_type = content_of(child(mag, "type"));
    }
    // The latest creation time of the event, its origin and its magnitude.
    for (const xmlNode* n : {ev, origin, mag}) {
        if (!n) continue;
        // value_or(*t) lets the first time found compare with itself, so no start value is needed.
        // With 1000 for the event, 3000 for the origin and 2000 for the magnitude the result is
        // 3000; elements without a time are passed over.
        if (auto t = creation_time(n)) e.updated_ms = std::max(e.updated_ms.value_or(*t), *t);
    }
    // The place: a description of type "region name" (FDSN) or "earthquake
    // name" (ANSS), else the first description.
    std::string first_text;
    for (const xmlNode* c = ev->children; c; c = c->next) {
        if (!named(c, "description")) continue;
        const std::string text = content_of(child(c, "text"));
        const std::string type = content_of(child(c, "type"));
        // Remembers the first description that has text, for use when no named type turns up or
        // the one that does is empty.
        if (first_text.empty()) first_text = text;
        if (type == "earthquake name" || type == "region name") {
            e.place = text;
            break;
        }
    }
    if (e.place.empty()) e.place = first_text;
    return true;
}

void ignore_xml_error(void*, const char*, ...) {}
void ignore_structured_error(void*, xmlErrorPtr) {}

}  // namespace

// Only a guess from one character: the readers still decide whether the text really is a feed.
FeedFormat detect_feed_format(std::string_view text) {
    text = skip_lead(text);
    if (text.empty()) return FeedFormat::kUnknown;
    if (text[0] == '{') return FeedFormat::kGeoJson;
    if (text[0] == '<') return FeedFormat::kQuakeMl;
    return FeedFormat::kUnknown;
}

FeedParseResult parse_feed(std::string_view text) {
    switch (detect_feed_format(text)) {
        case FeedFormat::kGeoJson:
            return parse_geojson_feed(text);
        case FeedFormat::kQuakeMl:
            return parse_quakeml_feed(text);
        default: {
            FeedParseResult r;
            r.error = text.empty() ? "empty" : "neither GeoJSON nor QuakeML";
            return r;
        }
    }
}

FeedParseResult parse_geojson_feed(std::string_view text) {
    FeedParseResult r;
    r.format = FeedFormat::kGeoJson;
    std::string fixed;
    text = valid_utf8(skip_lead(text), fixed);
    DepthCheck check;
    // This pass builds nothing; it must succeed before json::parse below may create the nested
    // document.
    if (!json::sax_parse(text.begin(), text.end(), &check)) {
        if (check.too_deep())
            r.error = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        else
            r.error = "broken JSON at byte " + std::to_string(check.position());
        return r;
    }
    // The last argument turns exceptions off, so a failure comes back as a discarded value and is
    // tested next.
    const json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) {
        r.error = "broken JSON";
        return r;
    }
    const std::string type = text_member(doc, "type");
    if (type == "Feature") {
        FeedEvent e;
        if (geojson_event(doc, e))
            r.events.push_back(std::move(e));
        else
            ++r.skipped;
    } else if (type == "FeatureCollection") {
        const json* features = member(doc, "features");
        if (!features || !features->is_array()) {
            r.error = "a FeatureCollection without a \"features\" list";
            return r;
        }
        // A bad entry is only counted, so it does not cost the good ones beside it. An empty list
        // is a valid feed with no events.
        for (const json& f : *features) {
            FeedEvent e;
            if (geojson_event(f, e))
                r.events.push_back(std::move(e));
            else
                ++r.skipped;
        }
    } else {
        r.error = "JSON that is not a GeoJSON FeatureCollection";
        return r;
    }
    r.ok = true;
    return r;
}

FeedParseResult parse_quakeml_feed(std::string_view text) {
    FeedParseResult r;
    r.format = FeedFormat::kQuakeMl;
    // xmlReadMemory takes the length as an int, so a longer text has to be refused before the
    // cast.
    if (text.size() > static_cast<size_t>(INT32_MAX)) {
        r.error = "too large";
        return r;
    }
    // By default libxml2 prints its errors to stderr. The handlers belong to the library's own
    // state, not to this document, and stay set after the return.
    xmlSetGenericErrorFunc(nullptr, ignore_xml_error);
    xmlSetStructuredErrorFunc(nullptr, ignore_structured_error);
    // No network, no external entities, no entity expansion beyond the
    // parser's own limits.
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "feed.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        // The error record belongs to libxml2, so the line number is copied into the message
        // before the record is reset.
        const xmlError* err = xmlGetLastError();
        r.error = "broken XML";
        if (err && err->line > 0) r.error += " at line " + std::to_string(err->line);
        xmlResetLastError();
        return r;
    }
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (!named(root, "quakeml")) {
        r.error = "XML that is not QuakeML";
        xmlFreeDoc(doc);
        return r;
    }
    // The events copy their texts out of the tree, so nothing in `r` points into it when it is
    // freed after the loop. Each way out from here on must free `doc` once.
    for (const xmlNode* params = root->children; params; params = params->next) {
        if (!named(params, "eventParameters")) continue;
        for (const xmlNode* ev = params->children; ev; ev = ev->next) {
            if (!named(ev, "event")) continue;
            FeedEvent e;
            if (quakeml_event(ev, e))
                r.events.push_back(std::move(e));
            else
                ++r.skipped;
        }
    }
    xmlFreeDoc(doc);
    r.ok = true;
    return r;
}

// Fixes the form argument, so the times of both feed formats are read by the same rules.
std::optional<int64_t> read_iso_time_ms(std::string_view s) {
    return read_iso_time_ms(s, kFeedTimeForm);
}

}  // namespace kestra
