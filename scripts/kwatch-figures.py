#!/usr/bin/env python3
"""Times kwatch from the feed's first answer to the recent quakes on the screen.

    python3 scripts/kwatch-figures.py [--runs N]

Builds the release programs, serves the test feeds (tests/kwatch/data) on
127.0.0.1, and runs kwatch headless on the demo kit with a key script that
takes a picture of the screen at the monitor's first look for a key, right
after its first drawing (which shows the list it loaded).  The figure is
the time from the server's answer to the history request to that picture,
for the test feed's history (three quakes in the view) and for a list's
worth (512 quakes), best and median of N runs (default 5).  Nothing leaves
the loopback address.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(REPO, "build", "release")
PROGRAMS = ["kwatch", "kfeed", "kdecode", "rxbuffer", "kestra"]


def start_server(folder):
    out = open(os.path.join(folder, "server.out"), "w")
    err = open(os.path.join(folder, "server.err"), "w")
    server = subprocess.Popen(
        [sys.executable, os.path.join(REPO, "tests/kwatch/data/feed_server.py"),
         os.path.join(REPO, "tests/kwatch/data")], stdout=out, stderr=err)
    for _ in range(200):
        with open(os.path.join(folder, "server.out")) as f:
            port = f.read().strip()
        if port:
            return server, "http://127.0.0.1:" + port
        time.sleep(0.05)
    raise SystemExit("kwatch-figures: the feed server did not start")


def one_run(base, history_extra):
    work = tempfile.mkdtemp(prefix="kwatch-figures-")
    run = tempfile.mkdtemp(prefix="kwr-")
    try:
        urllib.request.urlopen(base + "/control/history/%d" % history_extra).read()
        picture = os.path.join(work, "first.png")
        with open(os.path.join(work, "keys.txt"), "w") as f:
            f.write("<snap %s><wait 600000>" % picture)
        env = dict(os.environ, TZ="UTC", XDG_DATA_HOME=os.path.join(work, "data"),
                   KESTRA_RUNTIME_DIR=run, KESTRA_FEED_BASE=base,
                   KESTRA_HEADLESS=os.path.join(work, "keys.txt"))
        log_from = os.path.getsize(LOG)
        kwatch = subprocess.Popen(
            [os.path.join(BUILD, "tools/kwatch/kwatch"), "--kit", os.path.join(REPO, "demo"),
             "--interval", "60"], env=env, cwd=work, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(work, "kwatch.err"), "w"))
        until = time.time() + 60
        while not os.path.exists(picture) and time.time() < until:
            time.sleep(0.01)
        time.sleep(0.2)
        kwatch.send_signal(signal.SIGTERM)
        kwatch.wait(timeout=30)
        if not os.path.exists(picture):
            raise SystemExit("kwatch-figures: no picture; see " + work)
        shown = os.stat(picture).st_mtime
        with open(LOG) as f:
            f.seek(log_from)
            answered = None
            for line in f:
                if "GET /earthquake.usgs.gov/fdsnws/event/1/query?format=geojson" in line:
                    answered = float(line.split()[1])
                    break
        if answered is None:
            raise SystemExit("kwatch-figures: the history was not asked for")
        return shown - answered
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(run, ignore_errors=True)


def main():
    global LOG
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    subprocess.run(["cmake", "--preset", "release"], cwd=REPO, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "release", "--target"] + PROGRAMS, cwd=REPO,
                   check=True, stdout=subprocess.DEVNULL)
    folder = tempfile.mkdtemp(prefix="kwatch-server-")
    LOG = os.path.join(folder, "server.err")
    server, base = start_server(folder)
    try:
        for label, extra in (("the test history, 3 quakes", 0), ("a list's worth, 512 quakes", 509)):
            times = [one_run(base, extra) for _ in range(args.runs)]
            print("%s: from the first answer to the quakes on the screen %.2f s best, %.2f s median"
                  " (%d runs)" % (label, min(times), statistics.median(times), args.runs))
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(folder, ignore_errors=True)


LOG = ""
if __name__ == "__main__":
    main()
