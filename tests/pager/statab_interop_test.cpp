// The station database reader on a file the station tool builds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pager/station_db.h"

#ifdef STATAB_PROGRAM

namespace kestra {
namespace {

namespace fs = std::filesystem;

// Runs the real tool and then the real reader, so a difference between the two file layouts shows
// up here. The process id in the directory name keeps parallel runs apart.
TEST(StatabInterop, ReaderFindsWhatTheToolWrote) {
    fs::path dir = fs::temp_directory_path() / ("kestra_statab_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The last two rows sit on either side of the tool's upper limit: 10238 must come back from
    // the reader and 10239 must not.
    std::ofstream(dir / "stations.txt") << "# code chan a b number lat lon elev c\n"
                                           "PAS HHZ x y 1 34.1484 -118.1711 0.295 c1\n"
                                           "ABCD HNE x y 300 33.75 -117.25 1.0 c2\n"
                                           "LAST HLN x y 10238 35.5 -119.5 0.0 c3\n"
                                           "SKIP HHZ x y 10239 35.5 -119.5 0.0 c4\n";
    std::ofstream(dir / "answers") << "NC\nNCSN\nNorthern California\n";
    // The tool runs inside the directory so that NC.sdb lands where the reader will look, and its
    // prompts are answered from a file so that it cannot wait for a keyboard.
    std::string cmd = "cd '" + dir.string() +
                      "' && '" STATAB_PROGRAM "' stations.txt NC.sdb < answers > out.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    StationDatabase db;
    // Only the directory part of this path matters; no file named kestra is created.
    ASSERT_GT(db.set_program_directory((dir / "kestra").string()), 0);
    const uint16_t nc = station_code_word('N', 'C');
    ASSERT_EQ(db.station_db_open(nc), nc);
    Station s;
    ASSERT_TRUE(db.station_lookup(nc, 1, s));
    // Exact comparison works because the coordinates survive as full doubles, without rounding to
    // a shorter type.
    EXPECT_EQ(s.latitude, 34.1484);
    EXPECT_EQ(s.longitude, -118.1711);
    EXPECT_EQ(std::string(s.code, 3), "PAS");
    EXPECT_EQ(s.code[3], '\0');
    EXPECT_EQ(component_inclination(s), 90);
    ASSERT_TRUE(db.station_lookup(nc, 300, s));
    EXPECT_EQ(std::string(s.code, 4), "ABCD");
    EXPECT_EQ(component_azimuth(s), 90);
    ASSERT_TRUE(db.station_lookup(nc, 10238, s));  // the last one appended
    EXPECT_EQ(std::string(s.code, 4), "LAST");
    EXPECT_FALSE(db.station_lookup(nc, 10239, s));
    EXPECT_FALSE(db.station_lookup(nc, 2, s));
    db.station_db_close();
    EXPECT_EQ(db.station_db_open(station_code_word('C', 'I')), 0);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kestra

#endif
