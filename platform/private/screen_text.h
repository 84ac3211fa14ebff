// The text parts of the platform's one screen, kept by the screen with its
// surface and read by the text and BIOS-text modules: the text window, its
// colour and position, and the BIOS cursor.
#pragma once

#include "platform/bios_text.h"
#include "platform/text.h"

namespace kestra {

struct ScreenTextState {
    TextWindowRect window{1, 1, 1, 1};
    int colour = 15;
    int row = 1, column = 1;  // inside the window
    CursorPosition cursor;    // the BIOS cursor
};

ScreenTextState& screen_text_state();

}  // namespace kestra
