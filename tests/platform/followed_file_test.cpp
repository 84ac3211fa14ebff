// Reading a file as it grows, noticing when its name comes to name another
// file, and waiting for it to change.
#include "platform/followed_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace kestra {
namespace {

namespace fs = std::filesystem;

class FollowedFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kestra-follow-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "data.txt").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    void append(const std::string& text) {
        std::ofstream f(path_, std::ios::binary | std::ios::app);
        f << text;
    }
    std::string read_all(FollowedFile& f) {
        std::string text;
        char block[7];
        long n;
        while ((n = f.read_more(block, sizeof block)) > 0) text.append(block, size_t(n));
        EXPECT_EQ(n, 0);
        return text;
    }
    fs::path dir_;
    std::string path_;
};

TEST_F(FollowedFileTest, ReadsWhatIsAppendedSinceTheLastRead) {
    append("first\n");
    FollowedFile f;
    ASSERT_TRUE(f.open(path_));
    EXPECT_EQ(f.size(), 6);
    EXPECT_EQ(read_all(f), "first\n");
    EXPECT_EQ(read_all(f), "");
    append("second line\n");
    EXPECT_EQ(read_all(f), "second line\n");
    EXPECT_EQ(f.offset(), 18);
    EXPECT_FALSE(f.replaced());
}

TEST_F(FollowedFileTest, TellsOfAnotherFileUnderTheNameOrAShorterOne) {
    append("0123456789\n");
    struct Case {
        const char* name;
        void (*change)(const std::string& path);
    };
    const Case cases[] = {
        {"replaced by a rename",
         [](const std::string& p) {
             std::ofstream(p + ".new") << "new\n";
             fs::rename(p + ".new", p);
         }},
        {"removed", [](const std::string& p) { fs::remove(p); }},
        {"cut shorter", [](const std::string& p) { fs::resize_file(p, 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path_, std::ios::trunc) << "0123456789\n";
        FollowedFile f;
        ASSERT_TRUE(f.open(path_));
        read_all(f);
        EXPECT_FALSE(f.replaced());
        c.change(path_);
        EXPECT_TRUE(f.replaced());
    }
}

TEST_F(FollowedFileTest, RefusesWhatIsNotARegularFile) {
    FollowedFile f;
    EXPECT_FALSE(f.open((dir_ / "missing").string()));
    EXPECT_EQ(f.error(), "No such file or directory");
    EXPECT_FALSE(f.open(dir_.string()));
    EXPECT_EQ(f.error(), "Is a directory");
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A pipe with no writer would hold a blocking open: it is refused at
    // once.
    EXPECT_FALSE(f.open(fifo));
    EXPECT_EQ(f.error(), "not a regular file");
    EXPECT_FALSE(f.is_open());
}

// The wait ends when the file changes (an append, or another file put in
// its place) and sleeps its time out otherwise.
TEST_F(FollowedFileTest, TheWaitEndsOnAChange) {
    append("x\n");
    FileChangeWait wait;
    ASSERT_TRUE(wait.start(path_));
    EXPECT_FALSE(wait.wait(50));

    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        append("y\n");
    });
    const auto t0 = std::chrono::steady_clock::now();
    bool changed = false;
    // Wakes well before the long time is out.
    while (!changed && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20))
        changed = wait.wait(20000);
    writer.join();
    EXPECT_TRUE(changed);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    while (wait.wait(0)) {
    }

    // A new file under the name; then an append to that one.
    std::ofstream(path_ + ".new") << "z\n";
    fs::rename(path_ + ".new", path_);
    EXPECT_TRUE(wait.wait(10000));
    while (wait.wait(0)) {
    }
    append("after\n");
    EXPECT_TRUE(wait.wait(10000));
}

}  // namespace
}  // namespace kestra
