#!/bin/sh
# Plays a recorded feed through a simulated pager line into the monitor:
#
#   sh scripts/replay.sh [--own-time] [--speed F] [--pause MS] [--raw] [--kit DIR] FEED [-- MONITOR OPTIONS...]
#
# FEED is a message script or message file (one message a line; "#" lines
# are comments, "@ S" lines pauses) or, with --raw or when it begins with a
# "<nnn>" record, a raw message log (kestra.msg).  By default the feed is
# re-dated: every dated message moves by one offset so that its latest time
# falls at the start of the play, and the times between its messages stay.
# --own-time plays it as recorded and starts the monitor's clock
# (KESTRA_CLOCK) at the feed's latest time, so that it is recent to the monitor.
#
# The monitor runs in a folder of its own (KESTRA_REPLAY_DIR, default a new
# one under /tmp) holding the map kit (--kit, default demo/), in a window,
# or headless with snapshots when there is no display.  Quitting the monitor
# (Q, then y) stops the simulator; nothing is left running.
#   KESTRA_BUILD   build folder with the programs (default build/programs,
#                  made by: cmake --preset programs && cmake --build --preset demo)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTRA_BUILD:-$repo/build/programs}
kit=$repo/demo
own_time=""
speed=1
pause=1000
raw=""
usage() { sed -n '2,4p' "$0" >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --own-time) own_time=1; shift ;;
    --speed) [ $# -ge 2 ] || usage; speed=$2; shift 2 ;;
    --pause) [ $# -ge 2 ] || usage; pause=$2; shift 2 ;;
    --raw) raw=--raw; shift ;;
    --kit) [ $# -ge 2 ] || usage; kit=$(cd "$2" && pwd); shift 2 ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || usage
feed=$1
shift
if [ $# -gt 0 ]; then
  [ "$1" = "--" ] || usage
  shift
fi
case $feed in /*) ;; *) feed=$(pwd)/$feed ;; esac
if [ ! -f "$feed" ] || [ ! -r "$feed" ]; then
  echo "replay: $feed: not a readable file" >&2
  exit 1
fi
for p in app/kestra tools/pagersim/pagersim tools/kdecode/kdecode; do
  if [ ! -x "$build/$p" ]; then
    echo "replay: $build/$p is not built (cmake --preset programs && cmake --build --preset demo)" >&2
    exit 1
  fi
done
if [ -z "$raw" ] && head -c 5 "$feed" | grep -q '^<[0-9][0-9][0-9]>$'; then
  raw=--raw
fi
pagersim=$build/tools/pagersim/pagersim

work=${KESTRA_REPLAY_DIR:-}
[ -n "$work" ] || work=$(mktemp -d "${TMPDIR:-/tmp}/kestra-replay.XXXXXX")
mkdir -p "$work"
for f in "$kit"/*; do
  case $(basename "$f") in
    *.txt|kestra.dat|kestra.msg) ;;  # feeds, station sources and lists stay behind
    *) cp "$f" "$work"/ ;;
  esac
done
# An empty list data file with its header, written by the monitor's own code;
# the monitor reads the station databases (CI.sdb) from its own folder.
rm -f "$work/kestra.dat" "$work"/screen-*.png
(cd "$work" && "$build/tools/kdecode/kdecode" --ini /dev/null --data kestra.dat --lines /dev/null >/dev/null 2>&1) || true
ln -sf "$build/app/kestra" "$work/kestra"

if [ -n "$own_time" ]; then
  if ! latest=$("$pagersim" $raw --latest "$feed"); then
    echo "replay: $feed holds no dated message; it plays with the monitor's own clock" >&2
  else
    export KESTRA_CLOCK="$latest"
    echo "replay: the monitor's clock starts at $latest"
  fi
  shift_option=""
else
  shift_option="--shift-to now"
fi

sim_pid=""
stop_simulator() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
}
trap 'stop_simulator' EXIT
trap 'stop_simulator; exit 130' INT
trap 'stop_simulator; exit 143' TERM

# The simulator names its pseudo-terminal on its first line and holds the
# line open until it is stopped.
# shellcheck disable=SC2086
"$pagersim" --pty --settings 2400,N,8,1 $raw $shift_option --pause "$pause" --speed "$speed" \
  --start-delay 2000 --linger 86400000 "$feed" >"$work/pagersim.out" 2>"$work/pagersim.err" &
sim_pid=$!
pty=""
for _ in $(seq 1 200); do
  pty=$(sed -n 's/^pagersim: pager on //p' "$work/pagersim.out")
  [ -n "$pty" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$pty" ]; then
  cat "$work/pagersim.err" >&2
  echo "replay: the pager simulator did not start" >&2
  exit 1
fi

echo "replay: working folder $work"
echo "replay: the pager simulator plays $(basename "$feed") on $pty"
cd "$work"
export KESTRA_COM1="$pty"
status=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${KESTRA_HEADLESS:-}" ]; then
  echo "replay: the monitor opens its window; Q then y quits"
  ./kestra /COM1:2400,N,8,1 "$@" || status=$?
else
  if [ -z "${KESTRA_HEADLESS:-}" ]; then
    # How long the feed plays: its pauses (or the default pause per
    # message) and its characters at 2400 baud, ten bits each.
    seconds=$(awk -v p="$pause" -v s="$speed" '
      /^@/ { sub(/^@[ \t]*/, ""); t += $1; next }
      /^#/ || !NF { next }
      { n++; c += length($0) + 2 }
      END { if (t == 0) t = n * p / 1000; printf "%d", t / s + c * 10 / 2400 + 8 }' "$feed")
    every=$(( (seconds + 5) / 6 * 1000 ))
    {
      for n in 1 2 3 4 5 6; do printf '<wait %d><snap screen-%d.png>\n' "$every" "$n"; done
      printf 'Q<wait 1000>y\n'
    } >"$work/keys.txt"
    export KESTRA_HEADLESS="$work/keys.txt"
    echo "replay: there is no display (DISPLAY is not set), so the monitor runs headless:"
    echo "replay: KESTRA_HEADLESS names a file of keys; <wait N> waits N ms, <snap F> writes the"
    echo "replay: screen to the PNG file F.  Here, six snapshots over about $seconds s, then Q and y:"
    echo "replay:   KESTRA_HEADLESS=$work/keys.txt ./kestra /COM1:2400,N,8,1 $*"
  fi
  ./kestra /COM1:2400,N,8,1 "$@" || status=$?
  if ls "$work"/screen-*.png >/dev/null 2>&1; then
    echo "replay: snapshots in $work: $(cd "$work" && ls screen-*.png | tr '\n' ' ')"
  fi
fi
stop_simulator
echo
sed 's/^/replay: /' "$work/pagersim.err" >&2 || true
echo "replay: the monitor ended with status $status; the list data file is $work/kestra.dat"
exit "$status"
