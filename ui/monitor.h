// The monitor context: everything one running monitor holds, in one object
// that the program creates at start-up and passes by reference.
//
// The layers below the screen get only their part (`m.list`, `m.data`,
// `m.map`, ...); the screen code takes the whole Monitor.  The parts tell
// each other about their changes through observers, registered here once:
//
//   the quake list -> the list window and the map   (ListObserver)
//   a decoded message -> the screen and the alarm   (PagerObserver, on_message.h)
//   the list data file's load -> the progress shown (LoadProgress)
//   the pager status -> the screen                  (PagerStatusScreen)
//
// Two monitors may live side by side in one process (tests): each has its
// own list, file, map and screen state; what is one per process (the
// platform's screen, keyboard, clock and speaker, the pager port) they
// share.
#pragma once

#include <memory>
#include <string>

#include "core/archive.h"
#include "core/list_file.h"
#include "core/quake_list.h"
#include "map/map.h"
#include "pager/decoders.h"
#include "platform/text.h"
#include "ui/alarm.h"
#include "ui/alarm_notice.h"
#include "ui/blanker.h"
#include "ui/clock.h"
#include "ui/config.h"
#include "ui/kept_settings.h"
#include "ui/list_window.h"
#include "ui/main_loop.h"
#include "ui/menus.h"
#include "ui/options_dialog.h"
#include "ui/screen.h"

namespace kestra {

struct Monitor {
    Monitor();
    ~Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    // --- The data -----------------------------------------------------------
    QuakeList list;
    DataFile data;
    Archive archive;  // of `data`, by the list's history length
    DecoderState decoder;
    DecoderSettings decoder_settings;

    // --- The map ------------------------------------------------------------
    MapContext map;  // draws `list` with `config`'s colours and files

    // --- The screen ---------------------------------------------------------
    ConfigState config;
    PanelState panel;  // the layout and the legend
    ListWindow window;
    MenuSettings menu_settings;
    MenuState menu;
    OptionsDialogState dialog;
    bool time_zone_local = true;  // the list, the panel and the clock: local time or GMT
    ClockState clock;
    AlarmSettings alarm_settings;
    AlarmState alarm;
    AlarmNotice alarm_notice;  // the [alarm] rules and the why-line
    BlankerSettings blanker_settings;
    BlankerState blanker;
    RandomState random;  // the blanker's dots
    MainLoopSettings loop_settings;
    MainLoopState loop;
    KeptSettings kept;  // the user's settings file
    bool message_box_open = false;
    bool question_open = false;  // a question takes messages in under its box
    // Where the load's count is shown on the graphics screen.
    TextPosition count_place{1, 1};

    // Argument 0 of the command line (the station databases are looked for
    // beside the program).
    std::string program_path;

    // The monitor's observers (monitor.cpp).
    struct Observers;

    // The pager line (one per process) records the messages it collects
    // into this monitor, which answers its status and framing questions.
    void take_pager_messages();

  private:
    std::unique_ptr<Observers> observers_;
    bool takes_pager_messages_ = false;
};

}  // namespace kestra
