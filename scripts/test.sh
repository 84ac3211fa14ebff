#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (and the libFuzzer targets) and runs every test through CTest.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset debug
cmake --build --preset debug
ctest --preset debug "$@"
