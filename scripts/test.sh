#!/bin/sh
# Checks the formatting, builds the optimised programs and benchmarks, builds
# the tree with GCC and runs the tests there, builds everything with
# AddressSanitizer and UndefinedBehaviorSanitizer (and the libFuzzer
# targets), and runs every test through CTest.  Every preset treats warnings
# as errors.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh --test
sh scripts/check-format.sh
cmake --preset release
cmake --build --preset release
cmake --preset gcc
cmake --build --preset gcc
ctest --preset gcc "$@"
cmake --preset debug
cmake --build --preset debug
ctest --preset debug "$@"
