#!/bin/sh
# Fails when a C++ source of the tree is not formatted as .clang-format says.
set -eu
cd "$(dirname "$0")/.."
status=0
for f in $(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print); do
  [ -f "$f" ] || continue
  if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f (run clang-format -i $f)"
    status=1
  fi
done
exit $status
