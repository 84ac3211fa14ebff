/*
 * Passes one constant text of keys and mouse actions to the message box, with the size and
 * time-out that the header sets beside it.
 */
#include "ui/keys_help.h"

#include "ui/message_box.h"

namespace kestra {

// 22 rows of at most 74 columns: each line fits the box.
const char* const kKeysHelpText =
    "                        KESTRA: keys and mouse\n"
    "\n"
    " Menus    E V T H, or Alt with the letter: Edit, View, Tools, Help.  The\n"
    "          letter of an item runs it; Left, Right: the next menu; Esc.\n"
    "          Mouse: click a title, then an item; a click elsewhere closes.\n"
    " List     Up, Down, PgUp, PgDn, Home, End move the selected quake.\n"
    "          Mouse: click a line; the wheel over the list moves up, down.\n"
    " Map      z, Alt+Z: zoom in, out on the selected quake; R: the first\n"
    "          view again; F: redraw.  Mouse: click a quake to select it,\n"
    "          double-click to centre the map on it; the wheel zooms at the\n"
    "          pointer; drag the map to move it.\n"
    " Edit     Del: delete the selected quake; Edit menu: X, L, S.\n"
    " Options  O.  Tab, Enter: next field; Shift-Tab: back; PgUp, PgDn:\n"
    "          first, last; F1: OK; Esc: Cancel.  Mouse: click a field, a\n"
    "          choice, OK or Cancel.\n"
    " Alarm    Alt+A: test it; Esc: silence it.\n"
    " Window   F1: this help; F11: full screen; F12: a screenshot into the\n"
    "          pictures folder.  Q: quit (y to confirm).\n"
    "\n"
    " Settings applied in Options and View are kept for the next start.\n"
    "\n"
    "                      Press any key when ready...";

// The box's size comes from separate constants, not from the text, so a line added to the text
// needs kKeysHelpRows raised with it. The last line has no line break: 21 breaks make 22 rows. The
// box's result is dropped, so whatever closes it has no further effect here.
void show_keys_help(Monitor& m) {
    show_message_box(m, kKeysHelpRows, kKeysHelpColumns, kKeysHelpText, kKeysHelpTimeoutSeconds);
}

}  // namespace kestra
