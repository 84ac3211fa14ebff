// kexport run as a user runs it, its output read back by readers that are
// not its own: Python's csv and json modules, GDAL's ogrinfo, and the JSON
// library's parser; the events checked against values worked out by hand
// and against the monitor's own load of the same file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/list_file.h"
#include "core/list_settings.h"
#include "core/quake_list.h"
#include "core/text_code.h"
#include "list_replay_files.h"
#include "list_test_support.h"
#include "tests/support/program_run.h"

extern char** environ;

namespace kestra {
namespace {

namespace fs = std::filesystem;
using testsupport::quoted;
using testsupport::read_file;
using testsupport::RunResult;
using testsupport::write_file;

// One line of the data file, built through the monitor's own writer.
struct Line {
    char type = 'E';
    const char* id = "00000001CI";
    char version = 'A';
    int year = 2024, month = 1, day = 1, hour = 0, minute = 0;
    double seconds = 0;
    double latitude = 0, longitude = 0;
    double depth = kUnknownReal, magnitude = kUnknownReal;
    std::string source;
    std::string note;
};

std::string line_of(const Line& l) {
    QuakeEvent e = blank_event();
    e.line_type = l.type;
    e.line_type2 = ' ';
    e.kind = l.type == 'C' ? 'C' : l.type == 'G' ? 'G' : 'E';
    std::memcpy(e.id, l.id, 10);
    e.version = l.version;
    e.gmt.year = int16_t(l.year - 1900);
    e.gmt.month = int16_t(l.month - 1);
    e.gmt.day = int16_t(l.day);
    e.gmt.hour = int16_t(l.hour);
    e.gmt.minute = int16_t(l.minute);
    e.gmt.second = int16_t(l.seconds);
    e.milliseconds = int16_t(std::lround((l.seconds - int(l.seconds)) * 1000));
    e.latitude = l.latitude;
    e.longitude = l.longitude;
    e.depth = l.depth;
    e.magnitude = l.magnitude;
    e.source = l.source;
    if (!l.note.empty()) e.note = l.note;
    return format_event_line(e);
}

// A ground-motion message tail with its amplitude where the reader takes it.
std::string ground_motion_tail(int amplitude) {
    std::string tail = "G" + std::string(62, ' ');
    char text[8];
    std::snprintf(text, sizeof text, "%5d", amplitude);
    tail.replace(56, 5, text);
    return tail;
}

// An event message tail with quality values: Nst 12, Nph 34, Dmin 56,
// Rmss 7, Erhz 8, Erzz 9, Gp 10, M "l", Nm 3, Em 2, L "H".
std::string event_tail() {
    std::string tail(49, ' ');
    tail[0] = 'E';
    tail.append(" 12 34  56   7   8   910l 3 2H");
    return tail;
}
const std::string kEventTail = event_tail();

// Degrees of degrees, minutes and seconds.
double dms(int d, int m, int s) {
    return d + m / 60.0 + s / 3600.0;
}

// The file of the known-value tests and what its events must read as.
std::string known_file() {
    Line a;
    a.id = "00000101CI";
    a.year = 2024, a.month = 3, a.day = 1, a.hour = 10, a.minute = 0, a.seconds = 5.3;
    a.latitude = dms(34, 30, 15), a.longitude = -118.25, a.depth = 7.5, a.magnitude = 3.1;
    a.source = kEventTail;
    a.note = "5 km N of Ridgecrest";
    Line a2 = a;  // its revision: no note now
    a2.version = 'B', a2.depth = 8.0, a2.magnitude = 3.4, a2.note.clear();
    Line b;
    b.id = "00000102CI";
    b.year = 2024, b.month = 3, b.day = 2, b.latitude = 35, b.longitude = -117, b.magnitude = 2;
    Line c;
    c.type = 'C', c.id = "00000101CI";
    c.year = 2024, c.month = 3, c.day = 1, c.hour = 10, c.minute = 0, c.seconds = 6;
    c.latitude = 34.5, c.longitude = -118.2;
    Line d;
    d.type = 'G', d.id = "00000201CI", d.version = 'V';
    d.year = 2024, d.month = 3, d.day = 1, d.hour = 10, d.minute = 1;
    d.latitude = 35, d.longitude = -117, d.source = ground_motion_tail(300);
    d.note = "30.0 cm/sec peak velocity at ABC.HHZ";
    Line e;
    e.id = "00000301NC";
    e.year = 2023, e.month = 12, e.day = 31, e.hour = 23, e.minute = 59, e.seconds = 59.9;
    e.latitude = -dms(33, 52, 0), e.longitude = dms(179, 54, 0), e.depth = 0, e.magnitude = -0.5;
    return std::string(data_file_header()) + line_of(a) + line_of(b) + line_of(c) +
           "; a comment\n" + line_of(d) + "E 0000  junk\n" + line_of(e) + line_of(a2) +
           "DE00000102CIA\n" + "ME00000301NCANear M\x81nster, 3\xF8 C \"cold\"\n";
}

// id|time|longitude|latitude|depth|mag|type|version|place, oldest first.
const char kKnownEvents[] =
    "count 4\n"
    "NC00000301|2023-12-31T23:59:59.9Z|179.9|-33.8667|0.0|-0.5|earthquake|A|"
    "Near M\xC3\xBCnster, 3\xC2\xB0 C \"cold\"\n"
    "CI00000101|2024-03-01T10:00:05.3Z|-118.25|34.5042|8.0|3.4|earthquake|B|-\n"
    "CI00000101-C|2024-03-01T10:00:06.0Z|-118.2|34.5|-|-|centroid|A|-\n"
    "CI00000201-G|2024-03-01T10:01:00.0Z|-117.0|35.0|-|-|ground motion|V|"
    "30.0 cm/sec peak velocity at ABC.HHZ\n";

class Kexport : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info->name();
        for (char& ch : name) {
            if (ch == '/') ch = '_';
        }
        dir = fs::path(KESTRA_BINARY_DIR) / "tests/kexport/work" / name;
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    RunResult run(const std::vector<std::string>& args) {
        return testsupport::run_program(KEXPORT_PROGRAM, args, "", dir);
    }
    // A shell command in the working folder; its standard output.
    std::string shell(const std::string& command, int* status = nullptr) {
        RunResult r = testsupport::run_shell_in(dir, command, "");
        if (status) *status = r.status;
        return r.out + r.err;
    }
    std::string python_reader(const std::string& format, const std::string& file,
                              const std::string& extra = "") {
        int status = 0;
        std::string out = shell(
            quoted(KESTRA_PYTHON) + " " +
                quoted(
                    (fs::path(KESTRA_SOURCE_DIR) / "tests/kexport/data/read_export.py").string()) +
                " " + format + " " + quoted(file) + extra,
            &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    fs::path dir;
};

struct FormatCase {
    const char* format;
    const char* file;
};

class KexportFormats : public Kexport, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(KexportFormats, PythonReadsTheKnownEvents) {
    const FormatCase& f = GetParam();
    write_file(dir / "kestra.dat", known_file());
    RunResult r = run({"--format", f.format, "--output", f.file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(python_reader(f.format, f.file, " --notes-from kestra.dat"),
              std::string("notes ok\n") + kKnownEvents);
    // Standard output gets the same bytes; kestra.dat is the default.
    RunResult to_stdout = run({"--format", f.format});
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.out, read_file(dir / f.file));
}

// GDAL's own readers: the number of features, the types it finds for the
// fields, and a few values.
TEST_P(KexportFormats, GdalReadsTheKnownEvents) {
    const FormatCase& f = GetParam();
    write_file(dir / "kestra.dat", known_file());
    ASSERT_EQ(run({"--format", f.format, "--output", f.file}).status, 0);
    const bool csv = std::string(f.format) == "csv";
    const std::string open = csv ? " -oo X_POSSIBLE_NAMES=longitude -oo Y_POSSIBLE_NAMES=latitude "
                                   "-oo AUTODETECT_TYPE=YES "
                                 : " ";
    int status = 0;
    const std::string summary =
        shell(std::string(KESTRA_OGRINFO) + " -ro -so -al" + open + f.file, &status);
    ASSERT_EQ(status, 0) << summary;
    EXPECT_NE(summary.find("Feature Count: 4\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find(csv ? "Geometry: Point\n" : "Geometry: 3D Point\n"), std::string::npos)
        << summary;
    for (const char* field : {"mag: Real", "depth: Real", "place: String", "Nst: Integer",
                              "magType: String", "size: Real"}) {
        // GeoJSON has the depth as the third coordinate only.
        if (!csv && std::string(field) == "depth: Real") continue;
        EXPECT_NE(summary.find(std::string(field) + " ("), std::string::npos) << field << "\n"
                                                                              << summary;
    }
    EXPECT_NE(summary.find(csv ? "time: DateTime (" : "time: Integer64 ("), std::string::npos)
        << summary;

    const std::string one = shell(
        std::string(KESTRA_OGRINFO) + " -ro -al" + open + "-where \"id = 'NC00000301'\" " + f.file,
        &status);
    ASSERT_EQ(status, 0) << one;
    for (const char* value : {"mag (Real) = -0.5", "Nst (Integer) = (null)",
                              "place (String) = Near M\xC3\xBCnster, 3\xC2\xB0 C \"cold\"",
                              "type (String) = earthquake", "net (String) = NC"}) {
        // CSV has no null: an empty field is an unset one.
        if (csv && std::string(value) == "Nst (Integer) = (null)") continue;
        EXPECT_NE(one.find(value), std::string::npos) << value << "\n" << one;
    }
    EXPECT_NE(one.find(csv ? "POINT (179.9 -33.8667)" : "POINT Z (179.9 -33.8667 0)"),
              std::string::npos)
        << one;
    EXPECT_NE(one.find(csv ? "time (DateTime) = 2023/12/31 23:59:59.9"
                           : "time (Integer64) = 1704067199900"),
              std::string::npos)
        << one;

    const std::string quality = shell(
        std::string(KESTRA_OGRINFO) + " -ro -al" + open + "-where \"id = 'CI00000101'\" " + f.file,
        &status);
    for (const char* value :
         {"Nst (Integer) = 12", "Nph (Integer) = 34", "Dmin (Integer) = 56", "Rmss (Integer) = 7",
          "Erhz (Integer) = 8", "Erzz (Integer) = 9", "Gp (Integer) = 10", "magType (String) = l",
          "Nm (Integer) = 3", "Em (Integer) = 2", "locMethod (String) = H",
          "version (String) = B"}) {
        EXPECT_NE(quality.find(value), std::string::npos) << value << "\n" << quality;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, KexportFormats,
                         ::testing::Values(FormatCase{"csv", "quakes.csv"},
                                           FormatCase{"geojson", "quakes.geojson"}),
                         [](const ::testing::TestParamInfo<FormatCase>& p) {
                             return std::string(p.param.format);
                         });

// The CSV as a spreadsheet takes it: a header row, a comma in a note quoted,
// quotes doubled, lines ending in CR LF.
TEST_F(Kexport, CsvFollowsRfc4180) {
    write_file(dir / "kestra.dat", known_file());
    RunResult r = run({"--format", "csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("\r\n")),
              "time,latitude,longitude,depth,mag,magType,type,kind,id,net,code,version,"
              "Nst,Nph,Dmin,Rmss,Erhz,Erzz,Gp,Nm,Em,locMethod,size,place");
    EXPECT_NE(r.out.find(",\"Near M\xC3\xBCnster, 3\xC2\xB0 C \"\"cold\"\"\"\r\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("\n", 0) - 1, r.out.find("\r\n"));
    EXPECT_EQ(r.out.back(), '\n');
}

// Every event of a generated file against the monitor's own load of it
// (keeping every day, in a list roomier than the file), read back by the
// JSON library's parser.  The files: revisions, repeats, deletions and
// notes of a few hundred events; and a large file of many events (read and
// written on several threads) with deletions and notes among them.
TEST_F(Kexport, GeoJsonHoldsTheEventsOfTheMonitorsLoad) {
    for (int file = 0; file < 3; ++file) {
        if (file < 2) {
            test::ReplayFiles gen(11u + unsigned(file));
            write_file(dir / "kestra.dat", gen.file(3000));
        } else {
            int status = 0;
            const std::string out = shell(
                quoted(KESTRA_PYTHON) + " " +
                    quoted((fs::path(KESTRA_SOURCE_DIR) / "scripts/gen-list-file.py").string()) +
                    " kestra.dat --lines 40000 --days 3000 --end 2024-03-15T12:00",
                &status);
            ASSERT_EQ(status, 0) << out;
        }
        RunResult r = run({});
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json doc = nlohmann::json::parse(r.out);
        const auto& features = doc.at("features");

        reset_quake_list();
        reset_list_settings();
        set_history_length(-1);
        set_requested_list_capacity(1 << 16);
        set_load_progress_hooks({});
        ASSERT_TRUE(set_data_file_name((dir / "kestra.dat").string()));
        const int count = load_quake_list();
        ASSERT_GT(count, 100);
        ASSERT_EQ(int(features.size()), count);
        for (int i = 0; i < count; ++i) {
            const QuakeEntry& q = list_entry(i);
            const QuakeRecord& rec = q.record;
            const auto& p = features[size_t(i)].at("properties");
            const auto& c = features[size_t(i)].at("geometry").at("coordinates");
            std::string id(rec.id, 10);
            std::string code = id.substr(0, 8), net = id.substr(8);
            code.erase(0, code.find_first_not_of(' '));
            while (!net.empty() && net.back() == ' ') net.pop_back();
            while (!code.empty() && code.back() == ' ') code.pop_back();
            const std::string want_id = cp437_to_utf8(net + code) + (rec.kind == 'C'   ? "-C"
                                                                     : rec.kind == 'G' ? "-G"
                                                                                       : "");
            SCOPED_TRACE("feature " + std::to_string(i) + " " + want_id);
            EXPECT_EQ(p.at("id").get<std::string>(), want_id);
            EXPECT_EQ(p.at("kind").get<std::string>(), std::string(1, rec.kind));
            // Quake minutes and the second offset, as ms since 1970.
            const int64_t ms = (int64_t{rec.time} * 60 + 631065600) * 1000 + rec.second_offset;
            EXPECT_EQ(p.at("time").get<int64_t>(), ms);
            EXPECT_NEAR(c[0].get<double>(), rec.longitude, 6e-5);
            EXPECT_NEAR(c[1].get<double>(), rec.latitude, 6e-5);
            if (rec.magnitude != kNoMagnitude && rec.kind != 'G') {
                EXPECT_NEAR(p.at("mag").get<double>(), rec.magnitude / 10.0, 0.11);
            } else {
                EXPECT_TRUE(p.at("mag").is_null());
            }
            // The list keeps the first 59 characters of a note; the export
            // all of it, in UTF-8.
            const std::string note = q.note_text;
            if (note.empty()) {
                EXPECT_TRUE(p.at("place").is_null());
            } else {
                const std::string place = p.at("place").get<std::string>();
                std::string shown = note;
                for (size_t k = shown.find('\xF8'); k != std::string::npos; k = shown.find('\xF8'))
                    shown.replace(k, 1, "\xC2\xB0");
                EXPECT_EQ(place.substr(0, shown.size()), shown);
            }
        }
        reset_quake_list();
        reset_data_file_name();
    }
}

// Which events the selection options leave, by id.
// A feed sent again after a crash appends exact repeats of events that
// have long left the monitor's 512-entry list: the monitor's load of the
// file and kexport take them as nothing.
TEST_F(Kexport, RepeatsOlderThanTheListChangeNothing) {
    std::string once(data_file_header());
    std::vector<std::string> lines;
    for (int i = 0; i < 800; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "%08dCI", i + 1);
        lines.push_back(test::list_event_line(id, 2024, 2, 1 + i / 30, i % 24, i % 60, 1.5,
                                              34.0 + i * 0.001, -118.0, 5.0, 2.0 + (i % 30) * 0.1));
        once += lines.back();
    }
    std::string again = once;
    for (int i = 0; i < 300; ++i) again += lines[static_cast<size_t>(i)];

    std::vector<std::string> exports, loads;
    for (const std::string* text : {&once, &again}) {
        write_file(dir / "kestra.dat", *text);
        RunResult r = run({"--format", "csv"});
        ASSERT_EQ(r.status, 0) << r.err;
        exports.push_back(r.out);
        reset_quake_list();
        reset_list_settings();
        set_history_length(-1);
        set_load_progress_hooks({});
        ASSERT_TRUE(set_data_file_name((dir / "kestra.dat").string()));
        ASSERT_EQ(load_quake_list(), 512);
        std::string list;
        for (int i = 0; i < list_count(); ++i) list += std::string(list_record(i).id, 10) + "\n";
        loads.push_back(list);
    }
    reset_quake_list();
    reset_data_file_name();
    EXPECT_EQ(std::count(exports[0].begin(), exports[0].end(), '\n'), 801);
    EXPECT_EQ(exports[1], exports[0]);
    EXPECT_EQ(loads[1], loads[0]);
}

TEST_F(Kexport, SelectionOptions) {
    Line base;
    base.magnitude = 3;
    std::string text(data_file_header());
    auto add = [&](const char* id, char type, int day, double lat, double lon, double mag) {
        Line l = base;
        l.id = id, l.type = type, l.year = 2024, l.month = 3, l.day = day;
        l.latitude = lat, l.longitude = lon, l.magnitude = mag;
        if (type == 'G') {
            l.version = 'D';
            l.source = ground_motion_tail(15);
        }
        text += line_of(l);
    };
    add("00000001CI", 'E', 1, 34, -118, 2.5);
    add("00000002CI", 'E', 2, 35, 179.5, 4.0);
    add("00000003CI", 'C', 3, -10, -179.5, 5.1);
    add("00000004CI", 'G', 4, 36, -117, 0);
    add("00000005CI", 'E', 5, 60, 10, kUnknownReal);
    write_file(dir / "kestra.dat", text);
    struct Case {
        std::vector<std::string> args;
        const char* ids;
    };
    const Case cases[] = {
        {{}, "CI00000001 CI00000002 CI00000003-C CI00000004-G CI00000005"},
        {{"--since", "2024-03-02"}, "CI00000002 CI00000003-C CI00000004-G CI00000005"},
        {{"--until", "2024-03-02"}, "CI00000001"},
        {{"--since", "2024-03-02T00:00:01", "--until", "2024-03-04T00:00:00"}, "CI00000003-C"},
        {{"--min-magnitude", "4"}, "CI00000002 CI00000003-C CI00000004-G"},
        {{"--min-magnitude=2.5"}, "CI00000001 CI00000002 CI00000003-C CI00000004-G"},
        {{"--bbox", "-120,30,-116,40"}, "CI00000001 CI00000004-G"},
        // West above east: across the 180th meridian.
        {{"--bbox", "179,-20,-179,40"}, "CI00000002 CI00000003-C"},
        {{"--kinds", "EC"}, "CI00000001 CI00000002 CI00000003-C CI00000005"},
        {{"--kinds", "g"}, "CI00000004-G"},
        {{"--kinds", "E", "--min-magnitude", "3"}, "CI00000002"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--format", "csv"});
        RunResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string ids;
        size_t at = r.out.find("\r\n") + 2;
        while (at < r.out.size()) {
            const size_t end = r.out.find("\r\n", at);
            // The id is the ninth field.
            size_t f = at;
            for (int k = 0; k < 8; ++k) f = r.out.find(',', f) + 1;
            if (!ids.empty()) ids.push_back(' ');
            ids.append(r.out, f, r.out.find(',', f) - f);
            at = end + 2;
        }
        EXPECT_EQ(ids, c.ids) << testing::PrintToString(c.args);
    }
}

TEST_F(Kexport, CommandLineErrorsAndUnusableFiles) {
    write_file(dir / "kestra.dat", known_file());
    fs::create_directories(dir / "folder");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"--format", "kml"}, 2, "kexport: invalid format 'kml' (csv or geojson)\n"},
        {{"--since", "2024-02-30"}, 2, "kexport: invalid time '2024-02-30'"},
        {{"--until", "2024-03-01T25:00:00"}, 2, "kexport: invalid time '2024-03-01T25:00:00'"},
        {{"--since", "yesterday"}, 2, "kexport: invalid time 'yesterday'"},
        {{"--bbox", "1,2,3"}, 2, "kexport: invalid box '1,2,3'"},
        {{"--bbox", "1,2,3,4,5"}, 2, "kexport: invalid box '1,2,3,4,5'"},
        {{"--bbox", "-200,0,10,10"}, 2, "kexport: invalid box"},
        {{"--bbox", "0,50,10,10"}, 2, "kexport: invalid box"},
        {{"--kinds", "EX"}, 2, "kexport: invalid kinds 'EX' (letters of E, C and G)\n"},
        {{"--kinds", ""}, 2, "kexport: invalid kinds ''"},
        {{"--min-magnitude", "big"}, 2, "kexport: invalid magnitude 'big'\n"},
        {{"--follow"}, 2, "kexport: --follow needs --output FILE"},
        {{"--data"}, 2, "kexport: option '--data' requires an argument\n"},
        {{"--follow=yes", "--output", "x"}, 2, "kexport: option '--follow' doesn't allow"},
        {{"--colour"}, 2, "kexport: unrecognized option '--colour'\n"},
        {{"--data", "missing.dat"},
         1,
         "kexport: cannot open 'missing.dat': No such file or directory\n"},
        {{"--data", "folder"}, 1, "kexport: cannot open 'folder': Is a directory\n"},
        {{"--output", "kestra.dat"},
         2,
         "kexport: the output 'kestra.dat' is the data file itself\n"},
        {{"--output", "./kestra.dat", "--follow"},
         2,
         "kexport: the output './kestra.dat' is the data file itself\n"},
        {{"--output", "no/such/folder/out.json"},
         1,
         "kexport: cannot write 'no/such/folder/out.json': No such file or directory\n"},
    };
    for (const Case& c : cases) {
        RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args) << r.err;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << testing::PrintToString(c.args) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The data file is left as it was.
    EXPECT_EQ(read_file(dir / "kestra.dat"), known_file());
    RunResult help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: kexport [OPTION]...\n", 0), 0u);
}

// A file in the way of the output is left as it was when the export
// cannot be written whole (the disk full).
TEST_F(Kexport, AFailedWriteKeepsTheOutputFile) {
    write_file(dir / "kestra.dat", known_file());
    write_file(dir / "out.geojson", "the last export\n");
    RunResult r = testsupport::run_shell_in(
        dir,
        "(trap '' XFSZ; ulimit -f 1; TZ=UTC exec " +
            testsupport::command_words(KEXPORT_PROGRAM, {"--output", "out.geojson"}) + ")",
        "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("kexport: cannot write 'out.geojson': ", 0), 0u) << r.err;
    EXPECT_EQ(read_file(dir / "out.geojson"), "the last export\n");
}

// The file size limit (ulimit -f) as a full disk: the failed write is told
// with status 1, whatever the signal's default action would do, and leaves
// neither a temporary file nor a changed output.
TEST_F(Kexport, AWritePastTheFileSizeLimitIsTold) {
    write_file(dir / "kestra.dat", known_file());
    write_file(dir / "out.geojson", "the last export\n");
    struct Case {
        const char* redirect;
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {"", {"--output", "out.geojson"}, "kexport: cannot write 'out.geojson': "},
        {" > stdout.geojson", {}, "kexport: cannot write to standard output: "},
    };
    for (const Case& c : cases) {
        RunResult r = testsupport::run_shell_in(
            dir,
            "(ulimit -f 1; TZ=UTC " + testsupport::command_words(KEXPORT_PROGRAM, c.args) +
                c.redirect + " 2> limit.err; echo $? > limit.status)",
            "");
        SCOPED_TRACE(c.message);
        EXPECT_EQ(read_file(dir / "limit.status"), "1\n");
        EXPECT_EQ(read_file(dir / "limit.err").rfind(c.message, 0), 0u)
            << read_file(dir / "limit.err");
    }
    EXPECT_EQ(read_file(dir / "out.geojson"), "the last export\n");
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_NE(entry.path().extension(), ".new") << entry.path();
    }
}

// Where no thread can be started (the process limit reached), the large
// file is read and written on the one thread the program has.
TEST_F(Kexport, ALargeFileIsExportedWithoutThreadsToBeHad) {
    int status = 0;
    const std::string made =
        shell(quoted(KESTRA_PYTHON) + " " +
                  quoted((fs::path(KESTRA_SOURCE_DIR) / "scripts/gen-list-file.py").string()) +
                  " kestra.dat --lines 30000 --days 3000 --end 2024-03-15T12:00",
              &status);
    ASSERT_EQ(status, 0) << made;
    RunResult threads = run({"--format", "csv"});
    ASSERT_EQ(threads.status, 0) << threads.err;
    // The limit binds only a user who is not root; root runs it as nobody.
    const std::string limited = "ulimit -u 1; ASAN_OPTIONS=detect_leaks=0 exec " +
                                testsupport::command_words(KEXPORT_PROGRAM, {"--format", "csv"});
    const std::string command = ::geteuid() == 0 ? "su nobody -s /bin/bash -c " + quoted(limited)
                                                 : "bash -c " + quoted(limited);
    RunResult one = testsupport::run_shell_in(dir, command, "");
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err, "");
    EXPECT_TRUE(one.out == threads.out);
}

// An output that is a named pipe (a reader waiting on it) or a device is
// written to, not replaced by a regular file of that name.
TEST_F(Kexport, AnOutputThatIsAPipeIsWrittenToAndStaysAPipe) {
    write_file(dir / "kestra.dat", known_file());
    ASSERT_EQ(::mkfifo((dir / "live.fifo").c_str(), 0644), 0);
    RunResult r = testsupport::run_shell_in(
        dir,
        "(timeout 20 cat live.fifo > got.geojson & " +
            testsupport::command_words(KEXPORT_PROGRAM, {"--output", "live.fifo"}) +
            "; s=$?; wait; exit $s)",
        "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_fifo(dir / "live.fifo"));
    EXPECT_FALSE(fs::exists(dir / "live.fifo.new"));
    RunResult to_stdout = run({});
    ASSERT_EQ(to_stdout.status, 0);
    EXPECT_EQ(read_file(dir / "got.geojson"), to_stdout.out);
}

// A centroid line holds the centroid message's values from column 69 on:
// its location method falls in column L, but column M holds a digit of
// another value, not a magnitude type.
TEST_F(Kexport, ACentroidHasNoMagnitudeTypeFromItsTail) {
    Line c;
    c.type = 'C', c.id = "38457511CI", c.version = '1';
    c.year = 2019, c.month = 7, c.day = 6, c.hour = 3, c.minute = 19, c.seconds = 57.6;
    c.latitude = 35.742, c.longitude = -117.553, c.depth = 9.0, c.magnitude = 7.1;
    c.source = "C 38457511CI11907060319576 357420-1175530  9071 3500 90 64  12  25 30 4020 3c'7Y";
    write_file(dir / "kestra.dat", std::string(data_file_header()) + line_of(c));
    RunResult r = run({});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json p = nlohmann::json::parse(r.out).at("features").at(0).at("properties");
    EXPECT_EQ(p.at("id"), "CI38457511-C");
    EXPECT_TRUE(p.at("magType").is_null()) << p.at("magType");
    EXPECT_EQ(p.at("locMethod"), "c");
    EXPECT_EQ(p.at("mag"), 7.1);
    RunResult csv = run({"--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_NE(csv.out.find(",7.1,,centroid,C,CI38457511-C,"), std::string::npos) << csv.out;
}

// --- following the data file ------------------------------------------------

class Follower {
  public:
    Follower(const fs::path& dir, std::vector<std::string> args) {
        args.insert(args.begin(), KEXPORT_PROGRAM);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (dir / "follow.err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string cwd = fs::current_path().string();
        fs::current_path(dir);
        spawned_ =
            posix_spawn(&pid_, KEXPORT_PROGRAM, &actions, nullptr, argv.data(), environ) == 0;
        fs::current_path(cwd);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Follower() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool spawned() const { return spawned_; }
    // Sends the signal and waits for the end; the exit status, -1 when it
    // did not exit.
    int end(int signal_number) {
        ::kill(pid_, signal_number);
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        pid_ = 0;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

  private:
    pid_t pid_ = 0;
    bool spawned_ = false;
};

// Waits up to ten seconds for the test to hold.
bool eventually(const std::function<bool()>& test) {
    for (int i = 0; i < 500; ++i) {
        if (test()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return test();
}

// The ids of a GeoJSON output file; empty when it is not there.
std::string ids_in(const fs::path& file) {
    if (!fs::exists(file)) return "(none)";
    const nlohmann::json doc = nlohmann::json::parse(read_file(file));
    std::string ids;
    for (const auto& f : doc.at("features")) ids += f.at("id").get<std::string>() + " ";
    return ids;
}

TEST_F(Kexport, FollowWritesTheOutputAgainAsLinesAreAppended) {
    Line a;
    a.id = "00000001CI", a.year = 2024, a.month = 3, a.day = 1, a.latitude = 34, a.longitude = -118;
    Line b = a;
    b.id = "00000002CI", b.day = 2;
    Line c = a;
    c.id = "00000003CI", c.day = 3;
    const fs::path data = dir / "kestra.dat";
    const fs::path out = dir / "live.geojson";
    write_file(data, std::string(data_file_header()) + line_of(a));

    rusage before{};
    ::getrusage(RUSAGE_CHILDREN, &before);
    Follower follower(dir, {"--output", "live.geojson", "--follow"});
    ASSERT_TRUE(follower.spawned());
    ASSERT_TRUE(eventually([&] { return ids_in(out) == "CI00000001 "; })) << ids_in(out);

    ASSERT_TRUE(append_to_list_file(data.string(), line_of(b)));
    EXPECT_TRUE(eventually([&] { return ids_in(out) == "CI00000001 CI00000002 "; })) << ids_in(out);
    ASSERT_TRUE(append_to_list_file(data.string(), "DE00000001CIA\n"));
    EXPECT_TRUE(eventually([&] { return ids_in(out) == "CI00000002 "; })) << ids_in(out);

    // A line written in two goes is taken once its end has come.
    const std::string line_c = line_of(c);
    auto append_raw = [&](const std::string& text) {
        std::ofstream f(data, std::ios::binary | std::ios::app);
        f << text;
    };
    append_raw(line_c.substr(0, 40));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(ids_in(out), "CI00000002 ");
    append_raw(line_c.substr(40));
    EXPECT_TRUE(eventually([&] { return ids_in(out) == "CI00000002 CI00000003 "; })) << ids_in(out);

    // A new file put in its place (as archiving does) is read from its start.
    write_file(dir / "new.dat", std::string(data_file_header()) + line_of(a));
    fs::rename(dir / "new.dat", data);
    EXPECT_TRUE(eventually([&] { return ids_in(out) == "CI00000001 "; })) << ids_in(out);

    // Waiting costs no processor time to speak of.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(follower.end(SIGTERM), 0) << read_file(dir / "follow.err");
    rusage after{};
    ::getrusage(RUSAGE_CHILDREN, &after);
    const double cpu = double(after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                       double(after.ru_utime.tv_usec - before.ru_utime.tv_usec) * 1e-6 +
                       double(after.ru_stime.tv_sec - before.ru_stime.tv_sec) +
                       double(after.ru_stime.tv_usec - before.ru_stime.tv_usec) * 1e-6;
    EXPECT_LT(cpu, 1.0);
    EXPECT_EQ(read_file(dir / "follow.err"), "");
}

// The CSV form follows as well, and an interrupt ends it as a termination
// signal does.
TEST_F(Kexport, FollowCsvEndsOnAnInterrupt) {
    Line a;
    a.id = "00000001CI", a.year = 2024, a.month = 3, a.day = 1, a.latitude = 34, a.longitude = -118;
    Line b = a;
    b.id = "00000002CI", b.day = 2;
    const fs::path data = dir / "kestra.dat";
    const fs::path out = dir / "live.csv";
    write_file(data, std::string(data_file_header()) + line_of(a));
    Follower follower(dir, {"--format", "csv", "--output", "live.csv", "--follow"});
    ASSERT_TRUE(follower.spawned());
    ASSERT_TRUE(eventually([&] { return fs::exists(out); }));
    ASSERT_TRUE(append_to_list_file(data.string(), line_of(b)));
    EXPECT_TRUE(eventually([&] {
        return read_file(out).find(",CI00000002,") != std::string::npos;
    })) << read_file(out);
    EXPECT_EQ(follower.end(SIGINT), 0) << read_file(dir / "follow.err");
}

// An end signal during the first export of a follow leaves no temporary
// file beside the output.
TEST_F(Kexport, FollowEndedDuringItsFirstExportLeavesNoTemporaryFile) {
    int status = 0;
    const std::string made =
        shell(quoted(KESTRA_PYTHON) + " " +
                  quoted((fs::path(KESTRA_SOURCE_DIR) / "scripts/gen-list-file.py").string()) +
                  " kestra.dat --lines 300000 --days 3000 --end 2024-03-15T12:00",
              &status);
    ASSERT_EQ(status, 0) << made;
    const fs::path temporary = dir / "live.geojson.new";
    Follower follower(dir, {"--output", "live.geojson", "--follow"});
    ASSERT_TRUE(follower.spawned());
    bool seen = false;
    for (int i = 0; i < 30000 && !seen; ++i) {
        seen = fs::exists(temporary);
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(seen);
    follower.end(SIGTERM);
    EXPECT_FALSE(fs::exists(temporary));
}

// Lines that keep coming, closer together than a burst's pause, still
// bring the output up to date while they come.
TEST_F(Kexport, FollowWritesDuringASteadyStreamOfLines) {
    Line a;
    a.year = 2024, a.month = 3, a.day = 1, a.latitude = 34, a.longitude = -118;
    const fs::path data = dir / "kestra.dat";
    const fs::path out = dir / "live.geojson";
    write_file(data, std::string(data_file_header()) + line_of(a));
    Follower follower(dir, {"--output", "live.geojson", "--follow"});
    ASSERT_TRUE(follower.spawned());
    ASSERT_TRUE(eventually([&] { return fs::exists(out); }));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int n = 2; !stop && n < 100000; ++n) {
            char id[11];
            std::snprintf(id, sizeof id, "%08dCI", n);
            Line l = a;
            l.id = id;
            l.minute = n % 60;
            append_to_list_file(data.string(), line_of(l));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const bool updated =
        eventually([&] { return ids_in(out).find("CI00000002 ") != std::string::npos; });
    const bool still_coming = !stop;
    stop = true;
    writer.join();
    EXPECT_TRUE(updated && still_coming) << ids_in(out);
    EXPECT_EQ(follower.end(SIGTERM), 0) << read_file(dir / "follow.err");
}

}  // namespace
}  // namespace kestra
