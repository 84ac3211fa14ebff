// Reference places: the nearest place of the reference-place file names the
// location of each new quake.
#pragma once

#include <optional>
#include <string>

namespace kestra {

// The place file name, "POINTS.DAT" until set_place_file replaces it.
const std::string& place_file_name();
// Replaces the name only when the named file exists; returns the stored
// name, or nothing when the file does not exist.
std::optional<std::string> set_place_file(const std::string& path);
void reset_place_file();

}  // namespace kestra
