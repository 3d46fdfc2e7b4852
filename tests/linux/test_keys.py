"""A browser's keys and mouse buttons in the real engine, through the page driver on a private
desktop: pressed as a person does (xdotool, to the focused window), seen by the page, which
reports to the test."""
import itertools
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "pages"))
from harness import visible_windows, xdotool  # noqa: E402
from linux_driver import Driver  # noqa: E402
from server import PageServer  # noqa: E402
from waiting import never, wait_for  # noqa: E402

PAGE_DRIVER = os.environ["MIRVANE_PAGE_DRIVER"]
WIDTH = 1200  # the window's, and the page's layout width at 100 %
QUIET = 3  # seconds in which a reload or a window that should not come would have come


class Keys(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = Driver(PAGE_DRIVER)
        cls.display = cls.driver.display
        cls.pages = PageServer(os.path.join(HERE, "www", "keys"))
        cls.profiles = itertools.count()

    @classmethod
    def tearDownClass(cls):
        cls.pages.stop()
        cls.driver.stop()

    def setUp(self):
        self.pages.forget()

    def open(self, query=""):
        """The page in a new run of the page driver, shown."""
        session = self.driver.start(self.pages.url("keys.html" + query),
                                    self.driver.folder(f"profile-{next(self.profiles)}"))
        self.addCleanup(session.stop)
        self.pages.report("shown")
        return session

    def close(self, session):
        self.assertEqual(session.close(), 0, session.stderr())
        self.assertEqual(session.messages(), [])

    def press(self, *keys):
        xdotool(self.display, "key", *keys)

    def shown(self, count):
        return self.pages.report("shown", count=count)

    def test_reload_keys_reload_the_page(self):
        session = self.open()
        for count, key in enumerate(["F5", "ctrl+r", "shift+F5", "ctrl+shift+r"], start=2):
            with self.subTest(key):
                self.press(key)
                self.shown(count)
        self.close(session)

    def test_a_page_that_keeps_the_reload_keys_is_not_reloaded(self):
        session = self.open("?keep")
        self.press("F5", "ctrl+r", "shift+F5", "ctrl+shift+r")
        wait_for(lambda: {"F5", "r", "R"} <= set(self.pages.reports("key")), 30, "the keys in the page")
        never(lambda: self.pages.reports("shown")[1:], QUIET, "a reload")
        self.close(session)

    def test_zoom_keys_and_ctrl_wheel_step_through_the_levels_for_the_window_s_life(self):
        session = self.open()
        xdotool(self.display, "mousemove", "--window", str(session.window), "600", "400")
        wheel = ["keydown", "ctrl", "click", "{}", "keyup", "ctrl"]
        steps = [(["key", "ctrl+plus"], 1.1), (["key", "ctrl+equal"], 1.25), (["key", "ctrl+KP_Add"], 1.5),
                 (["key", "ctrl+0"], 1.0), (["key", "ctrl+minus"], 0.9), (["key", "ctrl+KP_Subtract"], 0.8),
                 (["key", "ctrl+KP_0"], 1.0), ([part.format(4) for part in wheel], 1.1),
                 ([part.format(5) for part in wheel], 1.0), ([part.format(4) for part in wheel], 1.1),
                 (["key", "ctrl+plus"], 1.25)]
        for action, level in steps:
            with self.subTest(action=action):
                xdotool(self.display, *action)
                wait_for(lambda: abs(self.pages.reports("width")[-1] - WIDTH / level) <= 1, 30,
                         f"the layout width at {level:.0%}")
        # The level stays with the window: a reload lays the page out at it again.
        self.press("F5")
        self.assertAlmostEqual(self.shown(2)["width"], WIDTH / 1.25, delta=1)
        self.close(session)

    def test_history_keys_and_mouse_buttons_go_back_and_forward(self):
        session = self.open("?step=1&next=2")
        self.assertEqual(self.shown(2)["step"], "2")
        xdotool(self.display, "mousemove", "--window", str(session.window), "600", "400")
        steps = [(["key", "alt+Left"], "1"), (["key", "alt+Right"], "2"), (["click", "8"], "1"), (["click", "9"], "2")]
        for count, (action, step) in enumerate(steps, start=3):
            with self.subTest(action=action):
                xdotool(self.display, *action)
                self.assertEqual(self.shown(count)["step"], step)
        self.close(session)

    def test_find_bar_takes_the_keys_steps_through_matches_and_gives_the_focus_back(self):
        session = self.open()
        self.press("ctrl+f")
        self.assertEqual(self.pages.report("focus"), {"focus": False})
        xdotool(self.display, "type", "--delay", "20", "alpha")
        # Enter and F3 go forward, with Shift back; past either end the search wraps around.
        for key, match in [(None, 1), ("Return", 2), ("Return", 3), ("shift+Return", 2), ("F3", 3), ("F3", 1),
                           ("shift+F3", 3)]:
            with self.subTest(key=key):
                if key:
                    self.press(key)
                wait_for(lambda: self.pages.reports("selected")[-1:] == [f"m{match}"], 30, f"match {match}")
        self.press("Escape")
        self.assertEqual(self.pages.report("focus", count=2), {"focus": True, "selected": "m3"})
        self.press("z")
        wait_for(lambda: "z" in self.pages.reports("key"), 30, "the key in the page")
        self.assertEqual(self.pages.reports("key"), ["Control", "f", "z"])
        self.close(session)

    def test_print_opens_the_print_dialog_and_escape_closes_it(self):
        session = self.open()
        self.press("ctrl+p")
        wait_for(lambda: visible_windows(self.display, "^Print$"), 30, "the print dialog")
        self.press("Escape")
        wait_for(lambda: not visible_windows(self.display, "^Print$"), 30, "the print dialog to close")
        self.close(session)

    def test_inspector_keys_stay_dead_while_developer_tools_are_off(self):
        session = self.open()
        self.press("ctrl+shift+i", "ctrl+shift+c", "F12")
        wait_for(lambda: {"I", "C", "F12"} <= set(self.pages.reports("key")), 30, "the keys in the page")
        never(lambda: set(visible_windows(self.display, ".*")) - {session.window}, QUIET, "another window")
        self.close(session)


if __name__ == "__main__":
    unittest.main(verbosity=2)
