"""The demo as its users see it: the demo build (build/demo) on the demo server, on a private
desktop (Xvfb, session bus, temporary home) in the real engine."""
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "linux"))
sys.path.insert(0, os.path.join(SOURCE, "demo"))
from harness import Desktop, Program, xdotool  # noqa: E402
from serve import DEMO, DemoServer  # noqa: E402
from waiting import never, wait_for  # noqa: E402
from x11 import viewable_windows  # noqa: E402

# The left half of the window's lower part (the window sits at the desktop's origin).
INSPECTOR_AREA = "550x250+0+560"
DEMO_PORT = 47810  # the one scripts/run.sh asks for, so that build/demo need not change


def run(command, timeout=900, **options):
    done = subprocess.run(command, cwd=SOURCE, capture_output=True, text=True, timeout=timeout, **options)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} ended with {done.returncode}:\n{done.stdout}{done.stderr}")
    return done


class Server:
    """The demo server on a thread of the test; the tour's reports arrive in `reports`."""

    def __init__(self, folder=DEMO):
        self.reports = queue.Queue()
        self.server = DemoServer(DEMO_PORT, tour=True, on_report=self.reports.put, folder=folder)
        self.server.RequestHandlerClass.log_message = lambda *arguments: None
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.address = self.server.origin + "/"

    def tour(self, timeout=120):
        try:
            return self.reports.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"the page did not report its tour within {timeout} s")

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def demo_program(server):
    """build/demo's mirvane with its start address at `server`, configured and built as
    scripts/run.sh does it."""
    run(["cmake", "--preset", "demo", f"-DMIRVANE_APP_ADDRESS={server.address}"])
    run(["cmake", "--build", "--preset", "demo", "-j", str(os.cpu_count()), "--target", "mirvane"])
    return os.path.join(SOURCE, "build", "demo", "bin", "mirvane")


def check_tour(test, report):
    test.assertNotIn("error", report)
    test.assertEqual({key: report[key] for key in ("page", "inMirvane", "echo", "reply")},
                     {"page": "Mirvane demo", "inMirvane": True, "echo": "Hello, Mirvane", "reply": None})
    # The engine rounds a page's clock (against timing attacks) more coarsely than a quick round
    # trip takes on a fast machine: 0 is a round trip measured, as long as one was.
    test.assertGreaterEqual(report["roundTripMs"], 0)
    test.assertEqual(report["burst"]["count"], 1000)  # every one of the 1,000 answered with null
    test.assertGreater(report["burst"]["rate"], 0)


class DemoTest(unittest.TestCase):
    folder = DEMO

    def setUp(self):
        self.server = Server(self.folder)
        self.addCleanup(self.server.stop)
        self.desktop = Desktop()
        self.addCleanup(self.desktop.stop)

    def start(self, command):
        session = Program(self.desktop, command)
        self.addCleanup(session.stop)
        session.wait_for_window(60)
        return session


class Tour(DemoTest):
    def test_the_demo_build_shows_the_demo_and_tours_it(self):
        session = self.start([demo_program(self.server)])
        check_tour(self, self.server.tour())
        self.assertEqual(session.close(), 0)
        self.assertEqual(session.messages(), [])


class DeveloperTools(DemoTest):
    """Right-click on the page: the engine's menu, whose last item opens the inspector, in the
    demo build; nothing in the program's default build (the page driver of this build). The menu
    is a window of its own on the display, which a repaint of the page never makes."""

    def screenshot(self, name):
        path = os.path.join(self.desktop.folder, name + ".png")
        subprocess.run(["import", "-display", self.desktop.display.name, "-window", "root", path], check=True)
        return path

    def differs(self, first, second, region):
        """Whether two screenshots differ in `region` ("WxH+X+Y")."""
        first, second = (self.crop(path, region) for path in (first, second))
        compared = subprocess.run(["compare", "-metric", "AE", first, second, "null:"],
                                  capture_output=True, text=True)
        return int(float(compared.stderr.split()[0])) > 0

    def crop(self, path, region):
        cropped = path[:-4] + "-part.png"
        subprocess.run(["convert", path, "-crop", region, "+repage", cropped], check=True)
        return cropped

    def windows(self):
        return set(viewable_windows(self.desktop.display.name))

    def right_click(self, session):
        """Right-clicks the page once it has done what it does by itself; returns the windows on
        screen before."""
        self.server.tour()
        xdotool(self.desktop.display.name, "mousemove", "--window", str(session.window), "600", "790")
        before = self.windows()
        xdotool(self.desktop.display.name, "click", "3")
        return before

    def test_the_demo_build_has_the_context_menu_and_inspector(self):
        session = self.start([demo_program(self.server)])
        windows = self.right_click(session)
        menu = wait_for(lambda: self.windows() - windows, 30, "the context menu's window")
        # Its last item, "Inspect Element" (mnemonic E), closes the menu and opens the inspector:
        # docked across the lower part of the window, where the menu (right of the click) does not
        # reach, or in a window of its own, as WebKit chooses.
        shown = self.screenshot("menu")
        xdotool(self.desktop.display.name, "key", "e")
        wait_for(lambda: not self.windows() & menu, 30, "the menu to close")
        wait_for(lambda: self.windows() - windows - menu or
                 self.differs(shown, self.screenshot("inspector"), INSPECTOR_AREA), 60, "the inspector")
        self.assertEqual(session.close(), 0)

    def test_the_default_build_has_neither(self):
        session = self.start([os.environ["MIRVANE_PAGE_DRIVER"], self.server.address])
        windows = self.right_click(session)
        # The menu shows within a second on this machine's busiest runs; watch far longer.
        never(lambda: self.windows() - windows, 10, "a context menu")
        # Nor does the inspector's mnemonic open anything: no window, and the page, long drawn
        # by now, keeps the window's lower part.
        page = self.screenshot("page")
        xdotool(self.desktop.display.name, "key", "e")
        never(lambda: self.windows() - windows or self.differs(page, self.screenshot("no-inspector"), INSPECTOR_AREA),
              10, "a window or the inspector")
        self.assertEqual(session.close(), 0)


def documented_helper():
    """The `call` helper as the page API's document gives it."""
    with open(os.path.join(SOURCE, "docs", "page-api.md"), encoding="utf-8") as document:
        blocks = re.findall(r"```js\n(.*?)```", document.read(), re.S)
    helpers = [block for block in blocks if "function call(" in block]
    if len(helpers) != 1:
        raise AssertionError(f"docs/page-api.md has {len(helpers)} blocks defining call()")
    return helpers[0]


class PageApiHelper(DemoTest):
    """The demo page with its own helper replaced by the page API document's."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="mirvane-demo-")
        self.addCleanup(shutil.rmtree, self.folder)
        shutil.copytree(DEMO, self.folder, dirs_exist_ok=True)
        with open(os.path.join(self.folder, "bridge.js"), "w", encoding="utf-8") as bridge:
            bridge.write(documented_helper())
        super().setUp()

    def test_the_documented_helper_carries_the_tour(self):
        self.start([demo_program(self.server)])
        check_tour(self, self.server.tour())


class RunScript(unittest.TestCase):
    def test_without_a_display_it_tours_the_demo_and_saves_a_screenshot(self):
        home = tempfile.mkdtemp(prefix="mirvane-run-home-")
        self.addCleanup(shutil.rmtree, home, True)
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("XDG_", "WAYLAND_", "DBUS_")) and key != "DISPLAY"}
        env["HOME"] = home
        shot = os.path.join(SOURCE, "build", "run", "screenshot-demo.png")
        started = time.time()
        done = run(["scripts/run.sh"], env=env)
        output = done.stdout + done.stderr
        self.assertIn(f"Screenshot: {shot}", done.stdout)
        self.assertGreater(os.path.getmtime(shot), started)
        self.assertRegex(done.stdout, r"Tour: echo of \"Hello, Mirvane\", reply null in [\d.]+ ms, "
                                      r"1,000 requests at [\d,]+ a second")
        self.assertIn("Mirvane exited with status 0.", done.stdout)
        self.assertTrue(done.stdout.rstrip().endswith("(empty)"), f"the program logged something:\n{output}")
        self.assertNotRegex(output.lower(), r"warn|error|fail|critical|unable|can't|cannot")
        size = subprocess.run(["identify", "-format", "%w %h %k", shot], capture_output=True, text=True, check=True)
        width, height, colours = map(int, size.stdout.split())
        # The 1200 x 820 window, whose title bar is its own header bar: the window manager draws
        # no frame around it.
        self.assertEqual((width, height), (1200, 820))
        self.assertGreater(colours, 500)  # a page, a frame and text, not an empty screen


if __name__ == "__main__":
    unittest.main()
