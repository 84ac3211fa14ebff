// Build-time font generator.  Reads Debian's console (PSF) and X (PCF) bitmap
// fonts, maps code page 437 to Unicode through iconv, and writes a C++ source
// file with the glyphs as arrays, so the programs carry their fonts with them.
//
//   kestra_fontgen OUT.cpp CELL8.psf.gz CELL14.psf.gz CELL16.psf.gz KIT5x8.pcf.gz
//
// Cell fonts: 256 glyphs of 8 pixels by 8, 14 or 16 rows, one byte per row,
// bit 7 the leftmost pixel.  Kit font: 256 glyphs of 5x8, one byte per row,
// bit 7 the leftmost pixel (bits 7..3 used).
#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Code page 437 draws pictures for the control bytes; iconv maps those bytes to
// the C0 controls, so their pictures' code points are listed here.
constexpr char32_t kControlPictures[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

bool cp437_table(char32_t out[256]) {
    iconv_t cd = iconv_open("UTF-32LE", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "fontgen: iconv has no CP437\n");
        return false;
    }
    for (int c = 0; c < 256; ++c) {
        char in = static_cast<char>(c);
        unsigned char buf[4] = {};
        char* ip = &in;
        size_t il = 1;
        char* op = reinterpret_cast<char*>(buf);
        size_t ol = sizeof buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
            std::fprintf(stderr, "fontgen: iconv cannot convert CP437 byte %d\n", c);
            iconv_close(cd);
            return false;
        }
        out[c] = buf[0] | (buf[1] << 8) | (buf[2] << 16) | (static_cast<char32_t>(buf[3]) << 24);
    }
    iconv_close(cd);
    for (int c = 0; c < 32; ++c) out[c] = kControlPictures[c];
    out[127] = 0x2302;  // house
    return true;
}

bool read_gz(const char* path, std::vector<uint8_t>& data) {
    gzFile f = gzopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
    gzclose(f);
    return n == 0;
}

// A PSF (version 1 or 2) console font: glyph bitmaps and the Unicode table.
struct Psf {
    int width = 0, height = 0, row_bytes = 0, count = 0;
    std::vector<uint8_t> glyphs;
    std::map<char32_t, int> by_unicode;
};

uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

bool load_psf(const char* path, Psf& psf) {
    std::vector<uint8_t> d;
    if (!read_gz(path, d)) return false;
    size_t pos = 0;
    bool unicode = false;
    bool v2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        psf.count = (d[2] & 1) ? 512 : 256;
        unicode = (d[2] & 6) != 0;
        psf.height = d[3];
        psf.width = 8;
        psf.row_bytes = 1;
        pos = 4;
    } else if (d.size() >= 32 && le32(&d[0]) == 0x864ab572u) {
        v2 = true;
        uint32_t header = le32(&d[8]);
        unicode = (le32(&d[12]) & 1) != 0;
        psf.count = static_cast<int>(le32(&d[16]));
        psf.height = static_cast<int>(le32(&d[24]));
        psf.width = static_cast<int>(le32(&d[28]));
        psf.row_bytes = (psf.width + 7) / 8;
        if (le32(&d[20]) != static_cast<uint32_t>(psf.row_bytes * psf.height)) return false;
        pos = header;
    } else {
        return false;
    }
    size_t size = static_cast<size_t>(psf.count) * psf.row_bytes * psf.height;
    if (pos + size > d.size()) return false;
    psf.glyphs.assign(d.begin() + pos, d.begin() + pos + size);
    pos += size;
    if (!unicode) return true;
    for (int g = 0; g < psf.count && pos < d.size(); ++g) {
        bool in_sequence = false;
        while (pos < d.size()) {
            if (!v2) {
                if (pos + 1 >= d.size()) return false;
                char32_t u = d[pos] | d[pos + 1] << 8;
                pos += 2;
                if (u == 0xFFFF) break;
                if (u == 0xFFFE) in_sequence = true;
                if (!in_sequence) psf.by_unicode.emplace(u, g);
            } else {
                uint8_t b = d[pos];
                if (b == 0xFF) {
                    ++pos;
                    break;
                }
                if (b == 0xFE) {
                    in_sequence = true;
                    ++pos;
                    continue;
                }
                int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                char32_t u = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
                for (int i = 1; i < len && pos + i < d.size(); ++i)
                    u = (u << 6) | (d[pos + i] & 0x3F);
                pos += len;
                if (!in_sequence) psf.by_unicode.emplace(u, g);
            }
        }
    }
    return true;
}

// Code points to try when a font lacks the usual one for a CP437 byte.
char32_t alternate(char32_t u) {
    switch (u) {
        case 0x25BA:
            return 0x25B6;  // black right-pointing pointer -> triangle
        case 0x25C4:
            return 0x25C0;  // black left-pointing pointer -> triangle
        default:
            return 0;
    }
}

bool is_blank_code(int c) {
    return c == 0 || c == 32 || c == 255;
}

// Fills the glyphs of `out` (256 x height rows) from the fonts in `paths`
// (comma-separated, first has priority).  Returns the bytes still missing.
std::vector<int> cell_font(const std::string& paths, int height, const char32_t cp[256],
                           std::vector<uint8_t>& out, bool& ok) {
    std::vector<Psf> fonts;
    size_t start = 0;
    while (start <= paths.size()) {
        size_t comma = paths.find(',', start);
        std::string path =
            paths.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        Psf psf;
        if (!load_psf(path.c_str(), psf) || psf.width != 8 || psf.height != height) {
            std::fprintf(stderr, "fontgen: %s is not an 8x%d PSF font\n", path.c_str(), height);
            ok = false;
            return {};
        }
        fonts.push_back(std::move(psf));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    out.assign(256 * height, 0);
    std::vector<int> missing;
    for (int c = 0; c < 256; ++c) {
        bool found = false;
        for (const Psf& psf : fonts) {
            auto it = psf.by_unicode.find(cp[c]);
            if (it == psf.by_unicode.end() && alternate(cp[c]))
                it = psf.by_unicode.find(alternate(cp[c]));
            if (it == psf.by_unicode.end()) continue;
            std::memcpy(&out[c * height], &psf.glyphs[it->second * height], height);
            found = true;
            break;
        }
        if (!found && !is_blank_code(c)) missing.push_back(c);
    }
    ok = true;
    return missing;
}

// Makes a shorter glyph from a 16-row one: 14 rows drop the top and bottom
// rows, 8 rows keep every other row (each pair ORed so thin strokes survive).
void derive_glyph(const uint8_t* g16, int height, uint8_t* out) {
    if (height == 14) {
        std::memcpy(out, g16 + 1, 14);
    } else {
        for (int r = 0; r < 8; ++r) out[r] = g16[2 * r] | g16[2 * r + 1];
    }
}

bool kit_font(const char* path, const char32_t cp[256], std::vector<uint8_t>& out) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return false;
    FT_Face face;
    bool ok = false;
    if (FT_New_Face(lib, path, 0, &face) == 0) {
        ok = face->num_fixed_sizes > 0 && FT_Select_Size(face, 0) == 0 &&
             FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
        int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
        out.assign(256 * 8, 0);
        for (int c = 1; ok && c < 256; ++c) {
            FT_UInt gi = FT_Get_Char_Index(face, cp[c]);
            if (gi == 0) {
                std::fprintf(stderr, "fontgen: %s has no glyph for CP437 %d (U+%04X); left blank\n",
                             path, c, static_cast<unsigned>(cp[c]));
                continue;
            }
            if (FT_Load_Glyph(face, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) {
                ok = false;
                break;
            }
            const FT_Bitmap& bm = face->glyph->bitmap;
            for (unsigned r = 0; r < bm.rows; ++r) {
                int y = ascent - face->glyph->bitmap_top + static_cast<int>(r);
                if (y < 0 || y >= 8) continue;
                for (unsigned col = 0; col < bm.width; ++col) {
                    int x = face->glyph->bitmap_left + static_cast<int>(col);
                    if (x < 0 || x >= 5) continue;
                    bool on = false;
                    if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                        on = bm.buffer[r * bm.pitch + col / 8] & (0x80 >> (col % 8));
                    else
                        on = bm.buffer[r * bm.pitch + col] >= 128;
                    if (on) out[c * 8 + y] |= static_cast<uint8_t>(0x80 >> x);
                }
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    if (!ok) std::fprintf(stderr, "fontgen: cannot read the 5x8 font %s\n", path);
    return ok;
}

void write_array(FILE* f, const char* name, const std::vector<uint8_t>& v, int per_line) {
    std::fprintf(f, "extern const uint8_t %s[%zu];\nconst uint8_t %s[%zu] = {", name, v.size(),
                 name, v.size());
    for (size_t i = 0; i < v.size(); ++i)
        std::fprintf(f, "%s0x%02X,", i % per_line ? "" : "\n    ", v[i]);
    std::fprintf(f, "\n};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s OUT.cpp CELL8[,...] CELL14[,...] CELL16[,...] KIT5x8\n",
                     argv[0]);
        return 2;
    }
    char32_t cp[256];
    if (!cp437_table(cp)) return 1;
    std::vector<uint8_t> c8, c14, c16, kit;
    bool ok = true;
    std::vector<int> m16 = cell_font(argv[4], 16, cp, c16, ok);
    if (!ok) return 1;
    if (!m16.empty()) {
        for (int c : m16) std::fprintf(stderr, "fontgen: no 8x16 glyph for CP437 %d\n", c);
        return 1;
    }
    std::vector<uint8_t>* shorter[2] = {&c8, &c14};
    const int heights[2] = {8, 14};
    for (int i = 0; i < 2; ++i) {
        std::vector<int> missing = cell_font(argv[2 + i], heights[i], cp, *shorter[i], ok);
        if (!ok) return 1;
        for (int c : missing)
            derive_glyph(&c16[c * 16], heights[i], &(*shorter[i])[c * heights[i]]);
    }
    if (!kit_font(argv[5], cp, kit)) return 1;
    std::string tmp = std::string(argv[1]) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return 1;
    std::fprintf(f,
                 "// Generated by kestra_fontgen from Debian's font files; do not edit.\n"
                 "#include <cstdint>\n\nnamespace kestra::fontdata {\n\n");
    write_array(f, "kCell8x8", c8, 16);
    write_array(f, "kCell8x14", c14, 14);
    write_array(f, "kCell8x16", c16, 16);
    write_array(f, "kKit5x8", kit, 16);
    std::fprintf(
        f, "extern const char32_t kCp437Unicode[256];\nconst char32_t kCp437Unicode[256] = {");
    for (int c = 0; c < 256; ++c)
        std::fprintf(f, "%s0x%04X,", c % 8 ? "" : "\n    ", static_cast<unsigned>(cp[c]));
    std::fprintf(f, "\n};\n\n}  // namespace kestra::fontdata\n");
    if (std::fclose(f) != 0 || std::rename(tmp.c_str(), argv[1]) != 0) return 1;
    return 0;
}
