#!/usr/bin/env python3
"""Writes the demo's message script, demo/ridgecrest-2019.txt.

The messages are laid out here column by column from a table of the 2019
Ridgecrest sequence; their check characters and CRCs are then computed by
the pager simulator itself (`pagersim --shift 0 --print`, which re-seals
every dated message with the monitor's own check code), so the file holds
exactly what a broadcaster would send.

    python3 scripts/make-demo-feed.py [PAGERSIM]

PAGERSIM defaults to build/release/tools/pagersim/pagersim.
"""
import datetime
import math
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "demo", "ridgecrest-2019.txt")
PAGERSIM = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    ROOT, "build", "release", "tools", "pagersim", "pagersim")

UTC = datetime.timezone.utc


def at(text):
    """'2019-07-06 03:19:53.0' as a UTC time."""
    return datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S.%f").replace(tzinfo=UTC)


def tenths(t):
    return t.second * 10 + t.microsecond // 100000


def event(number, version, t, lat, lon, depth, mag, nst, nph, dmin, rms, erh, erz, gap,
          magtype, nm, em, method):
    """An "E" message of 80 characters; the last is a placeholder check."""
    m = "E %8s%2s%1s" % (number, "CI", version)
    m += "%04d%02d%02d%02d%02d%03d" % (t.year, t.month, t.day, t.hour, t.minute, tenths(t))
    m += "%7d%8d" % (round(lat * 1e4), round(lon * 1e4))
    m += "%4d%2d" % (round(depth * 10), round(mag * 10))
    m += "%3d%3d%4d%4d%4d%4d%2d" % (nst, nph, dmin, rms, erh, erz, gap)
    m += "%1s%2d%2d%1s" % (magtype, nm, em, method)
    m += "?"
    assert len(m) == 80, m
    return m


def centroid(number, version, t, lat, lon, depth, mag, method):
    """A "C" message of 80 characters; the last three are a placeholder CRC."""
    m = "C %8s%2s%1s" % (number, "CI", version)
    m += "%02d%02d%02d%02d%02d%03d" % (t.year % 100, t.month, t.day, t.hour, t.minute, tenths(t))
    m += "%7d%8d" % (round(lat * 1e4), round(lon * 1e4))
    m += "%4d%2d" % (round(depth * 10), round(mag * 10))
    # Quality values 10, 11, 1, 3, 4, 5, 6, 7 and 9.
    m += "%5d%3d%3d%4d%4d%3d%3d%2d%2d" % (3500, 90, 64, 12, 25, 30, 40, 20, 3)
    m += method + "???"
    assert len(m) == 80, m
    return m


STATIONS = {}  # code and channel -> (latitude, longitude, number)
for line in open(os.path.join(ROOT, "demo", "stations.txt")):
    if line.startswith("#") or not line.strip():
        continue
    code, channel, _, _, number, lat, lon = line.split()[:7]
    STATIONS[(code, channel)] = (float(lat), float(lon), int(number))


def ground_motion(number, quantity, t, station, channel, amplitude, bound=" "):
    """A "G" message of 66 characters (the CRC clear of the bracket rule's
    deletion range); the last three are a placeholder CRC."""
    lat, lon, _ = STATIONS[(station, channel)]
    azimuth, inclination = {"Z": (0, 90), "N": (0, 0), "E": (90, 0)}[channel[2]]
    m = "G %8s%2s%1s" % (number, "CI", quantity)
    m += "%02d%02d%02d%02d%02d%03d" % (t.year % 100, t.month, t.day, t.hour, t.minute, tenths(t))
    m += "%7d%8d" % (round(lat * 1e4), round(lon * 1e4))
    m += "CI%-4s%-3s%3d%2d%1s%5d" % (station, channel, azimuth, inclination, bound, amplitude)
    m += "  ???"
    assert len(m) == 66, m
    return m


def base95(value, digits):
    out = ""
    for _ in range(digits):
        out = chr(32 + value % 95) + out
        value //= 95
    assert value == 0
    return out


COMPACT_EPOCH = datetime.datetime(1996, 1, 1, tzinfo=UTC)


def compact(serial, t, readings):
    """A "g" message of acceleration readings: (station, channel, seconds
    after t, peak in % g, clipped); the last three are a placeholder CRC."""
    base = int((t - COMPACT_EPOCH).total_seconds()) // 10
    start = COMPACT_EPOCH + datetime.timedelta(seconds=base * 10)
    m = "gCI " + base95(serial * 8 + 0, 3) + base95(base, 4)
    for station, channel, after, percent_g, clipped in readings:
        offset = int((t - start).total_seconds()) + after
        assert 0 <= offset < 300
        # Shown value = v x 10.2078 % g, where v = 10 x 10^(6 a / 33936 - 5).
        v = percent_g / 10.207782933080177
        amplitude = round((math.log10(v / 10.0) + 5.0) * 33936 / 6)
        flags = 2 if clipped else 0
        w = flags + 8 * (offset + 300 * amplitude)
        m += base95(STATIONS[(station, channel)][2], 2) + base95(w, 4)
    return m + "???"


# The sequence.  Times, places, depths and magnitudes of the events marked
# (catalogue) are the published Southern California Seismic Network / USGS
# values, rounded; everything else is made up, of a realistic size.
FORE = at("2019-07-04 17:33:49.0")
M54 = at("2019-07-05 11:07:53.0")
MAIN = at("2019-07-06 03:19:53.0")
M55 = at("2019-07-06 03:47:53.0")

script = []


def say(text):
    script.append("# " + text if text else "#")


def pause(seconds):
    script.append("@ %g" % seconds)


def send(message):
    script.append(message)


say("KESTRA demo feed: the 2019 Ridgecrest earthquake sequence, Southern California.")
say("")
say("Written by scripts/make-demo-feed.py; check characters and CRCs computed by")
say("pagersim.  Lines beginning with # are comments and \"@ S\" lines pause S seconds")
say("before the next message (pagersim); every other line is one pager message.")
say("")
say("Catalogue values (Southern California Seismic Network, USGS ComCat), rounded:")
say("  M6.4 foreshock   2019-07-04 17:33:49 UTC  35.705 N 117.504 W  10.5 km  ci38443183")
say("  M5.4             2019-07-05 11:07:53 UTC  35.760 N 117.575 W   6.0 km")
say("  M7.1 mainshock   2019-07-06 03:19:53 UTC  35.770 N 117.599 W   8.0 km  ci38457511")
say("  M5.5             2019-07-06 03:47:53 UTC  35.901 N 117.750 W   5.0 km")
say("The first versions of the two largest events carry preliminary magnitudes of")
say("the kind a first automatic solution gives (6.6 and 6.9), revised to 6.4 and 7.1.")
say("Made up for the demo, of a realistic size: the smaller aftershocks, the event")
say("numbers other than the two above, the quality values, the false event and its")
say("deletion, the centroid, and every ground-motion value (not recorded values).")
say("The stations are those of demo/stations.txt.")
say("")
say("Played by scripts/demo.sh with pagersim --shift-to now, which moves every")
say("dated message by one offset so that the latest time falls at the start of")
say("the play.  The compact station (g) messages' clock wraps on 2021-10-23:")
say("they are moved modulo its span and read in the period nearest to now.")

pause(1)
say("A test page: copied into the list data file.")
send("AA KESTRA demo feed: pager test page")
pause(3)
say("The M6.4 foreshock, first as M6.6, then revised.")
send(event("38443183", "0", FORE, 35.7053, -117.5038, 10.5, 6.6, 45, 78, 42, 21, 8, 15, 62,
           "l", 12, 3, "h"))
pause(4)
send(event("38443183", "1", FORE, 35.7053, -117.5038, 10.5, 6.4, 187, 312, 35, 16, 3, 6, 31,
           "w", 44, 2, "h"))
pause(3)
say("Aftershocks of the foreshock (made up).")
send(event("38443271", "0", at("2019-07-04 17:48:09.6"), 35.6812, -117.4913, 7.9, 3.8, 52, 90,
           38, 14, 4, 9, 48, "l", 20, 2, "h"))
pause(2)
send(event("38443519", "0", at("2019-07-04 18:27:59.3"), 35.7210, -117.5320, 9.2, 4.1, 66, 110,
           31, 15, 3, 7, 40, "l", 25, 2, "h"))
pause(3)
say("The M5.4 of July 5.")
send(event("38450263", "0", M54, 35.7600, -117.5750, 6.0, 5.4, 134, 240, 24, 17, 3, 6, 33,
           "w", 38, 2, "h"))
pause(2)
send("A  pager alive")
pause(3)
say("A false automatic event far off the sequence, deleted a little later.")
send(event("38452907", "0", at("2019-07-05 22:41:12.8"), 33.1172, -119.8834, 2.0, 3.2, 6, 9,
           910, 87, 95, 99, 90, "l", 3, 6, "h"))
pause(4)
send("DE38452907CI")
pause(4)
say("The M7.1 mainshock: the first solution (M6.9) sounds the alarm.")
send(event("38457511", "0", MAIN, 35.7695, -117.5993, 8.0, 6.9, 48, 85, 40, 24, 9, 18, 58,
           "l", 10, 4, "h"))
pause(3)
say("Peak ground motions at stations near the rupture (made-up values).")
send(ground_motion("38457601", "A", MAIN + datetime.timedelta(seconds=6.2), "CLC", "HNZ", 3920))
pause(2)
send(ground_motion("38457602", "A", MAIN + datetime.timedelta(seconds=9.4), "CCC", "HNE", 4410))
pause(2)
send(ground_motion("38457603", "V", MAIN + datetime.timedelta(seconds=8.1), "TOW2", "HNN", 612))
pause(3)
say("Compact station readings: five accelerations, one of them clipped.")
send(compact(90100, MAIN, [("CLC", "HNN", 6, 31.0, False), ("TOW2", "HNZ", 8, 22.5, False),
                           ("WBM", "HNZ", 11, 18.0, False), ("SLA", "HNZ", 12, 9.5, False),
                           ("LRL", "HNZ", 14, 12.0, True)]))
pause(3)
say("The mainshock revised to M7.1.")
send(event("38457511", "1", MAIN, 35.7695, -117.5993, 8.0, 7.1, 212, 398, 18, 15, 2, 5, 27,
           "w", 61, 1, "h"))
pause(3)
say("The M5.5 aftershock, its first version.")
send(event("38458079", "0", M55, 35.9010, -117.7500, 5.0, 5.3, 88, 150, 21, 19, 4, 8, 45,
           "l", 22, 3, "h"))
pause(3)
say("The centroid of the mainshock (made up).")
send(centroid("38457511", "1", MAIN + datetime.timedelta(seconds=4.6), 35.7420, -117.5530, 9.0,
              7.1, "c"))
pause(3)
send("ME38457511CIFelt from Las Vegas to Los Angeles, no tsunami")
pause(3)
say("Smaller aftershocks along the rupture (made up).")
send(event("38458231", "0", at("2019-07-06 03:59:27.4"), 35.6640, -117.4920, 7.4, 4.4, 71, 121,
           29, 16, 3, 7, 38, "l", 27, 2, "h"))
pause(2)
send(event("38458415", "0", at("2019-07-06 04:12:05.9"), 35.8330, -117.6760, 4.6, 4.8, 96, 168,
           17, 14, 3, 6, 35, "l", 31, 2, "h"))
pause(2)
send("0-0000000000 pager activity")
pause(2)
send(event("38458577", "0", at("2019-07-06 04:25:44.1"), 35.6110, -117.4330, 8.3, 3.9, 58, 99,
           33, 15, 4, 8, 44, "l", 21, 2, "h"))
pause(3)
say("The M5.5, revised.")
send(event("38458079", "1", M55, 35.9010, -117.7500, 5.0, 5.5, 171, 287, 19, 15, 2, 5, 29,
           "w", 47, 2, "h"))

with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as raw:
    raw.write("\n".join(script) + "\n")
try:
    sealed = subprocess.run([PAGERSIM, "--print", "--shift", "0", raw.name], check=True,
                            capture_output=True).stdout
finally:
    os.unlink(raw.name)
with open(OUT, "wb") as f:
    f.write(sealed)
print("wrote %s: %d messages" % (OUT, sum(1 for line in script if line[0] not in "#@")))
