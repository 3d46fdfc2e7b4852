"""New windows a page opens (window.open, target=_blank links) as popups of the program, and
the program ending by signal as by its window's close button: the page driver (the program's
own launch sequence) on pages served on the loopback address, on a private desktop."""
import os
import re
import signal
import unittest

from drivertest import DriverTest
from harness import visible_windows, xdotool
from waiting import wait_for


class Popups(DriverTest):
    maxDiff = None
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "www", "popups")

    def click(self, window, x, y):
        xdotool(self.display, "mousemove", "--window", str(window), str(x), str(y), "click", "1")

    def popup(self, title):
        """The one visible window titled `title`, once it is there."""
        pattern = "^" + re.escape(title) + "$"
        return wait_for(lambda: (lambda found: found[0] if len(found) == 1 else None)(
            visible_windows(self.display, pattern)), 30, f"the window {title!r}")

    def gone(self, title):
        pattern = "^" + re.escape(title) + "$"
        wait_for(lambda: not visible_windows(self.display, pattern), 30, f"the window {title!r} to go")

    def geometry(self, window):
        return re.search(r"Geometry: (\d+x\d+)", xdotool(self.display, "getwindowgeometry", str(window))).group(1)

    def test_a_click_opens_a_popup_of_the_other_origin_that_talks_to_its_opener_but_never_to_the_host(self):
        program = self.open("opener.html")
        self.pages.report("ready")
        # Below the popup, which opens at the desktop's top left corner as the main window did.
        self.click(program.window, 900, 700)
        self.assertTrue(self.pages.report("opened"))
        self.pages.report("shown")
        popup = self.popup(self.pages.other_origin + " \u2014 Sign in")
        self.assertEqual(self.geometry(popup), "500x400")
        self.click(popup, 250, 200)
        self.assertEqual(self.pages.report("heard"), {"data": "signed in", "fromPopup": True})
        # The popup heard its opener, and nothing from the host: no echo, no reply. Its page has
        # the window but for the header bar (and the frame GTK draws where no compositor runs).
        heard = self.pages.report("popup")
        self.assertEqual({key: heard.pop(key) for key in ["reply", "echoes", "replies"]},
                         {"reply": "welcome", "echoes": [], "replies": []})
        self.assertTrue(488 <= heard["innerWidth"] <= 500 and 400 - 60 - 12 <= heard["innerHeight"] <= 400 - 30, heard)
        self.gone(self.pages.other_origin + " \u2014 Sign in")
        # The main page's own request is still echoed and answered, and no echo of the popup's came.
        self.assertEqual(self.pages.report("main"), {"echoes": ['{"id":1,"method":"main"}'], "reply": None})
        self.assertEqual(program.close(), 0)
        self.assertEqual(program.messages(), [])

    def test_a_popup_titled_with_a_megabyte_gets_a_title_of_a_line_with_its_origin_first(self):
        program = self.open("longtitle.html")
        self.pages.report("ready")
        self.click(program.window, 900, 700)
        self.assertEqual(self.pages.report("titled"), 1 << 20)
        pattern = "^" + re.escape(self.pages.origin + " \u2014 ") + "T+\u2026$"
        popup = wait_for(lambda: visible_windows(self.display, pattern), 30, "the popup with its title cut")[0]
        title = xdotool(self.display, "getwindowname", str(popup)).strip()
        self.assertLessEqual(len(title.encode()), 1100)
        self.assertEqual(program.close(), 0)
        self.assertEqual(program.messages(), [])

    def test_a_link_to_a_new_window_shares_the_cookies_and_closing_the_main_window_ends_all(self):
        program = self.open("link.html")
        self.pages.report("ready")
        self.click(program.window, 900, 700)
        self.assertEqual(self.pages.report("cookie"), "session=main")
        window = self.popup(self.pages.origin + " \u2014 Account")
        self.assertEqual(self.geometry(window), "800x600", program.stderr())
        # The program ends only once no window of its own is left.
        self.assertEqual(program.close(), 0)
        self.assertEqual(program.messages(), [])

    def test_a_signal_to_end_closes_the_program_as_its_window_and_keeps_what_the_page_stored(self):
        ignoring_interrupts = ["sh", "-c", "trap '' INT; exec \"$0\" \"$@\""]
        cases = [("SIGTERM", signal.SIGTERM, ()), ("SIGINT", signal.SIGINT, ()), ("SIGHUP", signal.SIGHUP, ()),
                 # as a shell script starts a program in the background
                 ("SIGINT ignored at start", signal.SIGINT, ignoring_interrupts)]
        for name, number, command in cases:
            with self.subTest(name):
                profile = "signal " + name
                writer = self.open("store.html?step=write", profile, command)
                self.assertEqual(self.pages.report("write"), "yes")
                writer.process.send_signal(number)
                self.assertEqual(writer.wait(), 0, writer.stderr())
                self.assertEqual(writer.messages(), [])
                reader = self.open("store.html?step=read", profile)
                self.assertEqual(self.pages.report("read"), "yes")
                self.assertEqual(reader.close(), 0)
                self.pages.forget()


if __name__ == "__main__":
    unittest.main()
