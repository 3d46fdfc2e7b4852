#!/usr/bin/env python3
"""Serves the demo web application on the loopback address, with the Content-Security-Policy a
careful web application sends (no inline script or style, nothing from elsewhere).

    python3 demo/serve.py [--port N] [--tour] [--report FILE]

Listens on 127.0.0.1:N (any free port when N is taken) and prints its address first. With
--tour, the start page runs the tour by itself; the page's report of it is written to FILE."""
import argparse
import http.server
import json
import os
import sys

DEMO = os.path.dirname(os.path.abspath(__file__))
ICON = os.path.join(DEMO, "..", "resources", "icon.svg")


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, request, address, server):
        super().__init__(request, address, server, directory=server.folder)

    def end_headers(self):
        self.send_header("Content-Security-Policy", "default-src 'self'")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("Cache-Control", "no-store")
        if self.path.startswith("/download/"):
            self.send_header("Content-Disposition", f'attachment; filename="{os.path.basename(self.path)}"')
        super().end_headers()

    def do_GET(self):
        if self.path == "/" and self.server.tour:
            self.send_response(302)
            self.send_header("Location", "/?tour")
            self.end_headers()
        elif self.path == "/icon.svg":
            with open(ICON, "rb") as icon:
                body = icon.read()
            self.send_response(200)
            self.send_header("Content-Type", "image/svg+xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        else:
            super().do_GET()

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if self.path != "/tour":
            self.send_error(404)
            return
        self.server.on_report(json.loads(body))
        self.send_response(204)
        self.end_headers()


class DemoServer(http.server.ThreadingHTTPServer):
    """The demo on 127.0.0.1:`port`, or on a free port when that one is taken."""

    def __init__(self, port=0, tour=False, on_report=print, folder=DEMO):
        self.folder, self.tour, self.on_report = folder, tour, on_report
        try:
            super().__init__(("127.0.0.1", port), Handler)
        except OSError:
            super().__init__(("127.0.0.1", 0), Handler)
        self.origin = f"http://127.0.0.1:{self.server_port}"


def main():
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    options.add_argument("--port", type=int, default=0)
    options.add_argument("--tour", action="store_true")
    options.add_argument("--report", help="where to write the tour's report")

    def write(report):
        with open(options.report + ".part", "w") as out:
            json.dump(report, out, indent=1)
        os.replace(options.report + ".part", options.report)

    options = options.parse_args()
    server = DemoServer(options.port, options.tour, write if options.report else print)
    print(server.origin + "/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        sys.exit(0)


if __name__ == "__main__":
    main()
