"""Links to other applications' schemes in the real engine, through the page driver on a private
desktop: the page and what the user typed into it stay, the user is asked over the window (found
on screen, answered with keys) before an address goes to the desktop's application for it, and a
window that was opened only for such an address, or for a download, goes by itself. The desktop's
applications are the test's own: a handler that records the address it is given, made the
default in the test's own data and configuration folders."""
import os
import subprocess
import unittest

from accessible_text import accessible_texts
from drivertest import DriverTest
from harness import visible_windows, xdotool
from waiting import never, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
PROMPT = "^Open Link$"
HANDLED = ["mailto", "mirvane-script", "mirvane-frame", "mirvane-blank", "mirvane-open"]
QUIET = 3  # seconds in which a handler that should not start would have started
# Where the test clicks the page's cells, in the window: inside them with or without a header bar above
# the page (see www/schemes/page.html).
CELLS = {"mail link": (150, 200), "unknown scheme": (450, 200), "script": (750, 200), "frame": (1050, 200),
         "new window": (150, 500), "window.open": (450, 500), "attachment": (750, 500),
         "about:config": (150, 700), "resource:": (450, 700), "data:": (750, 700), "file:": (1050, 700)}


class Schemes(DriverTest):
    maxDiff = None
    folder = os.path.join(HERE, "www", "schemes")

    def setUp(self):
        super().setUp()
        self.home = self.driver.folder(self.id().rsplit(".", 1)[1])
        self.opened = os.path.join(self.home, "opened")
        self.downloads = os.path.join(self.home, "Downloads")
        self.config = os.path.join(self.home, "config")
        self.install_handler()

    def install_handler(self):
        """A "Fake Mail" application that records each address it is started with, the desktop's
        default for the schemes in HANDLED, and a Downloads folder of the test's own."""
        applications = os.path.join(self.home, "data", "applications")
        os.makedirs(applications)
        os.makedirs(self.config)
        recorder = os.path.join(self.home, "record")
        with open(recorder, "w") as script:
            script.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.opened}'\n")
        os.chmod(recorder, 0o755)
        kinds = [f"x-scheme-handler/{scheme}" for scheme in HANDLED]
        with open(os.path.join(applications, "fake-mail.desktop"), "w") as entry:
            entry.write(f"[Desktop Entry]\nType=Application\nName=Fake Mail\nExec={recorder} %u\n"
                        f"MimeType={';'.join(kinds)};\n")
        with open(os.path.join(self.config, "mimeapps.list"), "w") as defaults:
            defaults.write("[Default Applications]\n" + "".join(f"{kind}=fake-mail.desktop\n" for kind in kinds))
        with open(os.path.join(self.config, "user-dirs.dirs"), "w") as dirs:
            dirs.write(f'XDG_DOWNLOAD_DIR="{self.downloads}"\n')

    def addresses(self):
        """The addresses the handler has been given, in order."""
        try:
            with open(self.opened) as opened:
                return opened.read().splitlines()
        except FileNotFoundError:
            return []

    def prompts(self):
        return visible_windows(self.display, PROMPT)

    def windows(self):
        return visible_windows(self.display, "")

    def click(self, session, cell):
        xdotool(self.display, "mousemove", "--window", str(session.window), *map(str, CELLS[cell]), "click", "1")

    def answer(self, session, keys):
        """Waits for the one prompt, over the session's window, and types `keys` into it."""
        prompt = wait_for(self.prompts, 30, "the prompt")
        self.assertEqual(len(prompt), 1, "one prompt at a time")
        parent = subprocess.run(["xprop", "-display", self.display, "-id", str(prompt[0]), "WM_TRANSIENT_FOR"],
                                capture_output=True, text=True, check=True).stdout
        self.assertEqual(int(parent.split("#")[1], 16), session.window, parent)
        xdotool(self.display, "windowfocus", "--sync", str(prompt[0]))
        xdotool(self.display, "key", "--delay", "100", *keys)
        wait_for(lambda: not self.prompts(), 10, "the prompt to go")

    def click_into_field(self, session):
        """Gives the page's field the keyboard, with the window's keyboard back first (a window a
        case opened may have had it), and waits until the page has had the click: on a loaded
        machine the engine may take the click after keys sent behind it, which would go to what
        had the focus before (a link clicked, whose Return follows it again)."""
        clicks = len(self.pages.reports("clicked"))
        xdotool(self.display, "windowfocus", "--sync", str(session.window))
        xdotool(self.display, "mousemove", "--window", str(session.window), "600", "80", "click", "1")
        self.pages.report("clicked", count=clicks + 1)

    def type_into_page(self, session):
        """Types into the page's field, and waits until the page has it all."""
        self.click_into_field(session)
        xdotool(self.display, "type", "--delay", "20", "typed before")
        xdotool(self.display, "key", "Return")
        self.assertEqual(self.pages.report("state"), {"text": "typed before", "loads": 1})

    def assert_page_in_place(self, session, count):
        """The page is the one first loaded, with the text typed into it: it says so on Return."""
        self.click_into_field(session)
        xdotool(self.display, "key", "End", "Return")
        self.assertEqual(self.pages.report("state", count=count), {"text": "typed before", "loads": 1})

    def test_other_schemes_ask_before_going_to_the_desktop_and_the_page_stays(self):
        session = self.open("page.html", self.home, XDG_CONFIG_HOME=self.config)
        self.pages.report("ready")
        self.type_into_page(session)
        windows = self.windows()
        cancel, open_ = ["Escape"], ["Tab", "Return"]
        # (what, the cell clicked, the keys for the prompt or None for none, the addresses given so far)
        mail = "mailto:someone@example.com?subject=Hello"
        cases = [
            ("a link, Cancel", "mail link", cancel, []),
            ("the link again, Open: a Cancel is not kept", "mail link", open_, [mail]),
            ("the link once more: the Open is kept", "mail link", None, [mail, mail]),
            ("a script's navigation", "script", open_, [mail, mail, "mirvane-script:from-a-script"]),
            ("a frame's link", "frame", open_, [mail, mail, "mirvane-script:from-a-script", "mirvane-frame:in-a-frame"]),
            ("a link to a new window", "new window", open_,
             [mail, mail, "mirvane-script:from-a-script", "mirvane-frame:in-a-frame", "mirvane-blank:new-window"]),
            ("window.open", "window.open", open_,
             [mail, mail, "mirvane-script:from-a-script", "mirvane-frame:in-a-frame", "mirvane-blank:new-window",
              "mirvane-open:window-open"]),
        ]
        for count, (what, cell, keys, given) in enumerate(cases, start=2):
            with self.subTest(what):
                self.click(session, cell)
                if keys:
                    self.answer(session, keys)
                wait_for(lambda: self.addresses() == given, 30, f"the addresses {given}")
                never(lambda: self.addresses() != given or self.prompts(), QUIET if keys == cancel else 0.5,
                      "another address, or a prompt,")
                self.assert_page_in_place(session, count)
                self.assertEqual(self.windows(), windows)
        self.close(session)

    def test_a_page_s_script_cannot_send_it_to_the_engine_s_own_pages_or_to_files(self):
        # This case's page is told apart from the one of the case before, whose going may still be
        # on its way to the server as this one starts.
        session = self.open("page.html?case=engine-pages", self.home, XDG_CONFIG_HOME=self.config)
        self.pages.report("ready")
        self.assertTrue(self.pages.report("srcdoc"), "a frame the page wrote itself")
        self.type_into_page(session)
        for count, cell in enumerate(["about:config", "resource:", "data:", "file:"], start=2):
            with self.subTest(cell):
                self.click(session, cell)
                never(lambda: [page for page in self.pages.reports("left") if "case=engine-pages" in page], QUIET,
                      "the page to go")
                self.assert_page_in_place(session, count)
        self.assertEqual(self.prompts(), [])
        self.close(session)

    def test_a_scheme_no_application_opens_is_told_over_the_page(self):
        session = self.open("page.html", self.home, XDG_CONFIG_HOME=self.config)
        self.pages.report("ready")
        self.type_into_page(session)
        self.click(session, "unknown scheme")
        notice = "No application can open \u201cmirvane-unknown:\u201d links"
        wait_for(lambda: notice in accessible_texts(self.driver.desktop, session), 30, "the notice")
        self.assertEqual(self.prompts(), [])
        self.assert_page_in_place(session, 2)
        self.close(session)

    def test_a_new_window_whose_page_became_a_download_goes_and_the_download_shows_in_its_opener(self):
        session = self.open("page.html", self.home, XDG_CONFIG_HOME=self.config)
        self.pages.report("ready")
        windows = self.windows()
        self.click(session, "attachment")
        saved = os.path.join(self.downloads, "report.bin")
        wait_for(lambda: os.path.exists(saved), 30, "the download")
        wait_for(lambda: self.windows() == windows, 30, "no window but the page's")
        wait_for(lambda: "report.bin" in accessible_texts(self.driver.desktop, session), 30,
                 "the download in the page's window")
        self.close(session)


if __name__ == "__main__":
    unittest.main(verbosity=2)
