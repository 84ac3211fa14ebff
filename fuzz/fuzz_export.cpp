// Replays arbitrary bytes as a list data file, in pieces, and writes the
// events in both of kexport's forms: the GeoJSON must parse, with one
// feature per event, in the order and with the ids of the monitor's own
// load of the same bytes (every day kept, a list roomier than the input);
// the CSV must have a row per event and be UTF-8 throughout.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "core/list_file.h"
#include "core/list_replay.h"
#include "core/list_settings.h"
#include "core/quake_list.h"
#include "tools/kexport/export_format.h"

namespace {

class StringSink final : public kestra::kexport::TextSink {
  public:
    bool write(const std::string& text) override {
        all += text;
        return true;
    }
    std::string all;
};

// The rows of a CSV text: line ends outside quotes.
size_t csv_rows(const std::string& text) {
    size_t rows = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (!quoted && text[i] == '\n') ++rows;
    }
    if (quoted) std::abort();
    return rows;
}

// Every sequence a lead byte and its continuation bytes, none overlong,
// no surrogates, nothing past U+10FFFF.
bool well_formed_utf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0 || i + static_cast<size_t>(n) >= text.size() + (n == 0 ? 1 : 0)) {
            if (n != 0) return false;
        }
        uint32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= n; ++k) {
            if (i + static_cast<size_t>(k) >= text.size()) return false;
            const auto d = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((d >> 6) != 2) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<size_t>(n) + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestra;
    static std::string path = [] {
        std::string p = "/tmp/kestra-fuzz-export-" + std::to_string(getpid()) + ".dat";
        std::atexit([] {
            std::remove(("/tmp/kestra-fuzz-export-" + std::to_string(getpid()) + ".dat").c_str());
        });
        return p;
    }();
    if (size == 0) return 0;
    // The first byte picks the size of the pieces the bytes come in.
    const size_t piece = 1 + data[0] % 97;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    ListReplay replay;
    for (size_t at = 0; at < text.size(); at += piece)
        replay.take_bytes(std::string_view(text).substr(at, piece));
    replay.finish_input();

    StringSink geojson;
    StringSink csv;
    if (!kexport::write_export(replay, {}, kexport::Format::kGeoJson, geojson)) std::abort();
    if (!kexport::write_export(replay, {}, kexport::Format::kCsv, csv)) std::abort();
    const nlohmann::json doc = nlohmann::json::parse(geojson.all);
    const auto& features = doc.at("features");
    if (features.size() != replay.count()) std::abort();
    if (csv_rows(csv.all) != replay.count() + 1) std::abort();
    if (!well_formed_utf8(csv.all)) std::abort();

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    QuakeList list;
    DataFile data_file;
    list.set_history_length(-1);
    // No input of the fuzzer holds more events than this.
    list.set_requested_capacity(256);
    data_file.set_load_progress(nullptr);
    if (!data_file.set_data_file_name(path)) return 0;
    const int n = load_quake_list(list, data_file);
    if (n != static_cast<int>(replay.count())) std::abort();
    const auto events = replay.events();
    for (int i = 0; i < n; ++i) {
        const QuakeRecord& r = list.record(i);
        const QuakeRecord& e = events[static_cast<size_t>(i)]->record;
        if (!(event_key(r) == event_key(e)) || r.time != e.time ||
            r.second_offset != e.second_offset) {
            std::abort();
        }
        if (features[static_cast<size_t>(i)].at("properties").at("kind").get<std::string>() !=
            std::string(1, r.kind)) {
            std::abort();
        }
    }
    return 0;
}
