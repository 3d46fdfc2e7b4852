"""The Linux edition's driver for the page suite: the page driver (the program's own launch
sequence on a given address) on a private desktop, with its profile and cache in the given
folder, and the desktop actions a user would take.

The desktop is an X display (Xvfb), or with MIRVANE_PAGE_DISPLAY=wayland a headless Weston
compositor and no X display at all. Nothing outside a Wayland compositor can type into a window,
move the focus, click or take a screenshot: the cases needing these are skipped there, and a
session ends by SIGTERM, as at logout, since no one outside can press its close button."""
import contextlib
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "linux"))
from harness import Desktop, Program, xdotool  # noqa: E402
from x11 import OtherWindow  # noqa: E402

WAYLAND = os.environ.get("MIRVANE_PAGE_DISPLAY") == "wayland"

# Why the desktop actions some cases need cannot be taken on Wayland.
UNAVAILABLE_ON_WAYLAND = {
    "keyboard": "under Wayland nothing outside the compositor can type into a window or move the keyboard focus",
    "screen": "under Wayland nothing outside the compositor can click into a window or take a screenshot",
}


SEATLESS = "Warning: Gdk: gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed"


class WaylandSession(Program):
    def wait_for_window(self, timeout=30):
        """Waits for the window on the compositor, and checks that the program reached it as a
        Wayland client of its own choice: no X display and no backend forced on it."""
        window = super().wait_for_window(timeout)
        with open(f"/proc/{self.process.pid}/environ", "rb") as environ:
            names = {entry.split(b"=", 1)[0].decode() for entry in environ.read().split(b"\0") if entry}
        forced = sorted(names & {"DISPLAY", "GDK_BACKEND"})
        if window[0] != self.process.pid or forced:
            raise AssertionError(f"the window {window} is not the program's ({self.process.pid}) on Wayland alone: "
                                 f"its environment sets {forced}")
        return window

    def close(self, timeout=30):
        """Ends the program with SIGTERM; returns the exit status."""
        self.process.send_signal(signal.SIGTERM)
        return self.wait(timeout)

    def messages(self):
        """The program's log messages, but for the one the engine writes on a compositor without
        a seat (no keyboard, no pointer), as the headless one is; every desktop has a seat."""
        return [message for message in super().messages() if message != SEATLESS]


class Driver:
    def __init__(self, program):
        self.program = program
        self.desktop = Desktop(wayland=WAYLAND)
        self.display = self.desktop.display.name

    def start(self, url, profile, prefix=(), **environment):
        """The page driver on `url` with its data and cache in `profile`, once its window shows.
        `prefix`: a command that execs it (its process stays the one started); `environment`:
        variables set for it besides the desktop's (None unsets one)."""
        env = self.desktop.environment(XDG_DATA_HOME=os.path.join(profile, "data"),
                                       XDG_CACHE_HOME=os.path.join(profile, "cache"), **environment)
        session = (WaylandSession if WAYLAND else Program)(self.desktop, [*prefix, self.program, url], env=env)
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
        """Why `action` cannot be taken on this desktop; None on X, which offers every one."""
        return UNAVAILABLE_ON_WAYLAND.get(action) if WAYLAND else None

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
