#!/usr/bin/env python3
"""Measures the list data file load against `wc -l` on the same file.

Generates a file of 1,000,000 lines spanning ten years (and one of 100,000
lines for the memory comparison), times `wc -l` on it (best of five, warm
cache), runs the BM_LoadDataFileYears (default history) and
BM_LoadDataFileYearsKeepAll (/H-1: every line merged) benchmarks on the same
file and prints the ratios and the peak memory of the loads.

    scripts/list-load-figures.py [path/to/kestra_bench]
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The benchmark's clock stands at this time.
END = "2024-03-15T12:00"


def generate(path, lines, days):
    subprocess.run([sys.executable, os.path.join(HERE, "gen-list-file.py"), path,
                    "--lines", str(lines), "--days", str(days), "--end", END], check=True)


def wc_seconds(path):
    best = None
    for _ in range(5):
        t = time.perf_counter()
        subprocess.run(["wc", "-l", path], check=True, stdout=subprocess.DEVNULL)
        d = time.perf_counter() - t
        best = d if best is None or d < best else best
    return best


def bench(binary, path, min_time="2", name="BM_LoadDataFileYears"):
    env = dict(os.environ, KESTRA_LIST_FILE=path)
    cmd = ["/usr/bin/time", "-v", binary, "--benchmark_filter=^%s/" % name,
           "--benchmark_format=json", "--benchmark_min_time=" + min_time]
    r = subprocess.run(cmd, env=env, check=True, capture_output=True, text=True)
    data = json.loads(r.stdout)
    run = data["benchmarks"][0]
    seconds = run["real_time"] / {"ms": 1e3, "us": 1e6, "ns": 1e9}[run["time_unit"]]
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", r.stderr).group(1))
    return seconds, rss


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/kestra_bench"
    with tempfile.TemporaryDirectory() as d:
        big = os.path.join(d, "big.dat")
        small = os.path.join(d, "small.dat")
        generate(big, 1000000, 3650)
        generate(small, 100000, 365)
        wc = wc_seconds(big)
        load, rss_big = bench(binary, big)
        _, rss_small = bench(binary, small, "0.5")
        keep_all, rss_keep = bench(binary, big, name="BM_LoadDataFileYearsKeepAll")
        size = os.path.getsize(big)
        print("file: 1,000,000 lines, %.1f MB, ten years" % (size / 1e6))
        print("wc -l:            %8.1f ms" % (wc * 1e3))
        print("load_data_file:   %8.1f ms  (%.1f x wc -l)" % (load * 1e3, load / wc))
        print("the same, /H-1:   %8.1f ms  (%.1f x wc -l), peak memory %d kB" %
              (keep_all * 1e3, keep_all / wc, rss_keep))
        print("peak memory:      %8d kB for 1,000,000 lines, %d kB for 100,000 lines" %
              (rss_big, rss_small))
    return 0


if __name__ == "__main__":
    sys.exit(main())
