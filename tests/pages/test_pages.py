"""The page suite: pages on the loopback address checked in the real engine, through the
program's own launch sequence, window and view (the page driver)."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "linux"))
from harness import Desktop, Program, wait_for, xdotool  # noqa: E402
from server import PageServer  # noqa: E402
from x11 import OtherWindow  # noqa: E402

DRIVER = os.environ["MIRVANE_PAGE_DRIVER"]
INVALID = "invalid RPC message: "


class PageTest(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        cls.pages = PageServer()

    def setUp(self):
        self.pages.forget()

    @classmethod
    def tearDownClass(cls):
        cls.pages.stop()
        cls.desktop.stop()

    def open(self, page, profile=None):
        """Runs the driver on `page` with a profile of its own (or the named one); waits for the window."""
        profile = os.path.join(self.desktop.folder, profile or self.id().rsplit(".", 1)[1])
        env = self.desktop.environment(XDG_DATA_HOME=os.path.join(profile, "data"),
                                       XDG_CACHE_HOME=os.path.join(profile, "cache"))
        program = Program(self.desktop, [DRIVER, self.pages.url(page)], env=env)
        self.addCleanup(program.stop)
        program.wait_for_window()
        return program

    def close(self, program):
        self.assertEqual(program.close(), 0, program.stderr())

    def invalid_lines(self, program):
        return [message for message in program.messages() if message.startswith(INVALID)]


class Echo(PageTest):
    def test_every_text_comes_back_exactly_and_non_strings_as_empty_text(self):
        program = self.open("echo.html")
        result = self.pages.report("echo")
        self.assertNotIn("error", result)
        self.assertEqual(result["api"], dict.fromkeys(
            ["invoke", "postMessage", "addEventListener", "removeEventListener"], "function"))
        self.assertEqual(result["removedHeard"], 0)
        self.assertEqual(result["largeLength"], 1 << 20)
        self.assertEqual(result["mismatches"], [])
        self.assertEqual(result["nonStrings"], ["", "", "", ""])
        self.close(program)


class Replies(PageTest):
    def test_well_formed_requests_get_null_and_malformed_ones_one_log_line_each(self):
        program = self.open("rpc.html")
        result = self.pages.report("rpc")
        self.assertNotIn("error", result)
        self.assertEqual(result["calls"], [[7, None], [-3, None], [0, None], [12, None], [13, None],
                                           [14, None], [99, None]])
        self.assertTrue(all(result["clearedWellFormed"]), result)
        self.assertTrue(all(result["keptMalformed"]), result)
        self.close(program)
        self.assertEqual(len(self.invalid_lines(program)), result["malformedSent"], program.stderr())

    def test_a_burst_is_echoed_and_answered_in_order(self):
        program = self.open("burst.html")
        result = self.pages.report("burst", timeout=120)
        self.assertEqual(result, {"echoCount": 1000, "echoesInOrder": True, "replyCount": 858,
                                  "repliesInOrder": True, "allNull": True, "repliesAfterEchoes": True,
                                  "malformedSent": 142})
        self.close(program)
        self.assertEqual(len(self.invalid_lines(program)), 142)


class Frames(PageTest):
    def test_frames_of_any_origin_cannot_reach_the_host(self):
        program = self.open("frames.html")
        result = self.pages.report("frames")
        self.assertEqual(result, {"echoes": ['{"id":1,"method":"top"}'], "calls": [[1, None]]})
        self.close(program)
        self.assertEqual(program.messages(), [])


class Profile(PageTest):
    def test_cookie_local_storage_and_indexed_db_survive_a_restart(self):
        kept = {"cookie": "mirvane=kept", "localStorage": "kept", "indexedDB": "kept"}
        writer = self.open("persist.html?step=write", profile="persistent")
        self.assertEqual(self.pages.report("write"), kept)
        self.close(writer)
        reader = self.open("persist.html?step=read", profile="persistent")
        self.assertEqual(self.pages.report("read"), kept)
        self.close(reader)

    def test_a_new_profile_starts_empty(self):
        program = self.open("persist.html?step=read")
        self.assertEqual(self.pages.report("read"), {"cookie": "", "localStorage": None, "indexedDB": None})
        self.close(program)


class Permissions(PageTest):
    def test_requests_get_the_engines_default_answer(self):
        program = self.open("permissions.html")
        self.assertEqual(self.pages.report("permissions"), {"notifications": "denied", "geolocation": "denied"})
        self.close(program)


class Window(PageTest):
    """What the user does with the window: typing, switching windows, right-clicking."""

    def test_keyboard_focus_is_in_the_page_on_start_and_on_every_activation(self):
        program = self.open("focus.html")
        self.pages.report("ready")
        display = self.desktop.display.name
        xdotool(display, "type", "--delay", "20", "abc")
        xdotool(display, "key", "Return")
        self.assertEqual(self.pages.report("typed"), "abc")
        with OtherWindow(display) as other:
            other.focus()
            xdotool(display, "type", "--delay", "20", "lost")
            xdotool(display, "key", "Return")
            xdotool(display, "windowfocus", "--sync", str(program.window))
            xdotool(display, "type", "--delay", "20", "def")
            xdotool(display, "key", "Return")
            self.assertEqual(self.pages.report("typed", count=2), "def")
        self.close(program)

    def screenshot(self, name):
        path = os.path.join(self.desktop.folder, name + ".png")
        subprocess.run(["import", "-display", self.desktop.display.name, "-window", "root", path], check=True)
        return path

    def colour_at(self, path, x, y):
        return subprocess.run(["convert", path, "-format", f"%[hex:p{{{x},{y}}}]", "info:"],
                              capture_output=True, text=True, check=True).stdout.strip()

    def differing_pixels(self, first, second):
        compared = subprocess.run(["compare", "-metric", "AE", first, second, "null:"],
                                  capture_output=True, text=True)
        return int(float(compared.stderr.split()[0]))

    def test_right_click_shows_no_menu(self):
        # WebKitGTK opens its inspector only from this menu's "Inspect Element": without the
        # menu there is no way to it. (Ctrl+Shift+I is GTK's own inspector, which the user's
        # desktop settings govern in every GTK application.)
        program = self.open("plain.html")
        # The page is a plain colour; the window sits at the origin of a desktop without a manager.
        wait_for(lambda: self.colour_at(self.screenshot("before"), 600, 400).startswith("2A7A5A"), 30,
                 "the page to be shown")
        before = self.screenshot("before")
        xdotool(self.desktop.display.name, "mousemove", "--window", str(program.window), "600", "400", "click", "3")
        time.sleep(1)
        self.assertEqual(self.differing_pixels(before, self.screenshot("right-click")), 0)
        self.close(program)


class Crashes(PageTest):
    def test_the_page_is_reloaded_when_its_web_process_dies_three_times_a_minute(self):
        program = self.open("load.html")
        self.assertEqual(self.pages.report("load"), {"reply": None})
        for reload in range(2, 5):
            program.kill_web_process()
            self.assertEqual(self.pages.report("load", count=reload), {"reply": None})
        program.kill_web_process()
        wait_for(lambda: len(program.messages()) == 4, 10, "the fourth log line")
        time.sleep(2)
        self.assertEqual(len(self.pages.reports("load")), 4)
        self.assertEqual(program.messages(), ["The page's web process crashed; reloading the page"] * 3 + [
            "The page's web process crashed again, after 3 reloads within a minute; the page is left as it is"])
        self.close(program)


if __name__ == "__main__":
    unittest.main()
