#!/bin/sh
# Checks in a fresh minimal Debian 12, made with debootstrap for each run:
#
#   sh scripts/fresh-debian-check.sh package [DEB]   the Debian package
#   sh scripts/fresh-debian-check.sh ci              .ci/run on a clean clone
#
# package: builds the package (cpack -G DEB from the release tree) unless
# DEB names one, installs it with apt-get, runs the monitor headless on the
# installed demo kit with the demo feed played by pagersim and a key
# script, kfeed --file on a fixture feed and kdecode on its messages, looks
# up the manual pages with man -w, then purges the package and its
# dependencies and checks that nothing of it is left.
# ci: clones this repository's HEAD into the fresh system, installs the
# packages (scripts/install-deps.sh --test) and runs .ci/run there, each
# timed; KESTRA_CI_CPUS=0,1 runs .ci/run on those two processors only.
#
# Needs root (debootstrap, mount, chroot) and the network (debootstrap and
# apt-get), so it is not one of the tests.  The fresh system gets this
# machine's resolv.conf, its apt proxy settings and any CA certificates of
# its own (/usr/local/share/ca-certificates).  KESTRA_CHROOT_DIR names the
# folder to make it in (default a new one under /var/tmp); it is removed at
# the end unless KESTRA_KEEP_CHROOT=1.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}
case $mode in
  package|ci) ;;
  *) echo "usage: sh scripts/fresh-debian-check.sh package [DEB] | ci" >&2; exit 2 ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian-check: run as root (debootstrap, mount, chroot)" >&2; exit 1; }
say() { echo "fresh-debian-check: $*"; }

need=""
for p in debootstrap dpkg-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need="$need $p"
done
if [ -n "$need" ]; then
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $need
fi

deb=""
if [ "$mode" = package ]; then
  if [ $# -ge 2 ]; then
    deb=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
  else
    say "building the package"
    (cd "$repo" && sh scripts/install-deps.sh --test && cmake --preset release >/dev/null &&
      cmake --build --preset release >/dev/null && cd build/release && rm -f kestra_*.deb &&
      cpack -G DEB >/dev/null)
    deb=$(ls "$repo"/build/release/kestra_*.deb)
  fi
  say "package $deb"
  dpkg-deb --field "$deb" Depends Suggests
fi

root=${KESTRA_CHROOT_DIR:-}
[ -n "$root" ] || root=$(mktemp -d /var/tmp/kestra-debian.XXXXXX)
# The root of a system: every user may enter it (mktemp makes it 0700).
chmod 755 "$root"
mounted=""
cleanup() {
  for m in $mounted; do umount -l "$root/$m" 2>/dev/null || true; done
  [ "${KESTRA_KEEP_CHROOT:-}" = 1 ] || rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

say "debootstrap --variant=minbase bookworm $root"
start=$(date +%s)
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$root.debootstrap.log" 2>&1 ||
  { tail -20 "$root.debootstrap.log" >&2; exit 1; }
rm -f "$root.debootstrap.log"
say "debootstrap took $(( $(date +%s) - start )) s"
for m in proc dev dev/pts sys; do
  case $m in
    proc) mount -t proc proc "$root/proc" ;;
    sys) mount -t sysfs sys "$root/sys" ;;
    *) mount --bind "/$m" "$root/$m" ;;
  esac
  mounted="$m $mounted"
done
cp /etc/resolv.conf "$root/etc/resolv.conf"
for f in /etc/apt/apt.conf.d/*proxy* /etc/apt/apt.conf.d/*Proxy*; do
  [ -f "$f" ] && cp "$f" "$root/etc/apt/apt.conf.d/"
done
if ls /usr/local/share/ca-certificates/*.crt >/dev/null 2>&1; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
fi
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb LANG=C.UTF-8 \
  ${http_proxy:+http_proxy=$http_proxy} ${https_proxy:+https_proxy=$https_proxy} "$@"; }
apt_in_root() { in_root env DEBIAN_FRONTEND=noninteractive apt-get -qq "$@"; }

if [ "$mode" = ci ]; then
  # git to clone with, ca-certificates for the machine's own CA; the rest
  # is .ci/run's own business (scripts/install-deps.sh --test).
  apt_in_root update
  apt_in_root install -y --no-install-recommends git ca-certificates >/dev/null
  in_root update-ca-certificates >/dev/null 2>&1 || true
  # A folder every user may read: tests that check what an ordinary user
  # meets run parts of themselves as nobody.
  commit=$(git -C "$repo" rev-parse --short HEAD)
  git clone -q "$repo" "$root/srv/kestra"
  git -C "$root/srv/kestra" checkout -q "$commit"
  # The packages first, timed on their own, so that .ci/run's time is that
  # of the test command on a fresh clone with the packages present.
  start=$(date +%s)
  in_root sh -c 'cd /srv/kestra && sh scripts/install-deps.sh --test' >"$root.deps.log" 2>&1 ||
    { tail -20 "$root.deps.log" >&2; exit 1; }
  say "scripts/install-deps.sh --test took $(( $(date +%s) - start )) s"
  # KESTRA_CI_CPUS=0,1 runs it on those processors only (taskset).
  pin=""
  [ -z "${KESTRA_CI_CPUS:-}" ] || pin="taskset -c $KESTRA_CI_CPUS"
  say ".ci/run in the fresh system, on $commit${pin:+, $pin}"
  start=$(date +%s)
  status=0
  in_root $pin sh -c 'cd /srv/kestra && sh .ci/run' >"$root.ci.log" 2>&1 || status=$?
  took=$(( $(date +%s) - start ))
  tail -25 "$root.ci.log"
  say ".ci/run ended with status $status after $took s; the whole output is in $root.ci.log"
  exit "$status"
fi

# The package.  What the system holds before it (man-db, which the check
# itself uses, installed first), to compare after its removal.
apt_in_root update
apt_in_root install -y --no-install-recommends man-db >/dev/null
snapshot() {
  in_root sh -c 'find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /run \
    -o -path /var/cache -o -path /var/log -o -path /var/lib/apt -o -path /var/lib/dpkg \) -prune \
    -o -print' | grep -v '^/etc/ld.so.cache$' | sort
}
snapshot >"$root.before"
cp "$deb" "$root/tmp/kestra.deb"
cp "$repo/tests/kfeed/data/day1.geojson" "$root/tmp/day1.geojson"
say "apt-get install ./kestra.deb"
apt_in_root install -y --no-install-recommends /tmp/kestra.deb >/dev/null

fail=0
check() {  # description, then the command run in the fresh system
  what=$1
  shift
  if out=$(in_root sh -c "$*" 2>&1); then
    say "ok: $what"
  else
    say "FAILED: $what"
    printf '%s\n' "$out" | tail -20 | sed 's/^/  /'
    fail=1
  fi
}
check "every program on the PATH, the data in /usr/share/kestra" '
  for p in kestra rxbuffer statab ovlconv kconv22 kdecode pagersim kfeed kexport kwatch kitgen kestra-kit; do
    command -v $p >/dev/null || { echo "no $p"; exit 1; }
  done
  test -f /usr/share/kestra/demo/KESTRA.INI && test -f /usr/share/doc/kestra/copyright &&
  test -f /usr/lib/systemd/user/kestra-rxbuffer@.service && test -f /usr/lib/systemd/user/kestra-kfeed@.service'
check "man -w kestra kfeed kexport kdecode rxbuffer" 'man -w kestra kfeed kexport kdecode rxbuffer'
check "kestra headless on the installed demo kit, the demo feed played by pagersim" '
  mkdir -p /tmp/run && cp -r /usr/share/kestra/demo/. /tmp/run/ && cd /tmp/run || exit 1
  pagersim --pty --settings 9600,N,8,1 --shift-to now --speed 50 --linger 20000 ridgecrest-2019.txt >sim.out 2>sim.err &
  i=0; while ! grep -q "pager on" sim.out && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
  pty=$(sed -n "s/^pagersim: pager on //p" sim.out)
  [ -n "$pty" ] || { cat sim.err; exit 1; }
  printf "<wait 12000><snap screen.png>Q<wait 1000>y" >keys.txt
  KESTRA_HEADLESS=keys.txt KESTRA_COM1=$pty timeout 60 kestra /COM1:9600,N,8,1 /A6.8 /NOGA >kestra.out 2>kestra.err
  status=$?
  kill $! 2>/dev/null; wait
  cat kestra.out kestra.err
  echo "status $status; $(grep -c "^E " kestra.dat) event lines"
  [ $status -eq 0 ] && [ -s screen.png ] && [ "$(grep -c "^E " kestra.dat)" -ge 10 ]'
check "kfeed --file on a fixture, its messages decoded by kdecode" '
  cd /tmp/run && rm -f kfeed.state messages.txt &&
  kfeed --file /tmp/day1.geojson --lines messages.txt --ini /dev/null --bbox -180,-90,180,90 &&
  grep -q "^E" messages.txt && kdecode --data feed.dat --lines messages.txt | grep -q stored'
check "the units verify (systemd-analyze, when systemd is there)" '
  command -v systemd-analyze >/dev/null || exit 0
  mkdir -p /tmp/xdg && chmod 700 /tmp/xdg &&
  XDG_RUNTIME_DIR=/tmp/xdg systemd-analyze verify --user /usr/lib/systemd/user/kestra-rxbuffer@.service /usr/lib/systemd/user/kestra-kfeed@.service'

say "apt-get purge kestra, and autoremove its dependencies"
apt_in_root purge -y kestra >/dev/null
apt_in_root autoremove --purge -y >/dev/null
in_root rm -rf /tmp/run
snapshot >"$root.after"
if diff "$root.before" "$root.after" >"$root.diff"; then
  say "ok: the removal left nothing behind"
else
  say "FAILED: the removal left this behind (or took this away):"
  sed 's/^/  /' "$root.diff" | head -40
  fail=1
fi
rm -f "$root.before" "$root.after" "$root.diff"
[ $fail -eq 0 ] && say "the package passed every check" || say "the package FAILED"
exit $fail
