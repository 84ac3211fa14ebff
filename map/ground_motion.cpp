#include "map/ground_motion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "map/circles.h"
#include "map/map.h"

namespace kestra {

namespace {

// Below this c the level is reached only close to the source: no iteration.
constexpr double kNearSourceC = 0.6123;
// The c at which the iteration changes from the exponential to the
// logarithmic form, and around which the damping is strongest.
constexpr double kSwitchC = 3.08;
constexpr double kTinyA = 2.384185791015625e-7;
constexpr double kFallbackA = 0.00255;

// Bisection on f(r) = log10 r + a r - c, increasing in r for a > 0.  The
// root lies below 10^c, and below c / a when that is at least 1 (both terms
// of f are positive there); halving from there finds a point below it.
double bisect_distance(double c, double a) {
    auto f = [c, a](double r) { return std::log10(r) + a * r - c; };
    double hi = std::pow(10.0, c);
    if (c / a >= 1.0) hi = std::min(hi, c / a);
    if (!(hi > 0.0) || !std::isfinite(hi)) return 4.0;
    double lo = hi;
    for (int i = 0; i < 2200 && f(lo) > 0.0; ++i) lo *= 0.5;
    if (!(lo > 0.0) || f(lo) > 0.0) return 4.0;
    for (int i = 0; i < 2200 && hi - lo > 0.25 * kSolveTolerance * hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        if (f(mid) < 0.0)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

void set_acceleration_level(GroundMotionLevels& levels, double g) {
    if (std::isnan(g)) return;
    levels.acceleration = g < kLevelFloor ? kLevelFloor : g;
}
void set_velocity_level(GroundMotionLevels& levels, double cm_per_s) {
    if (std::isnan(cm_per_s)) return;
    levels.velocity = cm_per_s < kLevelFloor ? kLevelFloor : cm_per_s;
}

int set_intensity_level(GroundMotionLevels& levels, int level) {
    int16_t stored;
    if (level >= 1 && level <= 4)
        stored = 1;
    else if (level >= 5 && level <= 8)
        stored = static_cast<int16_t>(level);
    else if (level >= 9 && level <= 12)
        stored = 8;
    else
        return 0;
    const int previous = levels.intensity;
    levels.intensity = stored;
    return previous;
}

double solve_distance(double c, double a, SolveTrace* trace) {
    SolveTrace unused;
    SolveTrace& t = trace ? *trace : unused;
    t = SolveTrace{};
    if (!(c >= kNearSourceC)) return 4.0;  // also a c that is not a number
    if (std::isinf(c)) return c;
    if (!std::isfinite(a) || a < -kTinyA) return 4.0;  // no single root to find
    const double spread = std::fabs(kSwitchC - c);
    const double w = (spread + 1.0) / (spread + 2.0);
    const bool near = c < kSwitchC;
    if (!near && std::fabs(a) < kTinyA) a = kFallbackA;
    double r = near ? std::pow(10.0, c) : c / a;
    for (int i = 0; i < kSolveIterationLimit; ++i) {
        const double next = near ? w * std::pow(10.0, c - a * r) + (1.0 - w) * r
                                 : w * (c - std::log10(r)) / a + (1.0 - w) * r;
        t.iterations = i + 1;
        if (std::fabs(next - r) <= std::fabs(next) * kSolveTolerance) return next;
        r = next;
    }
    t.bisected = true;
    return bisect_distance(c, a);
}

namespace {

bool in_motion_range(int tenths) {
    return tenths >= 20 && tenths <= 80;
}

// d from r = sqrt(d^2 + h^2); 0 when r does not exceed the depth term (the
// threshold is h as the stored single-precision value gives it).
double epicentral(double r, double h2, double threshold) {
    return r > threshold ? std::sqrt(r * r - h2) : 0.0;
}

}  // namespace

std::optional<double> acceleration_distance(int tenths, double g) {
    if (!in_motion_range(tenths) || std::isnan(g)) return std::nullopt;
    g = std::max(g, kLevelFloor);
    const double big_c = 0.0249 * tenths - 1.02;
    const double r = solve_distance(big_c - std::log10(g), 0.00255);
    return epicentral(r, 53.29, 7.300001740455627);
}

std::optional<double> velocity_distance(int tenths, double cm_per_s) {
    if (!in_motion_range(tenths) || std::isnan(cm_per_s)) return std::nullopt;
    cm_per_s = std::max(cm_per_s, kLevelFloor);
    const double big_c = 0.0489 * tenths - 0.67;
    const double r = solve_distance(big_c - std::log10(cm_per_s), 0.00256);
    return epicentral(r, 16.0, 4.000000953674316);
}

double intensity_radius(int level, int tenths) {
    if (tenths < 30 || tenths > 80) return 0.0;
    const double m = tenths * 0.1;
    double area_log;
    switch (level) {
        case 1:
            area_log = 0.654 * m + 1.229;
            break;
        case 5:
            area_log = 0.917 * m - 0.789;
            break;
        case 6:
            area_log = 1.176 * m - 3.012;
            break;
        case 7:
            area_log = 1.149 * m - 4.011;
            break;
        case 8:
            area_log = 1.149 * m - 4.943;
            break;
        default:
            area_log = -999.0;
            break;
    }
    if (!(area_log > -2.0)) return 0.0;
    return std::pow(10.0, 0.5 * area_log) * 0.564189583;
}

namespace {

// A record the estimates can be drawn for: not a ground-motion datum point.
bool estimable(const QuakeRecord* quake) {
    return quake != nullptr && quake->kind != 'G';
}

}  // namespace

bool show_acceleration(MapContext& map, const QuakeRecord* quake, const QuakeRecord* selected) {
    const GroundMotionLevels& levels = map.levels;
    if (!estimable(quake)) return false;
    const std::optional<double> d = acceleration_distance(quake->magnitude, levels.acceleration);
    if (!d) return false;
    char label[64];
    std::snprintf(label, sizeof label, "%1.2lg g", levels.acceleration);
    draw_mark(map, *quake, *d, label, map_screen_colour(map, kMarkColourAcceleration), selected);
    return true;
}

bool show_velocity(MapContext& map, const QuakeRecord* quake, const QuakeRecord* selected) {
    const GroundMotionLevels& levels = map.levels;
    if (!estimable(quake)) return false;
    const std::optional<double> d = velocity_distance(quake->magnitude, levels.velocity);
    if (!d) return false;
    char label[64];
    std::snprintf(label, sizeof label, "%1.2lg cm/sec", levels.velocity);
    draw_mark(map, *quake, *d, label, map_screen_colour(map, kMarkColourVelocity), selected);
    return true;
}

bool show_intensity(MapContext& map, const QuakeRecord* quake, const QuakeRecord* selected) {
    const GroundMotionLevels& levels = map.levels;
    if (!estimable(quake)) return false;
    const double d = intensity_radius(levels.intensity, quake->magnitude);
    if (!(d > 0.0)) return false;
    char label[32];
    std::snprintf(label, sizeof label, "MM %d", levels.intensity);
    draw_mark(map, *quake, d, label, map_screen_colour(map, kMarkColourIntensity), selected);
    return true;
}

}  // namespace kestra
