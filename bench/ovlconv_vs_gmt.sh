#!/bin/sh
# Speed of ovlconv against GMT's "gmt convert" on the same text overlay of
# 1,000,000 points (groups of 1,000 points between "$" lines), both writing
# binary single-precision floats.  Prints the best of five runs of each and
# the ratio (GMT time / ovlconv time; above 1 means ovlconv is faster), and
# ovlconv's time on a terminal (under script(1)), where it counts in place.
#
#   sh bench/ovlconv_vs_gmt.sh
#
# Installs Debian's gmt package when it is missing (only this benchmark
# needs it) and builds the release preset's ovlconv.
set -eu
cd "$(dirname "$0")/.."

if ! command -v gmt >/dev/null 2>&1; then
  as_root=""
  [ "$(id -u)" -eq 0 ] || as_root="sudo"
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends gmt
fi
sh scripts/install-deps.sh --test
cmake --preset release >/dev/null
cmake --build --preset release --target ovlconv >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
python3 - "$work" "$PWD/build/release/tools/ovlconv/ovlconv" <<'PY'
import os
import random
import subprocess
import sys
import time

work, ovlconv = sys.argv[1], sys.argv[2]
source = os.path.join(work, "points.txt")
rng = random.Random(1)
with open(source, "w") as f:
    for i in range(1_000_000):
        if i % 1000 == 0:
            f.write("$\n")
        f.write("%.5f %.5f\n" % (rng.uniform(-180, 180), rng.uniform(-90, 90)))
    f.write("$\n")


def best(cmd, before=None, **kw):
    times = []
    for _ in range(5):
        if before:
            before()
        t = time.perf_counter()
        kw.setdefault("stdout", subprocess.DEVNULL)
        subprocess.run(cmd, check=True, **kw)
        times.append(time.perf_counter() - t)
    return min(times)


def gmt():
    with open(os.path.join(work, "gmt.bin"), "wb") as out:
        return best(["gmt", "convert", source, "-bo2f", "--IO_SEGMENT_MARKER=$"], stdout=out)


target = os.path.join(work, "ovl.bin")


def remove_output():
    # ovlconv asks before overwriting: each run starts without the output.
    if os.path.exists(target):
        os.remove(target)


ours = best([ovlconv, source, target], before=remove_output, stdin=subprocess.DEVNULL)
# The same with standard output on a terminal, where the count goes up in
# place: the count is shown a few times a second and must not slow the run.
on_terminal = best(["script", "-qec", "%s %s %s" % (ovlconv, source, target), "/dev/null"],
                   before=remove_output, stdin=subprocess.DEVNULL)
theirs = gmt()
print("ovlconv      %.3f s" % ours)
print("ovlconv on a terminal %.3f s" % on_terminal)
print("gmt convert  %.3f s" % theirs)
print("ratio (gmt / ovlconv) %.2f" % (theirs / ours))
PY
