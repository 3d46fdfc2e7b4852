"""The start of the page driver (the program's own launch sequence) on the installed WebView2
Runtime, step by step, on Windows: the runtime the built-in loader is to find, no
WebView2Loader.dll to be found instead, the window, the runtime's view inside it, Navigate (the
page asked of the loopback server) and the exit status on WM_CLOSE. Each step is printed as it
is seen; a failure names its step and shows the program's standard error, where the program
logs each failure with its HRESULT.

usage: startup_check.py PAGE_DRIVER"""
import os
import sys
import time

import runtime_setup
import windows_desktop
from server import PageServer
from windows_driver import Driver, Session

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "linux"))
from waiting import wait_for  # noqa: E402

STEPS = 6


class Failed(Exception):
    pass


def runtime():
    found = []
    for name, version, folder in runtime_setup.registrations():
        print(f"      {name}: pv={version!r} EBWebView={folder!r}")
        if runtime_setup.parse_version(version):
            found.append(f"{version} ({name})")
    if not found:
        raise Failed("no WebView2 Runtime is registered: the built-in loader can only return 80070002")
    return "registered: " + ", ".join(found)


def no_loader_dll(program):
    places = [os.path.dirname(os.path.abspath(program)), os.path.join(os.environ["SystemRoot"], "System32")]
    present = [place for place in places if os.path.exists(os.path.join(place, "WebView2Loader.dll"))]
    if present:
        raise Failed(f"WebView2Loader.dll in {present}: the program would use it, not its built-in loader")
    return "no WebView2Loader.dll beside the program or in System32: the built-in loader is used"


class Start:
    """The page driver on a loopback page, with a profile folder of its own."""

    def __init__(self, program, pages):
        self.driver = Driver(program)
        self.desktop = self.driver.desktop
        self.pages = pages
        self.url = pages.url("plain.html")
        self.profile = self.driver.folder("profile")
        os.makedirs(self.profile)
        self.began = time.monotonic()
        self.session = Session(self.desktop, [program, self.url], {"LOCALAPPDATA": self.profile}, self.driver.root)

    def stop(self):
        self.session.stop()
        self.driver.stop()

    def seconds(self):
        return f"after {time.monotonic() - self.began:.1f} s"

    def running(self):
        """Fails once the program has ended or shows the missing-runtime notice."""
        if self.session.process.poll() is not None:
            raise Failed(f"the page driver ended with exit status {self.session.process.returncode}")
        pid = self.session.process.pid
        if any(owner == pid for _, owner in self.desktop.windows("Mirvane", "#32770")):
            raise Failed("the missing-runtime notice showed: the built-in loader found no runtime")

    def wait(self, found, what):
        def seen():
            self.running()
            return found()
        try:
            return wait_for(seen, 60, what)
        except AssertionError as error:
            raise Failed(str(error)) from None

    def window(self):
        self.session.window = self.wait(lambda: self.desktop.find_window(self.session.process), "the window")
        return f'the "Mirvane" window (class "webview") showed {self.seconds()}'

    def view(self):
        view = self.wait(lambda: self.desktop.child_class(self.session.window), "the runtime's view in the window")
        return f"the runtime's view window (class {view!r}) is in it {self.seconds()}"

    def navigate(self):
        path = self.wait(lambda: self.pages.reports("requested"), f"the engine to ask for {self.url}")[0]
        if not path.startswith("/plain.html?"):
            raise Failed(f"the engine first asked for {path}, not the page")
        return f"the engine asked for {path} {self.seconds()}"

    def close(self):
        status = self.session.close()
        if status != 0:
            raise Failed(f"WM_CLOSE ended the page driver with exit status {status}")
        if self.session.messages():
            raise Failed("the program logged while it ran")
        profile = os.path.join(self.profile, "Mirvane")
        return f"WM_CLOSE gave exit status 0, nothing logged; the runtime's profile is in {profile}: " \
               f"{sorted(os.listdir(profile))}"


def step(number, name, check):
    try:
        print(f"[{number}/{STEPS}] {name}: {check()}", flush=True)
    except (Failed, AssertionError) as failure:
        raise Failed(f"[{number}/{STEPS}] {name}: FAILED: {failure}") from None


def main(program):
    pages = PageServer()
    start = None
    try:
        step(1, "runtime", runtime)
        step(2, "loader", lambda: no_loader_dll(program))
        start = Start(program, pages)
        for number, name in enumerate(["window", "view", "Navigate", "close"], 3):
            step(number, name, getattr(start, name.lower()))
        return 0
    except Failed as failure:
        print(failure, flush=True)
        if start:
            print(f"The program's standard error:\n{start.session.stderr() or '(empty)'}", flush=True)
        return 1
    finally:
        if start:
            start.stop()
        pages.stop()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.rsplit("\n", 1)[-1])
    sys.exit(main(sys.argv[1]))
