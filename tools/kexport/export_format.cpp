#include "export_format.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/calendar.h"
#include "core/text_code.h"

namespace kestra::kexport {

namespace {

using nlohmann::json;

// The text is handed to the sink in pieces of about this size.
constexpr size_t kPiece = size_t{1} << 20;

const char* const kTypeNames[3] = {"earthquake", "centroid", "ground motion"};
const char* const kQualityNames[kLineQualityCount] = {"Nst",  "Nph", "Dmin", "Rmss", "Erhz",
                                                      "Erzz", "Gp",  "Nm",   "Em"};

int kind_index(char kind) {
    return kind == 'C' ? 1 : kind == 'G' ? 2 : 0;
}

// A value rounded to `scale` (10 or 10000) as a decimal text of it would
// show it; never -0.
double rounded(double v, double scale) {
    return std::round(v * scale) / scale + 0.0;
}

// The fields of one event as both forms write them.
struct Fields {
    double latitude = 0;
    double longitude = 0;
    std::optional<double> depth;
    std::optional<double> magnitude;
    std::optional<double> size;
    std::string mag_type;  // empty: unknown
    std::string id, net, code, version, loc_method, place;
    bool quality_known[kLineQualityCount] = {};
    int quality[kLineQualityCount] = {};
};

// Code page 437 text as UTF-8, appended; plain ASCII as it is.
void append_utf8(std::string& out, std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            out.append(cp437_to_utf8(text));
            return;
        }
    }
    out.append(text);
}

// The event number or network code of an id without its padding blanks.
void set_trimmed(std::string& out, const char* text, size_t n) {
    size_t a = 0;
    while (a < n && (text[a] == ' ' || text[a] == '\0')) ++a;
    while (n > a && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    out.clear();
    append_utf8(out, std::string_view(text + a, n - a));
}

// A one-character field: empty for none (0) or a blank.
void set_letter(std::string& out, char c) {
    out.clear();
    if (c == 0 || c == ' ') return;
    append_utf8(out, std::string_view(&c, 1));
}

void fill(const ReplayedEvent& e, const ListReplay& replay, Fields& f) {
    const QuakeRecord& r = e.record;
    const char kind = r.kind;
    f.latitude = rounded(e.latitude, 1e4);
    f.longitude = rounded(e.longitude, 1e4);
    f.depth.reset();
    if (e.depth > -99.95) f.depth = rounded(e.depth, 10);
    f.magnitude.reset();
    f.size.reset();
    const bool magnitude_known = e.magnitude >= -9.0;
    if (magnitude_known) f.size = rounded(e.magnitude, 10);
    f.mag_type.clear();
    if (kind != 'G') {
        if (magnitude_known) f.magnitude = f.size;
        if (e.magnitude_type != kMagnitudeTypeExempt)
            set_letter(f.mag_type, static_cast<char>(e.magnitude_type));
    }
    set_trimmed(f.code, r.id, 8);
    set_trimmed(f.net, r.id + 8, 2);
    f.id.assign(f.net).append(f.code);
    if (kind == 'C') f.id.append("-C");
    if (kind == 'G') f.id.append("-G");
    set_letter(f.version, r.version);
    set_letter(f.loc_method, kind == 'G' ? '\0' : r.location_method);
    // The quality columns are those of the event message; the tails of
    // centroid and ground-motion lines hold other values there.
    const bool event_line = e.line_type == 'E' || e.line_type == '0';
    for (int i = 0; i < kLineQualityCount; ++i) {
        f.quality_known[i] = event_line && e.quality[i] != kUnknownInt;
        f.quality[i] = e.quality[i];
    }
    f.place.clear();
    append_utf8(f.place, replay.note_of(e));
}

// --- CSV -------------------------------------------------------------------

void append_iso_time(std::string& out, const QuakeRecord& r) {
    const int64_t minutes = r.time;
    int64_t day = minutes / 1440;
    int64_t minute_of_day = minutes % 1440;
    if (minute_of_day < 0) {
        minute_of_day += 1440;
        --day;
    }
    const CalendarDate d = date_from_julian_day(static_cast<int32_t>(kJulianDay1989_12_31 + day));
    const int second = r.second_offset / 1000;
    const int tenths = r.second_offset % 1000 / 100;
    // yyyy-mm-ddThh:mm:ss.tZ
    char text[24] = "0000-00-00T00:00:00.0Z";
    auto two = [&](int at, int v) {
        text[at] = static_cast<char>('0' + v / 10 % 10);
        text[at + 1] = static_cast<char>('0' + v % 10);
    };
    if (d.year >= 0 && d.year <= 9999) {
        two(0, d.year / 100);
        two(2, d.year % 100);
    }
    two(5, d.month + 1);
    two(8, d.day);
    two(11, static_cast<int>(minute_of_day / 60));
    two(14, static_cast<int>(minute_of_day % 60));
    two(17, second);
    text[20] = static_cast<char>('0' + tenths);
    out.append(text, 22);
}

void put_fixed(std::string& out, double v, int decimals) {
    char text[64];
    auto res = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    out.append(text, res.ptr);
}

void put_int(std::string& out, int64_t v) {
    char text[24];
    auto res = std::to_chars(text, text + sizeof text, v);
    out.append(text, res.ptr);
}

// A field as RFC 4180 has it: quoted (quotes doubled) when it holds a
// comma, a quote or a line end.
void put_csv_text(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

const char kCsvHeader[] =
    "time,latitude,longitude,depth,mag,magType,type,kind,id,net,code,version,"
    "Nst,Nph,Dmin,Rmss,Erhz,Erzz,Gp,Nm,Em,locMethod,size,place\r\n";

void put_csv_row(std::string& out, const ReplayedEvent& e, const Fields& f) {
    append_iso_time(out, e.record);
    out.push_back(',');
    put_fixed(out, f.latitude, 4);
    out.push_back(',');
    put_fixed(out, f.longitude, 4);
    out.push_back(',');
    if (f.depth) put_fixed(out, *f.depth, 1);
    out.push_back(',');
    if (f.magnitude) put_fixed(out, *f.magnitude, 1);
    out.push_back(',');
    put_csv_text(out, f.mag_type);
    out.push_back(',');
    out.append(kTypeNames[kind_index(e.record.kind)]);
    out.push_back(',');
    out.push_back(e.record.kind);
    out.push_back(',');
    put_csv_text(out, f.id);
    out.push_back(',');
    put_csv_text(out, f.net);
    out.push_back(',');
    put_csv_text(out, f.code);
    out.push_back(',');
    put_csv_text(out, f.version);
    for (int i = 0; i < kLineQualityCount; ++i) {
        out.push_back(',');
        if (f.quality_known[i]) put_int(out, f.quality[i]);
    }
    out.push_back(',');
    put_csv_text(out, f.loc_method);
    out.push_back(',');
    if (f.size) put_fixed(out, *f.size, 1);
    out.push_back(',');
    put_csv_text(out, f.place);
    out.append("\r\n");
}

// --- GeoJSON ----------------------------------------------------------------

// Every name and value goes through the JSON library's own serializer,
// into one buffer that is handed on in pieces; only the punctuation
// between them is written here.  One serializer and one value of each type
// are reused, so a feature costs no allocation.
class JsonOut {
  public:
    explicit JsonOut(std::string& out)
        : out_(out),
          serializer_(nlohmann::detail::output_adapter<char>(out), ' ',
                      nlohmann::detail::error_handler_t::replace),
          text_(json::value_t::string) {}

    // A name, serialized once and kept: `"name":`.
    std::string name(const char* name) {
        std::string s;
        nlohmann::detail::serializer<json> ser(nlohmann::detail::output_adapter<char>(s), ' ');
        ser.dump(json(name), false, false, 0);
        return s + ":";
    }
    void raw(std::string_view text) { out_.append(text); }
    void number(double v) {
        number_ = v;
        dump(number_);
    }
    void integer(int64_t v) {
        integer_ = v;
        dump(integer_);
    }
    void text(std::string_view v) {
        text_.get_ref<std::string&>().assign(v);
        dump(text_);
    }
    void null() { dump(null_); }
    void optional_number(const std::optional<double>& v) {
        if (v)
            number(*v);
        else
            null();
    }
    void optional_text(const std::string& v) {
        if (v.empty())
            null();
        else
            text(v);
    }

  private:
    void dump(const json& j) { serializer_.dump(j, false, false, 0); }

    std::string& out_;
    nlohmann::detail::serializer<json> serializer_;
    json number_ = 0.0;
    json integer_ = int64_t{0};
    json text_;
    json null_ = nullptr;
};

struct FeatureNames {
    std::string type, id, geometry, coordinates, properties;
    std::string mag, place, time, ptype, pid, net, code, mag_type, kind, version, loc_method, size;
    std::string quality[kLineQualityCount];
    std::string feature_value, point_value;

    explicit FeatureNames(JsonOut& j) {
        type = j.name("type");
        id = j.name("id");
        geometry = j.name("geometry");
        coordinates = j.name("coordinates");
        properties = j.name("properties");
        mag = j.name("mag");
        place = j.name("place");
        time = j.name("time");
        ptype = type;
        pid = id;
        net = j.name("net");
        code = j.name("code");
        mag_type = j.name("magType");
        kind = j.name("kind");
        version = j.name("version");
        for (int i = 0; i < kLineQualityCount; ++i) quality[i] = j.name(kQualityNames[i]);
        loc_method = j.name("locMethod");
        size = j.name("size");
    }
};

void put_feature(JsonOut& j, const FeatureNames& n, const ReplayedEvent& e, const Fields& f) {
    const QuakeRecord& r = e.record;
    j.raw("{");
    j.raw(n.type);
    j.text("Feature");
    j.raw(",");
    j.raw(n.id);
    j.text(f.id);
    j.raw(",");
    j.raw(n.geometry);
    j.raw("{");
    j.raw(n.type);
    j.text("Point");
    j.raw(",");
    j.raw(n.coordinates);
    j.raw("[");
    j.number(f.longitude);
    j.raw(",");
    j.number(f.latitude);
    if (f.depth) {
        j.raw(",");
        j.number(*f.depth);
    }
    j.raw("]},");
    j.raw(n.properties);
    j.raw("{");
    j.raw(n.mag);
    j.optional_number(f.magnitude);
    j.raw(",");
    j.raw(n.place);
    j.optional_text(f.place);
    j.raw(",");
    j.raw(n.time);
    j.integer(event_unix_ms(r));
    j.raw(",");
    j.raw(n.ptype);
    j.text(kTypeNames[kind_index(r.kind)]);
    j.raw(",");
    j.raw(n.pid);
    j.text(f.id);
    j.raw(",");
    j.raw(n.net);
    j.optional_text(f.net);
    j.raw(",");
    j.raw(n.code);
    j.optional_text(f.code);
    j.raw(",");
    j.raw(n.mag_type);
    j.optional_text(f.mag_type);
    j.raw(",");
    j.raw(n.kind);
    j.text(std::string_view(&r.kind, 1));
    j.raw(",");
    j.raw(n.version);
    j.optional_text(f.version);
    for (int i = 0; i < kLineQualityCount; ++i) {
        j.raw(",");
        j.raw(n.quality[i]);
        if (f.quality_known[i])
            j.integer(f.quality[i]);
        else
            j.null();
    }
    j.raw(",");
    j.raw(n.loc_method);
    j.optional_text(f.loc_method);
    j.raw(",");
    j.raw(n.size);
    j.optional_number(f.size);
    j.raw("}}");
}

}  // namespace

bool selected(const ReplayedEvent& e, const Selection& s) {
    if (!s.kinds[kind_index(e.record.kind)]) return false;
    const int64_t t = event_unix_ms(e.record);
    if (s.since_ms && t < *s.since_ms) return false;
    if (s.until_ms && t >= *s.until_ms) return false;
    // As the list's minimum magnitude: an event of unknown magnitude is
    // left out, one whose magnitude type exempts it (ground-motion points)
    // is not.
    if (s.minimum_magnitude && e.magnitude_type != kMagnitudeTypeExempt &&
        !(e.magnitude + 1e-9 >= *s.minimum_magnitude)) {
        return false;
    }
    if (s.bbox[0]) {
        const double west = *s.bbox[0], south = *s.bbox[1], east = *s.bbox[2], north = *s.bbox[3];
        if (e.latitude < south || e.latitude > north) return false;
        const bool inside = west <= east ? (e.longitude >= west && e.longitude <= east)
                                         : (e.longitude >= west || e.longitude <= east);
        if (!inside) return false;
    }
    return true;
}

std::string iso_time(const QuakeRecord& r) {
    std::string s;
    append_iso_time(s, r);
    return s;
}

bool write_export(const ListReplay& replay, const Selection& selection, Format format,
                  TextSink& sink) {
    std::string out;
    out.reserve(kPiece + 4096);
    Fields f;
    const std::vector<const ReplayedEvent*> events = replay.events();
    if (format == Format::kCsv) {
        out.append(kCsvHeader);
        for (const ReplayedEvent* e : events) {
            if (!selected(*e, selection)) continue;
            fill(*e, replay, f);
            put_csv_row(out, *e, f);
            if (out.size() >= kPiece) {
                if (!sink.write(out)) return false;
                out.clear();
            }
        }
        return sink.write(out);
    }
    JsonOut j(out);
    const FeatureNames names(j);
    j.raw("{");
    j.raw(names.type);
    j.text("FeatureCollection");
    j.raw(",");
    j.raw(j.name("features"));
    j.raw("[");
    bool first = true;
    for (const ReplayedEvent* e : events) {
        if (!selected(*e, selection)) continue;
        fill(*e, replay, f);
        j.raw(first ? "\n" : ",\n");
        first = false;
        put_feature(j, names, *e, f);
        if (out.size() >= kPiece) {
            if (!sink.write(out)) return false;
            out.clear();
        }
    }
    j.raw("\n]}\n");
    return sink.write(out);
}

}  // namespace kestra::kexport
