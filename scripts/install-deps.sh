#!/bin/sh
# Installs the Debian packages that KESTRA needs:
#
#   sh scripts/install-deps.sh          what building and running the programs need
#   sh scripts/install-deps.sh --test   that, and the tools of the tests and benchmarks
#
# Runs apt-get as root, or through sudo for an ordinary user.  Packages that
# are already installed are left alone, so a second run costs nothing.
set -eu

test_tools=""
case ${1:-} in
  "") ;;
  --test) test_tools=1 ;;
  *) echo "usage: sh scripts/install-deps.sh [--test]" >&2; exit 2 ;;
esac

# Building and running: Debian's compiler and the build tools (scdoc makes
# the manual pages), the
# libraries (window, keyboard and sound; PNG; fonts read at build time;
# JSON, HTTP and XML for kexport and kfeed) and the font packages whose
# files are embedded.
packages="
  g++ cmake ninja-build pkg-config scdoc
  libsdl2-dev libfreetype-dev libpng-dev zlib1g-dev
  console-setup-linux xfonts-base
  nlohmann-json3-dev libcurl4-openssl-dev libxml2-dev
"
# The tests and benchmarks: clang with its sanitizer and libFuzzer
# runtimes, the formatter, git (the list of sources to check), GoogleTest
# and Google Benchmark, the programs the tests call (python3, Xvfb, xdotool,
# xauth, GeodSolve, gmt, GDAL's ogrinfo, which reads what kexport writes,
# ghostscript, through which GMT draws the fill the map kits are checked
# against), libx11 (the window test reads pixels back), man and
# systemd-analyze (the manual pages and the user units are checked with
# them), and "time" for the list-load figures script.
if [ -n "$test_tools" ]; then
  packages="$packages
  clang libclang-rt-14-dev clang-format git
  libgtest-dev libgmock-dev libbenchmark-dev libx11-dev
  python3 xvfb xdotool xauth geographiclib-tools time
  gmt gmt-gshhg-high gmt-dcw gdal-bin ghostscript man-db systemd
"
fi

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "install-deps: these packages are missing and neither root nor sudo is available:$missing" >&2
  exit 1
fi
echo "install-deps: installing$missing"
$as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# shellcheck disable=SC2086
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
