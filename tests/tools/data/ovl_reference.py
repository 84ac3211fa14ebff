"""Independent text-to-binary overlay conversion, for comparing bytes.

usage: ovl_reference.py SOURCE EXPECTED_BINARY
Lines are read in pieces of at most 255 characters; "$" ends a group; other
lines are "longitude<one character>latitude" read as strtod reads them.  A
group of more than 32767 points goes on in a new record that starts again at
its last point."""
import re
import struct
import sys

NUMBER = re.compile(rb"[ \t\n\v\f\r]*([+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)")
BIG = sys.float_info.max


def pieces(data):
    at = 0
    while at < len(data):
        nl = data.find(b"\n", at, at + 255)
        end = nl + 1 if nl >= 0 else min(at + 255, len(data))
        yield data[at:end]
        at = end


def number(text, at):
    m = NUMBER.match(text, at)
    if not m:
        return 0.0, at
    return float(m.group(1)), m.end()


out = bytearray()
record = []


def single(x):
    """x rounded to a float; beyond the largest float, an infinity."""
    try:
        return struct.pack("<f", x)
    except OverflowError:
        return struct.pack("<f", float("inf") if x > 0 else float("-inf"))


def finish():
    global record
    if not record:
        return
    lons = [p[0] for p in record]
    lats = [p[1] for p in record]
    out.extend(struct.pack("<ddddh4x", min(lons), max(lats), max(lons), min(lats), len(record)))
    for lon, lat in record:
        out.extend(single(lon) + single(lat))
    record = []


for line in pieces(open(sys.argv[1], "rb").read()):
    if line.startswith(b"$"):
        finish()
        continue
    lon, at = number(line, 0)
    if at < len(line):
        at += 1
    lat, _ = number(line, at)
    if len(record) == 32767:
        last = record[-1]
        finish()
        record.append(last)
    record.append((lon, lat))

if record:
    finish()
else:
    out.extend(struct.pack("<ddddh4x", BIG, -BIG, -BIG, BIG, 0))
open(sys.argv[2], "wb").write(out)
