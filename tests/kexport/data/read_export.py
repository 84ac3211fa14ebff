#!/usr/bin/env python3
"""Reads a kexport output with Python's own readers and prints one line per
event in a form that does not depend on the format:

    id|time|longitude|latitude|depth|mag|type|version|place

time as ISO 8601 with tenths (GeoJSON's milliseconds converted here),
unknown values as "-".  The first line is "count N".

    read_export.py csv|geojson FILE [--notes-from DATAFILE]

With --notes-from, every place must be a note of the list data file read
as code page 437 (Python's own codec), or the script fails.
"""
import csv
import datetime
import json
import sys


def iso_from_ms(ms):
    t = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc) + \
        datetime.timedelta(milliseconds=ms)
    return t.strftime("%Y-%m-%dT%H:%M:%S.") + str(t.microsecond // 100000) + "Z"


def iso_from_text(text):
    t = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ")
    return t.strftime("%Y-%m-%dT%H:%M:%S.") + str(t.microsecond // 100000) + "Z"


def show(v):
    if v is None or v == "":
        return "-"
    if isinstance(v, float):
        return repr(v)
    return str(v)


def number(text):
    return None if text == "" else float(text)


def from_csv(path):
    rows = []
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.DictReader(f)
        for r in reader:
            rows.append([r["id"], iso_from_text(r["time"]), number(r["longitude"]),
                         number(r["latitude"]), number(r["depth"]), number(r["mag"]), r["type"],
                         r["version"], r["place"]])
    return rows


def from_geojson(path):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    assert doc["type"] == "FeatureCollection", doc["type"]
    rows = []
    for feat in doc["features"]:
        assert feat["type"] == "Feature"
        geom = feat["geometry"]
        assert geom["type"] == "Point"
        c = geom["coordinates"]
        assert len(c) in (2, 3), c
        p = feat["properties"]
        assert feat["id"] == p["id"]
        assert isinstance(p["time"], int)
        rows.append([p["id"], iso_from_ms(p["time"]), float(c[0]), float(c[1]),
                     float(c[2]) if len(c) == 3 else None, p["mag"], p["type"], p["version"],
                     p["place"]])
    return rows


def main():
    kind, path = sys.argv[1], sys.argv[2]
    rows = from_csv(path) if kind == "csv" else from_geojson(path)
    if "--notes-from" in sys.argv:
        with open(sys.argv[sys.argv.index("--notes-from") + 1], "rb") as f:
            text = f.read().decode("cp437")
        for r in rows:
            if r[8]:
                assert r[8] in text, "place %r is not a note of the data file" % r[8]
        print("notes ok")
    print("count %d" % len(rows))
    for r in rows:
        print("|".join(show(v) for v in r))
    return 0


if __name__ == "__main__":
    sys.exit(main())
