// The window back-end (SDL2).  Only sdl_screen.cpp and sdl_speaker.cpp see
// SDL; the rest of the program uses ScreenBackend and SpeakerBackend.
//
// The window is titled with the program's name and scaled by the largest
// whole factor that fits the desktop; it can be resized and F11 makes it
// fill the display (the picture keeps its shape, scaled by a whole factor
// where one fits, between black bars: fit_picture).  Keys arrive as DOS key
// bytes (keyboard.h); Ctrl-C and Ctrl-Break record a break; the window's
// close button types 'Q' (the Quit command); F12 saves a PNG screenshot.
// The mouse's buttons, motion and wheel go to the key layer in the
// picture's pixels.
// While the window is open, the idle wait sleeps in the window system's
// event wait, so it wakes for window events and for idle_wake().
#pragma once

#include <memory>

#include "platform/screen.h"

namespace kestra {

std::unique_ptr<ScreenBackend> make_sdl_screen();

}  // namespace kestra
