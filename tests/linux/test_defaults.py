"""What a browser gives a page besides the page itself, in the real engine through the page driver
on a private desktop, used as a person does (the pointer moved and keys typed with xdotool): the
address of the link under the pointer, spell checking in text fields, signing in to a site that
asks (HTTP authentication), an element in full screen, and WebRTC where the engine has it."""
import base64
import http.server
import json
import os
import re
import subprocess
import threading
import time
import unittest

from accessible_text import accessible_texts
from drivertest import DriverTest
from harness import Program, visible_windows, xdotool
from waiting import SLOWNESS, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "www", "defaults")
SCREEN = (1920, 1080)  # the desktop's
WINDOW = (1200, 820)
UP_LINK = "https://example.test/reports/2026/annual.html?section=summary#top"
CORNER_LINK = "https://example.test/help"
SHOWN_BYTES = 512  # the most of a page's string the host shows
# Links of longlinks.html: where, and what their shown address starts with, holds and ends with.
LONG_LINKS = [("a data: address of 2 MB", (110, 110), "data:text/plain;base64,QUFB", "QUFBQUFB", "\u2026"),
              ("a host of 300 characters and a path of 1 MB", (110, 210), "https://login.bank.example.aaa",
               "ddd.attacker.example/ppp", "ppp\u2026")]


def screen(display, width, height):
    """The top left `width` × `height` of the screen: its RGB bytes and its width."""
    shot = subprocess.run(["import", "-display", display, "-window", "root", "-crop", f"{width}x{height}+0+0",
                           "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return shot, width


def count(picture, box, kind):
    """How many pixels in `box` (left, top, right, bottom) of `picture` are of `kind` (a test on
    an RGB triple)."""
    shot, width = picture
    left, top, right, bottom = box
    return sum(1 for y in range(top, bottom) for x in range(left, right)
               if kind(tuple(shot[(y * width + x) * 3:(y * width + x) * 3 + 3])))


def grey(pixel):
    """Adwaita's on-screen display: a dark translucent grey over the white page."""
    red, green, blue = pixel
    return max(pixel) < 140 and max(pixel) - min(pixel) < 12


def link_green(pixel):
    """The links' text colour, rgb(0, 128, 0), and its edges over white."""
    red, green, blue = pixel
    return green > 100 and red < 90 and blue < 90


def spelling_red(pixel):
    red, green, blue = pixel
    return red > 150 and green < 100 and blue < 100


def engine_has_webrtc(program):
    """Whether the WebKitGTK library `program` runs on is built with WebRTC, which it does with
    GStreamer's WebRTC library."""
    def library(path, name):
        linked = subprocess.run(["ldd", path], capture_output=True, text=True, check=True).stdout
        return next((line.split("=>")[1].split()[0] for line in linked.splitlines() if name in line), None)
    engine = library(program, "libwebkitgtk-6.0.so")
    return library(engine, "libgstwebrtc-1.0.so") is not None


class Pings:
    """Asks the application on the desktop's session bus for its actions, one call after another
    while the block runs, and fails the block unless each is answered within `deadline` seconds
    (longer for a slower build): the calls are answered in its main loop, so a blocked loop
    leaves them waiting."""

    def __init__(self, desktop, deadline=2):
        self.deadline = max(1, round(deadline * SLOWNESS))
        self.command = ["gdbus", "call", "--session", "--dest", "org.tavri.Mirvane", "--object-path",
                        "/org/tavri/Mirvane", "--method", "org.gtk.Actions.List", "--timeout", str(self.deadline)]
        self.environment = desktop.environment()
        self.answered = 0
        self.unanswered = []
        self.running = threading.Event()
        self.thread = threading.Thread(target=self.ping)

    def ping(self):
        while self.running.is_set():
            call = subprocess.run(self.command, env=self.environment, capture_output=True, text=True)
            if call.returncode == 0:
                self.answered += 1
            else:
                self.unanswered.append(call.stderr.strip())

    def __enter__(self):
        self.running.set()
        self.thread.start()
        return self

    def __exit__(self, kind, exception, trace):
        self.running.clear()
        self.thread.join()
        if self.unanswered or not self.answered:
            raise AssertionError(f"of the host's answers, {self.answered} came within {self.deadline} s, "
                                 f"{len(self.unanswered)} did not: {self.unanswered[:1]}") from exception


def click(display, window, x, y):
    xdotool(display, "mousemove", "--window", str(window), str(x), str(y), "click", "1")


class Protected(http.server.BaseHTTPRequestHandler):
    """/private asks for Basic authentication and takes only ada's password; each page reports to
    this server once it shows."""
    USER = "ada"
    PASSWORD = "correct horse"
    PAGE = ("<!doctype html><title>{title}</title><h1>{title}</h1>"
            "<script>fetch('/report/{report}', {{method: 'POST', body: JSON.stringify(document.title)}})</script>")

    def do_GET(self):
        self.server.record("authorization", self.headers.get("Authorization"))
        expected = "Basic " + base64.b64encode(f"{self.USER}:{self.PASSWORD}".encode()).decode()
        if self.headers.get("Authorization") == expected:
            self.send_page(200, self.PAGE.format(title="Signed in", report="shown"))
        else:
            self.send_page(401, self.PAGE.format(title="Not signed in (401)", report="shown"),
                           ("WWW-Authenticate", 'Basic realm="Mirvane tests"'))

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.server.record(self.path.rsplit("/", 1)[1], json.loads(body))
        self.send_response(204)
        self.end_headers()

    def send_page(self, status, page, *headers):
        body = page.encode()
        self.send_response(status)
        for header in [("Content-Type", "text/html; charset=utf-8"), ("Content-Length", str(len(body))), *headers]:
            self.send_header(*header)
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *arguments):
        pass


class ProtectedServer(http.server.ThreadingHTTPServer):
    def __init__(self):
        super().__init__(("127.0.0.1", 0), Protected)
        self.records = {}
        self.lock = threading.Lock()
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def record(self, name, value):
        with self.lock:
            self.records.setdefault(name, []).append(value)

    def seen(self, name):
        with self.lock:
            return list(self.records.get(name, []))

    def stop(self):
        self.shutdown()
        self.server_close()


class Defaults(DriverTest):
    maxDiff = None
    folder = PAGES

    def move(self, window, x, y, page):
        """Moves the pointer to (x, y) of the page (of the reported size `page`) in `window`."""
        left, top = self.page_origin(window, page)
        xdotool(self.display, "mousemove", "--window", str(window), str(x + left), str(y + top))

    def click(self, window, x, y):
        click(self.display, window, x, y)

    def status(self, session, texts, size, side):
        """Waits until a screen reader reads `texts` in the program's status labels, and the
        screen shows the label at the `side` (left, right, or None: neither) of the bottom strip
        of the window of `size`; the label is drawn after its text is set."""
        try:
            wait_for(lambda: accessible_texts(self.driver.desktop, session, "STATUS_BAR") == texts, 30,
                     f"the link status to read {texts}")
        except AssertionError as error:
            raise AssertionError(f"{error}; it reads {accessible_texts(self.driver.desktop, session, 'STATUS_BAR')}") from None
        width, height = size
        strip, edge = height - 40, 60

        def shown():
            picture = screen(self.display, width, height)
            return count(picture, (0, strip, edge, height), grey) > 400, \
                count(picture, (width - edge, strip, width, height), grey) > 400
        wait_for(lambda: shown() == (side == "left", side == "right"), 30, f"the link status drawn on the {side}")

    def test_a_hovered_link_s_address_shows_at_the_bottom_left_or_right_of_the_pointer_until_it_leaves(self):
        session = self.open("links.html")
        page = self.pages.report("shown")
        # Where the pointer is: the up link, the corner link (below the label's place on the
        # left: the label moves right), and no link.
        cases = [((110, 110), [UP_LINK], "left"), ((20, page["height"] - 20), [CORNER_LINK], "right"),
                 ((600, 400), [], None)]
        for (x, y), texts, side in cases:
            with self.subTest(pointer=(x, y)):
                self.move(session.window, x, y, page)
                self.status(session, texts, WINDOW, side)
        self.close(session)

    def drawn_status(self):
        """Whether the link status shows as any status does: a label of one line over the left of
        the page's bottom, within it (nothing of it at the right, nor above its line)."""
        picture = screen(self.display, *WINDOW)
        width, height = WINDOW
        strip = height - 40
        left = count(picture, (0, strip, 400, height), grey)
        right = count(picture, (width - 200, strip, width, height), grey)
        above = count(picture, (0, strip - 40, width, strip), grey)
        return left > 6000 and right == 0 and above == 0

    def test_a_link_of_megabytes_shows_cut_to_its_scheme_and_host_and_the_host_answers_meanwhile(self):
        session = self.open("longlinks.html")
        page = self.pages.report("shown")
        for what, (x, y), start, within, end in LONG_LINKS:
            with self.subTest(what):
                # The host answers while it shows the status: the screen tells when it does,
                # without a call of its own to the program.
                with Pings(self.driver.desktop):
                    self.move(session.window, x, y, page)
                    wait_for(self.drawn_status, 30, f"the link status for {what} drawn")
                shown = wait_for(lambda: (lambda texts: texts[:1] and texts[0].startswith(start) and texts)(
                    accessible_texts(self.driver.desktop, session, "STATUS_BAR")), 30, f"the link status for {what}")
                self.assertEqual(len(shown), 1, shown)
                self.assertLessEqual(len(shown[0].encode()), SHOWN_BYTES)
                self.assertIn(within, shown[0])
                self.assertTrue(shown[0].endswith(end), shown[0][-40:])
                self.move(session.window, 600, 400, page)
                self.status(session, [], WINDOW, None)
        self.close(session)

    def test_a_popup_shows_its_hovered_links_address_too(self):
        # The popup opens at the desktop's origin, over the main window's page.
        session = self.open("opener.html")
        self.pages.report("ready")
        self.click(session.window, 900, 700)
        self.assertTrue(self.pages.report("opened"))
        self.pages.report("shown")
        title = "^" + re.escape(self.pages.origin + " \u2014 Links") + "$"
        popup = wait_for(lambda: visible_windows(self.display, title), 30, "the popup")[0]
        # GTK hands the pointer to the page once it has laid the window out: on screen, the popup's links are.
        wait_for(lambda: count(screen(self.display, 600, 400), (0, 0, 600, 400), link_green) > 20, 30,
                 "the popup's page drawn")
        # A motion that comes as the new window settles may find no link under it: as a person
        # does who sees nothing, the pointer moves again, a pixel aside and back, on the link, in
        # the page as it is now.
        moved = [0, 0.0]

        def hovered():
            if time.monotonic() > moved[1] + 1:
                self.move(popup, 110 + moved[0] % 2, 110, self.pages.reports("shown")[-1])
                moved[:] = [moved[0] + 1, time.monotonic()]
            return accessible_texts(self.driver.desktop, session, "STATUS_BAR") == [UP_LINK]
        try:
            wait_for(hovered, 30, "the link status to read the hovered link")
        except AssertionError as error:
            raise AssertionError(f"{error}; it reads {accessible_texts(self.driver.desktop, session, 'STATUS_BAR')}, "
                                 f"the page has been {self.pages.reports('shown')}") from None
        self.status(session, [UP_LINK], (600, 400), "left")
        self.move(popup, 300, 300, self.pages.reports("shown")[-1])
        self.status(session, [], (600, 400), None)
        self.close(session)

    def type_into(self, session, page, field, text, fields):
        """Clicks into the text field `field` and types `text`; waits until the page's fields hold `fields`."""
        self.driver.activate(session)
        left, top = self.page_origin(session.window, page)
        self.click(session.window, left + 500, top + {"right": 150, "wrong": 350}[field])
        wait_for(lambda: self.pages.reports("focus")[-1:] == [field], 30, f"the keyboard in the field {field}")
        xdotool(self.display, "type", "--delay", "30", text)
        try:
            wait_for(lambda: self.pages.reports("typed")[-1:] == [fields], 30, f"the page to hold {fields}")
        except AssertionError as error:
            raise AssertionError(f"{error}; it holds {self.pages.reports('typed')[-1:]}") from None

    def test_misspelt_words_in_a_text_field_get_the_spelling_mark_in_the_user_s_language(self):
        session = self.open("spelling.html", LANGUAGE="en_US")
        page = self.pages.report("shown")
        self.type_into(session, page, "right", "This is right ", {"right": "This is right ", "wrong": ""})
        self.type_into(session, page, "wrong", "Thsi is wrnog ", {"right": "This is right ", "wrong": "Thsi is wrnog "})
        left, top = self.page_origin(session.window, page)
        right, wrong = [(left + 100, top + y, left + 902, top + y + 102) for y in (100, 300)]
        picture = wait_for(lambda: (lambda picture: count(picture, wrong, spelling_red) > 20 and picture)(
            screen(self.display, *WINDOW)), 30, "the spelling mark under the misspelt words")
        self.assertEqual(count(picture, right, spelling_red), 0)
        self.close(session)

    def test_without_a_dictionary_for_the_user_s_language_text_fields_work_and_nothing_is_logged(self):
        # No language at all (the C locale), and one whose dictionary is not installed.
        for name, language in [("C locale", None), ("Cornish", "kw_GB")]:
            with self.subTest(name):
                session = self.open("spelling.html", f"spelling {name}", LANGUAGE=language)
                page = self.pages.report("shown")
                self.type_into(session, page, "wrong", "Thsi ", {"right": "", "wrong": "Thsi "})
                self.close(session)
                self.pages.forget()

    def test_a_site_that_asks_for_a_password_gets_the_typed_one_and_cancel_shows_its_own_page(self):
        server = ProtectedServer()
        self.addCleanup(server.stop)
        address = f"http://127.0.0.1:{server.server_port}/private"
        # The user name field has the keyboard.
        cases = [("signing in", [Protected.USER, "Tab", Protected.PASSWORD, "Return"], "Signed in"),
                 ("cancelled", ["Escape"], "Not signed in (401)")]
        for name, keys, title in cases:
            with self.subTest(name):
                session = self.driver.start(address, self.driver.folder(name))
                self.addCleanup(session.stop)
                wait_for(lambda: server.seen("authorization") == [None], 30, "the first request")
                self.sign_in_dialog()
                for key in keys:
                    command = "key" if key in ("Tab", "Return", "Escape") else "type"
                    xdotool(self.display, command, *(["--delay", "30"] if command == "type" else []), key)
                wait_for(lambda: server.seen("shown"), 30, "the page after the dialog")
                self.assertEqual(server.seen("shown"), [title])
                expected = [None, "Basic " + base64.b64encode(b"ada:correct horse").decode()] if keys[0] != "Escape" \
                    else [None]
                self.assertEqual(server.seen("authorization"), expected)
                self.close(session)
                server.records.clear()

    def sign_in_dialog(self):
        """Waits for the sign-in dialog and gives it the keyboard, as a window manager does."""
        dialog = wait_for(lambda: visible_windows(self.display, "^Sign In$"), 30, "the sign-in dialog")[0]
        xdotool(self.display, "windowfocus", "--sync", str(dialog))

    def test_a_page_gets_webrtc_where_the_engine_has_it(self):
        session = self.open("webrtc.html")
        seen = self.pages.report("webrtc")
        self.close(session)
        if not engine_has_webrtc(os.environ["MIRVANE_PAGE_DRIVER"]):
            # What a web application sees then: no peer connections, but media devices.
            self.assertEqual(seen, {"peerConnection": False, "getUserMedia": "function"})
            self.skipTest("this WebKitGTK is built without WebRTC (it does not link GStreamer's WebRTC library)")
        self.assertEqual(seen, {"peerConnection": True, "getUserMedia": "function",
                                "received": "hello over the data channel"})


class Fullscreen(DriverTest):
    """Full screen needs a window manager, as every desktop has: Openbox on this display."""
    folder = PAGES

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        manager = Program(cls.driver.desktop, ["openbox"])
        cls.addClassCleanup(manager.stop)

    def geometry(self, window):
        found = re.search(r"Geometry: (\d+)x(\d+)", xdotool(self.display, "getwindowgeometry", str(window)))
        return int(found[1]), int(found[2])

    def test_an_element_in_full_screen_fills_the_screen_without_the_host_s_panels_and_escape_leaves(self):
        session = self.open("fullscreen.html")
        self.pages.report("shown")
        # The find bar open over the page, then the stage's full-screen request from a click.
        xdotool(self.display, "windowfocus", "--sync", str(session.window))
        xdotool(self.display, "key", "ctrl+f")
        click(self.display, session.window, 300, 250)
        # The page may hear of it before the window has grown: the screen tells the rest.
        self.assertEqual(self.pages.report("fullscreen")["element"], "stage")
        wait_for(lambda: self.geometry(session.window) == SCREEN, 30, "the window to fill the screen")
        # Only the stage on screen: nothing of the host's over it.
        stage = b"\x00\x00\xff" * (SCREEN[0] * SCREEN[1])
        wait_for(lambda: screen(self.display, *SCREEN)[0] == stage, 30, "the stage alone on the screen")
        xdotool(self.display, "key", "Escape")
        self.assertEqual(self.pages.report("fullscreen", count=2)["element"], None)
        wait_for(lambda: self.geometry(session.window) == WINDOW, 30, "the window's own size again")
        self.close(session)


if __name__ == "__main__":
    unittest.main()
