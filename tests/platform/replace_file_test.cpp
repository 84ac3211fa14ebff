/*
 * Checks that a file is replaced whole or not at all. The tests set up the old state in a scratch
 * folder, write through the stdio stream of a ReplacementFile once open has succeeded, and then
 * commit or drop the object. Afterwards contents() shows which text a name leads to, and entries()
 * shows whether a temporary file was left behind.
 */
#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kestra {
namespace {

namespace fs = std::filesystem;

class ReplaceFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep runs side by side apart; clearing first removes
        // leftovers of an earlier run with the same id, which entries() would count.
        dir = fs::temp_directory_path() /
              ("kestra_replace_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // A file that cannot be opened reads as empty text, so a match with non-empty text also proves
    // that the file exists.
    static std::string contents(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void put(const fs::path& p, const std::string& text) {
        // The unnamed stream is destroyed at the end of the statement, which closes the file
        // before the caller goes on.
        std::ofstream(p, std::ios::binary) << text;
    }
    // Counts the folder's direct entries, not what lies inside subfolders.
    int entries() const {
        int n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
        return n;
    }
    fs::path dir;
};

TEST_F(ReplaceFile, CommitReplacesTheTarget) {
    fs::path target = dir / "out.bin";
    put(target, "old");
    ReplacementFile f;
    ASSERT_TRUE(f.open(target.string()));
    EXPECT_EQ(contents(target), "old");  // untouched while being written
    std::fputs("new contents", f.file());
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(contents(target), "new contents");
    EXPECT_EQ(entries(), 1);
}

TEST_F(ReplaceFile, AbandonLeavesTheTarget) {
    fs::path target = dir / "out.bin";
    put(target, "old");
    {
        // The inner scope makes the destructor run before the checks below.
        ReplacementFile f;
        ASSERT_TRUE(f.open(target.string()));
        std::fputs("half", f.file());
    }  // dropped without commit
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(entries(), 1);
}

TEST_F(ReplaceFile, FailedRenameLeavesTheTargetAndNoTemporaryFile) {
    fs::path target = dir / "busy";
    // A file cannot be renamed over a folder, so the failure comes at commit, after open has
    // succeeded.
    fs::create_directories(target / "inside");  // a folder that is not empty
    ReplacementFile f;
    ASSERT_TRUE(f.open(target.string()));
    std::fputs("data", f.file());
    EXPECT_FALSE(f.commit());
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    // f is still alive here, so commit itself has to remove the temporary file.
    EXPECT_EQ(entries(), 1);
}

TEST_F(ReplaceFile, TemporaryNameDoesNotTakeAnExistingFile) {
    fs::path target = dir / "out.bin";
    put(dir / "out.bin.new", "someone else's");
    ReplacementFile f;
    ASSERT_TRUE(f.open(target.string()));
    std::fputs("mine", f.file());
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(contents(dir / "out.bin.new"), "someone else's");
    EXPECT_EQ(contents(target), "mine");
}

// An overwrite keeps what an overwrite in place keeps: the permissions.
TEST_F(ReplaceFile, CommitKeepsThePermissions) {
    fs::path target = dir / "private.sdb";
    put(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ReplacementFile f;
    ASSERT_TRUE(f.open(target.string()));
    std::fputs("new", f.file());
    ASSERT_TRUE(f.commit());
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(contents(target), "new");
}

// A name that is a symbolic link: the file it points to gets the new
// contents and the link stays a link.
TEST_F(ReplaceFile, SymbolicLinkIsWrittenThrough) {
    fs::create_directories(dir / "shared");
    put(dir / "shared/CI.sdb", "old");
    // The link's text is relative to the folder that holds the link, not to the working folder.
    fs::create_symlink("shared/CI.sdb", dir / "CI.sdb");
    ReplacementFile f;
    ASSERT_TRUE(f.open((dir / "CI.sdb").string()));
    std::fputs("new", f.file());
    ASSERT_TRUE(f.commit());
    EXPECT_TRUE(fs::is_symlink(dir / "CI.sdb"));
    EXPECT_EQ(contents(dir / "shared/CI.sdb"), "new");
    EXPECT_EQ(entries(), 2);  // the link and the folder, no temporary file
    // entries() does not look inside shared, so the temporary name there is checked by itself.
    EXPECT_FALSE(fs::exists(dir / "shared/CI.sdb.new"));
}

TEST_F(ReplaceFile, LinkToAFileNotYetThereCreatesIt) {
    fs::create_symlink("made.bin", dir / "link.bin");
    ReplacementFile f;
    ASSERT_TRUE(f.open((dir / "link.bin").string()));
    std::fputs("new", f.file());
    ASSERT_TRUE(f.commit());
    EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
    EXPECT_EQ(contents(dir / "made.bin"), "new");
}

TEST_F(ReplaceFile, MissingFolderOrNameIsRefused) {
    ReplacementFile f;
    EXPECT_FALSE(f.open((dir / "no/such/out.bin").string()));
    EXPECT_FALSE(f.open(""));
    // After a refused open there is nothing to commit.
    EXPECT_FALSE(f.commit());
}

}  // namespace
}  // namespace kestra
