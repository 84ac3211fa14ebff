#!/usr/bin/env python3
"""Writes a large list data file, as a long-running station's file looks.

The events are spread evenly over the given number of days before the end
time (GMT), oldest first, in the monitor's own line layout (code page 437,
degree sign F8h), with a quality tail like the pager's and a few deletion
and note lines among them.

    gen-list-file.py OUTPUT [--lines N] [--days D] [--end YYYY-MM-DDTHH:MM]
"""
import argparse
import datetime
import random
import sys

HEADER = (
    "V2.5 KESTRA DATA: ORVALIS-DGVN BROADCAST OF EARTHQUAKES\n"
    "EVENT-NUMBER   GREENWICH-TIME        LATITUDE   LONGITUDE  DEPTH MAG Quality\n"
    "TpIdnumberSrV year/mo/da hr:mn:sec  dg mn sec  deg mn sec    km      "
    "NstNphDminRmssErhzErzzGpMNmEmL\n"
    "------------- ---------- ---------- ---------- ----------- ----- --- -----\n"
)


def dms(x):
    neg = x < 0
    x = abs(x)
    d = int(x)
    m = 60.0 * (x - d)
    mi = int(m)
    s = int(0.5 + 60.0 * (m - mi))
    if s >= 60:
        s -= 60
        mi += 1
    if mi >= 60:
        mi -= 60
        d += 1
    return d, mi, s, neg


def event_line(number, when, lat, lon, depth, mag, rng):
    la = dms(lat)
    lo = dms(lon)
    tenths = when.microsecond // 100000
    head = "E %08dCI%s " % (number, rng.choice("ABCD"))
    time = when.strftime("%Y/%m/%d %H:%M:%S.") + str(tenths)
    pos = "%3d\xf8%02d'%02d\"%s%4d\xf8%02d'%02d\"%s" % (
        la[0], la[1], la[2], "S" if la[3] else "N", lo[0], lo[1], lo[2], "W" if lo[3] else "E")
    # The quality columns from column 68 on: Nst(4) Nph(3) Dmin(4) Rmss(4)
    # Erhz(4) Erzz(4) Gp(2) M(1) Nm(2) Em(2) L(1); Nst's first column is the
    # blank after the magnitude.
    tail = "%4d%3d%4d%4d%4d%4d%2d%s%2d%2d%s" % (
        rng.randint(3, 99), rng.randint(3, 150), rng.randint(0, 999), rng.randint(1, 99),
        rng.randint(1, 99), rng.randint(1, 99), rng.randint(1, 9), "l", rng.randint(1, 9),
        rng.randint(1, 9), "H")
    return head + time + pos + "%6.1f" % depth + "%4.1f" % mag + tail + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("output")
    ap.add_argument("--lines", type=int, default=1000000)
    ap.add_argument("--days", type=float, default=3650.0,
                    help="span of the events before the end time")
    ap.add_argument("--end", default=None, help="GMT end time, default now")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    if args.end:
        end = datetime.datetime.strptime(args.end, "%Y-%m-%dT%H:%M")
    else:
        end = datetime.datetime.utcnow().replace(microsecond=0)
    rng = random.Random(args.seed)
    span = datetime.timedelta(days=args.days)
    start = end - span
    step = span / max(args.lines, 1)
    out = []
    with open(args.output, "wb") as f:
        f.write(HEADER.encode("cp437"))
        for i in range(args.lines):
            when = start + step * i
            when = when.replace(microsecond=(when.microsecond // 100000) * 100000)
            k = i % 100
            if k == 97:
                line = "DE%08dCIA\n" % (i - 3)
            elif k == 98:
                line = "ME%08dCIA$Felt in the valley\n" % (i - 2)
            else:
                line = event_line(i, when, rng.uniform(32.0, 42.0), rng.uniform(-125.0, -114.0),
                                  rng.uniform(0.0, 25.0), rng.uniform(0.5, 6.5), rng)
            out.append(line.encode("latin-1"))
            if len(out) >= 10000:
                f.write(b"".join(out))
                out.clear()
        f.write(b"".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
