#include "platform/files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestra {
namespace {

namespace fs = std::filesystem;

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kestra-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        set_file_fault_hook(nullptr, nullptr);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dir_;
};

TEST_F(FilesTest, AppendCreatesWithTheHeaderOnlyOnce) {
    const std::string p = dir_ + "/a.txt";
    ASSERT_TRUE(append_whole(p, "head\n", "one\n"));
    ASSERT_TRUE(append_whole(p, "head\n", "two\n"));
    EXPECT_EQ(contents(p), "head\none\ntwo\n");
    ASSERT_TRUE(append_whole(dir_ + "/b.txt", "", "x"));
    EXPECT_EQ(contents(dir_ + "/b.txt"), "x");
}

// An append does not read back the last byte it wrote itself; whatever
// changed the file since (cut short, a byte changed in place and the file
// touched, replaced, a line written by someone else) is still seen, and
// the next text starts a line of its own.
TEST_F(FilesTest, AppendsSeeEveryChangeSinceTheLastOne) {
    const std::string p = dir_ + "/a.txt";
    ASSERT_TRUE(append_whole(p, "head\n", "one\n"));
    ASSERT_TRUE(append_whole(p, "head\n", "two\n"));
    fs::resize_file(p, fs::file_size(p) - 1);  // "two" loses its line feed
    ASSERT_TRUE(append_whole(p, "head\n", "three\n"));
    EXPECT_EQ(contents(p), "head\none\ntwo\nthree\n");

    // The same size, the same file, a later time: the last byte is read.
    {
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(-1, std::ios::end);
        f.put('x');
    }
    fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(2));
    ASSERT_TRUE(append_whole(p, "head\n", "four\n"));
    EXPECT_EQ(contents(p), "head\none\ntwo\nthreex\nfour\n");

    // Another file in its place.
    std::ofstream(p + ".new", std::ios::binary) << "other\nfour" + std::string(25, '-');
    fs::rename(p + ".new", p);
    ASSERT_TRUE(append_whole(p, "head\n", "five\n"));
    EXPECT_EQ(contents(p), "other\nfour" + std::string(25, '-') + "\nfive\n");

    // A text without its line feed, then a line: the line starts anew.
    ASSERT_TRUE(append_whole(p, "head\n", "six"));
    ASSERT_TRUE(append_whole(p, "head\n", "seven\n"));
    EXPECT_EQ(contents(p).substr(contents(p).size() - 10), "six\nseven\n");
}

struct Recorder {
    std::vector<FileStep> steps;
    FileStep fail = FileStep::kOpen;
    bool failing = false;
};

int record(void* user, FileStep step, const std::string&) {
    Recorder& r = *static_cast<Recorder*>(user);
    r.steps.push_back(step);
    return r.failing && step == r.fail ? EIO : 0;
}

TEST_F(FilesTest, ANewFileIsWrittenSyncedAndRenamedInThatOrder) {
    const std::string temp = dir_ + "/t.tmp";
    const std::string target = dir_ + "/target";
    std::ofstream(target) << "old";
    Recorder r;
    set_file_fault_hook(record, &r);
    NewFile f;
    ASSERT_TRUE(f.open(temp));
    ASSERT_TRUE(f.write("new "));
    ASSERT_TRUE(f.write("text"));
    EXPECT_EQ(f.size(), 8u);
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(contents(target), "old");
    ASSERT_TRUE(replace_file(temp, target));
    EXPECT_EQ(contents(target), "new text");
    EXPECT_FALSE(fs::exists(temp));
    const std::vector<FileStep> expected = {FileStep::kOpen,   FileStep::kWrite,
                                            FileStep::kSync,   FileStep::kClose,
                                            FileStep::kRename, FileStep::kSyncFolder};
    EXPECT_EQ(r.steps, expected);
}

class FailingStep : public FilesTest, public ::testing::WithParamInterface<FileStep> {};

TEST_P(FailingStep, TheTargetStaysAsItWas) {
    const std::string temp = dir_ + "/t.tmp";
    const std::string target = dir_ + "/target";
    std::ofstream(target) << "old";
    Recorder r;
    r.failing = true;
    r.fail = GetParam();
    set_file_fault_hook(record, &r);
    NewFile f;
    bool ok = f.open(temp) && f.write("new") && f.finish() && replace_file(temp, target);
    if (!ok) f.abandon();
    set_file_fault_hook(nullptr, nullptr);
    EXPECT_FALSE(ok);
    if (GetParam() == FileStep::kSyncFolder) {
        // The rename happened; only its flush to the disk was refused.
        EXPECT_EQ(contents(target), "new");
    } else {
        EXPECT_EQ(contents(target), "old");
        EXPECT_FALSE(fs::exists(temp));
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, FailingStep,
                         ::testing::Values(FileStep::kOpen, FileStep::kWrite, FileStep::kSync,
                                           FileStep::kClose, FileStep::kRename,
                                           FileStep::kSyncFolder));

TEST_F(FilesTest, RemoveAndExists) {
    const std::string p = dir_ + "/x";
    EXPECT_FALSE(file_exists(p));
    std::ofstream(p) << "x";
    EXPECT_TRUE(file_exists(p));
    EXPECT_TRUE(remove_file(p));
    EXPECT_FALSE(file_exists(p));
    EXPECT_FALSE(remove_file(p));
    EXPECT_TRUE(sync_folder_of(dir_ + "/anything"));
    EXPECT_FALSE(sync_folder_of(dir_ + "/missing/anything"));
}

}  // namespace
}  // namespace kestra
