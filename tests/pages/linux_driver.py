"""The Linux edition's driver for the page suite: the page driver (the program's own launch
sequence on a given address) on a private X desktop, with its profile and cache in the given
folder, and the desktop actions a user would take."""
import contextlib
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "linux"))
from harness import Desktop, Program, xdotool  # noqa: E402
from x11 import OtherWindow  # noqa: E402


class Driver:
    def __init__(self, program):
        self.program = program
        self.desktop = Desktop()
        self.display = self.desktop.display.name

    def start(self, url, profile):
        env = self.desktop.environment(XDG_DATA_HOME=os.path.join(profile, "data"),
                                       XDG_CACHE_HOME=os.path.join(profile, "cache"))
        session = Program(self.desktop, [self.program, url], env=env)
        try:
            session.wait_for_window()
        except BaseException:
            session.stop()
            raise
        return session

    def stop(self):
        self.desktop.stop()

    def folder(self, name):
        return os.path.join(self.desktop.folder, name)

    def unavailable(self, action):
        """Nothing: this driver offers every desktop action the page suite asks for."""
        return None

    # What a user does with the keyboard and the mouse.
    def type(self, text):
        xdotool(self.display, "type", "--delay", "20", text)
        xdotool(self.display, "key", "Return")

    def activate(self, session):
        xdotool(self.display, "windowfocus", "--sync", str(session.window))

    @contextlib.contextmanager
    def other_window(self):
        """Another application's window, holding the keyboard focus while the block runs."""
        with OtherWindow(self.display) as other:
            other.focus()
            yield

    def right_click(self, session, x, y):
        xdotool(self.display, "mousemove", "--window", str(session.window), str(x), str(y), "click", "3")

    # What the screen shows.
    def screenshot(self, name):
        path = self.folder(name + ".png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True)
        return path

    def colour_at(self, path, x, y):
        """The colour of a pixel as RRGGBB (the window sits at the origin of a desktop without a manager)."""
        return subprocess.run(["convert", path, "-format", f"%[hex:p{{{x},{y}}}]", "info:"],
                              capture_output=True, text=True, check=True).stdout.strip()[:6]

    def differing_pixels(self, first, second):
        compared = subprocess.run(["compare", "-metric", "AE", first, second, "null:"],
                                  capture_output=True, text=True)
        return int(float(compared.stderr.split()[0]))
