#!/bin/sh
# The demo: builds the programs, prepares a scratch working folder with the
# Southern California kit of demo/, starts the pager simulator on a
# pseudo-terminal playing the 2019 Ridgecrest sequence (re-dated so that it
# ends now, about a minute of messages), and runs the monitor on that line
# in a window, the alarm set so that the mainshock sounds.  Quit the
# monitor (Q, then y) to end; the simulator stops with it.
#
#   sh scripts/demo.sh [MONITOR OPTIONS...]
#
# Without a display the monitor runs headless and writes snapshots of its
# screen instead (see the message it prints).  Environment:
#   KESTRA_DEMO_DIR    working folder (default: a new folder under /tmp)
#   KESTRA_DEMO_FEED   message script to play (default demo/ridgecrest-2019.txt)
#   KESTRA_DEMO_SPEED  pace factor of the pauses (default 1; 2 plays twice as fast)
#   KESTRA_DEMO_BUILD  build folder to use as it is (skips installing and building)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "${KESTRA_DEMO_BUILD:-}" ]; then
  build=$KESTRA_DEMO_BUILD
else
  cd "$repo"
  sh scripts/install-deps.sh
  cmake --preset release >/dev/null
  cmake --build --preset release
  build=$repo/build/release
fi
feed=${KESTRA_DEMO_FEED:-$repo/demo/ridgecrest-2019.txt}
speed=${KESTRA_DEMO_SPEED:-1}
case $feed in /*) ;; *) feed=$(pwd)/$feed ;; esac

work=${KESTRA_DEMO_DIR:-}
if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/kestra-demo.XXXXXX")
fi
mkdir -p "$work"
cp "$repo"/demo/KESTRA.INI "$repo"/demo/*.bin "$repo"/demo/*.sym "$repo"/demo/POINTS.DAT \
  "$repo"/demo/CI.sdb "$repo"/demo/SOURCES.txt "$work"/
# An empty list data file with its header, written by the monitor's own code.
rm -f "$work/kestra.dat"
(cd "$work" && "$build/tools/kdecode/kdecode" --ini /dev/null --data kestra.dat --lines /dev/null >/dev/null 2>&1) || true
# The monitor reads the station databases (CI.sdb) from its own folder.
ln -sf "$build/app/kestra" "$work/kestra"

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

# The simulator names its pseudo-terminal on its first line, then sends the
# feed at 2400 baud with the script's pauses; it holds the line open until
# it is stopped.
"$build/tools/pagersim/pagersim" --pty --settings 2400,N,8,1 --shift-to now \
  --start-delay 2000 --speed "$speed" --linger 86400000 "$feed" >"$work/pagersim.out" \
  2>"$work/pagersim.err" &
sim_pid=$!
pty=""
for _ in $(seq 1 100); do
  pty=$(sed -n 's/^pagersim: pager on //p' "$work/pagersim.out")
  [ -n "$pty" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$pty" ]; then
  cat "$work/pagersim.err" >&2
  echo "demo: the pager simulator did not start" >&2
  exit 1
fi

echo "demo: working folder $work"
echo "demo: the pager simulator plays $(basename "$feed") on $pty"
cd "$work"
export KESTRA_COM1="$pty"
status=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${KESTRA_HEADLESS:-}" ]; then
  echo "demo: the monitor opens its window; Q then y quits"
  ./kestra /COM1:2400,N,8,1 /A6.8 /NOGA "$@" || status=$?
else
  if [ -z "${KESTRA_HEADLESS:-}" ]; then
    echo "demo: there is no display (DISPLAY is not set), so the monitor runs headless:"
    echo "demo: KESTRA_HEADLESS names a file of keys, and <snap F> writes the screen to F."
    # Snapshots while the sequence arrives, then Quit and yes.
    every=$(awk -v s="$speed" 'BEGIN { printf "%d", 12000 / s }')
    {
      for n in 1 2 3 4 5 6; do printf '<wait %d><snap screen-%d.png>\n' "$every" "$n"; done
      printf '<wait 1000>Qy\n'
    } >"$work/keys.txt"
    export KESTRA_HEADLESS="$work/keys.txt"
    echo "demo:   KESTRA_HEADLESS=$work/keys.txt ./kestra /COM1:2400,N,8,1 /A6.8 /NOGA"
  fi
  ./kestra /COM1:2400,N,8,1 /A6.8 /NOGA "$@" || status=$?
  ls "$work"/screen-*.png >/dev/null 2>&1 && echo "demo: snapshots: $(cd "$work" && ls screen-*.png | tr '\n' ' ')"
fi
stop_simulator
echo
sed 's/^/demo: /' "$work/pagersim.err" >&2 || true
echo "demo: the monitor ended with status $status; the list data file is $work/kestra.dat"
exit "$status"
