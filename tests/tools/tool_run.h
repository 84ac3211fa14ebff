// Runs a tool as a user would: in a working folder of its own, answers on
// standard input, standard output captured.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/program_run.h"

namespace kestra::tooltest {

using testsupport::quoted;
using testsupport::read_file;
using testsupport::RunResult;
using testsupport::write_file;

inline std::filesystem::path data_dir() {
    return std::filesystem::path(KESTRA_SOURCE_DIR) / "tests/tools/data";
}

// A fresh, empty working folder named after the running test.
inline std::filesystem::path work_dir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    auto dir = std::filesystem::path(KESTRA_BINARY_DIR) / "tests/tools/work" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Runs `program` with `args` in `dir`, `input` on standard input, TZ=UTC.
inline RunResult run_tool(const std::string& program, const std::vector<std::string>& args,
                          const std::string& input, const std::filesystem::path& dir) {
    return testsupport::run_program(program, args, input, dir);
}

// Runs `program` as run_tool does, on a disk that is full once a file has
// `blocks` of 512 bytes: the shell's file size limit stands in for it (the
// system refuses the writes past it with EFBIG).  The outputs are small
// enough to fit.
inline RunResult run_tool_on_full_disk(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::string& input, const std::filesystem::path& dir,
                                       int blocks) {
    return testsupport::run_shell_in(dir,
                                     "(trap '' XFSZ; ulimit -f " + std::to_string(blocks) +
                                         "; TZ=UTC exec " +
                                         testsupport::command_words(program, args) + ")",
                                     input);
}

// Makes a run of `program` with `args` one by an ordinary user (through
// setpriv) when this user may write read-only files (root).  False when
// that is needed but not possible.
inline bool unprivileged_when_root(std::string& program, std::vector<std::string>& args) {
    if (::geteuid() != 0) return true;
    if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true") != 0) return false;
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
    program = "setpriv";
    return true;
}

// Runs the independent Python reader `script` (in the test data folder).
inline std::string run_python(const std::string& script, const std::vector<std::string>& args,
                              const std::filesystem::path& dir) {
    std::string cmd = "cd " + quoted(dir.string()) + " && TZ=UTC " + quoted(KESTRA_PYTHON) + " " +
                      quoted((data_dir() / script).string());
    for (const auto& a : args) cmd.append(" ").append(quoted(a));
    cmd += " > .python 2>&1";
    int raw = std::system(cmd.c_str());
    std::string out = read_file(dir / ".python");
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << out;
    return out;
}

}  // namespace kestra::tooltest

namespace kestra::tooltest {

// Compares a program's output with a reference file of the test data folder.
// With KESTRA_REGENERATE set the reference is written instead (review it!).
inline void expect_reference(const std::string& actual, const std::string& reference) {
    auto path = data_dir() / reference;
    if (std::getenv("KESTRA_REGENERATE")) {
        write_file(path, actual);
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(actual, read_file(path)) << "reference " << path;
}

}  // namespace kestra::tooltest
