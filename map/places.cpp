#include "map/places.h"

#include <filesystem>
#include <system_error>

namespace kestra {

namespace {
const char kDefaultPlaceFile[] = "POINTS.DAT";
std::string g_place_file = kDefaultPlaceFile;
}  // namespace

const std::string& place_file_name() { return g_place_file; }

std::optional<std::string> set_place_file(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    g_place_file = path;
    return g_place_file;
}

void reset_place_file() { g_place_file = kDefaultPlaceFile; }

}  // namespace kestra
