#!/bin/sh
# Fails when a C++ source of the tree is not formatted as .clang-format says.
# A missing or failing clang-format is reported as such, never as a file
# that is not formatted.
set -eu
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  echo "check-format: clang-format is not installed (sh scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files '*.cpp' '*.h')
else
  files=$(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
status=0
for f in $files; do
  [ -f "$f" ] || continue
  if ! out=$(clang-format --dry-run -Werror "$f" 2>&1); then
    case "$out" in
      *clang-format-violations*)
        echo "not formatted: $f (run clang-format -i $f)" ;;
      *)
        echo "check-format: clang-format failed on $f: $(printf '%s\n' "$out" | head -n 1)" >&2 ;;
    esac
    status=1
  fi
done
exit $status
