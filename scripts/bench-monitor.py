#!/usr/bin/env python3
"""Measures the running monitor (the optimised build in build/release):

  idle     processor time of kestra with no pager traffic over 30 s, on the
           headless screen and in a window under Xvfb, against one core;
  startup  start-up to the first present with a list data file of
           1,000,000 lines, against the same start-up ended right after the
           file is loaded (no display: status 7 at the video step).

    bench-monitor.py [idle] [startup] [--seconds S] [--lines N]
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KESTRA = os.path.join(ROOT, "build", "release", "app", "kestra")
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def wait_for(path, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if os.path.exists(path):
            return True
        time.sleep(0.001)
    return False


def environment(folder, headless):
    env = dict(os.environ, TZ="UTC", KESTRA_RUNTIME_DIR=folder,
               KESTRA_COM1=os.path.join(folder, "none"))
    env.pop("KESTRA_HEADLESS", None)
    if headless:
        env["KESTRA_HEADLESS"] = os.path.join(folder, "keys.txt")
    return env


def idle(folder, seconds, window):
    with open(os.path.join(folder, "keys.txt"), "w") as f:
        f.write("<snap up.png>")
    env = environment(folder, not window)
    command = [KESTRA, "/NOC"]
    if window:
        command = ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24"] + command
    process = subprocess.Popen(command, cwd=folder, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        pid = process.pid
        if window:
            # The monitor is a child of xvfb-run's shell.
            deadline = time.monotonic() + 20
            pid = None
            while pid is None and time.monotonic() < deadline:
                out = subprocess.run(["pgrep", "-f", "-n", "^" + KESTRA], capture_output=True,
                                     text=True).stdout.split()
                pid = int(out[0]) if out else None
                time.sleep(0.05)
            time.sleep(3)  # the window is open and drawn
        elif not wait_for(os.path.join(folder, "up.png"), 20):
            raise SystemExit("the screen did not come up")
        start_cpu, start = cpu_seconds(pid), time.monotonic()
        time.sleep(seconds)
        used, wall = cpu_seconds(pid) - start_cpu, time.monotonic() - start
        return used, wall
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()


def startup(folder, lines):
    data = os.path.join(folder, "kestra.dat")
    subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "gen-list-file.py"), data,
                    "--lines", str(lines)], check=True)
    size = os.path.getsize(data)
    with open(os.path.join(folder, "keys.txt"), "w") as f:
        f.write("<snap first.png>")
    best_load = best_screen = None
    for _ in range(5):
        env = environment(folder, False)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        start = time.monotonic()
        subprocess.run([KESTRA, "/NOC"], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        load = time.monotonic() - start
        first = os.path.join(folder, "first.png")
        if os.path.exists(first):
            os.remove(first)
        start = time.monotonic()
        process = subprocess.Popen([KESTRA, "/NOC"], cwd=folder, env=environment(folder, True),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        up = wait_for(first, 60)
        screen = time.monotonic() - start
        process.send_signal(signal.SIGTERM)
        process.wait(10)
        if not up:
            raise SystemExit("the screen did not come up")
        best_load = load if best_load is None else min(best_load, load)
        best_screen = screen if best_screen is None else min(best_screen, screen)
    return size, best_load, best_screen


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("what", nargs="*", default=["idle", "startup"])
    ap.add_argument("--seconds", type=float, default=30.0)
    ap.add_argument("--lines", type=int, default=1000000)
    args = ap.parse_args()
    if not os.path.exists(KESTRA):
        raise SystemExit("build the release programs first (cmake --build --preset release)")
    folder = tempfile.mkdtemp(prefix="kestra-bench-")
    try:
        if "idle" in args.what:
            used, wall = idle(folder, args.seconds, False)
            print("idle, headless: %.3f s of processor in %.1f s: %.3f %% of a core"
                  % (used, wall, 100 * used / wall))
            if shutil.which("xvfb-run"):
                used, wall = idle(folder, args.seconds, True)
                print("idle, window under Xvfb: %.3f s of processor in %.1f s: %.3f %% of a core"
                      % (used, wall, 100 * used / wall))
        if "startup" in args.what:
            size, load, screen = startup(folder, args.lines)
            print("start-up with %d lines (%.1f MB): to the first present %.3f s; "
                  "the same start-up ended after the load %.3f s: ratio %.2f (best of five)"
                  % (args.lines, size / 1e6, screen, load, screen / load))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
