// The mouse in the main loop: what a click, a wheel turn or a drag does
// where it happens.  Each runs a command that a key runs too:
//
//   menu bar     a click on a word opens its menu (Options and Quit! act
//                at once, as O and Q do)
//   open menu    a click on an item runs it (as its letter, or Del and
//                Alt+Z for the two items without one); a click outside
//                the menu only closes it, and so does a wheel or a drag
//   list         a click on a line selects its quake; the up and down
//                arrows of the scroll column are Up and Down, the shaded
//                column above or below the selection PgUp and PgDn; the
//                wheel moves the selection a line a step (Up, Down)
//   map          a click near a quake selects it; a double click centres
//                the map on it; the wheel zooms in (away from the user) or
//                out by the View menu's step around the pointer, within its
//                limits; a drag moves the map with the pointer, redrawn once
//                at the end
//
// As for the keys, the selection does not move while the alarm sounds, and
// a command that cannot act gives the error signal.
#pragma once

#include "platform/keyboard.h"

namespace kestra {

struct Monitor;

// How far from a quake's epicentre (in pixels) a click still selects it.
inline constexpr int kQuakePickRadius = 6;

void dispatch_mouse(Monitor& m, const MouseAction& action);

}  // namespace kestra
