"""Pages written to attack their host, in the real engine through the page driver on a private
desktop, driven as a user would: a page that loops or floods can make the host ask one question
at a time at most, never the same one straight after the user's answer, and open one window per
click. During each flood the program answers a call on its session bus in its main loop."""
import os
import re
import subprocess
import unittest

from accessible_text import accessible_texts
from drivertest import DriverTest
from harness import ENGINE_LINE, LOG_LINE, visible_windows, xdotool
from hostile_server import HostileServer
from test_keys import ENGINE_DESTROYS_ITS_DIALOG_TWICE, NO_SYSTEM_BUS
from waiting import SLOWNESS, never, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
QUIET = 4  # seconds in which a loop of the page's would have brought a question back
NOTICE = "No application can open \u201cmirvane-unknown:\u201d links"
# What the web process writes of the page's requests still starting as its window closes.
LOADS_CUT_SHORT = re.compile(r"ERROR: WebKit encountered an internal error\. This is a WebKit bug\.|"
                             r"Source/WebKit/WebProcess/Network/WebLoaderStrategy\.cpp\(\d+\) : "
                             r"void WebKit::WebLoaderStrategy::internallyFailedLoadTimerFired\(\)")


class Hostile(DriverTest):
    maxDiff = None
    folder = os.path.join(HERE, "www", "hostile")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = HostileServer(cls.pages)
        cls.addClassCleanup(cls.server.stop)

    def start(self, page, profile=None, **environment):
        session = self.driver.start(f"{self.server.origin}/{page}", profile or self.driver.folder(self.id() + page),
                                    **environment)
        self.sessions.append(session)
        return session

    def answers(self, session):
        """Whether the program answers a call on the session bus, which its main loop handles."""
        called = subprocess.run(["gdbus", "call", "--session", "--dest", "org.tavri.Mirvane", "--object-path",
                                 "/org/tavri/Mirvane", "--method", "org.gtk.Actions.List",
                                 "--timeout", str(int(20 * SLOWNESS))],
                                env=self.driver.desktop.environment(), capture_output=True, text=True)
        self.assertEqual(called.returncode, 0, f"no answer from the program: {called.stderr}")

    def windows(self, title):
        return visible_windows(self.display, "^" + re.escape(title) + "$")

    def one_window(self, title):
        """The window titled `title` once it shows, and never beside another of that title."""
        def shown():
            found = self.windows(title)
            self.assertLessEqual(len(found), 1, f"more than one {title!r} at a time")
            return found[0] if found else None
        window = wait_for(shown, 30, f"the window {title!r}")
        never(lambda: len(self.windows(title)) > 1, 1, f"a second {title!r}")
        return window

    def dismiss(self, window, title):
        """Escape in `window`, as a user answers No; waits for it to go."""
        xdotool(self.display, "windowfocus", "--sync", str(window))
        xdotool(self.display, "key", "Escape")
        wait_for(lambda: window not in self.windows(title), 30, f"the window {title!r} to go")

    def click(self, session, x, y, *repeat):
        xdotool(self.display, "mousemove", "--window", str(session.window), str(x), str(y), "click", *repeat, "1")

    def install_mail_handler(self, home):
        """A mail application of the test's own in `home` (the profile, whose data folder the
        program's is), the desktop's default for mailto: links, that records the addresses it is
        given; returns the configuration folder that says so."""
        config, applications = os.path.join(home, "config"), os.path.join(home, "data", "applications")
        os.makedirs(config)
        os.makedirs(applications)
        recorder = os.path.join(home, "record")
        with open(recorder, "w") as script:
            script.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{home}/opened'\n")
        os.chmod(recorder, 0o755)
        with open(os.path.join(applications, "fake-mail.desktop"), "w") as entry:
            entry.write(f"[Desktop Entry]\nType=Application\nName=Fake Mail\nExec={recorder} %u\n"
                        "MimeType=x-scheme-handler/mailto;\n")
        with open(os.path.join(config, "mimeapps.list"), "w") as defaults:
            defaults.write("[Default Applications]\nx-scheme-handler/mailto=fake-mail.desktop\n")
        return config

    # The cases: each opens its page, acts on it as a user and closes the window.

    def mail_loop(self):
        home = self.driver.folder(self.id() + "mail")
        config = self.install_mail_handler(home)
        session = self.start("schemes.html", home, XDG_CONFIG_HOME=config)
        self.pages.report("ready")
        self.answers(session)
        never(lambda: self.windows("Open Link"), QUIET, "a question without a click")
        # A click asks, and its Cancel holds while the loop goes on; so does a key's.
        for what, act in [("click", lambda: self.click(session, 600, 400)),
                          ("key", lambda: xdotool(self.display, "key", "m"))]:
            act()
            self.dismiss(self.one_window("Open Link"), "Open Link")
            self.answers(session)
            never(lambda: self.windows("Open Link"), QUIET, f"a question after the {what}'s Cancel")
        self.assertFalse(os.path.exists(os.path.join(home, "opened")), "an address went to the application")
        self.close(session)

    def sign_in_loop(self, realms):
        session = self.start(f"signin.html?realms={realms}")
        for realm in range(realms):
            self.dismiss(self.one_window("Sign In"), "Sign In")
            self.answers(session)
        refusals = len(self.pages.reports("refused"))
        never(lambda: self.windows("Sign In"), QUIET, "a sign-in after the Cancels")
        # The page's loops go on, each request given the site's refusal.
        self.pages.report("refused", count=refusals + 2)
        self.assertEqual(set(self.pages.reports("refused")), {401})
        # Closed amid the page's requests: the program ends well and logs nothing.
        self.assertEqual(session.close(), 0, session.stderr())
        self.assertEqual([line for line in session.stderr_lines() if line and not LOG_LINE.fullmatch(line)
                          and not ENGINE_LINE.fullmatch(line) and not LOADS_CUT_SHORT.fullmatch(line)], [])
        self.assertEqual(session.log_messages(), [])

    def print_loop(self, close_at_once):
        session = self.start("print.html")
        self.dismiss(self.one_window("Print"), "Print")
        if not close_at_once:
            calls = self.pages.report("printed")
            self.answers(session)
            never(lambda: self.windows("Print"), QUIET, "the print dialog again")
            self.assertGreater(self.pages.report("printed", count=2), calls, "the page's loop stopped")
        self.assertEqual(session.close(), 0, session.stderr())
        self.assertEqual(self.windows("Print"), [])
        # What GTK's print dialog and the engine say of themselves (see test_keys).
        self.assertEqual({message for message in session.messages() if not message.startswith(NO_SYSTEM_BUS)},
                         {ENGINE_DESTROYS_ITS_DIALOG_TWICE})

    def notice_loop(self):
        session = self.start("notices.html")
        self.pages.report("ready")
        # Each click where the last was not, so that however late a loaded display delivers them
        # none joins the one before into a double click; each once the page has had the last.
        for click in range(20):
            self.click(session, 300 + 600 * (click % 2), 400)
            self.pages.report("clicked", count=click + 1)
        self.answers(session)
        wait_for(lambda: NOTICE in accessible_texts(self.driver.desktop, session), 30, "the notice")
        wait_for(lambda: NOTICE not in accessible_texts(self.driver.desktop, session), 30, "the notice to go")
        never(lambda: NOTICE in accessible_texts(self.driver.desktop, session), QUIET, "another notice")
        # A later click is told again.
        self.click(session, 600, 400)
        wait_for(lambda: NOTICE in accessible_texts(self.driver.desktop, session), 30, "the notice again")
        self.close(session)

    def popup_flood(self):
        session = self.start("popups.html")
        self.pages.report("ready")
        title = self.server.origin + " \u2014 Popup"
        self.click(session, 200, 200)
        self.assertEqual(self.pages.report("opened"), 1)
        self.one_window(title)
        self.answers(session)
        never(lambda: len(self.windows(title)) > 1, QUIET, "a second popup")
        self.close(session)

    def popup_sizes(self):
        session = self.start("popups.html")
        self.pages.report("ready")
        title = self.server.origin + " \u2014 Popup"
        # (the button, its place, whether the size the window gets fits): the screen is 1920 × 1080,
        # and a tiny window is as wide as its header bar's buttons need.
        sizes = [("tiny", 1000, lambda width, height: 100 <= width < 400 and height == 100),
                 ("huge", 600, lambda width, height: (width, height) == (1920, 1080))]
        for count, (what, x, fits) in enumerate(sizes, start=1):
            before = self.windows(title)
            self.click(session, x, 200)
            self.assertEqual(self.pages.report("opened", count=count), 1)
            popup = wait_for(lambda: set(self.windows(title)) - set(before), 30, f"the {what} popup").pop()
            geometry = re.search(r"Geometry: (\d+)x(\d+)", xdotool(self.display, "getwindowgeometry", str(popup)))
            self.assertTrue(fits(*map(int, geometry.groups())), f"{what}: {geometry.group(0)}")
        self.answers(session)
        self.close(session)

    def test_a_hostile_page_asks_once_at_a_time_never_in_a_loop_and_opens_one_window_per_click(self):
        cases = [("a mail loop without a click asks nothing, a click or a key asks once", self.mail_loop),
                 ("a sign-in loop shows one dialog, and its Cancel holds", lambda: self.sign_in_loop(1)),
                 ("three realms' sign-in loops show their dialogs one after the other",
                  lambda: self.sign_in_loop(3)),
                 ("a print loop shows the print dialog once", lambda: self.print_loop(False)),
                 ("a print loop's window closed right after the Escape ends the program",
                  lambda: self.print_loop(True)),
                 ("twenty clicks that each bring a notice show one", self.notice_loop),
                 ("200 window.open in one click open one popup", self.popup_flood),
                 ("a popup's size is kept on the screen and no smaller than 100 × 100", self.popup_sizes)]
        for name, case in cases:
            with self.subTest(name):
                self.sessions = []
                try:
                    case()
                finally:
                    for session in self.sessions:
                        session.stop()  # one that failed would stand in the next case's way
                    self.pages.forget()


if __name__ == "__main__":
    unittest.main(verbosity=2)
