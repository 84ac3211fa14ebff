/*
 * Checks how an event data file is split by month: lines dated before the current month go to an
 * archive, and the data file is rewritten with its header, an overlap of older days, a marker line
 * and the current month. The tests build text with generated events, write it to the fixture's
 * data file, set the fixture's clock where another date is needed, run the archiving and compare
 * the files byte for byte. Archiving settings outlive a single test, so the fixture resets them
 * before and after. The last tests first count the file steps of an undisturbed run through a
 * hook, then repeat the run with a failure or a kill at each step in turn.
 */
#include "core/archive.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "list_test_support.h"

namespace kestra {
namespace {

using test::ListFixture;
using test::read_all;
using test::unix_seconds;
using test::write_all;

// Splits at line feeds and drops them. A final line feed adds no empty entry, but a last line
// without one is still returned, and empty lines in the middle are kept: "a\n\nb" gives "a", ""
// and "b". Line counts and lines.back() in the tests rely on this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        v.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return v;
}

class ArchiveTest : public ListFixture {
  protected:
    // The base fixture goes first. Archiving is switched on after the reset, so that nothing the
    // reset clears can undo the setting.
    void SetUp() override {
        ListFixture::SetUp();
        reset_archive_state();
        set_archiving(true);
    }
    void TearDown() override {
        reset_archive_state();
        ListFixture::TearDown();
    }
    // Events every six hours from the first day of `from_month` 2024 up to
    // (not including) `to_day` of `to_month`.
    std::string events(int from_month, int to_month, int to_day) {
        std::string text;
        // The number runs on across months, so an ID depends on from_month. Starting in January
        // 2024, 31 * 4 + 29 * 4 = 240 events precede March, which makes 00000241CI the first of
        // March; 124 + 14 * 4 = 180 precede 15 February, which is 00000181CI. Two texts with the
        // same from_month agree up to the earlier end, so the tests can cut one off the other with
        // substr.
        int n = 0;
        for (int month = from_month; month <= to_month; ++month) {
            for (int day = 1; day <= 31; ++day) {
                if (month == to_month && day >= to_day) return text;
                // 2024 is a leap year, so 29 February stays in.
                if (day > 29 && month == 2) continue;
                if (day > 30 && (month == 4 || month == 6 || month == 9 || month == 11)) continue;
                for (int hour = 0; hour < 24; hour += 6) {
                    char id[32];
                    std::snprintf(id, sizeof id, "%08dCI", ++n);
                    text += event_line(id, 2024, month, day, hour, 0, 0, 34, -118, 5, 3.0);
                }
            }
        }
        return text;
    }
    std::string header() { return std::string(data_file_header()); }
    std::string archive_path(const std::string& base) { return dir_ + "/" + base; }
};

// An archive is named after the month before the given time. Months count from 0 and years from
// 1900, so month 2 of year 124 (March 2024) gives ks124Feb, and January of year 96 steps back over
// the year's end to ks95Dec. A name in use moves the extension from .dat to .001, then .002.
TEST_F(ArchiveTest, ArchiveNamesTakeTheNextFreeExtension) {
    BrokenDownTime march{0, 0, 0, 15, 2, 124, 0, 0, 0};
    EXPECT_EQ(archive_file_name(march), archive_path("ks124Feb.dat"));
    BrokenDownTime january{0, 0, 0, 15, 0, 96, 0, 0, 0};
    EXPECT_EQ(archive_file_name(january), archive_path("ks95Dec.dat"));
    write_all(archive_path("ks124Feb.dat"), "x");
    EXPECT_EQ(archive_file_name(march), archive_path("ks124Feb.001"));
    write_all(archive_path("ks124Feb.001"), "x");
    EXPECT_EQ(archive_file_name(march), archive_path("ks124Feb.002"));
}

TEST_F(ArchiveTest, NoArchiveIsOverwrittenWhenEveryNameIsTaken) {
    write_all(archive_path("ks124Feb.dat"), "x");
    // Together with .dat this occupies all 1000 names. The empty string that archive_file_name
    // then returns means that no name is free, and the start-up check has to stop after its first
    // message with the data file unchanged.
    for (int n = 1; n <= 999; ++n) {
        char ext[8];
        std::snprintf(ext, sizeof ext, ".%03d", n);
        write_all(archive_path("ks124Feb") + ext, "old archive");
    }
    BrokenDownTime march{0, 0, 0, 15, 2, 124, 0, 0, 0};
    EXPECT_EQ(archive_file_name(march), "");
    const std::string original = header() + events(1, 3, 15);
    write_all(path_, original);
    testing::internal::CaptureStdout();
    check_data_file_size(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nChecking file  '" + path_ + "'\n");
    EXPECT_EQ(read_all(path_), original);
    EXPECT_EQ(read_all(archive_path("ks124Feb.999")), "old archive");
}

// Times here are in minutes, 1440 to a day. The overlap kept before the month start is 15 days by
// default; a history length of 30 widens it to 31 days, one more than the history, and -1 brings
// back the 15.
TEST_F(ArchiveTest, KeepStartFollowsTheHistoryLength) {
    BrokenDownTime march{0, 0, 0, 15, 2, 124, 0, 0, 0};
    const int32_t start = month_start(march);
    BrokenDownTime first{0, 0, 0, 1, 2, 124, 0, 0, 0};
    EXPECT_EQ(start, quake_minutes(first));
    EXPECT_EQ(keep_start(march), start - 15 * 1440);
    set_history_length(30);
    EXPECT_EQ(keep_start(march), start - 31 * 1440);
    set_history_length(-1);
    EXPECT_EQ(keep_start(march), start - 15 * 1440);
}

TEST_F(ArchiveTest, StartUpArchivesThePastMonths) {
    const std::string original = header() + events(1, 3, 15);
    write_all(path_, original);
    testing::internal::CaptureStdout();
    EXPECT_EQ(check_data_file_size(2), 2);
    std::string out = testing::internal::GetCapturedStdout();

    const std::string archive = read_all(archive_path("ks124Feb.dat"));
    const std::string data = read_all(path_);
    // The archive: the old header and every line up to the first of March.
    const std::string march_first = event_line("00000241CI", 2024, 3, 1, 0, 0, 0, 34, -118, 5, 3.0);
    // The cut is the byte offset of the first March event. All text before it must be in the
    // archive unchanged, and the same number must appear in the message as the bytes written.
    size_t cut = original.find(march_first);
    ASSERT_NE(cut, std::string::npos);
    EXPECT_EQ(archive, original.substr(0, cut));
    EXPECT_EQ(out, "\nChecking file  '" + path_ + "'\nWriting file   '" +
                       archive_path("ks124Feb.dat") + "'\nPlease wait ... " + std::to_string(cut) +
                       " bytes written to " + archive_path("ks124Feb.dat") + "\n");
    // The data file: header, 15 days before March, the marker, March.
    const std::string feb_15 = event_line("00000181CI", 2024, 2, 15, 0, 0, 0, 34, -118, 5, 3.0);
    // February 2024 has 29 days, so 15 days before 1 March is 15 February. The lines from keep to
    // cut end up in both files: the archive has them as part of the past, the data file as its
    // overlap.
    size_t keep = original.find(feb_15);
    ASSERT_NE(keep, std::string::npos);
    const std::string marker =
        "***ARCHIVE*** 2024/03/15 12:00:00 file= " + archive_path("ks124Feb.dat") + "\n";
    EXPECT_EQ(data, header() + original.substr(keep, cut - keep) + marker + original.substr(cut));
    // The list still loads every recent event.
    EXPECT_EQ(load_quake_list(), 7 * 4);  // 8 ... 14 March

    // A second start-up finds nothing old enough to archive.
    testing::internal::CaptureStdout();
    check_data_file_size(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nChecking file  '" + path_ + "'\n");
    EXPECT_FALSE(std::filesystem::exists(archive_path("ks124Feb.001")));
}

TEST_F(ArchiveTest, LongLinesAreCopiedWhole) {
    // Lines far longer than any field the archiving looks at, in the part
    // that goes to the archive, in the overlap and after the month start.
    const std::string jan = std::string(";") + std::string(20000, 'j') + "\n";
    const std::string feb = std::string(";") + std::string(9000, 'f') + "\n";
    const std::string mar = event_line("77777777CI", 2024, 3, 2, 0, 0, 0, 34, -118, 5, 3.0, 'A',
                                       'E', std::string(30000, 'm'));
    const std::string before = events(1, 2, 20);
    // Puts the text together in date order: January 1 to 9, the long January comment, the events
    // up to 19 February, the long February comment, the rest up to 14 March and the long March
    // event. The February comment lies between 15 February and 1 March, so it has to show up in
    // the archive and in the overlap.
    const std::string original = header() + events(1, 1, 10) + jan +
                                 before.substr(events(1, 1, 10).size()) + feb +
                                 events(1, 3, 15).substr(before.size()) + mar;
    write_all(path_, original);
    BrokenDownTime now;
    local_time(now_seconds(), now);
    const long s = archive_data_file(now);
    const std::string march_first = event_line("00000241CI", 2024, 3, 1, 0, 0, 0, 34, -118, 5, 3.0);
    const size_t cut = original.find(march_first);
    ASSERT_NE(cut, std::string::npos);
    // The return value is the number of bytes archived, here equal to the offset of the cut
    // because the archive starts at the beginning of the file.
    EXPECT_EQ(s, long(cut));
    EXPECT_EQ(read_all(archive_path("ks124Feb.dat")), original.substr(0, cut));
    const std::string feb_15 = event_line("00000181CI", 2024, 2, 15, 0, 0, 0, 34, -118, 5, 3.0);
    const size_t keep = original.find(feb_15);
    ASSERT_NE(keep, std::string::npos);
    const std::string marker =
        "***ARCHIVE*** 2024/03/15 12:00:00 file= " + archive_path("ks124Feb.dat") + "\n";
    EXPECT_EQ(read_all(path_),
              header() + original.substr(keep, cut - keep) + marker + original.substr(cut));
}

TEST_F(ArchiveTest, TheNextMonthStartsAfterTheMarkerAndReportsTheBytesOfItsArchive) {
    write_all(path_, header() + events(1, 3, 15));
    testing::internal::CaptureStdout();
    check_data_file_size(2);
    testing::internal::GetCapturedStdout();
    // A month on, with the events of the weeks between appended.
    std::string later = events(1, 4, 15).substr(events(1, 3, 15).size());
    write_all(path_, read_all(path_) + later);
    clock_.set_calendar_seconds(unix_seconds(2024, 4, 15, 12, 0, 0));
    testing::internal::CaptureStdout();
    EXPECT_EQ(check_data_file_size(3), 3);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string name = archive_path("ks124Mar.dat");
    ASSERT_TRUE(std::filesystem::exists(name)) << out;
    const std::string archive = read_all(name);
    // The byte count is the archive's size on the disk.
    EXPECT_EQ(out, "\nChecking file  '" + path_ + "'\nWriting file   '" + name +
                       "'\nPlease wait ... " + std::to_string(archive.size()) +
                       " bytes written to " + name + "\n");
    // A fresh header, then March from its first event: nothing of February
    // (archived the first time) again.
    const std::vector<std::string> lines = lines_of(archive);
    // The header takes four lines, so index 4 is the first event.
    ASSERT_GT(lines.size(), 5u);
    EXPECT_EQ(archive.substr(0, header().size()), header());
    EXPECT_NE(lines[4].find(" 2024/03/01 00:00:00.0"), std::string::npos) << lines[4];
    EXPECT_EQ(archive.find(" 2024/02/"), std::string::npos);
    EXPECT_NE(lines.back().find(" 2024/03/31 18:00:00.0"), std::string::npos) << lines.back();
}

class ArchiveThreshold : public ArchiveTest, public ::testing::WithParamInterface<int> {};

// The limit is exclusive: old parts of 3999 and 4000 bytes stay, 4001 and 6000 are archived.
TEST_P(ArchiveThreshold, OldPartAboveFourThousandBytesIsArchived) {
    // The old part runs from the file's start (no marker yet) to the first
    // event of the keep start, 15 February; a comment pads it to the size.
    const int size = GetParam();
    std::string old = header() + events(2, 2, 10);
    // Keeps the subtraction below from wrapping around, since it is done in unsigned size_t.
    ASSERT_LT(old.size() + 2, size_t(size));
    // The semicolon and the line feed take two bytes, so the filler is the remaining gap less 2,
    // and 15 February starts exactly at offset size. The events of 10 to 14 February are left out
    // to make room for it.
    std::string pad = ";" + std::string(size_t(size) - old.size() - 2, 'p') + "\n";
    std::string text = old + pad + events(2, 3, 15).substr(events(2, 2, 15).size());
    const std::string feb_15 = event_line("00000057CI", 2024, 2, 15, 0, 0, 0, 34, -118, 5, 3.0);
    ASSERT_EQ(text.find(feb_15), size_t(size));
    write_all(path_, text);
    testing::internal::CaptureStdout();
    check_data_file_size(2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Writing file") != std::string::npos, size > 4000) << out;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ArchiveThreshold, ::testing::Values(3999, 4000, 4001, 6000));

TEST_F(ArchiveTest, OnlyTheCurrentMonthIsNeverArchived) {
    clock_.set_calendar_seconds(unix_seconds(2024, 3, 31, 12));
    write_all(path_, header() + events(3, 3, 31));
    const std::string before = read_all(path_);
    testing::internal::CaptureStdout();
    check_data_file_size(2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_all(path_), before);
}

// With archiving off even the "Checking file" message is missing, and the monthly check leaves the
// file alone as well.
TEST_F(ArchiveTest, ArchivingOffDoesNothing) {
    set_archiving(false);
    write_all(path_, header() + events(1, 3, 15));
    const std::string before = read_all(path_);
    testing::internal::CaptureStdout();
    EXPECT_EQ(check_data_file_size(2), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    monthly_archive_check();
    EXPECT_EQ(read_all(path_), before);
}

TEST_F(ArchiveTest, TheMonthlyCheckArchivesWhenTheMonthChanges) {
    clock_.set_calendar_seconds(unix_seconds(2024, 1, 31, 23, 0));
    // An end at day 1 of February yields the whole of January, 31 * 4 = 124 events. With the four
    // header lines the January archive must have 128 lines.
    write_all(path_, header() + events(1, 2, 1));
    testing::internal::CaptureStdout();
    check_data_file_size(0);  // only January: nothing to do
    testing::internal::GetCapturedStdout();
    // The clock is still in January, so no change of month has happened and no archive may appear,
    // not even an empty one for December.
    monthly_archive_check();
    EXPECT_FALSE(std::filesystem::exists(archive_path("ks123Dec.dat")));
    // Still running on 1 February.
    clock_.set_calendar_seconds(unix_seconds(2024, 2, 1, 0, 30));
    std::string text =
        read_all(path_) + event_line("99999999CI", 2024, 2, 1, 0, 10, 0, 34, -118, 5, 3);
    write_all(path_, text);
    monthly_archive_check();
    const std::string archive = read_all(archive_path("ks124Jan.dat"));
    EXPECT_EQ(lines_of(archive).size(), 4u + 31 * 4);
    const std::string data = read_all(path_);
    EXPECT_NE(data.find("***ARCHIVE*** 2024/02/01 00:30:00 file= "), std::string::npos);
    EXPECT_NE(data.find("99999999CI"), std::string::npos);
    // Once per change of month.
    monthly_archive_check();
    EXPECT_FALSE(std::filesystem::exists(archive_path("ks124Jan.001")));
}

// Calls archive_data_file directly, so the start-up check's decision whether there is enough to
// archive plays no part. The second call still returns more than 0, because the header it writes
// counts as archived bytes.
TEST_F(ArchiveTest, ArchivingTwiceStartsAfterTheMarker) {
    write_all(path_, header() + events(1, 3, 15));
    BrokenDownTime now;
    local_time(now_seconds(), now);
    ASSERT_GT(archive_data_file(now), 0);
    const std::string first = read_all(archive_path("ks124Feb.dat"));
    ASSERT_GT(archive_data_file(now), 0);
    const std::string second = read_all(archive_path("ks124Feb.001"));
    // Nothing copied twice: only the header.
    EXPECT_EQ(second, header());
    EXPECT_GT(first.size(), 10000u);
}

TEST_F(ArchiveTest, TheMarkerStandsOnItsOwnLineAfterALastLineWithoutLineFeed) {
    // Every line is older than March, and the last one was left without its
    // line feed (an append cut short).
    std::string original = header() + events(1, 2, 29);
    // Without care the marker would be glued to this last event, damaging the event and hiding the
    // marker from the next archiving. The returned count stays at the original size, so a line
    // feed added for the marker is not part of it.
    original.pop_back();
    write_all(path_, original);
    BrokenDownTime now;
    local_time(now_seconds(), now);
    ASSERT_EQ(archive_data_file(now), long(original.size()));
    const std::vector<std::string> lines = lines_of(read_all(path_));
    const std::vector<std::string> old = lines_of(original);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], old.back());
    EXPECT_EQ(lines.back().rfind("***ARCHIVE*** 2024/03/15 12:00:00 file= ", 0), 0u)
        << lines.back();
    // A second archiving finds that marker and copies nothing again.
    ASSERT_GT(archive_data_file(now), 0);
    EXPECT_EQ(read_all(archive_path("ks124Feb.001")), header());
}

TEST_F(ArchiveTest, TheRewrittenDataFileKeepsItsPermissions) {
    write_all(path_, header() + events(1, 3, 15));
    namespace fs = std::filesystem;
    // Archiving replaces the data file with a newly written one, so the mode has to be carried
    // over explicitly; otherwise the new file would get the default mode of the process.
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    BrokenDownTime now;
    local_time(now_seconds(), now);
    ASSERT_GT(archive_data_file(now), 0);
    EXPECT_NE(read_all(path_).find("***ARCHIVE***"), std::string::npos);
    EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

// --- faults -------------------------------------------------------------

// A real read-only folder (as an ordinary user: root writes anywhere): the
// archive cannot be made, the data file stays as it was and still takes
// appends; a missing data file cannot be created.
TEST_F(ArchiveTest, AReadOnlyFolderLeavesTheDataFileAsItWas) {
    const std::string original = header() + events(1, 3, 15);
    write_all(path_, original);
    namespace fs = std::filesystem;
    // The file itself becomes writable for everyone, so that the append in the child fails or
    // succeeds on the file's own rights while the folder refuses new names.
    fs::permissions(path_, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                              fs::perms::others_exec));
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    // Empties the buffer before the fork, so the child does not inherit pending output that could
    // be written twice.
    std::fflush(stdout);
    // A child process does the work because giving up root with setuid cannot be undone. It leaves
    // through _exit, which skips the clean-up belonging to the parent, and its exit code tells
    // which expectation failed: 11 for an archiving that reported bytes, 12 for a refused append,
    // 13 for a file that was created after all.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (geteuid() == 0 && setuid(65534) != 0) _exit(10);
        BrokenDownTime now;
        local_time(now_seconds(), now);
        if (archive_data_file(now) != 0) _exit(11);
        if (!append_text_line("; after\n")) _exit(12);
        if (append_to_list_file(dir_ + "/other.dat", "; x\n")) _exit(13);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Done before the assertions, because a failing ASSERT leaves the test at once and the folder
    // would stay read-only.
    fs::permissions(dir_, fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_all(path_), original + "; after\n");
    EXPECT_FALSE(fs::exists(archive_path("ks124Feb.dat")));
    EXPECT_FALSE(fs::exists(dir_ + "/other.dat"));
    EXPECT_FALSE(fs::exists(dir_ + "/~ksarc.tmp"));
}

// Tells plan_hook which step to fail and collects the steps it has seen. With fail_at at -1
// nothing fails and index ends as the number of steps. With crash set, the clean-up after the
// failure is refused too, which leaves the folder much as a process that stopped there would.
struct FaultPlan {
    std::vector<FileStep> seen;
    int fail_at = -1;  // index of the step that fails
    int error = 0;
    bool crash = false;  // every later step fails too
    int index = 0;
};

// A return of 0 lets the step go ahead; any other value is the errno it fails with. The step is
// recorded before that decision, so seen also holds the one that failed.
int plan_hook(void* user, FileStep step, const std::string&) {
    FaultPlan& p = *static_cast<FaultPlan*>(user);
    int i = p.index++;
    p.seen.push_back(step);
    if (p.fail_at >= 0 && (i == p.fail_at || (p.crash && i > p.fail_at))) return p.error;
    return 0;
}

TEST_F(ArchiveTest, NoFaultAtAnyStepLosesALine) {
    const std::string original = header() + events(1, 3, 15);
    BrokenDownTime now;
    local_time(now_seconds(), now);

    // A clean run, to learn the steps and the result.
    write_all(path_, original);
    FaultPlan count;
    set_file_fault_hook(plan_hook, &count);
    ASSERT_GT(archive_data_file(now), 0);
    set_file_fault_hook(nullptr, nullptr);
    const std::string good_data = read_all(path_);
    const std::string good_archive = read_all(archive_path("ks124Feb.dat"));
    const int steps = count.index;
    ASSERT_GE(steps, 6);

    const std::vector<std::string> all = lines_of(original);
    struct Kind {
        const char* name;
        int error;
        bool crash;
    };
    const Kind kinds[] = {
        {"full disk", ENOSPC, false}, {"read-only", EROFS, false}, {"crash", EIO, true}};
    // Each round starts from an empty folder and the original file. The expected results can be
    // compared as fixed text because the marker takes its time from the fixture's clock.
    for (const Kind& kind : kinds) {
        for (int k = 0; k < steps; ++k) {
            SCOPED_TRACE(std::string(kind.name) + " at step " + std::to_string(k));
            for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
                std::filesystem::remove(entry.path());
            }
            write_all(path_, original);
            FaultPlan plan;
            plan.fail_at = k;
            plan.error = kind.error;
            plan.crash = kind.crash;
            set_file_fault_hook(plan_hook, &plan);
            archive_data_file(now);
            // The hook holds a pointer to the local plan, so it is removed before plan goes out of
            // scope.
            set_file_fault_hook(nullptr, nullptr);

            const std::string data = read_all(path_);
            // The data file is replaced as a whole: it is either the old text or the finished new
            // one, never a part.
            ASSERT_TRUE(data == original || data == good_data);
            std::string archive;
            if (std::filesystem::exists(archive_path("ks124Feb.dat"))) {
                archive = read_all(archive_path("ks124Feb.dat"));
                // An archive under its name is always complete.
                EXPECT_EQ(archive, good_archive);
            }
            // The new data file no longer holds the lines before 15 February, so it may exist only
            // once the complete archive does.
            if (data == good_data) {
                EXPECT_EQ(archive, good_archive);
            }
            // The size test guards the index. A refused removal is left out because that failure
            // can itself be what leaves a temporary file behind.
            if (!kind.crash && plan.seen.size() > size_t(k) &&
                plan.seen[size_t(k)] != FileStep::kRemove) {
                // A refused step is cleaned up after: no temporary file stays.
                EXPECT_FALSE(std::filesystem::exists(dir_ + "/~ksdat.tmp"));
                EXPECT_FALSE(std::filesystem::exists(dir_ + "/~ksarc.tmp"));
            }
            // A set ignores that overlap lines occur in both files. Joining the two texts is sound
            // because the data file ends with a line feed, so its last line does not run into the
            // archive's header.
            std::set<std::string> kept;
            for (const std::string& l : lines_of(data + archive)) kept.insert(l);
            for (const std::string& l : all) ASSERT_TRUE(kept.count(l)) << l;
        }
    }
}

// Every file in the folder and what it holds.
std::map<std::string, std::string> folder_files(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = read_all(entry.path().string());
    return files;
}

// Counts down the steps still allowed: 0 kills at the first step, 3 lets three pass and kills at
// the fourth. SIGKILL cannot be caught, so no clean-up code runs.
int kill_at_hook(void* user, FileStep, const std::string&) {
    int& left = *static_cast<int*>(user);
    if (left-- == 0) ::raise(SIGKILL);
    return 0;
}

// The start-up archiving killed (SIGKILL) at each of its file steps, and
// the program started again: the folder ends as one uninterrupted run
// leaves it.  Every line is in the data file or the month's one archive
// exactly as then -- none archived twice into a second archive, none lost.
TEST_F(ArchiveTest, KilledAtAnyStepAndStartedAgainItEndsAsOneRun) {
    const std::string original = header() + events(1, 3, 15);
    write_all(path_, original);
    FaultPlan count;
    set_file_fault_hook(plan_hook, &count);
    testing::internal::CaptureStdout();
    check_data_file_size(2);
    testing::internal::GetCapturedStdout();
    set_file_fault_hook(nullptr, nullptr);
    // Comparing whole folders also catches leftover temporary files and a stray ks124Feb.001,
    // since an additional name makes the maps differ.
    const std::map<std::string, std::string> one_run = folder_files(dir_);
    ASSERT_EQ(one_run.size(), 2u);  // the data file and ks124Feb.dat
    ASSERT_GE(count.index, 6);

    for (int k = 0; k < count.index; ++k) {
        SCOPED_TRACE("killed at step " + std::to_string(k));
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            std::filesystem::remove(entry.path());
        write_all(path_, original);
        std::fflush(stdout);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int left = k;
            set_file_fault_hook(kill_at_hook, &left);
            std::freopen("/dev/null", "w", stdout);
            check_data_file_size(2);
            _exit(0);  // not reached: the step kills it
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // If the child had ended normally, step k would not have been reached and the round would
        // prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // The child's state ended with it, but this process still carries the state of its own
        // earlier run. Resetting it makes the next call behave like a freshly started program.
        reset_archive_state();
        set_archiving(true);
        testing::internal::CaptureStdout();
        check_data_file_size(2);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(folder_files(dir_), one_run);
    }
}

}  // namespace
}  // namespace kestra
