// The environment a program this process starts gets.
#pragma once

#include <string>
#include <vector>

namespace kestra {

// This process's environment with `extra` ("NAME=VALUE" entries) added, an
// entry of the same name replaced by the one of `extra`.
std::vector<std::string> environment_with(const std::vector<std::string>& extra);

}  // namespace kestra
