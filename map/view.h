// The map view: the configured view the Restore command returns to, and the
// screen aspect factor.
#pragma once

namespace kestra {

struct MapViewSettings {
    double configured_top = 36.66666667;          // degrees, north positive
    double configured_bottom = 32.33333333;       // degrees
    double configured_central_meridian = -118.5;  // degrees, east positive
    double aspect_factor = 0.75;                  // screen aspect factor
};

MapViewSettings& map_view_settings();
void reset_map_view_settings();

// Accepts 0 < value <= 100 and stores it; false otherwise.
bool set_aspect_factor(double value);
double aspect_factor();

// The configured view's edges.  Any finite value is taken as given (the view
// is checked when it is installed); a value that is not a finite number is
// refused (false) and changes nothing.
bool set_configured_top(double degrees);
bool set_configured_bottom(double degrees);
bool set_configured_central_meridian(double degrees);

}  // namespace kestra
