#!/bin/sh
# Builds the optimised programs and runs the monitor on the bundled demo:
# demo/KESTRA.INI and the list data file demo/kestra.dat, without a pager
# port.  Extra arguments go to the monitor.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
cd demo
../build/release/app/kestra /NOC /H-1 "$@"
printf "\n\n"
echo "kestra ran its start-up on the demo: banner, command line, configuration"
echo "and list data file.  The map screen and its main loop are not built yet;"
echo "until they are, the monitor ends after start-up."
