// A scratch folder for the running test, named after it and the process, so
// that parallel test programs never share one.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kestra::testsupport {

// temp/<prefix><pid>_<test name>, empty and created.  The "/" of a
// parameterised test's name becomes "_", so removing the folder removes
// all of it.
inline std::filesystem::path scratch_dir(const std::string& prefix) {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()) + "_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace kestra::testsupport
