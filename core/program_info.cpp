#include "core/program_info.h"

#include <cstdio>

#include "core/quake_list.h"

namespace kestra {

namespace {
const ProgramInfoHook* g_hook = nullptr;
}

std::string program_information_text(int count, int capacity, uint64_t characters_lost) {
    char counts[128];
    std::snprintf(counts, sizeof counts,
                  "\n\n        Number of events in list: %4d"
                  "\n        Maximum size of list:     %4d",
                  count, capacity);
    std::string text =
        "                 KESTRA  Version 2.80"
        "\n                Seismicity monitor for"
        "\n        Orvalis-DGVN Broadcast of Earthquakes"
        "\n\nWARNING: Broadcast earthquake data are preliminary"
        "\nand are subject to errors.  Please confirm information"
        "\nbroadcast by pager before relying on it.  Updated data"
        "\nfor large earthquakes may be sent via pager about 30"
        "\nminutes after the event.";
    text += counts;
    if (characters_lost > 0) {
        std::snprintf(counts, sizeof counts, "\n        Pager characters lost:    %4llu",
                      static_cast<unsigned long long>(characters_lost));
        text += counts;
    }
    text += "\n\n              Press any key when ready...";
    return text;
}

void set_program_info_hook(const ProgramInfoHook* hook) {
    g_hook = hook;
}

int show_program_information() {
    if (!g_hook || !g_hook->show_message_box) return 0;
    const uint64_t lost = g_hook->characters_lost ? g_hook->characters_lost() : 0;
    std::string text = program_information_text(list_count(), list_capacity(), lost);
    return g_hook->show_message_box(kProgramInfoRows, kProgramInfoColumns, text,
                                    kProgramInfoTimeoutSeconds);
}

}  // namespace kestra
