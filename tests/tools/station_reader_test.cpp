// The monitor's station look-up reads the databases statab writes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "pager/station_db.h"
#include "tests/tools/tool_run.h"

namespace kestra {
namespace {

using namespace tooltest;
namespace fs = std::filesystem;

// One look-up and the record it must give. When found is false the other fields are placeholders
// and are not compared.
struct LookupCase {
    int number;
    bool found;
    // Exactly four bytes are read from here, so a shorter code needs its NUL written out, as in
    // "PAS\0".
    const char* code;  // 4 characters as stored
    const char* channel;
    double latitude;
    double longitude;
    int inclination;
    friend void PrintTo(const LookupCase& c, std::ostream* os) { *os << "station " << c.number; }
};

class StationReaderOnStatabOutput : public ::testing::TestWithParam<LookupCase> {
  protected:
    // A failed ASSERT here skips the test body, but TearDown still runs and closes the database.
    void SetUp() override {
        dir_ = work_dir();
        fs::copy_file(data_dir() / "stations.txt", dir_ / "stations.txt");
        RunResult r =
            run_tool(STATAB_PROGRAM, {"stations.txt", "CI.sdb"}, "CI\nCISN\nCalifornia\n", dir_);
        ASSERT_EQ(r.status, 0) << r.out;
        // The path names an entry inside the folder that is never created; CI.sdb, beside it, is
        // what the open must find.
        ASSERT_GT(db_.set_program_directory((dir_ / "kestra").string()), 0);
        ASSERT_EQ(db_.station_db_open(station_code_word('C', 'I')), station_code_word('C', 'I'));
    }
    void TearDown() override { db_.station_db_close(); }
    fs::path dir_;
    StationDatabase db_;
};

TEST_P(StationReaderOnStatabOutput, LooksUp) {
    const LookupCase& c = GetParam();
    Station s;
    EXPECT_EQ(db_.station_lookup(station_code_word('C', 'I'), c.number, s), c.found);
    // A miss must show as number -1. Returning here also keeps the four-byte compare below from
    // reading past an empty code.
    if (!c.found) {
        EXPECT_EQ(s.number, -1);
        return;
    }
    EXPECT_EQ(s.number, c.number);
    EXPECT_EQ(std::string(s.code, 4), std::string(c.code, 4));
    EXPECT_EQ(std::string(s.channel, 3), std::string(c.channel, 3));
    // Compared without a tolerance: 34.14844 must come back as the very same double, so a detour
    // through float would fail.
    EXPECT_EQ(s.latitude, c.latitude);
    EXPECT_EQ(s.longitude, c.longitude);
    // In these cases a channel ending in Z gives 90 and one ending in N gives 0.
    EXPECT_EQ(component_inclination(s), c.inclination);
}

INSTANTIATE_TEST_SUITE_P(
    Statab, StationReaderOnStatabOutput,
    ::testing::Values(LookupCase{1, true, "PAS\0", "BHZ", 34.14844, -118.17117, 90},
                      // added twice: the later record
                      LookupCase{2, true, "GSC2", "HHN", 35.5, -116.5, 0},
                      LookupCase{10238, true, "TOP\0", "HHN", -12.5, 170.25, 0},
                      // the last station of the file
                      LookupCase{190, true, "S190", "BHZ", 31.9, -116.2, 90},
                      LookupCase{8, true, "SEC\0", "HHN", 3.5, 4.5, 0},
                      LookupCase{10239, false, "", "", 0, 0, 0},
                      LookupCase{0, false, "", "", 0, 0, 0},
                      LookupCase{3, false, "", "", 0, 0, 0}));

// The file is named for NC but its header says CI, from the first answer, so opening it as NC must
// return 0.
TEST(StationReaderOnStatab, OtherBroadcasterIsRefused) {
    fs::path dir = work_dir();
    fs::copy_file(data_dir() / "stations.txt", dir / "stations.txt");
    RunResult r =
        run_tool(STATAB_PROGRAM, {"stations.txt", "NC.sdb"}, "CI\nCISN\nCalifornia\n", dir);
    ASSERT_EQ(r.status, 0);
    StationDatabase db;
    ASSERT_GT(db.set_program_directory((dir / "kestra").string()), 0);
    EXPECT_EQ(db.station_db_open(station_code_word('N', 'C')), 0);
}

}  // namespace
}  // namespace kestra
