#include "export_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>
#include <system_error>
#include <thread>

#include "core/calendar.h"
#include "core/text_code.h"

namespace kestra::kexport {

namespace {

using nlohmann::json;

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

// Whether column M of the event's line is its magnitude type: only the
// event message puts it there.
bool has_magnitude_type(const ReplayedEvent& e) {
    return e.record.kind == 'E' && e.magnitude_type != kMagnitudeTypeExempt;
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
        // Column M of a centroid line holds a digit of another value.
        if (has_magnitude_type(e)) set_letter(f.mag_type, static_cast<char>(e.magnitude_type));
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

size_t iso_time(const QuakeRecord& r, char* out) {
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
    char* text = out;
    std::memcpy(text, "0000-00-00T00:00:00.0Z", 22);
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
    return 22;
}

// A row is put together in a buffer on the stack and appended at once.
// Every field but the note is short: an id of 10 characters is at most 30
// bytes of UTF-8.
class Row {
  public:
    void put(char c) { *p_++ = c; }
    void put(std::string_view text) {
        std::memcpy(p_, text.data(), text.size());
        p_ += text.size();
    }
    void put_int(int64_t v) {
        auto res = std::to_chars(p_, p_ + 24, v);
        p_ = res.ptr;
    }
    // A value already rounded to `decimals` (1 or 4) places, as "%.*f"
    // shows it: its digits as a whole number with the point put in.
    void put_fixed(double v, int decimals) {
        const int64_t scale = decimals == 1 ? 10 : 10000;
        int64_t n = std::llround(v * static_cast<double>(scale));
        if (n < 0) {
            put('-');
            n = -n;
        }
        put_int(n / scale);
        put('.');
        char digits[8];
        int64_t f = n % scale;
        for (int i = decimals - 1; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + f % 10);
            f /= 10;
        }
        put(std::string_view(digits, static_cast<size_t>(decimals)));
    }
    // A field as RFC 4180 has it: quoted (quotes doubled) when it holds a
    // comma, a quote or a line end.
    void put_text(std::string_view text) {
        if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
            put(text);
            return;
        }
        put('"');
        for (char c : text) {
            if (c == '"') put('"');
            put(c);
        }
        put('"');
    }
    void append_to(std::string& out) {
        out.append(buffer_, static_cast<size_t>(p_ - buffer_));
        p_ = buffer_;
    }

  private:
    char buffer_[1024];
    char* p_ = buffer_;
};

// The note may be long: quoted in the output string itself.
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
    Row row;
    char time[24];
    row.put(std::string_view(time, iso_time(e.record, time)));
    row.put(',');
    row.put_fixed(f.latitude, 4);
    row.put(',');
    row.put_fixed(f.longitude, 4);
    row.put(',');
    if (f.depth) row.put_fixed(*f.depth, 1);
    row.put(',');
    if (f.magnitude) row.put_fixed(*f.magnitude, 1);
    row.put(',');
    row.put_text(f.mag_type);
    row.put(',');
    row.put(kTypeNames[kind_index(e.record.kind)]);
    row.put(',');
    row.put(e.record.kind);
    row.put(',');
    row.put_text(f.id);
    row.put(',');
    row.put_text(f.net);
    row.put(',');
    row.put_text(f.code);
    row.put(',');
    row.put_text(f.version);
    for (int i = 0; i < kLineQualityCount; ++i) {
        row.put(',');
        if (f.quality_known[i]) row.put_int(f.quality[i]);
    }
    row.put(',');
    row.put_text(f.loc_method);
    row.put(',');
    if (f.size) row.put_fixed(*f.size, 1);
    row.put(',');
    row.append_to(out);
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

    // A value serialized once, to be written again and again.
    static std::string serialized(const json& value) {
        std::string s;
        nlohmann::detail::serializer<json> ser(nlohmann::detail::output_adapter<char>(s), ' ',
                                               nlohmann::detail::error_handler_t::replace);
        ser.dump(value, false, false, 0);
        return s;
    }
    // A name: `"name":`.
    static std::string name(const char* name) { return serialized(json(name)) + ":"; }
    // The serialized form of the text now in the buffer's end, from `from`.
    size_t size() const { return out_.size(); }
    std::string_view since(size_t from) const { return std::string_view(out_).substr(from); }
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
    // Values that are the same in many features, serialized once.
    std::string feature_value, point_value, null_value;
    std::string type_values[3], kind_values[3];
    std::string letters[256];  // a one-character field by its byte ("" for none: null)

    FeatureNames() {
        feature_value = JsonOut::serialized("Feature");
        point_value = JsonOut::serialized("Point");
        null_value = JsonOut::serialized(nullptr);
        for (int k = 0; k < 3; ++k) {
            type_values[k] = JsonOut::serialized(kTypeNames[k]);
            kind_values[k] = JsonOut::serialized(std::string(1, "ECG"[k]));
        }
        for (int b = 0; b < 256; ++b) {
            std::string text;
            set_letter(text, static_cast<char>(b));
            letters[b] = text.empty() ? null_value : JsonOut::serialized(text);
        }
        type = JsonOut::name("type");
        id = JsonOut::name("id");
        geometry = JsonOut::name("geometry");
        coordinates = JsonOut::name("coordinates");
        properties = JsonOut::name("properties");
        mag = JsonOut::name("mag");
        place = JsonOut::name("place");
        time = JsonOut::name("time");
        ptype = type;
        pid = id;
        net = JsonOut::name("net");
        code = JsonOut::name("code");
        mag_type = JsonOut::name("magType");
        kind = JsonOut::name("kind");
        version = JsonOut::name("version");
        for (int i = 0; i < kLineQualityCount; ++i) quality[i] = JsonOut::name(kQualityNames[i]);
        loc_method = JsonOut::name("locMethod");
        size = JsonOut::name("size");
    }
};

void put_feature(JsonOut& j, const FeatureNames& n, const ReplayedEvent& e, const Fields& f) {
    const QuakeRecord& r = e.record;
    const int kind = kind_index(r.kind);
    j.raw("{");
    j.raw(n.type);
    j.raw(n.feature_value);
    j.raw(",");
    j.raw(n.id);
    const size_t id_at = j.size();
    j.text(f.id);
    // The id again below, as the library wrote it here.
    const std::string_view id_text = j.since(id_at);
    char id_copy[128];
    const size_t id_size = std::min(id_text.size(), sizeof id_copy);
    std::memcpy(id_copy, id_text.data(), id_size);
    j.raw(",");
    j.raw(n.geometry);
    j.raw("{");
    j.raw(n.type);
    j.raw(n.point_value);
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
    const size_t mag_at = j.size();
    if (f.magnitude)
        j.number(*f.magnitude);
    else
        j.raw(n.null_value);
    // The size of an earthquake is its magnitude: the same text below.
    char mag_copy[32];
    const std::string_view mag_text = j.since(mag_at);
    const bool size_is_mag = f.magnitude && f.size && mag_text.size() <= sizeof mag_copy;
    if (size_is_mag) std::memcpy(mag_copy, mag_text.data(), mag_text.size());
    const size_t mag_size = mag_text.size();
    j.raw(",");
    j.raw(n.place);
    if (f.place.empty())
        j.raw(n.null_value);
    else
        j.text(f.place);
    j.raw(",");
    j.raw(n.time);
    j.integer(event_unix_ms(r));
    j.raw(",");
    j.raw(n.ptype);
    j.raw(n.type_values[kind]);
    j.raw(",");
    j.raw(n.pid);
    if (id_size == id_text.size())
        j.raw(std::string_view(id_copy, id_size));
    else
        j.text(f.id);
    j.raw(",");
    j.raw(n.net);
    j.optional_text(f.net);
    j.raw(",");
    j.raw(n.code);
    j.optional_text(f.code);
    j.raw(",");
    j.raw(n.mag_type);
    j.raw(has_magnitude_type(e) ? n.letters[e.magnitude_type] : n.null_value);
    j.raw(",");
    j.raw(n.kind);
    j.raw(n.kind_values[kind]);
    j.raw(",");
    j.raw(n.version);
    j.raw(n.letters[static_cast<unsigned char>(r.version)]);
    for (int i = 0; i < kLineQualityCount; ++i) {
        j.raw(",");
        j.raw(n.quality[i]);
        if (f.quality_known[i])
            j.integer(f.quality[i]);
        else
            j.raw(n.null_value);
    }
    j.raw(",");
    j.raw(n.loc_method);
    j.raw(r.kind == 'G' ? n.null_value : n.letters[static_cast<unsigned char>(r.location_method)]);
    j.raw(",");
    j.raw(n.size);
    if (size_is_mag)
        j.raw(std::string_view(mag_copy, mag_size));
    else if (f.size)
        j.number(*f.size);
    else
        j.raw(n.null_value);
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
    char text[24];
    return std::string(text, iso_time(r, text));
}

namespace {

// The events are written in blocks of this many, several blocks at a time
// on threads of their own, each into its own buffer; the buffers go out in
// order.
constexpr size_t kBlockEvents = 8192;

// One block: its events' rows or features, each feature after ",\n".
void write_block(const ListReplay& replay, const Selection& selection, Format format,
                 const FeatureNames& names, const ReplayedEvent* const* events, size_t n,
                 std::string& out) {
    out.clear();
    Fields f;
    if (format == Format::kCsv) {
        for (size_t i = 0; i < n; ++i) {
            if (!selected(*events[i], selection)) continue;
            fill(*events[i], replay, f);
            put_csv_row(out, *events[i], f);
        }
        return;
    }
    JsonOut j(out);
    for (size_t i = 0; i < n; ++i) {
        if (!selected(*events[i], selection)) continue;
        fill(*events[i], replay, f);
        j.raw(",\n");
        put_feature(j, names, *events[i], f);
    }
}

size_t writer_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return std::clamp<size_t>(n, 1, 8);
}

}  // namespace

bool write_export(const ListReplay& replay, const Selection& selection, Format format,
                  TextSink& sink) {
    const std::vector<const ReplayedEvent*> events = replay.events();
    const FeatureNames names;
    std::string head;
    if (format == Format::kCsv) {
        head = kCsvHeader;
    } else {
        head = "{" + names.type + JsonOut::serialized("FeatureCollection") + "," +
               JsonOut::name("features") + "[";
    }
    if (!sink.write(head)) return false;

    const size_t threads = events.size() > kBlockEvents ? writer_threads() : 1;
    const size_t round = threads * kBlockEvents;
    // While one round of blocks goes out, the threads write the next.
    std::vector<std::string> ready(threads), making(threads);
    std::vector<std::thread> helpers;
    auto start_round = [&](size_t start) {
        helpers.clear();
        for (size_t t = 0; t < threads; ++t) {
            const size_t from = start + t * kBlockEvents;
            if (from >= events.size()) {
                making[t].clear();
                continue;
            }
            const size_t n = std::min(kBlockEvents, events.size() - from);
            auto make_block = [&, from, n, t] {
                // Its own string while it writes: the strings of the
                // vector share cache lines.
                std::string text;
                text.swap(making[t]);
                write_block(replay, selection, format, names, events.data() + from, n, text);
                text.swap(making[t]);
            };
            try {
                helpers.emplace_back(make_block);
            } catch (const std::system_error&) {
                // No thread to be had (the process limit): written here.
                make_block();
            }
        }
    };
    auto finish_round = [&] {
        for (std::thread& h : helpers) h.join();
        helpers.clear();
        ready.swap(making);
    };
    bool first = true;
    bool ok = true;
    start_round(0);
    finish_round();
    for (size_t start = round;; start += round) {
        const bool more = start < events.size();
        if (more) start_round(start);
        for (std::string& b : ready) {
            if (!ok || b.empty()) continue;
            // The first feature has no comma before it.
            if (format == Format::kGeoJson && first) b.erase(0, 1);
            first = false;
            ok = sink.write(b);
        }
        if (!more) break;
        finish_round();
        if (!ok) return false;
    }
    if (!ok) return false;
    return sink.write(format == Format::kCsv ? std::string() : std::string("\n]}\n"));
}

}  // namespace kestra::kexport
