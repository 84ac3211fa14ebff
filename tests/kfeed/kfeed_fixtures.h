// What the kfeed tests share: the fixtures' values as the list data file
// must hold them, and the feed server on the loopback address.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/program_run.h"

namespace kestra::kfeedtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::read_file;

inline const std::string kSource = KESTRA_SOURCE_DIR;
inline const std::string kBinary = KESTRA_BINARY_DIR;
inline const std::string kData = kSource + "/tests/kfeed/data/";
inline const std::string kKfeed = kBinary + "/tools/kfeed/kfeed";
inline const std::string kKdecode = kBinary + "/tools/kdecode/kdecode";
inline const std::string kIni = kSource + "/demo/KESTRA.INI";  // Southern California

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
}

// The list data file's lines after its four header lines.
inline std::vector<std::string> data_lines(const fs::path& file) {
    std::vector<std::string> v = lines_of(read_file(file));
    v.erase(v.begin(), v.begin() + std::min<size_t>(4, v.size()));
    return v;
}

// An event line of the list data file up to its magnitude: head, GMT time,
// latitude and longitude in degrees, minutes and seconds (the degree sign
// F8h), depth and magnitude.
inline std::string event_line(const std::string& head, const std::string& time, int lat_d,
                              int lat_m, int lat_s, char ns, int lon_d, int lon_m, int lon_s,
                              char ew, const std::string& depth, const std::string& magnitude) {
    char text[128];
    std::snprintf(text, sizeof text, "%s %s%3d\xF8%02d'%02d\"%c%4d\xF8%02d'%02d\"%c%s%s",
                  head.c_str(), time.c_str(), lat_d, lat_m, lat_s, ns, lon_d, lon_m, lon_s, ew,
                  depth.c_str(), magnitude.c_str());
    return text;
}

// Each line cut to the length of the expected one (the rest is the
// message's tail and the monitor's own place note).
inline std::vector<std::string> cut_like(const std::vector<std::string>& lines,
                                         const std::vector<std::string>& expected) {
    std::vector<std::string> v;
    for (size_t i = 0; i < lines.size(); ++i)
        v.push_back(i < expected.size() ? lines[i].substr(0, expected[i].size()) : lines[i]);
    return v;
}

// The values of day1.geojson inside the demo's view, oldest first, with
// the feed's place names (UTF-8 "Úrsulo Galván" arrives as "Ursulo
// Galv" A0h "n" in code page 437).
inline const std::vector<std::string> kDay1 = {
    event_line("E 40191336CI0", "2026/12/31 06:02:44.5", 35, 46, 12, 'N', 117, 36, 4, 'W', "   8.0",
               " 4.3"),
    "ME40191336CI 12 km ESE of Little Lake, CA",
    event_line("E 40191400CI0", "2026/12/31 06:40:03.0", 32, 36, 44, 'N', 115, 42, 4, 'W', "  12.5",
               " ???"),
    "ME40191400CI 8 km SW of Ejido Ursulo Galv\xA0n, B.C., MX",
    // 07:05:59.960 rounds to the next minute.
    event_line("E 73800001NC0", "2026/12/31 07:06:00.0", 36, 30, 44, 'N', 121, 6, 4, 'W', "   6.3",
               " 2.1"),
    "ME73800001NC 9 km NE of Pinnacles, CA",
    event_line("E 40191500CI0", "2026/12/31 07:10:11.1", 35, 0, 44, 'N', 118, 0, 4, 'W', "   3.1",
               " 2.5"),
    "ME40191500CI 6 km SW of Johannesburg, CA",
};

// What day2.geojson adds: the revision (Mw 4.4, 8.1 km), the deletion and
// the new event.
inline const std::vector<std::string> kDay2 = {
    event_line("E 40191336CI1", "2026/12/31 06:02:44.5", 35, 46, 12, 'N', 117, 36, 4, 'W', "   8.1",
               " 4.4"),
    "ME40191336CI 12 km ESE of Little Lake, CA",
    "DE40191500CI ",
    event_line("E 40191600CI0", "2026/12/31 07:45:00.0", 33, 54, 44, 'N', 116, 30, 4, 'W', "   9.7",
               " 3.1"),
    "ME40191600CI 7 km N of Palm Springs, CA",
};

// The feed server on 127.0.0.1, its port chosen by the system.
class FeedServer {
  public:
    bool start(const fs::path& dir) {
        if (!child_.start({"python3", kData + "feed_server.py", kData}, {}, dir, dir / "server.out",
                          dir / "server.err"))
            return false;
        return testsupport::eventually(
            [&] {
                const std::string out = read_file(dir / "server.out");
                if (out.find('\n') == std::string::npos) return false;
                port_ = out.substr(0, out.find('\n'));
                return true;
            },
            10000ms);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + port_ + path; }

  private:
    testsupport::ChildProcess child_;
    std::string port_;
};

// Starts kfeed with `args` (after the program) in `dir`, its output in
// kfeed.out and kfeed.err there, and waits until it names the
// pseudo-terminal it made ("kfeed: pager on NAME"); that name, or "" when
// it did not start or name one within 10 s.
inline std::string start_on_pty(testsupport::ChildProcess& feeder,
                                const std::vector<std::string>& args, const fs::path& dir) {
    std::vector<std::string> argv{kKfeed};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::start_line_sender(feeder, argv, dir, "kfeed");
}

}  // namespace kestra::kfeedtest
