// The colour of a quake by its age: the [quakecolors] table of the
// configuration file, ages in whole local days before today each with a
// palette colour, in the file's order.  The quake list colours its entries
// by it and the map's legend shows it.
#pragma once

#include <array>
#include <cstdint>

namespace kestra {

struct AgeColourEntry {
    int32_t age_days = 0;
    int16_t colour = 14;
};

constexpr int kAgeColourCapacity = 8;

struct AgeColourTable {
    // Ages 0-7, all colour 14, until [quakecolors] gives its own.
    std::array<AgeColourEntry, kAgeColourCapacity> entries{
        {{0, 14}, {1, 14}, {2, 14}, {3, 14}, {4, 14}, {5, 14}, {6, 14}, {7, 14}}};
    int count = kAgeColourCapacity;

    // The colour of a quake `days` whole days old: that of the last entry
    // whose age is not above it, else the first entry's.
    int16_t colour_of(int32_t days) const {
        for (int i = count - 1; i >= 0; --i) {
            const AgeColourEntry& e = entries[static_cast<size_t>(i)];
            if (e.age_days <= days) return e.colour;
        }
        return entries[0].colour;
    }
};

}  // namespace kestra
