"""The desktop's light or dark style, in the real engine through the program's own launch
sequence (the page driver): GNOME's Dark Style preference, given to the program alone through a
private GSettings backend (a key file) and the desktop's Settings portal that tells it, reaches
the page's `prefers-color-scheme` and the host's prompt, and a change of the preference while
the program runs reaches the page at once, both ways. The error page's style: test_errorpage.py."""
import os
import subprocess
import unittest

from drivertest import DriverTest
from harness import SettingsPortal, visible_windows, xdotool
from waiting import wait_for

HERE = os.path.dirname(os.path.abspath(__file__))


class Style(DriverTest):
    folder = os.path.join(HERE, "www", "style")

    def start(self, scheme):
        """The page driver with the desktop's colour scheme `scheme` in a key file of its own, told by
        the desktop's portal; returns the session and a function that changes the scheme while it runs."""
        config = self.driver.folder(f"config-{self.id().rsplit('.', 1)[1]}-{scheme}")
        settings = os.path.join(config, "glib-2.0", "settings")
        os.makedirs(settings, exist_ok=True)

        def choose(scheme):
            # Written whole under another name and renamed, as GSettings writes it.
            with open(os.path.join(settings, "keyfile.new"), "w") as keyfile:
                keyfile.write(f"[org/gnome/desktop/interface]\ncolor-scheme='{scheme}'\n")
            os.replace(os.path.join(settings, "keyfile.new"), os.path.join(settings, "keyfile"))
        choose(scheme)
        style = dict(GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=config)
        self.addCleanup(SettingsPortal(self.driver.desktop.environment(**style)).stop)
        session = self.driver.start(self.pages.url("scheme.html"), self.driver.folder(os.path.basename(config)),
                                    **style)
        self.addCleanup(session.stop)
        return session, choose

    def brightness(self, window):
        """The mean brightness (0 black to 1 white) of `window` on screen once it is drawn: until
        then its place shows what lies below, all of one colour, where a drawn dialog has words."""
        geometry = xdotool(self.display, "getwindowgeometry", str(window))
        x, y = map(int, geometry.split("Position: ")[1].split()[0].split(","))
        width, height = map(int, geometry.split("Geometry: ")[1].split()[0].split("x"))
        shot = self.driver.screenshot(f"window-{window}")
        mean, deviation = map(float, subprocess.run(
            ["convert", shot, "-crop", f"{width}x{height}+{x}+{y}", "-colorspace", "Gray", "-format",
             "%[fx:mean] %[fx:standard_deviation]", "info:"], capture_output=True, text=True, check=True).stdout.split())
        return mean if deviation > 0.05 else None

    def settled_brightness(self, window):
        """The brightness of `window` once two pictures of it in a row agree: one taken while
        the window is being drawn (measured: halfway between the light and the dark) can hold
        what is drawn beside what is not yet."""
        readings = [None]

        def settled():
            readings.append(self.brightness(window))
            last, before = readings[-1], readings[-2]
            return last if last is not None and before is not None and abs(last - before) < 0.02 else None
        return wait_for(settled, 30, "the window drawn and settled")

    def test_the_page_and_the_prompt_follow_the_desktops_style(self):
        for scheme, dark in [("prefer-dark", True), ("default", False)]:
            with self.subTest(scheme):
                self.pages.forget()
                session, _ = self.start(scheme)
                try:
                    self.assertIs(self.pages.report("dark"), dark)
                    xdotool(self.display, "mousemove", "--window", str(session.window), "300", "300", "click", "1")
                    prompt = wait_for(lambda: visible_windows(self.display, "^Permission Request$"), 30,
                                      "the prompt")[0]
                    brightness = self.settled_brightness(prompt)
                    if dark:
                        self.assertLess(brightness, 0.35, "a dark prompt")
                    else:
                        self.assertGreater(brightness, 0.65, "a light prompt")
                finally:
                    session.stop()  # before the next case starts, also when this one failed

    def test_a_change_of_style_reaches_the_running_page_both_ways(self):
        session, choose = self.start("default")
        self.assertIs(self.pages.report("dark"), False)
        for count, (scheme, dark) in enumerate([("prefer-dark", True), ("default", False)], start=2):
            choose(scheme)
            self.assertIs(self.pages.report("dark", timeout=15, count=count), dark, scheme)
        self.close(session)


if __name__ == "__main__":
    unittest.main()
