// What the decoders share among themselves (decoders.cpp,
// station_message.cpp): text lengths, the ground-motion sentence and the
// place description.
#pragma once

#include <cstddef>
#include <cstring>

#include "pager/decoders.h"

namespace kestra::decoding {

// Ground-motion sizes are capped here (the list keeps them as magnitudes).
constexpr double kGroundIndexCap = 12.7;

inline int text_length(const char* text) {
    return static_cast<int>(std::strlen(text));
}

// Cuts the text at `max` characters; the remaining length.
inline int cut_text(char* text, int max) {
    int n = text_length(text);
    if (n > max) {
        text[max] = '\0';
        n = max;
    }
    return n;
}

// "%s%.1f%s peak%s %s at %.4s.%.3s": the bound prefix, the shown value, the
// unit, the orientation word, the quantity's name, the station and channel
// codes.
void write_sentence(char* out, size_t room, const char* prefix, double shown,
                    const GroundQuantity& q, const char* orientation, const char* station,
                    const char* channel);

// The place description of a position into out[room] (NUL-terminated); its
// length, 0 without a describer.
int describe_into(const DecodeEnv& env, double latitude, double longitude, char* out, size_t room);

}  // namespace kestra::decoding
