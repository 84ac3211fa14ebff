#include "core/list_file.h"

#include <cstdio>

namespace kestra {

namespace {
const char kDefaultDataFileName[] = "kestra.dat";
std::string g_data_file_name = kDefaultDataFileName;
}  // namespace

const std::string& data_file_name() {
    return g_data_file_name;
}

bool set_data_file_name(const std::string& name) {
    // Opening for update neither creates nor changes the file.
    std::FILE* f = std::fopen(name.c_str(), "r+");
    if (!f) return false;
    std::fclose(f);
    g_data_file_name = name;
    return true;
}

void reset_data_file_name() {
    g_data_file_name = kDefaultDataFileName;
}

}  // namespace kestra
