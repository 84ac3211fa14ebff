/*
 * Builds the information text from plain numbers, then passes it to the screen as one string with
 * the box's size and timeout. Building it needs no screen; only the showing step reads the list
 * and the lost-character count.
 */
#include "core/program_info.h"

#include <cstdio>

#include "core/quake_list.h"

namespace kestra {

std::string program_information_text(int count, int capacity, uint64_t characters_lost) {
    char counts[128];
    // The widths are minimums, so a number above 9999 lengthens its line instead of being cut;
    // even two 11-character values fit the buffer.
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
        // The buffer can be reused because its counts are already in `text`. This line makes the
        // text 15 lines instead of 14, within the 17 rows requested.
        std::snprintf(counts, sizeof counts, "\n        Pager characters lost:    %4llu",
                      static_cast<unsigned long long>(characters_lost));
        text += counts;
    }
    text += "\n\n              Press any key when ready...";
    return text;
}

int show_program_information(const QuakeList& list, ProgramInfoScreen* screen) {
    if (!screen) return 0;
    const std::string text =
        program_information_text(list.count(), list.capacity(), screen->characters_lost());
    return screen->show_message_box(kProgramInfoRows, kProgramInfoColumns, text,
                                    kProgramInfoTimeoutSeconds);
}

}  // namespace kestra
