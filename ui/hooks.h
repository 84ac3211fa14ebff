// The screen side's answers to the layers below it: the quake list's,
// the decoders', the pager status's, the program information box's and the
// map's hooks, registered in one place at start-up.
#pragma once

namespace kestra {

// Registers every hook.  The quake list's and the map's hook structs are
// read, changed and written back, so members others registered stay; the
// decoders', the pager status's and the information box's are the screen's
// alone and are set whole.
void register_screen_hooks();

}  // namespace kestra
