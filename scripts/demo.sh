#!/bin/sh
# Builds the optimised programs and runs the monitor on the bundled demo.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
if [ -x build/release/app/kestra ]; then
  cd demo && exec ../build/release/app/kestra "$@"
else
  echo "The monitor's screen is not built yet: the demo will run build/release/app/kestra in demo/."
fi
