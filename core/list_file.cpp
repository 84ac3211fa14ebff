#include "core/list_file.h"

#include <unistd.h>

namespace kestra {

namespace {
const char kDefaultDataFileName[] = "kestra.dat";
std::string g_data_file_name = kDefaultDataFileName;
}  // namespace

const std::string& data_file_name() {
    return g_data_file_name;
}

bool set_data_file_name(const std::string& name) {
    if (access(name.c_str(), W_OK) != 0) return false;
    g_data_file_name = name;
    return true;
}

void reset_data_file_name() {
    g_data_file_name = kDefaultDataFileName;
}

}  // namespace kestra
