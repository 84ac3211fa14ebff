// What names a new quake's place: the pager's decoders ask for a
// description of a position ("12 miles NNE of Someplace") and the map's
// reference places give it (map/places.h).  With none given, a quake gets
// no place name.
#pragma once

#include <cstddef>

namespace kestra {

class PlaceDescriber {
  public:
    // The description of the position into out[room], NUL-terminated; its
    // length (0 for none).
    virtual int describe_location(double latitude, double longitude, char* out,
                                  size_t room) const = 0;

  protected:
    ~PlaceDescriber() = default;
};

}  // namespace kestra
