"""Serves the test pages on the loopback address and collects what they report.

Two servers on two ports: two origins, so that a page can hold a cross-origin frame. A page
reports by POSTing JSON to /report/<name>[?TIME-COUNT]; a test waits for it with
`report(name)`. Every path the engine asks for is recorded too, under "requested", and with its
Accept-Language header under "accept-language"."""
import bisect
import http.server
import json
import os
import threading
import time

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "www")


def report_order(number):
    """Where a report a page numbered "TIME-COUNT" (when it made it, and its count) goes among
    the others, which requests that overtake each other do not tell: those not numbered first."""
    return tuple(float(part) for part in number.split("-")) if number else ()


class _Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, request, address, server):
        super().__init__(request, address, server, directory=server.pages.folder)

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def do_GET(self):
        self.server.pages.record("requested", self.path)
        self.server.pages.record("accept-language", (self.path, self.headers.get("Accept-Language")))
        super().do_GET()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", 0))
        body = self.rfile.read(length)
        if not self.path.startswith("/report/"):
            self.send_error(404)
            return
        name, _, number = self.path[len("/report/"):].partition("?")
        self.server.pages.record(name, json.loads(body or b"null"), number)
        self.send_response(204)
        self.end_headers()

    def log_message(self, *arguments):
        pass


class PageServer:
    def __init__(self, folder=PAGES):
        """Serves the pages in `folder` (the test pages unless another is named)."""
        self.folder = folder
        self._reports = {}
        self._changed = threading.Condition()
        self._servers = []
        for _ in range(2):
            server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
            server.pages = self
            threading.Thread(target=server.serve_forever, daemon=True).start()
            self._servers.append(server)
        self.origin = f"http://127.0.0.1:{self._servers[0].server_port}"
        self.other_origin = f"http://127.0.0.1:{self._servers[1].server_port}"

    def url(self, page):
        """The address of `page` on the first origin; it learns the other one from its query."""
        separator = "&" if "?" in page else "?"
        return f"{self.origin}/{page}{separator}other={self.other_origin}"

    def record(self, name, value, number=""):
        """Keeps a report; those a page numbered ("TIME-COUNT": when it made them, its count) in
        the order made, since requests can overtake each other, others in the order they came."""
        order = report_order(number)
        with self._changed:
            kept = self._reports.setdefault(name, [])
            kept.insert(bisect.bisect_right(kept, order, key=lambda report: report[0]), (order, value))
            self._changed.notify_all()

    def forget(self):
        """Drops every report, so that a test sees only its own."""
        with self._changed:
            self._reports.clear()

    def reports(self, name):
        with self._changed:
            return [value for _, value in self._reports.get(name, [])]

    def report(self, name, timeout=60, count=1):
        """Waits until `name` has been reported `count` times; returns the last report."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while len(self._reports.get(name, [])) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"the page did not report {name!r} within {timeout} s")
                self._changed.wait(left)
            return self._reports[name][count - 1][1]

    def stop(self):
        for server in self._servers:
            server.shutdown()
            server.server_close()
