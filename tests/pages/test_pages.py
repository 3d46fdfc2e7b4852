"""The page suite: pages on the loopback address checked in the real engine, through the
program's own launch sequence, window and view (the page driver), by way of the edition's small
driver (MIRVANE_PAGE_EDITION: linux, the default, or windows).

Run one group as CTest does: test_pages.py GROUP. A group whose every case was skipped ends
with 77, which CTest reports as skipped, never as passed."""
import functools
import importlib
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "linux"))
from waiting import never, wait_for  # noqa: E402
from server import PageServer  # noqa: E402

Driver = importlib.import_module(os.environ.get("MIRVANE_PAGE_EDITION", "linux") + "_driver").Driver
PAGE_DRIVER = os.environ["MIRVANE_PAGE_DRIVER"]
INVALID = "invalid RPC message: "


def needs(action):
    """Runs the case only with a driver that offers `action`; with another it is skipped, for
    the reason that driver gives."""
    def decorate(case):
        @functools.wraps(case)
        def run(self):
            reason = self.driver.unavailable(action)
            if reason:
                self.skipTest(reason)
            case(self)
        return run
    return decorate


class PageTest(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.driver = Driver(PAGE_DRIVER)
        cls.pages = PageServer()

    def setUp(self):
        self.pages.forget()

    @classmethod
    def tearDownClass(cls):
        cls.pages.stop()
        cls.driver.stop()

    def open(self, page, profile=None):
        """Runs the page driver on `page` with a profile of its own (or the named one); waits for the window."""
        session = self.driver.start(self.pages.url(page), self.driver.folder(profile or self.id().rsplit(".", 1)[1]))
        self.addCleanup(session.stop)
        return session

    def close(self, session):
        self.assertEqual(session.close(), 0, session.stderr())

    def invalid_lines(self, session):
        return [message for message in session.messages() if message.startswith(INVALID)]


class Echo(PageTest):
    def test_every_text_comes_back_exactly_and_non_strings_as_empty_text(self):
        session = self.open("echo.html")
        result = self.pages.report("echo")
        self.assertNotIn("error", result)
        self.assertEqual(result["api"], dict.fromkeys(
            ["invoke", "postMessage", "addEventListener", "removeEventListener"], "function"))
        self.assertEqual(result["removedHeard"], 0)
        self.assertEqual(result["largeLength"], 1 << 20)
        self.assertEqual(result["mismatches"], [])
        self.assertEqual(result["nonStrings"], ["", "", "", ""])
        self.close(session)


class Replies(PageTest):
    def test_well_formed_requests_get_null_and_malformed_ones_one_log_line_each(self):
        session = self.open("rpc.html")
        result = self.pages.report("rpc")
        self.assertNotIn("error", result)
        self.assertEqual(result["calls"], [[7, None], [-3, None], [0, None], [12, None], [13, None],
                                           [14, None], [99, None]])
        self.assertTrue(all(result["clearedWellFormed"]), result)
        self.assertTrue(all(result["keptMalformed"]), result)
        self.close(session)
        self.assertEqual(len(self.invalid_lines(session)), result["malformedSent"], session.stderr())

    def test_a_burst_is_echoed_and_answered_in_order(self):
        session = self.open("burst.html")
        result = self.pages.report("burst", timeout=120)
        self.assertEqual(result, {"echoCount": 1000, "echoesInOrder": True, "replyCount": 858,
                                  "repliesInOrder": True, "allNull": True, "repliesAfterEchoes": True,
                                  "malformedSent": 142})
        self.close(session)
        self.assertEqual(len(self.invalid_lines(session)), 142)


class Frames(PageTest):
    def test_frames_cannot_reach_the_host_but_through_the_top_document_s_own_function(self):
        session = self.open("frames.html")
        result = self.pages.report("frames")
        # Only the same-origin frame's call of the top document's postMessage (id 9105) is heard,
        # as the top document's own message; the other origin's frame cannot make it (9109).
        self.assertEqual(result, {"echoes": ['{"id":9105,"method":"the top document\'s function"}',
                                             '{"id":1,"method":"top"}'],
                                  "calls": [[9105, None], [1, None]]})
        self.close(session)
        self.assertEqual(session.messages(), [])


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
        session = self.open("persist.html?step=read")
        self.assertEqual(self.pages.report("read"), {"cookie": "", "localStorage": None, "indexedDB": None})
        self.close(session)


class Permissions(PageTest):
    # Requests that prompt the user (location, camera, microphone) are the Linux edition's own
    # tests (tests/linux/test_permissions.py): only a person answers them.
    @needs("unattended permission answers")
    def test_notifications_are_denied_without_asking(self):
        session = self.open("permissions.html")
        self.assertEqual(self.pages.report("permissions"), {"notifications": "denied"})
        self.close(session)


class Window(PageTest):
    """What the user does with the window: typing, switching windows, right-clicking."""

    @needs("keyboard")
    def test_keyboard_focus_is_in_the_page_on_start_and_on_every_activation(self):
        session = self.open("focus.html")
        self.pages.report("ready")
        self.driver.type("abc")
        self.assertEqual(self.pages.report("typed"), "abc")
        with self.driver.other_window():
            self.driver.type("lost")
            self.driver.activate(session)
            self.driver.type("def")
            self.assertEqual(self.pages.report("typed", count=2), "def")
        self.close(session)

    @needs("screen")
    def test_right_click_shows_no_menu(self):
        # The engine's inspector, too, opens only from this menu (its "Inspect Element"). Ctrl+Shift+I
        # is GTK's own inspector, which the user's desktop settings govern in every GTK application.
        session = self.open("plain.html")
        driver = self.driver
        wait_for(lambda: driver.colour_at(driver.screenshot("before"), 600, 400) == "2A7A5A", 30, "the page")
        before = driver.screenshot("before")
        driver.right_click(session, 600, 400)
        self.assertEqual(self.pages.report("contextmenu"), 2)
        # The engine's menu follows the page's event within a frame or two; the screen stays as
        # it was for a few seconds more.
        never(lambda: driver.differing_pixels(before, driver.screenshot("right-click")), 3, "a menu on the screen")
        self.close(session)


class Crashes(PageTest):
    @needs("ending the web process")
    def test_the_page_is_reloaded_when_its_web_process_dies_three_times_a_minute(self):
        session = self.open("load.html")
        self.assertEqual(self.pages.report("load"), {"reply": None})
        slowest = 0
        for reload in range(2, 5):
            killed = time.monotonic()
            session.kill_web_process()
            self.assertEqual(self.pages.report("load", count=reload), {"reply": None})
            slowest = max(slowest, time.monotonic() - killed)
        session.kill_web_process()
        wait_for(lambda: len(session.messages()) == 4, 10, "the fourth log line")
        # No fifth load, watched for well beyond the time the slowest of the three reloads took.
        never(lambda: len(self.pages.reports("load")) > 4, max(10, 3 * slowest), "a fifth load")
        self.assertEqual(session.messages(), ["The page's render process crashed; reloading the page"] * 3 + [
            "The page's render process crashed again; not reloading it more than 3 times a minute"])
        self.close(session)


if __name__ == "__main__":
    outcome = unittest.main(exit=False, verbosity=2).result
    if not outcome.wasSuccessful() or not outcome.testsRun:
        sys.exit(1)
    sys.exit(77 if len(outcome.skipped) == outcome.testsRun else 0)
