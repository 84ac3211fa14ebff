#!/bin/sh
# Renders the golden screen images again (after a deliberate change to the
# drawing) into tests/*/golden/.  Look at every picture before committing it.
set -eu
cd "$(dirname "$0")/.."
cmake --preset debug >/dev/null
cmake --build --preset debug --target gfx_tests map_tests demo_tests ui_tests kwatch_tests kits_tests kfeed_tests
KESTRA_REGEN_GOLDEN=1 ./build/debug/tests/gfx/gfx_tests --gtest_filter='GoldenTest.*'
KESTRA_REGEN_GOLDEN=1 ./build/debug/tests/map/map_tests --gtest_filter='MapGolden.*:RingsGolden.*'
KESTRA_REGEN_GOLDEN=1 ./build/debug/tests/demo/demo_tests --gtest_filter='DemoMap.*:DemoEndToEnd.Headless*'
KESTRA_REGEN_GOLDEN=1 ./build/debug/tests/ui/ui_tests --gtest_filter='ScreenGolden.*:MenusScreen.*'
KESTRA_REGEN_GOLDEN=1 ./build/debug/tests/kwatch/kwatch_tests --gtest_filter='*InactivePagerWarning*'
KESTRA_REGEN_GOLDEN=1 ./build/debug/tests/kits/kits_tests --gtest_filter='*MatchesItsGolden*'
KESTRA_REGEN_GOLDEN=1 ./build/debug/tests/kfeed/kfeed_tests --gtest_filter='KfeedMonitor.TheFeedsEventsArriveOnTheMap'
git status --short -- tests/*/golden tests/*/golden/*
