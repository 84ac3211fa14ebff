#!/usr/bin/env python3
"""Measures kexport against the monitor's keep-everything load of the same file.

Generates a list data file of 1,000,000 lines over ten years (deletions and
notes among them), runs the benchmarks BM_LoadDataFileYearsKeepAll (the
monitor's load with /H-1), BM_ReplayYears and BM_ExportYears (CSV and
GeoJSON) on it, and times the whole programs side by side: `kexport` to
/dev/null in both forms against `kdecode --history -1` (whose start is the
monitor's load), best of five runs each, warm cache.  Prints the ratios.

    scripts/export-figures.py [BUILD_DIR]      (default build/release)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def bench(binary, path, pattern):
    env = dict(os.environ, KESTRA_LIST_FILE=path)
    r = subprocess.run([binary, "--benchmark_filter=" + pattern, "--benchmark_format=json"],
                       env=env, check=True, capture_output=True, text=True)
    out = {}
    for run in json.loads(r.stdout)["benchmarks"]:
        scale = {"ms": 1e3, "us": 1e6, "ns": 1e9}[run["time_unit"]]
        out[run["name"]] = run["real_time"] / scale
    return out


def best_of(cmd, runs=5):
    best = None
    for _ in range(runs + 1):  # the first warms the cache
        t = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        d = time.perf_counter() - t
        best = d if best is None or d < best else best
    return best


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    kexport = os.path.join(build, "tools/kexport/kexport")
    kdecode = os.path.join(build, "tools/kdecode/kdecode")
    with tempfile.TemporaryDirectory() as d:
        big = os.path.join(d, "big.dat")
        subprocess.run([sys.executable, os.path.join(HERE, "gen-list-file.py"), big,
                        "--lines", "1000000", "--days", "3650", "--end", "2024-03-15T12:00"],
                       check=True)
        empty = os.path.join(d, "empty.txt")
        open(empty, "w").close()
        # kdecode may append to its data file: it gets a copy.
        copy = os.path.join(d, "copy.dat")
        shutil.copy(big, copy)
        b = bench(os.path.join(build, "bench/kestra_bench"), big,
                  "^BM_LoadDataFileYearsKeepAll/|^BM_ReplayYears|^BM_ExportYears")
        load = next(v for k, v in b.items() if k.startswith("BM_LoadDataFileYearsKeepAll"))
        replay = next(v for k, v in b.items() if k.startswith("BM_ReplayYears"))
        csv = next(v for k, v in b.items() if k.startswith("BM_ExportYears/0"))
        geo = next(v for k, v in b.items() if k.startswith("BM_ExportYears/1"))
        print("file: 1,000,000 lines, %.1f MB, ten years" % (os.path.getsize(big) / 1e6))
        print("benchmarks (in one process):")
        print("  keep-everything load:  %7.1f ms" % (load * 1e3))
        print("  replay, every event:   %7.1f ms  (%.2f x the load)" % (replay * 1e3, replay / load))
        print("  export, CSV:           %7.1f ms  (%.2f x)" % (csv * 1e3, csv / load))
        print("  export, GeoJSON:       %7.1f ms  (%.2f x)" % (geo * 1e3, geo / load))
        start = best_of([kdecode, "--history", "-1", "--data", copy, "--lines", empty])
        print("whole programs, best of five:")
        print("  kdecode --history -1:  %7.3f s" % start)
        for form in ("csv", "geojson"):
            t = best_of([kexport, "--data", big, "--format", form])
            print("  kexport --format %-7s %7.3f s  (%.2f x)" % (form + ":", t, t / start))
    return 0


if __name__ == "__main__":
    sys.exit(main())
