#!/bin/sh
# Today's earthquakes on the monitor: installs what is missing, builds the
# programs kwatch runs (kwatch, kfeed, kdecode, rxbuffer and kestra, with
# GCC, in build/programs), and runs kwatch: the world kit (else the demo's)
# with a public feed chosen for it, the last week's quakes in the list at
# once, then every new one.  Quit the monitor (Q, then y) or press Ctrl-C
# to end it all.
#
#   sh scripts/kwatch.sh [KWATCH OPTIONS...] [-- MONITOR OPTIONS...]
#
# (kwatch --help for the options; docs/kwatch.md.)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
sh scripts/install-deps.sh
cmake --preset programs >/dev/null
cmake --build --preset programs --target kwatch kfeed kdecode rxbuffer kestra
exec "$repo/build/programs/tools/kwatch/kwatch" "$@"
