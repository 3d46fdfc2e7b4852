"""The real mirvane program on a private desktop: its window, its folders, its exit status and
its log lines. Offline here, it shows the program's error page for its start address."""
import os
import re
import stat
import subprocess
import unittest

from harness import Desktop, Program, focused_window, visible_windows, xdotool
from waiting import never, wait_for
from x11 import OtherWindow

PROGRAM = os.environ["MIRVANE_PROGRAM"]


class Mirvane(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.stop()

    def start(self, **environment):
        # In the home folder: a relative folder taken at face value would show up there.
        program = Program(self.desktop, [PROGRAM], env=self.desktop.environment(**environment),
                          cwd=environment.get("HOME"))
        self.addCleanup(program.stop)
        return program

    def home(self, name):
        """A home folder of its own for one run, so that each starts without a profile."""
        home = os.path.join(self.desktop.folder, name)
        os.mkdir(home)
        return home

    def mode(self, path):
        return stat.S_IMODE(os.stat(path).st_mode)

    def test_window_folders_and_exit(self):
        home = self.home("plain")
        program = self.start(HOME=home)
        window = program.wait_for_window()
        display = self.desktop.display.name
        self.assertIn("Geometry: 1200x820", xdotool(display, "getwindowgeometry", str(window)))
        properties = subprocess.run(["xprop", "-display", display, "-id", str(window), "WM_CLASS", "_NET_WM_ICON"],
                                    capture_output=True, text=True, check=True).stdout
        self.assertIn('WM_CLASS(STRING) = "org.tavri.Mirvane", "org.tavri.Mirvane"', properties)
        # The window's icon, from the theme beside the program, at the sizes GTK hands the desktop.
        icons = set(re.findall(r"Icon \((\d+) x \1\)", properties))
        self.assertTrue({"16", "32", "48", "128"} <= icons, sorted(icons, key=int))
        for folder in [".local", ".local/share", ".local/share/Mirvane", ".cache", ".cache/Mirvane"]:
            self.assertEqual(self.mode(os.path.join(home, folder)), 0o700, folder)
        self.assertEqual(program.close(), 0)
        self.assertEqual(program.messages(), [])

    def test_folders_follow_the_xdg_rules(self):
        absolute = os.path.join(self.desktop.folder, "elsewhere")
        cases = [
            ("unset", None, None, ".local/share/Mirvane", ".cache/Mirvane"),
            ("empty", "", "", ".local/share/Mirvane", ".cache/Mirvane"),
            ("relative", "data", "cache", ".local/share/Mirvane", ".cache/Mirvane"),
            ("absolute", absolute + "/data", absolute + "/cache", absolute + "/data/Mirvane", absolute + "/cache/Mirvane"),
        ]
        for name, data, cache, profile, cached in cases:
            with self.subTest(name):
                home = self.home(name)
                program = self.start(HOME=home, XDG_DATA_HOME=data, XDG_CACHE_HOME=cache)
                program.wait_for_window()
                self.assertEqual(program.close(), 0)
                for folder in [profile, cached]:
                    path = os.path.join(home, folder)
                    self.assertTrue(os.path.isdir(path), path)
                    self.assertEqual(self.mode(path), 0o700, path)
                self.assertFalse(os.path.exists(os.path.join(home, "data")))

    def test_an_existing_profile_keeps_its_mode(self):
        home = self.home("existing")
        profile = os.path.join(home, ".local", "share", "Mirvane")
        os.makedirs(profile)
        os.chmod(profile, 0o755)
        program = self.start(HOME=home)
        program.wait_for_window()
        self.assertEqual(program.close(), 0)
        self.assertEqual(self.mode(profile), 0o755)

    def test_a_profile_that_cannot_be_created_is_logged_once_and_the_window_still_works(self):
        home = self.home("blocked")
        blocker = os.path.join(home, ".local", "share", "Mirvane")
        os.makedirs(os.path.dirname(blocker))
        open(blocker, "w").close()
        program = self.start(HOME=home)
        program.wait_for_window()
        # The page's process runs (on a session that keeps nothing), and keeps running: its
        # sandbox would end it at once without a profile folder it could reach.
        first = wait_for(program.web_processes, 30, "the page's web process")
        never(lambda: program.web_processes() != first, 3, "the page's web process ending or starting anew")
        self.assertEqual(program.close(), 0)
        self.assertEqual(program.messages(), [f"Cannot create {blocker}: Not a directory"])

    def test_without_a_display_one_line_and_exit_1(self):
        # Neither an X display nor a Wayland one, not even the one libwayland tries unnamed.
        self.assertFalse(os.path.exists(os.path.join(self.desktop.folder, "wayland-0")))
        program = self.start(HOME=self.home("headless"), DISPLAY=None, WAYLAND_DISPLAY=None)
        self.assertEqual(program.wait(), 1)
        self.assertEqual(len(program.messages()), 1, program.stderr())
        self.assertIn("display", program.messages()[0])

    def test_a_second_start_brings_the_running_window_forward_and_ends(self):
        home = self.home("twice")
        display = self.desktop.display.name
        first = self.start(HOME=home)
        first.wait_for_window()
        # GTK maps the window first and gives it the keyboard after: a window taking the focus in
        # between, as on a slow start, would lose it to the starting one.
        wait_for(lambda: focused_window(display) == first.window, 10, "the Mirvane window to have the focus")
        with OtherWindow(display) as other:
            other.focus()
            wait_for(lambda: focused_window(display) == other.window, 10, "the other window to have the focus")
            second = self.start(HOME=home)
            self.assertEqual(second.wait(), 0)
            # The running window comes forward, with the keyboard, and no other window opens.
            wait_for(lambda: focused_window(display) == first.window, 10, "the running window to have the focus")
        self.assertEqual(second.messages(), [])
        self.assertEqual(visible_windows(display), [first.window])
        self.assertIsNone(first.process.poll())
        self.assertEqual(first.close(), 0)


if __name__ == "__main__":
    unittest.main()
