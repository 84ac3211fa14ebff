// PNG files of the screen: palette images with one byte per pixel, written
// losslessly (screenshots, golden test images).
#pragma once

#include <string>

#include "platform/surface.h"

namespace kestra {

// Writes the surface as an 8-bit palette PNG (its palette scaled to 8-bit
// levels).  Written to a temporary name first and renamed, so a failed write
// leaves no partial file.  False on any failure.
bool write_png(const std::string& path, const Surface& surface);
// Writes an RGB image (3 bytes per pixel, row by row), e.g. a difference image.
bool write_rgb_png(const std::string& path, int width, int height, const uint8_t* rgb);
// Reads a palette PNG into a surface: pixel indices and the palette (8-bit
// levels taken back to 6 bits).  False for any other kind of file.
bool read_png(const std::string& path, Surface& surface);

}  // namespace kestra
