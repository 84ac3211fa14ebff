/*
 * Tests how StationDatabase opens a broadcaster's .sdb file and answers station lookups from it.
 * The fixture gives each test its own directory and points the database there; most tests build a
 * file image with DbWriter, write it under the name made from a two-character code, open that code
 * and look stations up by number. A lookup succeeds for the code that is currently open, and a
 * failed one leaves a default station in the caller's variable. The last tests need no file and
 * derive a component's orientation from its channel name.
 */
#include "pager/station_db.h"

#include "station_db_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kestra {
namespace {

namespace fs = std::filesystem;
using testing::DbWriter;

class StationDb : public ::testing::Test {
  protected:
    // Process id and test name together make the directory unique, so tests running in parallel do
    // not overwrite each other's CI.sdb.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kestra_sdb_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        ASSERT_GT(db.set_program_directory((dir / "kestra").string()), 0);
    }
    void TearDown() override {
        db.station_db_close();
        // Closing alone keeps the file open for reuse, so the object is replaced before its
        // directory is deleted.
        db = StationDatabase{};
        fs::remove_all(dir);
    }
    fs::path dir;
    const uint16_t ci = station_code_word('C', 'I');
    StationDatabase db;
};

TEST_F(StationDb, FileNameAndProgramDirectory) {
    EXPECT_EQ(db.station_db_file_name(ci), (dir / "CI.sdb").string());
    EXPECT_EQ(db.set_program_directory("/no/such/dir/kestra"), 0);
    EXPECT_EQ(db.program_directory(), dir.string() + "/");  // kept
    db = StationDatabase{};
    // A bare program name has no directory part: the call gives 0 and the file name stays relative
    // to the working directory.
    EXPECT_EQ(db.set_program_directory("kestra"), 0);
    EXPECT_EQ(db.station_db_file_name(ci), "CI.sdb");
}

TEST_F(StationDb, LooksUpStations) {
    DbWriter w("CI");
    w.add(1, 34.1, -118.2, "PAS", "HHZ");
    w.add(77, 33.5, -116.5, "ABCD", "BHE");
    // The top index entry lies at 512 + 4 * 10239 = 41468 and ends at 41472, exactly where the
    // records begin.
    w.add(10239, 35.0, -117.0, "LAST", "HHN");
    w.write(dir / "CI.sdb");
    ASSERT_EQ(db.station_db_open(ci), ci);
    Station s;
    ASSERT_TRUE(db.station_lookup(ci, 77, s));
    EXPECT_EQ(s.latitude, 33.5);
    EXPECT_EQ(s.longitude, -116.5);
    EXPECT_EQ(s.elevation, 12.5f);
    EXPECT_EQ(s.number, 77);
    EXPECT_EQ(std::string(s.code, 4), "ABCD");
    EXPECT_EQ(std::string(s.channel, 3), "BHE");
    ASSERT_TRUE(db.station_lookup(ci, 10239, s));  // the last one appended, and the top entry
    EXPECT_EQ(std::string(s.code, 4), "LAST");
    EXPECT_FALSE(db.station_lookup(ci, 10240, s));
    // A failed lookup overwrites the result of the previous one, so the caller never goes on with
    // LAST's data.
    EXPECT_EQ(s.number, -1);
    EXPECT_FALSE(db.station_lookup(ci, -1, s));
    EXPECT_FALSE(db.station_lookup(ci, 2, s));  // no record
    EXPECT_EQ(std::string(s.code, 4), "????");
    // Station 1 exists in the open CI file, but the code asked for must also match.
    EXPECT_FALSE(db.station_lookup(station_code_word('N', 'C'), 1, s));
    db.station_db_close();
    EXPECT_FALSE(db.station_lookup(ci, 1, s));
}

TEST_F(StationDb, ForeignOrBrokenHeadersAreRefused) {
    DbWriter w("CI");
    w.add(1, 34.1, -118.2, "PAS", "HHZ");
    w.write(dir / "NC.sdb");
    // The file name alone is not enough: the code inside the header has to agree with it.
    EXPECT_EQ(db.station_db_open(station_code_word('N', 'C')), 0);  // header says CI
    EXPECT_EQ(db.station_db_open(ci), 0);                           // no CI.sdb
    EXPECT_EQ(db.station_db_open(0), 0);
    EXPECT_EQ(db.station_db_open(station_code_word(' ', 0)), 0);  // no second character
    DbWriter v = w;
    // The writer puts 1 here; with any other part of the header unchanged, 2 is enough for the
    // file to be refused.
    v.bytes[16] = 2;
    v.write(dir / "CI.sdb");
    EXPECT_EQ(db.station_db_open(ci), 0);
    std::ofstream(dir / "CI.sdb", std::ios::binary) << "IsamStationData";  // short
    EXPECT_EQ(db.station_db_open(ci), 0);
    fs::create_directory(dir / "XX.sdb");
    EXPECT_EQ(db.station_db_open(station_code_word('X', 'X')), 0);
}

TEST_F(StationDb, CodesNeverLeaveTheDirectory) {
    // Both characters become part of the file name, so a slash or backslash in either place could
    // lead to another directory.
    EXPECT_EQ(db.station_db_open(station_code_word('/', 'x')), 0);
    EXPECT_EQ(db.station_db_open(station_code_word('x', '/')), 0);
    EXPECT_EQ(db.station_db_open(station_code_word('\\', 'x')), 0);
}

TEST_F(StationDb, DamagedIndexGivesTheDefaultStation) {
    DbWriter w("CI");
    w.add(5, 34.1, -118.2, "PAS", "HHZ");
    w.put32(512 + 4 * 6, 100);                                         // points into the header
    // Read as a signed 32-bit offset this is -16.
    w.put32(512 + 4 * 7, 0xFFFFFFF0u);                                 // negative
    w.put32(512 + 4 * 8, static_cast<uint32_t>(w.bytes.size() - 20));  // runs past the end
    // Entry 9 is at 548, so a record read there would have its number at 568. Those bytes belong
    // to the empty entry 14 and give 0, not 9.
    w.put32(512 + 4 * 9, 512 + 4 * 9);  // onto itself, within the file but not a record of 9
    // Offset and number are right for this record, so the NaN latitude is what must make the
    // lookup fail.
    w.add(10, std::nan(""), 1.0, "NAN", "HHZ");
    w.write(dir / "CI.sdb");
    ASSERT_EQ(db.station_db_open(ci), ci);
    Station s;
    for (int n : {6, 7, 8, 9, 10}) {
        EXPECT_FALSE(db.station_lookup(ci, n, s)) << n;
        EXPECT_EQ(s.number, -1);
        EXPECT_EQ(s.latitude, 0.0);
    }
    // Bad entries do not spoil the file: a sound station beside them is still found.
    EXPECT_TRUE(db.station_lookup(ci, 5, s));
}

TEST_F(StationDb, TruncatedFileGivesTheDefaultStation) {
    DbWriter w("CI");
    w.add(5, 34.1, -118.2, "PAS", "HHZ");
    // The header is whole, so the open succeeds. The 88 bytes left of the index hold entries 0 to
    // 21: entry 5 is readable but its record at 41472 is gone, and entry 1000 would itself lie
    // past the end.
    w.bytes.resize(600);  // index cut short
    w.write(dir / "CI.sdb");
    ASSERT_EQ(db.station_db_open(ci), ci);
    Station s;
    EXPECT_FALSE(db.station_lookup(ci, 5, s));
    EXPECT_FALSE(db.station_lookup(ci, 1000, s));
}

// The file of a closed database stays open for the next message of the
// same broadcaster; whatever happens to the file under its name in between
// is seen at the next open.
TEST_F(StationDb, EachOpenSeesTheFileNowUnderTheName) {
    const fs::path name = dir / "CI.sdb";
    // The latitude of station 7 marks which version of the file was read; an extra of 0 adds no
    // second station.
    auto database = [](double latitude, int extra) {
        DbWriter w("CI");
        w.add(7, latitude, -118.0, "OLD", "HHZ");
        if (extra) w.add(extra, 30.0, -115.0, "NEW", "HHE");
        return w;
    };
    // One full open, lookup and close, as for one message. It also checks that nothing is answered
    // after the close, and gives -1.0 for a missing station, a latitude none of the files here
    // contains.
    auto latitude_of_7 = [&]() {
        Station s;
        EXPECT_EQ(db.station_db_open(ci), ci);
        const double latitude = db.station_lookup(ci, 7, s) ? s.latitude : -1.0;
        db.station_db_close();
        EXPECT_FALSE(db.station_lookup(ci, 7, s));
        return latitude;
    };
    database(34.0, 0).write(name);
    EXPECT_EQ(latitude_of_7(), 34.0);
    EXPECT_EQ(latitude_of_7(), 34.0);
    {
        // Asked for while the file lacks it: found once the file has it.
        Station s;
        ASSERT_EQ(db.station_db_open(ci), ci);
        EXPECT_FALSE(db.station_lookup(ci, 8, s));
        // Asked twice so that a remembered miss would be used too; such a miss must not outlast
        // this open, as station 8 is found further down.
        EXPECT_FALSE(db.station_lookup(ci, 8, s));
        db.station_db_close();
    }

    // Rebuilt beside it and moved over it, as the station tool does.
    database(35.0, 0).write(dir / "new.sdb");
    // The name now leads to a different file, while a handle still open on the old one would go on
    // giving 34.0.
    fs::rename(dir / "new.sdb", name);
    EXPECT_EQ(latitude_of_7(), 35.0);

    // Rewritten in place, longer: the new station is found.
    database(36.0, 8).write(name);
    // Here the file is the same one with new contents, 39 bytes longer for the added record, so
    // checking only for a replaced file would miss the change.
    EXPECT_EQ(latitude_of_7(), 36.0);
    Station s;
    ASSERT_EQ(db.station_db_open(ci), ci);
    EXPECT_TRUE(db.station_lookup(ci, 8, s));
    EXPECT_EQ(std::string(s.code, 3), "NEW");

    // Another broadcaster in between, then back.
    DbWriter nc("NC");
    nc.add(7, 40.0, -120.0, "NCS", "HHZ");
    nc.write(dir / "NC.sdb");
    const uint16_t ncw = station_code_word('N', 'C');
    ASSERT_EQ(db.station_db_open(ncw), ncw);
    EXPECT_TRUE(db.station_lookup(ncw, 7, s));
    EXPECT_EQ(s.latitude, 40.0);
    // Opening NC took the place of CI, so CI's station 7 is out of reach until CI is opened again;
    // the next call does that without closing NC first.
    EXPECT_FALSE(db.station_lookup(ci, 7, s));
    EXPECT_EQ(latitude_of_7(), 36.0);

    // Replaced by a foreign database, then gone.
    DbWriter foreign("NC");
    foreign.add(7, 1.0, 1.0, "FOR", "HHZ");
    foreign.write(dir / "new.sdb");
    fs::rename(dir / "new.sdb", name);
    // The header now says NC under CI's name. The open must fail and must not fall back on the CI
    // data read earlier.
    EXPECT_EQ(db.station_db_open(ci), 0);
    EXPECT_FALSE(db.station_lookup(ci, 7, s));
    database(37.0, 0).write(name);
    EXPECT_EQ(latitude_of_7(), 37.0);
    fs::remove(name);
    // On POSIX systems a deleted file stays readable through an open handle, so the name itself
    // has to be checked.
    EXPECT_EQ(db.station_db_open(ci), 0);
    EXPECT_FALSE(db.station_lookup(ci, 7, s));
}

struct OrientationCase {
    const char* channel;
    int inclination;
    int azimuth;
};
class Orientation : public ::testing::TestWithParam<OrientationCase> {};
TEST_P(Orientation, FromTheChannel) {
    Station s;
    // The field holds three characters without a terminator. Clearing it first makes the
    // two-letter "HH" end in a zero byte instead of leftover memory.
    std::memset(s.channel, 0, 3);
    std::memcpy(s.channel, GetParam().channel, std::strlen(GetParam().channel));
    EXPECT_EQ(component_inclination(s), GetParam().inclination);
    EXPECT_EQ(component_azimuth(s), GetParam().azimuth);
}
// The third letter decides. An unknown one gives an inclination of -9999 but an azimuth of 0, the
// same as for N, so only the inclination tells that the orientation is unknown.
INSTANTIATE_TEST_SUITE_P(
    Table, Orientation,
    ::testing::Values(OrientationCase{"HHZ", 90, 0}, OrientationCase{"HHE", 0, 90},
                      OrientationCase{"HHN", 0, 0}, OrientationCase{"HH", -9999, 0},
                      OrientationCase{"HH1", -9999, 0}, OrientationCase{"???", -9999, 0}));

}  // namespace
}  // namespace kestra
