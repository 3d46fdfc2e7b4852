"""Where the Windows page driver's programs run, and how their window is found and closed as a
user's close button would: on Windows through user32, under Wine (the windows preset's tests)
through the watcher in the tests' Wine session."""
import os
import subprocess
import sys

WINDOW_CLASS = "webview"
WINDOW_TITLE = "Mirvane"
WM_CLOSE = 0x0010


def start(command, settings, errors):
    """Starts `command` with the environment variables `settings` on top of this one's, its
    standard error going to the file `errors`."""
    return subprocess.Popen(command, env=dict(os.environ, **settings), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=errors)


class Native:
    """This Windows session's desktop."""

    def __init__(self):
        import ctypes
        from ctypes import wintypes
        self._ctypes = ctypes
        self._wintypes = wintypes
        user32 = ctypes.WinDLL("user32", use_last_error=True)
        user32.FindWindowExW.restype = wintypes.HWND
        user32.FindWindowExW.argtypes = [wintypes.HWND, wintypes.HWND, wintypes.LPCWSTR, wintypes.LPCWSTR]
        user32.GetWindowThreadProcessId.restype = wintypes.DWORD
        user32.GetWindowThreadProcessId.argtypes = [wintypes.HWND, ctypes.POINTER(wintypes.DWORD)]
        user32.IsWindowVisible.argtypes = [wintypes.HWND]
        user32.PostMessageW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM]
        user32.GetClassNameW.argtypes = [wintypes.HWND, wintypes.LPWSTR, ctypes.c_int]
        self.user32 = user32

    @staticmethod
    def path(path):
        """`path` as the program sees it."""
        return os.path.abspath(path)

    @staticmethod
    def launch(command, settings, errors):
        return start(command, settings, errors)

    def windows(self, title=WINDOW_TITLE, window_class=WINDOW_CLASS):
        """The top-level windows of that class and title, with the process each belongs to."""
        found, window = [], None
        while True:
            window = self.user32.FindWindowExW(None, window, window_class, title)
            if not window:
                return found
            process = self._wintypes.DWORD()
            self.user32.GetWindowThreadProcessId(window, self._ctypes.byref(process))
            found.append((window, process.value))

    def find_window(self, process):
        """The visible "Mirvane" window of `process`, or None."""
        return next((window for window, owner in self.windows()
                     if owner == process.pid and self.user32.IsWindowVisible(window)), None)

    def child_class(self, window):
        """The class of the first window inside `window`, or None when it holds none."""
        child = self.user32.FindWindowExW(window, None, None, None)
        if not child:
            return None
        name = self._ctypes.create_unicode_buffer(256)
        self.user32.GetClassNameW(child, name, len(name))
        return name.value

    def close_window(self, window):
        if not self.user32.PostMessageW(window, WM_CLOSE, 0, 0):
            raise AssertionError(f"WM_CLOSE could not be posted: error {self._ctypes.get_last_error()}")


class Wine:
    """A Wine session of the Windows-side tests (tests/wine/session.sh), which is theirs alone
    while a test runs (CTest's resource lock): a window of the class and title is the program's.
    Programs start through envrun, since Wine sets LOCALAPPDATA from the prefix's registry."""

    WINE = "/usr/lib/wine/wine64"

    def __init__(self, session, helpers):
        self.session = session
        self.watcher = os.path.join(helpers, "watcher.exe")
        self.envrun = os.path.join(helpers, "envrun.exe")
        self.wine_run = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine", "wine-run.sh")

    @staticmethod
    def path(path):
        """`path` on Wine's Z: drive, which is the Linux root."""
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def launch(self, command, settings, errors):
        # exec: the process started is Wine's, so that ending it ends envrun, and the program with it.
        program = [self.path(command[0])] + command[1:]
        return start(["sh", "-c", '. "$0" && exec "$@"', os.path.join(self.session, "env"), self.WINE, self.envrun]
                      + [f"{name}={value}" for name, value in settings.items()] + ["--"] + program, settings, errors)

    def _watch(self, command):
        """Runs the watcher in the session; its output, or None when it found no window in 15 s."""
        env = dict(os.environ, MIRVANE_SESSION=self.session)
        done = subprocess.run(["sh", self.wine_run, self.watcher, command, WINDOW_CLASS, WINDOW_TITLE],
                              env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if done.returncode not in (0, 1):
            raise AssertionError(f"the watcher failed with {done.returncode}: {done.stderr}")
        return done.stdout if done.returncode == 0 else None

    def find_window(self, process):
        return self._watch("window") and (WINDOW_CLASS, WINDOW_TITLE)

    def close_window(self, window):
        if self._watch("close") is None:
            raise AssertionError(f"no window {window} to close")


def desktop():
    """The desktop this machine offers the page driver."""
    if sys.platform == "win32":
        return Native()
    return Wine(os.environ["MIRVANE_SESSION"], os.environ["MIRVANE_PAGE_HELPERS"])
