// The screen side's answers to the layers below it: the quake list's,
// the decoders', the pager status's, the program information box's and the
// map's hooks, registered in one place at start-up.
#pragma once

namespace kestra {

// Registers every hook (a read-modify-write of each hook struct, so members
// others registered stay).
void register_screen_hooks();

}  // namespace kestra
