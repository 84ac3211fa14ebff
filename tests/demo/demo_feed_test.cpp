// The demo feed as the monitor's pipeline sees it: moved to a fixed time by
// the pager simulator, decoded by kdecode in a folder holding the demo kit.
// Every message must be taken (none refused by its check), and the list
// data file must hold exactly the lines of the reviewed reference.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;
using testsupport::quoted;
using testsupport::read_file;

const std::string kSource = KESTRA_SOURCE_DIR;
const std::string kBinary = KESTRA_BINARY_DIR;

// The demo kit in `dir`, with kdecode beside it (it reads CI.sdb from its
// own folder).
void stage_kit(const fs::path& dir) {
    for (const char* f : {"KESTRA.INI", "POINTS.DAT", "CI.sdb", "coast.bin", "lakes.bin",
                          "states.bin", "nations.bin", "cities.sym", "towns.sym"})
        fs::copy_file(kSource + "/demo/" + f, dir / f);
    fs::create_symlink(kBinary + "/tools/kdecode/kdecode", dir / "kdecode");
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
}

TEST(DemoFeed, EveryMessageIsTakenAndTheDataFileIsTheReference) {
    const fs::path dir = testsupport::scratch_dir("kestra-demo-feed-");
    stage_kit(dir);
    // The feed moved so that its latest time is 2026-12-31 08:00:00 UTC,
    // without the script's comments and pauses.
    const std::string moved = (dir / "feed.txt").string();
    ASSERT_EQ(std::system(("cd " + quoted(dir.string()) + " && " +
                           quoted(kBinary + "/tools/pagersim/pagersim") +
                           " --print --shift-to 2026-12-31T08:00:00Z " +
                           quoted(kSource + "/demo/ridgecrest-2019.txt") +
                           " 2> shift.err | grep -v '^[#@]' > feed.txt")
                              .c_str()),
              0);
    // Every dated message moves, the compact station readings too (their
    // clock written modulo its span).
    EXPECT_EQ(read_file(dir / "shift.err"), "");
    testsupport::RunResult r = testsupport::run_program(
        "./kdecode",
        {"--ini", "KESTRA.INI", "--data", "kestra.dat", "--history", "-1", "--lines", moved}, "",
        dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // The outcome of each message: the second column.
    const std::vector<std::string> expected = {"activity", "stored",
                                               "stored",   "stored",
                                               "stored",   "stored",
                                               "activity", "stored",
                                               "deletion", "stored",
                                               "stored",   "stored",
                                               "stored",   "stored, stored, stored, stored, stored",
                                               "stored",   "stored",
                                               "stored",   "note",
                                               "stored",   "stored",
                                               "activity", "stored",
                                               "stored"};
    std::vector<std::string> outcomes;
    for (const std::string& line : lines_of(r.out)) {
        size_t a = line.find('\t');
        size_t b = line.find('\t', a + 1);
        outcomes.push_back(line.substr(a + 1, b - a - 1));
    }
    EXPECT_EQ(outcomes, expected) << r.out;
    EXPECT_EQ(lines_of(read_file(dir / "kestra.dat")),
              lines_of(read_file(kSource + "/tests/demo/data/ridgecrest-2026-12-31.dat")));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kestra
