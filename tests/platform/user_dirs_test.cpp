#include "platform/user_dirs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "tests/support/scratch_dir.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts them back after it.
class EnvGuard {
  public:
    void set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

struct BaseCase {
    const char* xdg;     // the variable's value, nullptr unset
    const char* home;    // $HOME, nullptr unset
    const char* data;    // expected user_data_dir with XDG_DATA_HOME = xdg
    const char* config;  // expected user_config_dir with XDG_CONFIG_HOME = xdg
};

TEST(UserDirsTest, BaseFoldersFollowTheVariablesElseHome) {
    const BaseCase cases[] = {
        {"/x/data", "/home/u", "/x/data/kestra", "/x/data/kestra"},
        {nullptr, "/home/u", "/home/u/.local/share/kestra", "/home/u/.config/kestra"},
        {"", "/home/u", "/home/u/.local/share/kestra", "/home/u/.config/kestra"},
        // A relative value is to be ignored.
        {"rel/dir", "/home/u", "/home/u/.local/share/kestra", "/home/u/.config/kestra"},
        {nullptr, nullptr, "", ""},
        {nullptr, "relative-home", "", ""},
        {"/only/xdg", nullptr, "/only/xdg/kestra", "/only/xdg/kestra"},
    };
    for (const BaseCase& c : cases) {
        EnvGuard env;
        env.set("HOME", c.home);
        env.set("XDG_DATA_HOME", c.xdg);
        env.set("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(user_data_dir(), c.data) << (c.xdg ? c.xdg : "(unset)");
        EXPECT_EQ(user_config_dir(), c.config) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(UserDirsTest, PicturesFromTheVariableOrUserDirsFileWhenTheFolderExists) {
    fs::path dir = testsupport::scratch_dir("kestra-user-dirs-");
    fs::create_directories(dir / "Pictures");
    fs::create_directories(dir / "cfg");
    EnvGuard env;
    env.set("HOME", dir.c_str());
    env.set("XDG_CONFIG_HOME", (dir / "cfg").c_str());

    env.set("XDG_PICTURES_DIR", (dir / "Pictures").c_str());
    EXPECT_EQ(user_pictures_dir(), (dir / "Pictures").string());

    // Not set: the user-dirs.dirs line, "$HOME" expanded.
    env.set("XDG_PICTURES_DIR", nullptr);
    EXPECT_EQ(user_pictures_dir(), "");
    {
        std::ofstream out(dir / "cfg" / "user-dirs.dirs");
        out << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
               "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
    }
    EXPECT_EQ(user_pictures_dir(), (dir / "Pictures").string());

    // A folder that does not exist is no answer.
    {
        std::ofstream out(dir / "cfg" / "user-dirs.dirs");
        out << "XDG_PICTURES_DIR=\"$HOME/Gone\"\n";
    }
    EXPECT_EQ(user_pictures_dir(), "");
    env.set("XDG_PICTURES_DIR", (dir / "Gone").c_str());
    EXPECT_EQ(user_pictures_dir(), "");
    fs::remove_all(dir);
}

TEST(UserDirsTest, MakeUserDirsMakesParentsPrivateAndRefusesAFile) {
    fs::path dir = testsupport::scratch_dir("kestra-user-dirs-");
    std::string deep = (dir / "a" / "b" / "kestra").string();
    ASSERT_TRUE(make_user_dirs(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    struct stat st {};
    ASSERT_EQ(::stat(deep.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(make_user_dirs(deep));  // already there

    std::ofstream(dir / "file") << "x";
    EXPECT_FALSE(make_user_dirs((dir / "file").string()));
    EXPECT_FALSE(make_user_dirs((dir / "file" / "under").string()));
    EXPECT_FALSE(make_user_dirs(""));
    fs::remove_all(dir);
}

TEST(UserDirsTest, ProgramDirIsTheFolderOfThisTestProgram) {
    std::string dir = program_dir();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(fs::exists(fs::path(dir) / "platform_tests"));
}

TEST(UserDirsTest, DataDirIsTheInstallBesideTheProgramElseTheSourceTree) {
    fs::path dir = testsupport::scratch_dir("kestra-user-dirs-");
    fs::path prefix = dir / "moved" / "usr";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "kestra" / "demo");
    // An install found from the program's own folder, wherever it was moved.
    EXPECT_EQ(program_data_dir_for((prefix / "bin").string()),
              (prefix / "share" / "kestra").string());
    // A bin folder without the data beside it is no install.
    fs::create_directories(dir / "bare" / "bin");
    EXPECT_NE(program_data_dir_for((dir / "bare" / "bin").string()),
              (dir / "bare" / "share" / "kestra").string());
    // Run from the build tree: the source tree, which holds the demo kit.
    const std::string build = KESTRA_BINARY_DIR;
    EXPECT_EQ(program_data_dir_for(build + "/app"), KESTRA_SOURCE_DIR);
    EXPECT_EQ(program_data_dir(), KESTRA_SOURCE_DIR);
    EXPECT_TRUE(fs::is_regular_file(fs::path(program_data_dir()) / "demo" / "KESTRA.INI"));
    // A folder that merely begins with the build tree's name is outside it.
    EXPECT_NE(program_data_dir_for(build + "-other/app"), KESTRA_SOURCE_DIR);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kestra
