"""The program ending by signal (logging out, `kill`, Ctrl+C in its terminal) whatever dialog is
open, its own or the engine's, nested main loops included, and whatever popups the page opened:
in time, with status 0, and with what the page stored kept. Closing a window through the window
manager as a user does: the page has its say (its beforeunload handler asks in the host's
question), at most one question per close, and the close goes on whatever other question is up.
The page driver (the program's own launch sequence) on a private desktop, on pages of the test's
own server."""
import json
import os
import signal
import sys
import threading
import time
import unittest
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from harness import focused_window, visible_windows, xdotool
from accessible_text import accessible_texts
from waiting import SLOWNESS, wait_for
from x11 import close_window

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pages"))
from linux_driver import Driver  # noqa: E402
from server import report_order  # noqa: E402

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
  scheme: () => addEventListener("keydown", () => { location.href = "mailto:someone@example.com"; }),
};
if (query.get("step") === "read")
  fetch("/report/read", {method: "POST", body: localStorage.getItem("kept")});
else {
  localStorage.setItem("kept", query.get("dialog"));
  fetch("/report/stored", {method: "POST"}).then(open[query.get("dialog")]);
}
</script></body></html>"""


# How long a close may take to end the program, with whatever the page does (the engine gives a
# page that does not answer a fraction of a second, the program a few seconds).
CLOSING = 15

# The note editor's files.
WWW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "www", "quitting")
PAGE_FILES = {"unsaved.html": "text/html", "unsaved.js": "text/javascript"}


class Pages(ThreadingHTTPServer):
    """The page; /private, which asks for a password (HTTP Basic); /held, a download whose body
    never ends; and the page's reports."""

    def __init__(self):
        super().__init__(("127.0.0.1", 0), _Handler)
        self.reports = {}
        self.numbers = {}  # of the reports kept, where the page numbers them
        self.changed = threading.Condition()
        self.done = threading.Event()
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def url(self, page="page", **query):
        return f"http://127.0.0.1:{self.server_port}/{page}?{urllib.parse.urlencode(query)}"

    def forget(self):
        with self.changed:
            self.reports.clear()
            self.numbers.clear()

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
        name, _, number = urllib.parse.unquote(self.path[len("/report/"):]).partition("?")
        number = report_order(number)  # the later one wins
        with self.server.changed:
            if number >= self.server.numbers.get(name, ()):
                self.server.reports[name] = body
                self.server.numbers[name] = number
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


class OnDesktop(unittest.TestCase):
    """The page driver on a private desktop of the class's own, and the pages."""
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.driver = Driver(os.environ["MIRVANE_PAGE_DRIVER"])
        cls.addClassCleanup(cls.driver.stop)
        cls.display = cls.driver.display
        cls.server = Pages()
        cls.addClassCleanup(cls.server.stop)

    def start(self, profile, page="page", **query):
        """The page driver on `page`, its home, data and cache in `profile`; the reports the test
        waits for are this page's, not those of a case before."""
        self.server.forget()
        session = self.driver.start(self.server.url(page, **query), profile, HOME=profile)
        self.addCleanup(session.stop)
        return session

    def with_mail_application(self, profile):
        """A mail application of the profile's own, the desktop's default for mailto: links."""
        applications = os.path.join(profile, "data", "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "fake-mail.desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Fake Mail\nExec=true %u\n"
                        "MimeType=x-scheme-handler/mailto;\n")
        os.makedirs(os.path.join(profile, ".config"))
        with open(os.path.join(profile, ".config", "mimeapps.list"), "w") as defaults:
            defaults.write("[Default Applications]\nx-scheme-handler/mailto=fake-mail.desktop\n")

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

    def windows(self, title):
        return lambda session: visible_windows(self.display, title)

    def dialogs(self):
        """How the user opens each dialog once the page has stored its value (None: the page opens
        it), and how the test sees it open."""
        windows = self.windows
        return {
            "print": (lambda session, profile: self.press(session, "ctrl+p"), windows("^Print$")),
            "permission": (None, windows("^Permission Request$")),
            "file": (lambda session, profile: self.click(session),
                     lambda session: [window for window in visible_windows(self.display, ".")
                                      if window != session.window]),
            "alert": (None, lambda session: self.says(session, "Something to say")),
            "authentication": (None, windows("^Sign In$")),
            "download": (self.close_mid_download, windows("^Stop Downloads$")),
            "scheme": (lambda session, profile: self.press(session, "Return"), windows("^Open Link$")),
        }

    def open_dialog(self, dialog, profile):
        """The page on `profile`, once it has stored its value and `dialog` is open and drawn."""
        if dialog == "scheme":
            self.with_mail_application(profile)
        session = self.start(profile, dialog=dialog)
        self.server.report("stored")
        opening, shown = self.dialogs()[dialog]
        if opening:
            opening(session, profile)
        wait_for(lambda: shown(session), 30, f"the {dialog} dialog")
        # Answered by the program's main thread: GTK has drawn what it opened (the print
        # dialog's first frame alone kept it busy for up to 2 s on a loaded machine).
        accessible_texts(self.driver.desktop, session)
        return session

    def assert_ended_well(self, session, profile):
        """The program has logged nothing and left no download behind."""
        # GTK's print dialog looks for printers on the system bus, which the test has not.
        self.assertEqual([message for message in session.messages()
                          if not message.startswith("Couldn't connect to D-Bus system bus")], [])
        downloads = os.path.join(profile, "Downloads")
        self.assertEqual(os.listdir(downloads) if os.path.isdir(downloads) else [], [])



class Quitting(OnDesktop):
    def test_a_signal_ends_the_program_in_time_whatever_dialog_is_open(self):
        cases = [("print", signal.SIGTERM), ("print", signal.SIGINT), ("print", signal.SIGHUP),
                 ("permission", signal.SIGTERM), ("permission", signal.SIGINT), ("permission", signal.SIGHUP),
                 ("file", signal.SIGTERM), ("alert", signal.SIGINT), ("authentication", signal.SIGHUP),
                 ("download", signal.SIGTERM)]
        for dialog, number in cases:
            with self.subTest(dialog=dialog, signal=number.name):
                profile = self.driver.folder(f"{dialog} {number.name}")
                session = self.open_dialog(dialog, profile)
                session.process.send_signal(number)
                signalled = time.monotonic()
                self.assertEqual(session.wait(10), 0, session.stderr())
                self.assertLess(time.monotonic() - signalled, 2)
                self.assert_ended_well(session, profile)
                reader = self.start(profile, step="read")
                self.assertEqual(self.server.report("read"), dialog)
                self.assertEqual(reader.close(), 0)

    def test_the_close_button_ends_the_program_whatever_question_is_up(self):
        # Each question of the host's is answered with its Cancel or Deny; the engine's dialogs
        # with their own cancel; the alert holds the page, which then does not hold the close.
        for dialog in ["permission", "scheme", "authentication", "print", "file", "alert"]:
            with self.subTest(dialog=dialog):
                profile = self.driver.folder(f"{dialog} closed")
                session = self.open_dialog(dialog, profile)
                try:
                    close_window(self.display, session.window)
                    self.assertEqual(session.wait(CLOSING * SLOWNESS), 0, session.stderr())
                    self.assert_ended_well(session, profile)
                finally:
                    session.stop()  # before the next case starts, also when this one failed

    def test_a_signal_ends_the_program_in_time_with_popups_and_their_dialogs_open(self):
        for number in [signal.SIGTERM, signal.SIGHUP]:
            with self.subTest(signal=number.name):
                profile = self.driver.folder(f"popups {number.name}")
                session = self.start(profile, "unsaved.html", opens="popups",
                                     popups="dialog=none,dialog=none,dialog=none,dialog=both")
                self.server.report("main ready")
                # One popup per key, a gesture each; the last one's page asks for a permission and
                # then shows an alert, which holds the web process all the popups share.
                for opened in range(1, 5):
                    self.press(session, "x")
                    self.server.report(f"popup{opened} ready")
                wait_for(lambda: visible_windows(self.display, "^Permission Request$"), 30, "the permission prompt")
                wait_for(lambda: self.says(session, "Something to say"), 30, "the alert")
                accessible_texts(self.driver.desktop, session)
                session.process.send_signal(number)
                signalled = time.monotonic()
                self.assertEqual(session.wait(10), 0, session.stderr())
                self.assertLess(time.monotonic() - signalled, 2)
                self.assert_ended_well(session, profile)


class Closing(OnDesktop):
    """Closing a window whose page has unsaved work, as a user does through the window manager."""

    def question(self, session):
        """The texts of the question about leaving, once it is up."""
        wait_for(lambda: visible_windows(self.display, "^Leave Page$") or session.process.poll() is not None, 30,
                 "the question about leaving")
        self.assertIsNone(session.process.poll(), f"the program ended without asking: {session.stderr()}")
        return accessible_texts(self.driver.desktop, session)

    def type_notes(self, session, typed, text=None, named="main"):
        """Types `typed` into the page, and waits until the page's text is `text` (what was typed)."""
        xdotool(self.display, "windowfocus", "--sync", str(session.window))
        xdotool(self.display, "type", "--delay", "20", typed)
        try:
            wait_for(lambda: self.server.reports.get(f"{named} typed") == json.dumps(text or typed), 30,
                     f"the page to have {text or typed!r}")
        except AssertionError as error:
            typed = {name: report for name, report in self.server.reports.items() if name.endswith(" typed")}
            raise AssertionError(f"{error}; the pages have {typed}, the keyboard is in window "
                                 f"{focused_window(self.display)}, typed into {session.window}") from None

    def answer(self, keys):
        """Answers the question about leaving with `keys`."""
        question = visible_windows(self.display, "^Leave Page$")[0]
        xdotool(self.display, "windowfocus", "--sync", str(question))
        xdotool(self.display, "key", keys)
        wait_for(lambda: not visible_windows(self.display, "^Leave Page$"), 30, "the question to go")

    def notes(self, profile, **query):
        session = self.start(profile, "unsaved.html", **query)
        self.server.report("main ready")
        return session

    def test_closing_with_unsaved_text_asks_and_staying_keeps_the_page_and_its_text(self):
        # A handler slower than the moment the engine gives a page, as a busy machine may make any
        # handler, asks too.
        for handler in ["ask", "slow"]:
            with self.subTest(handler):
                profile = self.driver.folder(f"stay, then leave ({handler})")
                session = self.notes(profile, handler=handler)
                try:
                    self.type_notes(session, "draft")
                    close_window(self.display, session.window)
                    texts = self.question(session)
                    site = f"127.0.0.1:{self.server.server_port}"
                    self.assertIn(f"Leave {site}?", texts)
                    self.assertIn("Changes you made may not be saved.", texts)
                    self.answer("Escape")  # Stay, as Return would
                    self.type_notes(session, ", longer", "draft, longer")
                    close_window(self.display, session.window)
                    self.question(session)
                    self.answer("alt+l")  # Leave
                    self.assertEqual(session.wait(CLOSING * SLOWNESS), 0, session.stderr())
                    self.assert_ended_well(session, profile)
                finally:
                    session.stop()

    def test_reloading_with_unsaved_text_asks_in_the_hosts_question(self):
        profile = self.driver.folder("reload")
        session = self.notes(profile, handler="ask")
        self.type_notes(session, "draft")
        self.press(session, "F5")
        self.question(session)
        self.answer("Escape")
        self.type_notes(session, ", kept", "draft, kept")
        self.press(session, "F5")
        self.question(session)
        self.answer("alt+l")
        self.server.report("main ready")
        self.assertEqual(session.close(), 0)

    def test_each_close_asks_at_most_once_and_nothing_a_page_does_holds_it(self):
        # (case, the page, whether a download runs, how the one question is answered in this
        # close: its keys, a second close, or None for no question)
        cases = [("without a handler", {}, False, None),
                 ("a handler that never returns", {"handler": "spin"}, False, None),
                 ("a second close while asked", {"handler": "ask"}, False, "close"),
                 ("a second close while asked, with a download running", {"handler": "ask", "download": "held"},
                  True, "close"),
                 ("leaving with a download running", {"handler": "ask", "download": "held"}, True, "alt+l"),
                 ("a download running without a handler", {"download": "held"}, True, "alt+s")]
        for name, query, downloading, answer in cases:
            with self.subTest(name):
                profile = self.driver.folder(name)
                session = self.notes(profile, **query)
                try:
                    if downloading:
                        downloads = os.path.join(profile, "Downloads")
                        wait_for(lambda: os.path.isdir(downloads) and os.listdir(downloads), 30,
                                 "the download under way")
                    self.type_notes(session, "draft")
                    close_window(self.display, session.window)
                    if query.get("handler") == "ask":
                        texts = self.question(session)
                        # The downloads are told of in the same question: no other follows it.
                        self.assertEqual("1 download is still running. Quitting stops it and removes its unfinished "
                                         "file." in " ".join(texts), downloading, texts)
                    elif answer:
                        wait_for(lambda: visible_windows(self.display, "^Stop Downloads$"), 30,
                                 "the question about the downloads")
                    if answer == "close":
                        close_window(self.display, session.window)
                    elif answer:
                        xdotool(self.display, "key", answer)
                    self.assertEqual(session.wait(CLOSING * SLOWNESS), 0, session.stderr())
                    self.assert_ended_well(session, profile)
                finally:
                    session.stop()  # before the next case starts, also when this one failed

    def test_the_pages_own_close_ends_the_program_as_it_says(self):
        session = self.notes(self.driver.folder("closed by the page"), close="self")
        self.assertEqual(self.server.report("main closed"), "true")
        self.assertEqual(session.wait(CLOSING * SLOWNESS), 0, session.stderr())

    def test_closing_a_popup_asks_for_its_page_and_leaves_the_main_window(self):
        session = self.notes(self.driver.folder("popup"), opens="popups", popups="handler=ask")
        self.press(session, "x")
        self.server.report("popup1 ready")
        popup = wait_for(lambda: [window for window in visible_windows(self.display, "Notes$")
                                  if window != session.window], 30, "the popup")[0]
        self.type_notes(Window(popup), "draft", named="popup1")
        close_window(self.display, popup)
        self.question(session)
        self.answer("Escape")
        self.type_notes(Window(popup), ", kept", "draft, kept", named="popup1")
        close_window(self.display, popup)
        self.question(session)
        self.answer("alt+l")
        wait_for(lambda: popup not in visible_windows(self.display, "Notes$"), 30, "the popup to close")
        self.assertIsNone(session.process.poll())
        self.assertEqual(session.close(), 0)


class Window:
    """A window of the program's besides its main window."""

    def __init__(self, window):
        self.window = window


if __name__ == "__main__":
    unittest.main()
