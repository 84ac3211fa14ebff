#!/bin/sh
# The demo: installs what is missing, builds the three programs it runs
# (kestra, pagersim and kdecode, with GCC, in build/programs), and plays the 2019
# Ridgecrest earthquake sequence (demo/ridgecrest-2019.txt) through a
# simulated pager line into the monitor, on the Southern California kit of
# demo/: a scratch working folder, the pager simulator on a pseudo-terminal
# re-dating the feed so that it ends now (about a minute of messages), and
# the monitor in a window on that line, the alarm set so that the mainshock
# sounds.  Quit the monitor (Q, then y) to end; the simulator stops with it.
#
#   sh scripts/demo.sh [MONITOR OPTIONS...]
#
# Without a display the monitor runs headless and writes snapshots of its
# screen (it says how).  scripts/replay.sh plays other feeds the same way.
#   KESTRA_DEMO_SPEED  pace of the feed (default 1; 2 plays it twice as fast)
#   KESTRA_REPLAY_DIR  working folder (default a new folder under /tmp)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
sh scripts/install-deps.sh
cmake --preset programs >/dev/null
cmake --build --preset demo
KESTRA_BUILD=$repo/build/programs exec sh scripts/replay.sh --speed "${KESTRA_DEMO_SPEED:-1}" demo/ridgecrest-2019.txt -- /A6.8 /NOGA "$@"
