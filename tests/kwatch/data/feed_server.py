#!/usr/bin/env python3
"""The public feeds as kwatch's tests meet them, on the loopback address only.

    feed_server.py DIR

listens on 127.0.0.1 on a port the system chooses and prints that port on a
line of its own.  kwatch is pointed at it with KESTRA_FEED_BASE, so every
named feed's URL arrives here with the service's host as the first part of
its path:

    /earthquake.usgs.gov/earthquakes/feed/v1.0/summary/<level>_<period>.geojson
                           DIR/usgs-summary.geojson (the live feed)
    /earthquake.usgs.gov/fdsnws/event/1/query?format=geojson...
                           DIR/usgs-history.geojson (the history)
    /earthquake.usgs.gov/fdsnws/event/1/query?format=quakeml...   DIR/usgs.quakeml
    /www.seismicportal.eu/fdsnws/event/1/query?...                DIR/emsc.quakeml
    /geofon.gfz.de/fdsnws/event/1/query?...                       DIR/geofon.quakeml
    /webservices.ingv.it/fdsnws/event/1/query?...                 DIR/ingv.quakeml
    /service.geonet.org.nz/fdsnws/event/1/query?...               DIR/geonet.quakeml

A QuakeML file's parts between "<!-- later -->" and "<!-- /later -->" are
left out of the first answer of its service (the history) and served from
the second on (the live polls); those between "<!-- first -->" and
"<!-- /first -->" are served in the first answer only.  Times in the files are written relative to
the server's start, so the feed is always of the last days:
"{ms-3600}" becomes the milliseconds since 1970 of an hour before the start,
"{iso-3600}" the same time as YYYY-MM-DDTHH:MM:SS.sssZ, "{isonz-3600}"
without the Z (as some services write it).

    /control/down   every feed answers 503 from now on
    /control/up     and serves again
    /control/bulk/N the USGS summary holds N more quakes in the demo's view,
                    one every 60 s over the last N minutes (ids ci38000000 on)
    /control/history/N  the same in the USGS history

Each request is named on standard error with its query.  It runs until it
is ended.
"""
import http.server
import json
import os
import re
import sys
import threading
import time

ROOT = sys.argv[1]
START = time.time()
counts = {}
state = {"down": False, "bulk": 0, "history": 0}
lock = threading.Lock()

ROUTES = [
    ("/earthquake.usgs.gov/earthquakes/feed/v1.0/summary/", "usgs-summary.geojson"),
    ("/earthquake.usgs.gov/fdsnws/event/1/query?format=geojson", "usgs-history.geojson"),
    ("/earthquake.usgs.gov/fdsnws/event/1/query?format=quakeml", "usgs.quakeml"),
    ("/www.seismicportal.eu/fdsnws/event/1/query?", "emsc.quakeml"),
    ("/geofon.gfz.de/fdsnws/event/1/query?", "geofon.quakeml"),
    ("/webservices.ingv.it/fdsnws/event/1/query?", "ingv.quakeml"),
    ("/service.geonet.org.nz/fdsnws/event/1/query?", "geonet.quakeml"),
]


def timed(match):
    kind, offset = match.group(1), int(match.group(2))
    t = START + offset
    if kind == "ms":
        return str(int(t * 1000))
    iso = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(t)) + ".%03d" % (int(t * 1000) % 1000)
    return iso if kind == "isonz" else iso + "Z"


def bulk(body, n):
    feed = json.loads(body)
    for i in range(n):
        t = int((START - 60 * (n - i)) * 1000)
        feed["features"].append({
            "type": "Feature",
            "id": "ci%08d" % (38000000 + i),
            "properties": {
                "mag": 1.0 + (i % 30) / 10, "place": "%d km N of Barstow, CA" % (i + 1),
                "time": t, "updated": t + 60000, "status": "automatic", "net": "ci",
                "code": "%08d" % (38000000 + i), "ids": ",ci%08d," % (38000000 + i),
                "magType": "ml", "type": "earthquake"},
            "geometry": {"type": "Point",
                         "coordinates": [-117.0 + (i % 10) * 0.1, 34.0 + (i // 10 % 25) * 0.1, 5.0]},
        })
    return json.dumps(feed).encode("utf-8")


def content(name, first):
    with open(os.path.join(ROOT, name), encoding="utf-8") as f:
        text = f.read()
    left_out = "later" if first else "first"
    text = re.sub(r"<!-- %s -->.*?<!-- /%s -->" % (left_out, left_out), "", text, flags=re.S)
    return re.sub(r"\{(ms|iso|isonz)([-+]\d+)\}", timed, text).encode("utf-8")


class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self, status, body, kind):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path in ("/control/down", "/control/up"):
            state["down"] = self.path == "/control/down"
            self.answer(200, b"ok\n", "text/plain")
            return
        for key in ("bulk", "history"):
            if self.path.startswith("/control/%s/" % key):
                state[key] = int(self.path[len("/control/%s/" % key):])
                self.answer(200, b"ok\n", "text/plain")
                return
        if state["down"]:
            self.answer(503, b"Service Unavailable\n", "text/plain")
            return
        for prefix, name in ROUTES:
            if self.path.startswith(prefix):
                with lock:
                    n = counts.get(name, 0)
                    counts[name] = n + 1
                kind = "application/json" if name.endswith("json") else "application/xml"
                body = content(name, n == 0)
                if name == "usgs-summary.geojson" and state["bulk"]:
                    body = bulk(body, state["bulk"])
                if name == "usgs-history.geojson" and state["history"]:
                    body = bulk(body, state["history"])
                self.answer(200, body, kind)
                return
        self.answer(404, b"Not Found\n", "text/plain")

    def log_message(self, format, *args):
        # With the time to the millisecond, for the figures.
        sys.stderr.write("feed_server: %.3f %s\n" % (time.time(), format % args))


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
