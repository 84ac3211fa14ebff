#!/usr/bin/env python3
"""Speed figures of the demo, on a built tree (build/release):

  python3 scripts/demo-figures.py [BUILD]
  python3 scripts/demo-figures.py --fresh [COMMIT]

- start: from `sh scripts/demo.sh` (headless, everything already built and
  installed) to the first drawn screen, the first snapshot of a key script
  whose first step is a snapshot;
- fresh: the same on a fresh clone of this tree (at COMMIT, default HEAD),
  packages present and nothing built, the clone's build included; run it
  under `taskset -c 0,1` for the figure on two cores;
- idle: processor time of the running monitor, headless and in a window
  under Xvfb, over 30 s after the whole feed has arrived (no pager traffic),
  from /proc/PID/stat;
- memory: the monitor's peak resident size (VmHWM) after the feed.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release")
TICK = os.sysconf("SC_CLK_TCK")
FEED = os.path.join(ROOT, "demo", "ridgecrest-2019.txt")


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def status_kb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def monitor_pid(work):
    """The monitor running in the working folder."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/cwd" % name) == work and \
                    os.readlink("/proc/%s/exe" % name).endswith("/kestra"):
                return int(name)
        except OSError:
            pass
    return None


def start_figure(commit=None):
    work = tempfile.mkdtemp(prefix="kestra-figures-")
    tree = ROOT
    if commit:
        tree = os.path.join(work, "clone")
        subprocess.check_call(["git", "clone", "-q", "--no-checkout", ROOT, tree])
        subprocess.check_call(["git", "-C", tree, "checkout", "-q", commit])
    keys = os.path.join(work, "keys.txt")
    with open(keys, "w") as f:
        f.write("<snap first.png>")
    env = dict(os.environ, KESTRA_HEADLESS=keys, KESTRA_REPLAY_DIR=os.path.join(work, "w"))
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    first = os.path.join(work, "w", "first.png")
    t0 = time.monotonic()
    p = subprocess.Popen(["sh", os.path.join(tree, "scripts", "demo.sh")], cwd=tree, env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not os.path.exists(first) and p.poll() is None:
        time.sleep(0.002)
    t1 = time.monotonic()
    # Ended by SIGTERM (through its exit steps): a Quit question could be
    # closed by an arriving message.
    pid = monitor_pid(os.path.join(work, "w"))
    if pid:
        os.kill(pid, signal.SIGTERM)
    p.wait()
    shutil.rmtree(work)
    return t1 - t0


def idle_figure(window):
    work = tempfile.mkdtemp(prefix="kestra-figures-")
    keys = os.path.join(work, "keys.txt")
    with open(keys, "w") as f:
        f.write("<wait 600000>")
    env = dict(os.environ, KESTRA_REPLAY_DIR=os.path.join(work, "w"), KESTRA_BUILD=BUILD)
    xvfb = None
    if window:
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"], pass_fds=[w], stderr=subprocess.DEVNULL)
        os.close(w)
        display = os.read(r, 64).decode().strip()
        os.close(r)
        env["DISPLAY"] = ":" + display
        env.pop("KESTRA_HEADLESS", None)
    else:
        env["KESTRA_HEADLESS"] = keys
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
    p = subprocess.Popen(["sh", os.path.join(ROOT, "scripts", "replay.sh"), "--speed", "4", FEED,
                          "--", "/A6.8", "/NOGA", "/D5"], cwd=ROOT, env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True)
    wdir = os.path.join(work, "w")
    pid = None
    while pid is None and p.poll() is None:
        time.sleep(0.1)
        pid = monitor_pid(wdir)
    # The feed plays for about 20 s at this pace, the alarm ends 5 s after
    # the mainshock's revision.
    time.sleep(30)
    a = cpu_ticks(pid)
    time.sleep(30)
    b = cpu_ticks(pid)
    hwm = status_kb(pid, "VmHWM")
    rss = status_kb(pid, "VmRSS")
    os.kill(pid, signal.SIGTERM)
    p.wait()
    if xvfb:
        xvfb.terminate()
        xvfb.wait()
    shutil.rmtree(work)
    return (b - a) / TICK, hwm, rss


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--fresh":
        commit = sys.argv[2] if len(sys.argv) > 2 else "HEAD"
        print("first drawn screen after sh scripts/demo.sh on a fresh clone at %s: %.1f s"
              % (commit, start_figure(commit)))
        sys.exit(0)
    print("first drawn screen after sh scripts/demo.sh: %.2f s" % start_figure())
    for window in (False, True):
        cpu, hwm, rss = idle_figure(window)
        print("%s: %.2f s of processor time in 30 s idle (%.2f %% of a core); peak resident "
              "%.1f MB, resident %.1f MB" % ("window under Xvfb" if window else "headless",
                                              cpu, cpu / 30 * 100, hwm / 1024, rss / 1024))
