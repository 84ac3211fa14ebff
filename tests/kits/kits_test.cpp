// The map kits shipped in kits/: each drawn headless against its golden
// picture, and its filled land checked against GMT's own fill of the same
// data (`gmt pscoast -G -S`, rendered through ghostscript) for the kit's
// view: the land or water class of at least 99 % of the map's pixels agrees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "map/view.h"
#include "platform/png.h"
#include "platform/screen.h"
#include "tests/kits/kit_scene.h"
#include "tests/support/golden_png.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"

namespace kestra::kittest {
namespace {

constexpr int kLand = 5, kWater = 9;  // the kits' land colour and map background

fs::path kits_dir() {
    return fs::path(KESTRA_SOURCE_DIR) / "kits";
}

std::vector<std::string> shipped_kits() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(kits_dir()))
        if (fs::exists(e.path() / "KESTRA.INI")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What the kit's configuration says of its data: the "; data:" comment line
// the kit script writes, and the [mapfiles] lines of the filled land and
// lakes and of the shores drawn over their edges.
struct KitData {
    std::string region, resolution, area;
    double top = 0, bottom = 0, central = 0;
    std::vector<std::string> fills;
};

KitData read_kit_data(const fs::path& ini) {
    KitData d;
    std::ifstream in(ini);
    std::string line, section;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string w;
        words >> w;
        if (w == ";") {
            std::string key;
            words >> key;
            if (key == "data:") words >> d.region >> w >> d.resolution >> w >> d.area;
        } else if (!w.empty() && w[0] == '[') {
            section = w;
        } else if (section == "[mapview]") {
            double v = 0;
            words >> v;
            if (w == "toplatitude") d.top = v;
            if (w == "bottomlatitude") d.bottom = v;
            if (w == "centralmeridian") d.central = v;
        } else if (section == "[mapfiles]" && (line.find("polygonbin") != std::string::npos ||
                                               w == "coast.bin" || w == "lakes.bin")) {
            d.fills.push_back(line);
        }
    }
    return d;
}

class ShippedKit : public ::testing::TestWithParam<std::string> {};

TEST_P(ShippedKit, MatchesItsGolden) {
    KitScene scene;
    ASSERT_TRUE(scene.open(kits_dir() / GetParam()));
    EXPECT_EQ(scene.warnings().find("Warning"), std::string::npos) << scene.warnings();
    redraw_map(program_map());
    testsupport::expect_golden_png(
        fs::path(KESTRA_SOURCE_DIR) / "tests/kits/golden" / (GetParam() + ".png"),
        screen_surface());
}

// A binary PPM image (as ghostscript writes it).
struct Ppm {
    int width = 0, height = 0;
    std::string rgb;
    bool red_at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 3;
        const auto r = static_cast<unsigned char>(rgb[i]),
                   b = static_cast<unsigned char>(rgb[i + 2]);
        return r > b;
    }
};

bool read_ppm(const fs::path& p, Ppm& img) {
    std::ifstream in(p, std::ios::binary);
    std::string magic;
    in >> magic;
    if (magic != "P6") return false;
    int values[3], n = 0;
    while (n < 3 && in) {
        in >> std::ws;
        if (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            continue;
        }
        in >> values[n++];
    }
    in.get();
    img.width = values[0];
    img.height = values[1];
    img.rgb.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 3);
    in.read(img.rgb.data(), static_cast<std::streamsize>(img.rgb.size()));
    return n == 3 && values[2] == 255 &&
           in.gcount() == static_cast<std::streamsize>(img.rgb.size());
}

TEST_P(ShippedKit, LandAgreesWithGmtsFill) {
    if (std::system("gmt --version >/dev/null 2>&1 && gs --version >/dev/null 2>&1") != 0)
        GTEST_SKIP()
            << "gmt or ghostscript is not installed (scripts/install-deps.sh installs them)";
    const fs::path kit = kits_dir() / GetParam();
    const KitData d = read_kit_data(kit / "KESTRA.INI");
    ASSERT_FALSE(d.region.empty()) << "no data line in the kit's KESTRA.INI";
    ASSERT_FALSE(d.fills.empty());
    const fs::path dir = testsupport::scratch_dir("kestra-kit-fill-");

    // The kit's view with its fills and shores alone.
    const fs::path ini = dir / "FILL.INI";
    {
        std::ofstream f(ini);
        f << "[mapview]\ntoplatitude " << d.top << "\nbottomlatitude " << d.bottom
          << "\ncentralmeridian " << d.central << "\n[colors]\nmapbackground " << kWater
          << "\n[mapfiles]\n";
        for (const std::string& l : d.fills) f << l << "\n";
    }
    KitScene scene;
    ASSERT_TRUE(scene.open(kit, ini));
    redraw_map(program_map());
    const MapView v = program_map().view;
    const MapRect r = program_map().rect;

    // GMT's fill of the same data on the map's own pixel grid (a linear
    // projection of longitude and latitude, one point a pixel at 72 dots an
    // inch, each pixel centred where the map's is), land red, water blue.  It
    // is drawn in a west and an east half, each narrower than GMT's limit of
    // 360 degrees, and only over the rows wholly between the poles (a row
    // reaches half a pixel above and below its centre).
    const double dx = v.longitude_span / r.width, dy = (v.top - v.bottom) / r.height;
    const int y0 = std::max(0, static_cast<int>(std::floor((v.top - 90) / dy + 0.5)) + 1);
    const int y1 =
        std::min<int>(r.height, static_cast<int>(std::floor((v.top + 90) / dy + 0.5)) - 1);
    const double north = v.top - (y0 - 0.5) * dy, south = v.top - (y1 + 0.5) * dy;
    const int split = r.width / 2;  // the last column of the west half
    struct Half {
        int first, last;
        Ppm image;
    } halves[2] = {{0, split, {}}, {split + 1, r.width, {}}};
    for (Half& h : halves) {
        const double west = v.west + (h.first - 0.5) * dx, east = v.west + (h.last + 0.5) * dx;
        const int wp = h.last - h.first + 1, hp = y1 - y0 + 1;
        char command[2048];
        std::snprintf(command, sizeof command,
                      "cd '%s' && gmt pscoast -R%.12f/%.12f/%.12f/%.12f -JX%dp/%dp -D%s "
                      "-A%s/1/3 -Gred -Sblue -P -X0 -Y0 --PS_MEDIA=%dpx%dp --GMT_HISTORY=false "
                      "> fill.ps && gmt psconvert fill.ps -Tm -E72 -Qg1 -Ffill --GMT_HISTORY=false",
                      dir.c_str(), west, east, south, north, wp, hp, d.resolution.c_str(),
                      d.area.c_str(), wp, hp);
        ASSERT_EQ(std::system(command), 0) << command;
        ASSERT_TRUE(read_ppm(dir / "fill.ppm", h.image));
        ASSERT_EQ(h.image.width, wp);
        ASSERT_EQ(h.image.height, hp);
    }

    // Agreeing land green, agreeing water blue; land only in GMT's fill
    // yellow, only in ours red (written for a person to look at when the
    // check fails).
    long agree = 0, total = 0;
    std::vector<uint8_t> picture(static_cast<size_t>(r.width + 1) * (r.height + 1) * 3, 0);
    for (int y = 0; y <= r.height; ++y) {
        // A row that a pole cuts is on the earth and off it: it counts for neither.
        if (y == y0 - 1 || y == y1 + 1) continue;
        for (int x = 0; x <= r.width; ++x) {
            const int ours = screen_surface().at(r.left + x, r.top + y);
            // A shore (a line over the edge of a fill, on the land side or
            // the water side as the pixels fall) and the scale bar are
            // neither land nor water.
            if (ours != kLand && ours != kWater) continue;
            const Half& h = halves[x > split];
            const bool land = y >= y0 && y <= y1 && h.image.red_at(x - h.first, y - y0);
            const bool same = land == (ours == kLand);
            agree += same;
            ++total;
            static constexpr uint8_t kShown[4][3] = {
                {0, 0, 200}, {0, 160, 0}, {255, 0, 0}, {255, 255, 0}};
            const uint8_t* c = kShown[same ? land : 2 + land];
            std::copy(c, c + 3,
                      picture.begin() + static_cast<std::ptrdiff_t>(
                                            (static_cast<size_t>(y) * (r.width + 1) + x) * 3));
        }
    }
    const double share = static_cast<double>(agree) / static_cast<double>(total);
    std::printf("%s: %.2f %% of %ld pixels agree\n", GetParam().c_str(), 100 * share, total);
    EXPECT_GE(share, 0.99) << GetParam();
    if (share < 0.99) {
        const fs::path out = fs::path(KESTRA_BINARY_DIR) / "test-output";
        fs::create_directories(out);
        write_rgb_png((out / (GetParam() + ".fill.png")).string(), r.width + 1, r.height + 1,
                      picture.data());
    }
    EXPECT_GT(total, static_cast<long>(r.width) * r.height * 8 / 10);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Kits, ShippedKit, ::testing::ValuesIn(shipped_kits()),
                         [](const ::testing::TestParamInfo<std::string>& kit) {
                             std::string n = kit.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

}  // namespace
}  // namespace kestra::kittest
