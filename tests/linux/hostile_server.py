"""The hostile pages' server: the pages themselves and their reports as the page server has them
(see ../pages/server.py), and besides them /auth/<realm>, which refuses everyone (401 with a
Basic challenge for that realm), and /redirect, which sends the page to a mail address."""
import http.server
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pages"))
from server import _Handler  # noqa: E402

REFUSED = b"<!doctype html><title>Refused</title><p>Not signed in (401)."


class _Hostile(_Handler):
    def do_GET(self):
        if self.path.startswith("/auth/"):
            self.server.pages.record("asked", self.path[len("/auth/"):])
            self.send_response(401)
            self.send_header("WWW-Authenticate", f'Basic realm="{self.path[len("/auth/"):]}"')
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(REFUSED)))
            self.end_headers()
            self.wfile.write(REFUSED)
        elif self.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "mailto:redirected@example.com")
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            super().do_GET()


class HostileServer(http.server.ThreadingHTTPServer):
    """Serves `pages`' folder on an origin of its own, recording into `pages`."""

    def __init__(self, pages):
        super().__init__(("127.0.0.1", 0), _Hostile)
        self.pages = pages
        self.origin = f"http://127.0.0.1:{self.server_port}"
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def stop(self):
        self.shutdown()
        self.server_close()
