"""Independent reader of a binary overlay file: one line per record header
and per point."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
at = 0
while at + 38 <= len(data):
    lon0, lat1, lon1, lat0, n = struct.unpack_from("<ddddh", data, at)
    reserved = data[at + 34:at + 38]
    print("record at", at, "count", n, "box lon", repr(lon0), repr(lon1), "lat", repr(lat0),
          repr(lat1), "reserved", reserved.hex())
    at += 38
    for _ in range(max(n, 0)):
        lon, lat = struct.unpack_from("<ff", data, at)
        print("  point", repr(lon), repr(lat))
        at += 8
print("end at", at, "of", len(data))
