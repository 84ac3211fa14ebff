// Feeds arbitrary argument vectors to the command line (arguments separated
// by NUL or line feed bytes) with the real setters behind it, and checks
// that it never crashes and that every refusal is status 2 with a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "ui/command_options.h"
#include "ui/monitor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"kestra"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        char c = static_cast<char>(data[i]);
        if (c == '\0' || c == '\n') {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    args.push_back(current);
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    kestra::Monitor m;
    kestra::CommandLineOutcome outcome =
        kestra::apply_monitor_command_line(m, static_cast<int>(argv.size()), argv.data());
    if (outcome.status != 0 && outcome.status != 2) std::abort();
    if (outcome.status == 2 && outcome.message.empty()) std::abort();
    if (outcome.status == 0 && !outcome.message.empty()) std::abort();
    return 0;
}
