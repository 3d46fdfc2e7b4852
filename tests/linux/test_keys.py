"""A browser's keys and mouse buttons in the real engine, through the page driver on a private
desktop: pressed as a person does (xdotool, to the focused window), seen by the page, which
reports to the test."""
import itertools
import os
import unittest

from drivertest import DriverTest
from harness import visible_windows, xdotool
from waiting import never, wait_for
from x11 import OtherWindow

QUIET = 3  # seconds in which a reload or a window that should not come would have come
WHEEL_UP = ["keydown", "ctrl", "click", "4", "keyup", "ctrl"]  # one notch with Ctrl held
WHEEL_DOWN = ["keydown", "ctrl", "click", "5", "keyup", "ctrl"]
NO_SYSTEM_BUS = "Couldn't connect to D-Bus system bus, avahi printers will not be available"
ENGINE_DESTROYS_ITS_DIALOG_TWICE = "Warning: Gtk: gtk_window_destroy: assertion 'GTK_IS_WINDOW (window)' failed"


class Keys(DriverTest):
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "www", "keys")
    profiles = itertools.count()

    def open(self, query="", **environment):
        """The page in a new run of the page driver with a profile of its own, shown."""
        session = super().open("keys.html" + query, f"profile-{next(self.profiles)}", **environment)
        self.pages.report("shown")
        return session

    def press(self, *keys):
        xdotool(self.display, "key", *keys)

    def width(self):
        """The page's layout width as it last reported it."""
        return (self.pages.reports("width") or [self.shown(1)["width"]])[-1]

    def shown(self, count):
        return self.pages.report("shown", count=count)

    def test_reload_keys_reload_the_page(self):
        session = self.open()
        for count, key in enumerate(["F5", "ctrl+r", "shift+F5", "ctrl+shift+r"], start=2):
            with self.subTest(key):
                self.press(key)
                self.shown(count)
        self.close(session)

    def test_a_page_that_keeps_its_keys_keeps_them(self):
        session = self.open("?keep&step=1&next=2")
        self.shown(2)
        # The engine learns of the page's wheel listener when it draws the page; until then it
        # scrolls (here: zooms) without asking the page.
        wait_for(lambda: "2" in self.pages.reports("drawn"), 30, "the page drawn")
        xdotool(self.display, "mousemove", "--window", str(session.window), "600", "400")
        for key in ["F5", "ctrl+r", "shift+F5", "ctrl+shift+r", "alt+Left", "ctrl+plus", "ctrl+f", "ctrl+p"]:
            self.press(key)
        xdotool(self.display, *WHEEL_UP)
        wait_for(lambda: {"F5", "r", "R", "ArrowLeft", "+", "f", "p"} <= set(self.pages.reports("key")) and
                 self.pages.reports("wheel"), 30, "the keys and the wheel in the page")
        never(lambda: self.pages.reports("shown")[2:] or self.pages.reports("width") or self.pages.reports("focus") or
              visible_windows(self.display, "^Print$"), QUIET, "a browser's action on a key the page kept")
        self.close(session)

    def test_zoom_keys_and_ctrl_wheel_step_through_the_levels_for_the_window_s_life(self):
        session = self.open()
        full = self.shown(1)["width"]  # at 100 %: the window's width, less a frame GTK may draw around it
        xdotool(self.display, "mousemove", "--window", str(session.window), "600", "400")
        steps = [(["key", "ctrl+plus"], 1.1), (["key", "ctrl+equal"], 1.25), (["key", "ctrl+KP_Add"], 1.5),
                 (["key", "ctrl+0"], 1.0), (["key", "ctrl+minus"], 0.9), (["key", "ctrl+KP_Subtract"], 0.8),
                 (["key", "ctrl+KP_0"], 1.0), (WHEEL_UP, 1.1), (WHEEL_DOWN, 1.0), (WHEEL_UP, 1.1),
                 (["key", "ctrl+plus"], 1.25)]
        for action, level in steps:
            with self.subTest(action=action):
                xdotool(self.display, *action)
                wait_for(lambda: abs(self.width() - full / level) <= 1, 30, f"the layout width at {level:.0%}")
        # The level stays with the window: a reload lays the page out at it again.
        self.press("F5")
        self.assertAlmostEqual(self.shown(2)["width"], full / 1.25, delta=1)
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
        # GTK 4.18 on X11 miscounts its widgets' active state on the release of buttons 8 and 9,
        # in any window (a bare GtkLabel too), and says so when the window closes; the next
        # primary click puts the count right, as a user's next click does.
        xdotool(self.display, "click", "1")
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
        # Left for another window and activated again, the window gives the keyboard back to the bar.
        with OtherWindow(self.display) as other:
            other.focus()
            xdotool(self.display, "windowfocus", "--sync", str(session.window))
        self.press("Return")
        wait_for(lambda: self.pages.reports("selected")[-1:] == ["m1"], 30, "match 1 after the window's return")
        self.press("Escape")
        self.assertEqual(self.pages.report("focus", count=2), {"focus": True, "selected": "m1"})
        self.press("z")
        wait_for(lambda: "z" in self.pages.reports("key"), 30, "the key in the page")
        self.assertEqual(self.pages.reports("key"), ["Control", "f", "z"])
        self.close(session)

    def test_print_opens_the_print_dialog_and_escape_closes_it(self):
        session = self.open()
        self.press("ctrl+p")
        dialog = wait_for(lambda: visible_windows(self.display, "^Print$"), 30, "the print dialog")[0]
        # A window manager gives a new window the keyboard; this desktop has none.
        xdotool(self.display, "windowfocus", "--sync", str(dialog))
        self.assertEqual(self.pages.report("focus"), {"focus": False})
        self.press("Escape")
        wait_for(lambda: not visible_windows(self.display, "^Print$"), 30, "the print dialog to close")
        self.assertEqual(session.close(), 0, session.stderr())
        # The log holds only what GTK's print dialog and the engine say of themselves: the
        # dialog's network printer backend finds no system bus on this desktop, and the engine,
        # when Escape has closed its dialog, destroys it once more (the warning comes from inside
        # webkit_print_operation_run_dialog, as a debugger shows).
        self.assertEqual([message for message in session.messages() if not message.startswith(NO_SYSTEM_BUS)],
                         [ENGINE_DESTROYS_ITS_DIALOG_TWICE])

    def test_inspector_keys_stay_dead_while_developer_tools_are_off(self):
        # Ctrl+Shift+I is also GTK's own inspector in every GTK application, as the user's
        # desktop settings say (on by default): this user has turned it off.
        config = self.driver.folder("config")
        os.makedirs(os.path.join(config, "glib-2.0", "settings"))
        with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w") as settings:
            settings.write("[org/gtk/gtk4/settings/debug]\nenable-inspector-keybinding=false\n")
        session = self.open(XDG_CONFIG_HOME=config, GSETTINGS_BACKEND="keyfile")
        windows = set(visible_windows(self.display, ""))
        self.press("ctrl+shift+i", "ctrl+shift+c", "F12")
        wait_for(lambda: {"I", "C", "F12"} <= set(self.pages.reports("key")), 30, "the keys in the page")
        never(lambda: set(visible_windows(self.display, "")) - windows, QUIET, "another window")
        self.close(session)


if __name__ == "__main__":
    unittest.main(verbosity=2)
