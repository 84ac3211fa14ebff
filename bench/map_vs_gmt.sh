#!/bin/sh
# The map redraw against GMT drawing the same region and coastline.
#
# Cuts the full-resolution GSHHG shoreline of North America (-140..-60 east,
# 10..60 north, about 1.7 million points) out with "gmt coast -Df -W -M",
# writes it as a text overlay ("$" between the groups) and converts it with
# ovlconv; then runs the map benchmarks of kestra_bench on both files (the
# configured view of southern California, a close-up, and a view over the
# whole file) and times "gmt coast ... -png" drawing the configured view's
# region with the same coastline, best of five.  Prints the figures and the
# ratio (GMT time / redraw time).
#
#   sh bench/map_vs_gmt.sh
#
# Installs what it needs: Debian's gmt, its full-resolution coastlines
# (gmt-gshhg-full) and ghostscript (GMT makes its PNG through it).
set -eu
cd "$(dirname "$0")/.."

need=""
for p in gmt gmt-gshhg-full ghostscript; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need="$need $p"
done
if [ -n "$need" ]; then
  as_root=""
  [ "$(id -u)" -eq 0 ] || as_root="sudo"
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # shellcheck disable=SC2086
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $need
fi
sh scripts/install-deps.sh --test
cmake --preset release >/dev/null
cmake --build --preset release --target kestra_bench ovlconv >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"
export GMT_END_SHOW=off

gmt coast -R-140/-60/10/60 -Df -W -M --GMT_HISTORY=false |
  awk '/^>/ { if (n) print "$"; n = 0; next } { print $1, $2; n++ } END { if (n) print "$" }' >coast.txt
points=$(grep -vc '^\$' coast.txt)
"$OLDPWD/build/release/tools/ovlconv/ovlconv" coast.txt coast.bin </dev/null >/dev/null
echo "coastline: $points points, $(wc -c <coast.txt) bytes of text, $(wc -c <coast.bin) bytes binary"

KESTRA_MAP_COAST_BIN="$work/coast.bin" KESTRA_MAP_COAST_TXT="$work/coast.txt" \
  "$OLDPWD/build/release/bench/kestra_bench" --benchmark_filter='BM_MapRedraw' \
  --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null >bench.csv
cat bench.csv | grep BM_

# The configured view's edges as set_view makes them on a 640x480 screen
# (map 499 x 377 pixels, pixel aspect 1), and the standard parallel whose
# cosine is the view's weighted mean cosine.
python3 - "$work" <<'PY'
import csv
import math
import subprocess
import sys
import time

work = sys.argv[1]
top, bottom, centre = 36.66666667, 32.33333333, -118.5
r = 0.0174532925199433
t, b = top * r, bottom * r
A, B = 4.4674011, 2.4674011
d = t * (t * t * (-1 / 3) + B) - b * (b * b * (-1 / 3) + B)
n = 2 * (b * math.cos(b) - t * math.cos(t)) - (A - b * b) * math.sin(b) + (A - t * t) * math.sin(t)
k = n / d
span = 499 * (top - bottom) / (377 * k)
west, east = centre - span / 2, centre + span / 2
parallel = math.degrees(math.acos(k))
cmd = ["gmt", "coast", "-R%.8f/%.8f/%.8f/%.8f" % (west, east, bottom, top),
       "-JQ%.8f/%.8f/499p" % (centre, parallel), "-Df", "-W0.25p", "--GMT_HISTORY=false",
       "-png", work + "/gmt_map"]
times = []
for _ in range(5):
    s = time.perf_counter()
    subprocess.run(cmd, check=True, cwd=work)
    times.append(time.perf_counter() - s)
gmt = min(times)

ms = {}
with open(work + "/bench.csv") as f:
    for row in csv.reader(f):
        if row and row[0].startswith("BM_"):
            ms[row[0]] = float(row[3]) / 1e6 if row[4] == "ns" else float(row[3])
redraw = ms["BM_MapRedrawBinaryCoast"]
print("gmt coast -png, the configured view's region: %.1f ms (best of five)" % (gmt * 1000))
for name, value in ms.items():
    print("%-36s %8.2f ms" % (name, value))
print("ratio gmt / binary redraw: %.0f" % (gmt * 1000 / redraw))
PY
