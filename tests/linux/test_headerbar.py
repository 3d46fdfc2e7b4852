"""The header bar and the main menu in the real engine, through the page driver on a private
desktop: the buttons found by their names as a screen reader finds them (AT-SPI) and clicked with
the pointer, keys pressed as a person does (xdotool), and the page reporting what it saw."""
import os
import re
import unittest

from accessible_widgets import accessible_widgets, press
from drivertest import DriverTest
from harness import visible_windows, xdotool
from waiting import never, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
QUIET = 3  # seconds in which a menu or a bar that should not come would have come
MENU = ["Find…", "Print…", "Keyboard Shortcuts", "About Mirvane"]
NAVIGATION = ["Back", "Forward", "Reload", "Stop"]


class HeaderBar(DriverTest):
    folder = os.path.join(HERE, "www", "headerbar")

    def open(self, query="?title=Home"):
        session = super().open("page.html" + query)
        self.pages.report("shown")
        return session

    def skip_unless(self, *actions):
        for action in actions:
            if self.driver.unavailable(action):
                self.skipTest(self.driver.unavailable(action))

    def widgets(self, session):
        return accessible_widgets(self.driver.desktop, session)

    def widget(self, session, role, name, sensitive=True, window="Mirvane"):
        """The widget in `role` named `name` in `window` once it is there (and sensitive, or not,
        as asked)."""
        seen = {}

        def found():
            seen["widgets"] = self.widgets(session)
            return next((widget for widget in seen["widgets"] if widget[:2] == [role, name] and
                         widget[6] == sensitive and widget[7] == window), None)
        try:
            return wait_for(found, 30, f"the {role} {name!r}" + ("" if sensitive else ", insensitive"))
        except AssertionError as error:
            raise AssertionError(f"{error}; the widgets: {seen.get('widgets')}") from None

    def labels(self, session):
        return [name for role, name, *_ in self.widgets(session) if role == "label"]

    def menu_item(self, session, entry):
        """The main menu's entry once the menu shows, as (name, index) for `press`: GTK 4.14 and
        later give a screen reader no name for a menu's entries, which are then told by their
        place in the menu."""
        def found():
            items = [name for role, name, *_ in self.widgets(session) if role == "menu item"]
            if entry in items:
                return entry, 0
            return items == [""] * len(MENU) and ("", MENU.index(entry))
        return wait_for(found, 30, f"the main menu's entry {entry!r}")

    def click(self, session, role, name, window="Mirvane"):
        """Clicks the widget as a screen reader does (GTK tells no true place on the screen for
        a menu's widgets, and each release another one for a window's)."""
        self.widget(session, role, name, window=window)
        self.assertTrue(press(self.driver.desktop, session, role, name, window), f"the {role} {name!r} clicked")

    def follow(self, link):
        """Follows the page's link as the keyboard does: "next" (this site's next page), "away"
        (the other site's) or "popup" (this site's page in a window of its own)."""
        xdotool(self.display, "key", *["Tab"] * ["next", "away", "popup"].index(link), "Tab", "Return")

    def shown(self, count):
        return self.pages.report("shown", count=count)

    def test_the_header_bar_takes_its_height_from_the_page(self):
        # Under Wayland too, where a screen reader sees the widgets as anywhere else.
        session = self.open()
        shown = self.shown(1)
        # The page's viewport: the window's content less the header bar above it.
        frame = next(widget for widget in self.widgets(session) if widget[0] == "frame")
        _, _, _, top, _, height, *_ = self.widget(session, "button", "Reload")
        self.assertLessEqual(shown["width"], frame[4])
        self.assertLessEqual(shown["height"] + top + height, frame[5])
        self.assertGreater(frame[5] - shown["height"], 30, "a header bar's height above the page")
        self.close(session)

    def test_back_forward_and_reload_buttons_go_through_the_history_and_reload(self):
        self.skip_unless("keyboard")
        session = self.open()
        self.widget(session, "button", "Back", sensitive=False)
        self.widget(session, "button", "Forward", sensitive=False)
        self.follow("next")
        self.assertEqual(self.shown(2)["title"], "Next")
        steps = [("Back", "Home"), ("Forward", "Next"), ("Back", "Home")]
        for count, (button, title) in enumerate(steps, start=3):
            with self.subTest(button):
                self.click(session, "button", button)
                self.assertEqual(self.shown(count)["title"], title)
        self.widget(session, "button", "Back", sensitive=False)
        loads = self.shown(5)["loads"]
        self.click(session, "button", "Reload")
        self.assertEqual(self.shown(6), dict(self.shown(5), loads=loads + 1))
        self.close(session)

    def test_a_popup_names_its_origin_and_shows_the_history_buttons_once_it_has_navigated(self):
        self.skip_unless("keyboard")
        session = self.open()
        self.follow("popup")
        self.assertEqual(self.shown(2)["title"], "Popup")
        title = f"{self.pages.origin} — Popup"
        shown = wait_for(lambda: visible_windows(self.display, f"^{re.escape(title)}$"), 30, "the popup")[0]
        xdotool(self.display, "windowfocus", "--sync", str(shown))  # as a window manager gives a new window the keyboard
        self.widget(session, "label", title, window=title)
        self.assertEqual([name for _, name, *rest in self.widgets(session) if rest[-1] == title and name in NAVIGATION],
                         [])
        self.follow("next")
        self.assertEqual(self.shown(3)["title"], "Next")
        popup = f"{self.pages.origin} — Next"
        self.widget(session, "button", "Back", window=popup)
        self.click(session, "button", "Back", window=popup)
        self.assertEqual(self.shown(4)["title"], "Popup")
        self.close(session)

    def test_the_title_is_the_page_s_and_the_site_shows_only_when_it_is_another(self):
        self.skip_unless("keyboard")
        session = self.open()
        other = self.pages.other_origin
        steps = [(None, "Home", None), ("next", "Next", None), ("away", "Away", other)]
        for count, (link, title, site) in enumerate(steps, start=1):
            with self.subTest(link=link):
                if link:
                    self.follow(link)
                    self.assertEqual(self.shown(count)["title"], title)
                wait_for(lambda: title in self.labels(session), 30, f"the title {title!r}")
                self.assertEqual([label for label in self.labels(session) if "127.0.0.1" in label],
                                 [site] if site else [])
        # The window itself keeps the program's name and its size.
        self.assertEqual(xdotool(self.display, "getwindowname", str(session.window)).strip(), "Mirvane")
        self.assertIn("Geometry: 1200x820", xdotool(self.display, "getwindowgeometry", str(session.window)))
        self.close(session)

    def test_the_main_menu_opens_with_f10_and_a_click_and_its_zoom_row_zooms(self):
        self.skip_unless("keyboard")
        session = self.open()
        width = self.shown(1)["width"]
        xdotool(self.display, "key", "F10")
        for entry in MENU:
            self.menu_item(session, entry)
        xdotool(self.display, "key", "Escape")
        wait_for(lambda: "menu item" not in [role for role, *_ in self.widgets(session)], 30, "the menu to close")
        self.click(session, "button", "Main Menu")
        steps = [("Zoom In", "110%", 1.1), ("Zoom In", "125%", 1.25), ("125%", "100%", 1.0), ("Zoom Out", "90%", 0.9)]
        for count, (button, level, zoom) in enumerate(steps, start=1):
            with self.subTest(button):
                self.click(session, "button", button)
                self.assertAlmostEqual(self.pages.report("resize", count=count)["width"], width / zoom, delta=1)
                self.widget(session, "button", level)
        self.close(session)

    def test_about_and_keyboard_shortcuts_open_their_windows(self):
        self.skip_unless("keyboard")
        session = self.open()
        about, shortcuts = ["Mirvane", os.environ["MIRVANE_VERSION"], "Tavri"], ["Shortcuts", "Reload", "Zoom In", "Find"]
        for entry, texts in [("About Mirvane", about), ("Keyboard Shortcuts", shortcuts)]:
            with self.subTest(entry):
                self.click(session, "button", "Main Menu")
                name, index = self.menu_item(session, entry)
                self.assertTrue(press(self.driver.desktop, session, "menu item", name, "Mirvane", index), entry)
                wait_for(lambda: set(texts) <= set(self.labels(session)), 30, f"the window of {entry!r}")
                if texts is about:
                    xdotool(self.display, "key", "Escape")
                    wait_for(lambda: about[1] not in self.labels(session), 30, "the About window to close")
        # The shortcuts window may stay open beside the page, and the program closes with it open.
        self.close(session)

    def test_a_page_that_keeps_the_find_and_shortcuts_keys_gets_them(self):
        self.skip_unless("keyboard")
        session = self.open("?title=Home&keep")
        xdotool(self.display, "key", "ctrl+f", "ctrl+question")
        wait_for(lambda: {"f", "?"} <= set(self.pages.reports("key")), 30, "the keys in the page")
        never(lambda: {"Find in page", "Keyboard Shortcuts"} & set(name for _, name, *_ in self.widgets(session)),
              QUIET, "the find bar or the shortcuts window")
        self.close(session)

if __name__ == "__main__":
    unittest.main(verbosity=2)
