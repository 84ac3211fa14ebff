"""Independent reader of a binary station database: prints its header,
index and records as text, one item a line."""
import struct
import sys
import time

data = open(sys.argv[1], "rb").read()
if len(data) < 512 + 4 * 10240:
    print("short file", len(data))
    sys.exit(0)
header = data[:512]
t1, t2 = struct.unpack_from("<II", header, 18)
print("created", t1, t2)
print("ctime", time.ctime(t1))
print("signature", header[0:16])
print("version %d.%d" % (header[16], header[17]))
print("reserved", struct.unpack_from("<H", header, 26)[0])
print("broadcaster", header[28:30], "word", struct.unpack_from("<H", header, 28)[0])
print("abbreviation", header[30:46])
print("full name", header[46:110])
print("tail zero", header[110:512] == bytes(402))
index = struct.unpack_from("<10240i", data, 512)
for n, offset in enumerate(index):
    if offset:
        print("index", n, offset)
body = data[41472:]
print("records", len(body) // 39, "rest", len(body) % 39)
for k in range(len(body) // 39):
    lat, lon, elev, number = struct.unpack_from("<ddfh", body, 39 * k)
    raw = body[39 * k + 22:39 * k + 39]
    print("record", 41472 + 39 * k, "number", number, "lat", repr(lat), "lon", repr(lon),
          "elev", repr(elev), "code", raw[0:4], "channel", raw[4:7], "a", raw[7:10],
          "b", raw[10:14], "c", raw[14:17])
