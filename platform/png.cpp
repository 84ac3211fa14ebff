/*
 * Converts between surfaces with a 6-bit palette and PNG files through libpng. Both writers hand
 * over to write_image, which tells them apart only by palette and bytes per pixel, while read_png
 * decodes straight into a surface. libpng reports errors by a long jump, so reading and writing
 * each set a jump point before the first call that touches the file. A jump lands past the work
 * with the result still false, and the libpng structures are freed on the same path as after a
 * success.
 */
#include "platform/png.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace kestra {

namespace {

struct File {
    FILE* f = nullptr;
    ~File() {
        if (f) std::fclose(f);
    }
};

// libpng's messages are not for the user: a failure is the function's result.
void quiet_error(png_structp png, png_const_charp) {
    // libpng does not allow an error handler to return. The setjmp in write_image or read_png then
    // yields 1, so its condition fails and the work is skipped.
    png_longjmp(png, 1);
}
void quiet_warning(png_structp, png_const_charp) {}

// Writes rows with libpng; `palette` non-null for a palette image.
bool write_image(const std::string& path, int width, int height, int bytes_per_pixel,
                 const uint8_t* data, const png_color* palette, int palette_size) {
    if (width <= 0 || height <= 0) return false;
    const std::string tmp = path + ".tmp";
    bool ok = false;
    {
        // This inner block closes the file before the rename below.
        File file;
        file.f = std::fopen(tmp.c_str(), "wb");
        if (!file.f) return false;
        png_structp png =
            png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (png && info && setjmp(png_jmpbuf(png)) == 0) {
            png_init_io(png, file.f);
            png_set_IHDR(png, info, static_cast<png_uint_32>(width),
                         static_cast<png_uint_32>(height), 8,
                         palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            if (palette) png_set_PLTE(png, info, palette, palette_size);
            png_write_info(png, info);
            // The cast makes the offset a size_t product, so large images do not overflow int; row
            // 2 of a 640-pixel RGB image starts at 2 * 640 * 3 = 3840.
            for (int y = 0; y < height; ++y)
                png_write_row(png, data + static_cast<size_t>(y) * width * bytes_per_pixel);
            png_write_end(png, info);
            ok = true;
        }
        png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
        // Data may still sit in the stdio buffer, so a full disk can show up only here; unchecked,
        // a cut-short file would be renamed into place.
        if (ok) ok = std::fflush(file.f) == 0;
    }
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(tmp, path, ec);
        ok = !ec;
    }
    if (!ok) std::filesystem::remove(tmp, ec);
    return ok;
}

uint8_t to6(uint8_t v) {
    // Adding 127 rounds to the nearest level: 128 gives (8064 + 127) / 255 = 32, and 255 gives 63.
    return static_cast<uint8_t>((v * 63 + 127) / 255);
}

}  // namespace

bool write_png(const std::string& path, const Surface& surface) {
    const int n = std::min<int>(surface.colours, 256);
    std::vector<png_color> pal(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const Rgb8 c = to_rgb8(surface.palette[static_cast<size_t>(i)]);
        pal[static_cast<size_t>(i)] = {c.red, c.green, c.blue};
    }
    return write_image(path, surface.width, surface.height, 1, surface.pixels.data(), pal.data(),
                       n);
}

bool write_rgb_png(const std::string& path, int width, int height, const uint8_t* rgb) {
    return write_image(path, width, height, 3, rgb, nullptr, 0);
}

bool read_png(const std::string& path, Surface& surface) {
    File file;
    file.f = std::fopen(path.c_str(), "rb");
    if (!file.f) return false;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file.f);
        png_read_info(png, info);
        png_uint_32 w = 0, h = 0;
        int depth = 0, type = 0;
        png_get_IHDR(png, info, &w, &h, &depth, &type, nullptr, nullptr, nullptr);
        png_colorp pal = nullptr;
        int count = 0;
        if (type == PNG_COLOR_TYPE_PALETTE && w > 0 && h > 0 && w <= 8192 && h <= 8192 &&
            png_get_PLTE(png, info, &pal, &count) != 0) {
            // Unpacks 1, 2 or 4-bit pixels to one index per byte, as the surface stores them; it
            // must be set before png_read_update_info.
            if (depth < 8) png_set_packing(png);
            png_read_update_info(png, info);
            // The palette size is rounded up to a surface depth: 5 entries give 16 colours, 17
            // give 256.
            init_surface(surface, static_cast<int>(w), static_cast<int>(h),
                         count <= 2    ? 2
                         : count <= 16 ? 16
                                       : 256);
            for (int i = 0; i < count && i < 256; ++i)
                surface.palette[static_cast<size_t>(i)] = {to6(pal[i].red), to6(pal[i].green),
                                                           to6(pal[i].blue)};
            for (png_uint_32 y = 0; y < h; ++y)
                png_read_row(png, surface.pixels.data() + static_cast<size_t>(y) * w, nullptr);
            ok = true;
        }
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    return ok;
}

}  // namespace kestra
