#!/bin/sh
# Checks the formatting, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (and the libFuzzer targets), runs every test
# through CTest, and builds the optimised programs and benchmarks, so that
# both presets stay free of warnings.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
sh scripts/check-format.sh
cmake --preset debug
cmake --build --preset debug
ctest --preset debug "$@"
cmake --preset release
cmake --build --preset release
