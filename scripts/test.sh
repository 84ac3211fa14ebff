#!/bin/sh
# Checks the formatting, builds the optimised programs and benchmarks, builds
# everything with AddressSanitizer and UndefinedBehaviorSanitizer (and the
# libFuzzer targets), and runs every test through CTest.  Both presets treat
# warnings as errors.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
sh scripts/check-format.sh
cmake --preset release
cmake --build --preset release
cmake --preset debug
cmake --build --preset debug
ctest --preset debug "$@"
