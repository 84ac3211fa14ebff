#!/usr/bin/env python3
"""A feed server for kfeed's tests, on the loopback address only.

    feed_server.py DIR

listens on 127.0.0.1 on a port the system chooses, prints that port on a
line of its own, and serves:

    /changing   DIR/day1.geojson to the first request, DIR/day2.geojson to
                every later one (a feed that changes between polls)
    /quakeml    DIR/events.quakeml
    /slow       an answer that starts after 30 seconds (a time-out)
    /error      HTTP 500
    /broken     a GeoJSON answer cut short (broken JSON)
    /etag       DIR/day1.geojson with an ETag; 304 Not Modified to a request
                that sends that ETag back in If-None-Match
    /query?...  DIR/day1.geojson, whatever the query (the request, with its
                query, is named on standard error)
    /nocontent  HTTP 204, as an FDSN service answers when nothing matches

Each request is named on standard error.  It runs until it is ended.
"""
import http.server
import os
import sys
import threading
import time

ROOT = sys.argv[1]
counts = {}
lock = threading.Lock()


def read(name):
    with open(os.path.join(ROOT, name), "rb") as f:
        return f.read()


class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self, status, body, kind="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with lock:
            n = counts.get(self.path, 0)
            counts[self.path] = n + 1
        if self.path == "/changing":
            self.answer(200, read("day1.geojson" if n == 0 else "day2.geojson"))
        elif self.path == "/quakeml":
            self.answer(200, read("events.quakeml"), "application/xml")
        elif self.path == "/slow":
            time.sleep(30)
            self.answer(200, read("day1.geojson"))
        elif self.path == "/error":
            self.answer(500, b"Internal Server Error\n", "text/plain")
        elif self.path == "/etag":
            if self.headers.get("If-None-Match") == '"day1"':
                self.send_response(304)
                self.send_header("ETag", '"day1"')
                self.end_headers()
            else:
                body = read("day1.geojson")
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("ETag", '"day1"')
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
        elif self.path.startswith("/query?"):
            self.answer(200, read("day1.geojson"))
        elif self.path == "/nocontent":
            self.send_response(204)
            self.end_headers()
        elif self.path == "/broken":
            self.answer(200, read("day1.geojson")[:700])
        else:
            self.answer(404, b"Not Found\n", "text/plain")

    def log_message(self, format, *args):
        sys.stderr.write("feed_server: " + (format % args) + "\n")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
