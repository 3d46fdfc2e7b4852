"""The program ending by signal (logging out, `kill`, Ctrl+C in its terminal) whatever dialog is
open, its own or the engine's, nested main loops included: in time, with status 0, and with what
the page stored kept. The page driver (the program's own launch sequence) on a private desktop,
on pages of the test's own server."""
import os
import signal
import sys
import threading
import time
import unittest
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from harness import visible_windows, xdotool
from accessible_text import accessible_texts
from waiting import wait_for
from x11 import close_window

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pages"))
from linux_driver import Driver  # noqa: E402

# The page stores a value, reports it stored, and opens a dialog (or leaves that to the test);
# in a later run on the same profile it reports what it finds stored.
PAGE = """<!doctype html><html><body style="margin:0;height:100vh;background:rgb(32,96,160)">
<input type="file" style="position:fixed;inset:0;width:100%;height:100%;opacity:0">
<script>
"use strict";
const query = new URLSearchParams(location.search);
const open = {
  print: () => {},  // the user presses Ctrl+P
  file: () => {},   // the user clicks the page, all of it a file input
  permission: () => navigator.geolocation.getCurrentPosition(() => {}, () => {}),
  alert: () => alert("Something to say"),
  authentication: () => { const frame = document.createElement("iframe"); frame.src = "/private"; document.body.append(frame); },
  download: () => { const frame = document.createElement("iframe"); frame.src = "/held"; document.body.append(frame); },
};
if (query.get("step") === "read")
  fetch("/report/read", {method: "POST", body: localStorage.getItem("kept")});
else {
  localStorage.setItem("kept", query.get("dialog"));
  fetch("/report/stored", {method: "POST"}).then(open[query.get("dialog")]);
}
</script></body></html>"""


# The note editor's files.
WWW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "www", "quitting")
PAGE_FILES = {"unsaved.html": "text/html", "unsaved.js": "text/javascript"}


class Pages(ThreadingHTTPServer):
    """The page; /private, which asks for a password (HTTP Basic); /held, a download whose body
    never ends; and the page's reports."""

    def __init__(self):
        super().__init__(("127.0.0.1", 0), _Handler)
        self.reports = {}
        self.changed = threading.Condition()
        self.done = threading.Event()
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def url(self, page="page", **query):
        return f"http://127.0.0.1:{self.server_port}/{page}?{urllib.parse.urlencode(query)}"

    def report(self, name, timeout=60):
        with self.changed:
            if not self.changed.wait_for(lambda: name in self.reports, timeout):
                raise AssertionError(f"the page did not report {name!r} within {timeout} s")
            return self.reports.pop(name)

    def handle_error(self, request, client_address):
        pass  # the held download's connection closes under its handler

    def stop(self):
        self.done.set()
        self.shutdown()
        self.server_close()


class _Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/page"):
            return self.answer(200, [("Content-Type", "text/html")], PAGE.encode())
        name = urllib.parse.urlsplit(self.path).path[1:]
        if name in PAGE_FILES:
            with open(os.path.join(WWW, name), "rb") as page:
                return self.answer(200, [("Content-Type", PAGE_FILES[name])], page.read())
        if self.path == "/private":
            return self.answer(401, [("WWW-Authenticate", 'Basic realm="Private"')], b"")
        self.send_response(200)
        self.send_header("Content-Disposition", 'attachment; filename="held.bin"')
        self.send_header("Content-Length", "1000000")
        self.end_headers()
        self.wfile.write(b"x" * 1000)
        self.wfile.flush()
        self.server.done.wait(60)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
        with self.server.changed:
            self.server.reports[self.path[len("/report/"):]] = body
            self.server.changed.notify_all()
        self.answer(204, [], b"")

    def answer(self, status, headers, body):
        self.send_response(status)
        for name, value in headers + [("Cache-Control", "no-store"), ("Content-Length", str(len(body)))]:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *arguments):
        pass


class Quitting(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.driver = Driver(os.environ["MIRVANE_PAGE_DRIVER"])
        cls.addClassCleanup(cls.driver.stop)
        cls.display = cls.driver.display
        cls.server = Pages()
        cls.addClassCleanup(cls.server.stop)

    def start(self, profile, page="page", **query):
        """The page driver on `page`, its home, data and cache in `profile`."""
        session = self.driver.start(self.server.url(page, **query), profile, HOME=profile)
        self.addCleanup(session.stop)
        return session

    def says(self, session, text):
        """Whether a screen reader finds `text` in the program's windows."""
        return text in accessible_texts(self.driver.desktop, session)

    def press(self, session, keys):
        xdotool(self.display, "windowfocus", "--sync", str(session.window))
        xdotool(self.display, "key", keys)

    def click(self, session):
        xdotool(self.display, "mousemove", "--window", str(session.window), "600", "400", "click", "1")

    def close_mid_download(self, session, profile):
        downloads = os.path.join(profile, "Downloads")
        wait_for(lambda: os.path.isdir(downloads) and os.listdir(downloads), 30, "the download under way")
        close_window(self.display, session.window)

    def test_a_signal_ends_the_program_in_time_whatever_dialog_is_open(self):
        def windows(title):
            return lambda session: visible_windows(self.display, title)
        # How the user opens each dialog once the page has stored its value (None: the page opens
        # it), and how the test sees it open.
        dialogs = {
            "print": (lambda session, profile: self.press(session, "ctrl+p"), windows("^Print$")),
            "permission": (None, windows("^Permission Request$")),
            "file": (lambda session, profile: self.click(session),
                     lambda session: [window for window in visible_windows(self.display, ".")
                                      if window != session.window]),
            "alert": (None, lambda session: self.says(session, "Something to say")),
            "authentication": (None, windows("^Sign In$")),
            "download": (self.close_mid_download, windows("^Stop Downloads$")),
        }
        cases = [("print", signal.SIGTERM), ("print", signal.SIGINT), ("print", signal.SIGHUP),
                 ("permission", signal.SIGTERM), ("permission", signal.SIGINT), ("permission", signal.SIGHUP),
                 ("file", signal.SIGTERM), ("alert", signal.SIGINT), ("authentication", signal.SIGHUP),
                 ("download", signal.SIGTERM)]
        for dialog, number in cases:
            with self.subTest(dialog=dialog, signal=number.name):
                profile = self.driver.folder(f"{dialog} {number.name}")
                session = self.start(profile, dialog=dialog)
                self.server.report("stored")
                opening, shown = dialogs[dialog]
                if opening:
                    opening(session, profile)
                wait_for(lambda: shown(session), 30, f"the {dialog} dialog")
                # Answered by the program's main thread: GTK has drawn what it opened (the print
                # dialog's first frame alone kept it busy for up to 2 s on a loaded machine).
                accessible_texts(self.driver.desktop, session)
                session.process.send_signal(number)
                signalled = time.monotonic()
                self.assertEqual(session.wait(10), 0, session.stderr())
                self.assertLess(time.monotonic() - signalled, 2)
                # GTK's print dialog looks for printers on the system bus, which the test has not.
                self.assertEqual([message for message in session.messages()
                                  if not message.startswith("Couldn't connect to D-Bus system bus")], [])
                downloads = os.path.join(profile, "Downloads")
                self.assertEqual(os.listdir(downloads) if os.path.isdir(downloads) else [], [])
                reader = self.start(profile, step="read")
                self.assertEqual(self.server.report("read"), dialog)
                self.assertEqual(reader.close(), 0)


if __name__ == "__main__":
    unittest.main()
