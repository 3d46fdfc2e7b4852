"""Runs the Linux edition as a user's desktop would, and leaves the machine alone: a private
display (an Xvfb X display, or a headless Weston compositor where no X display exists), a private
session bus, and home, data and cache folders in a temporary folder."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from waiting import wait_for
from x11 import close_window, display_answers

HERE = os.path.dirname(os.path.abspath(__file__))

LOG_LINE = re.compile(r"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*)")
# GLib's own format, in which the engine's sandboxed web processes (which share the program's
# standard error) write their warnings, each after an empty line: "** (name:pid): WARNING **: ...",
# or with a log domain "(name:pid): Gdk-WARNING **: ..." (on Wayland, GDK's in the web process).
ENGINE_LINE = re.compile(r"(?:\*\* )?\([^()]*:(\d+)\): .*")
# What the engine's processes may write as they end with the program. These displays have no
# GPU, so the engine draws with Mesa's software renderer, whose shader compiler (LLVM) now and then
# stops one of them with a fatal error and an empty line: seen in about one run of the test
# command in ten, each time as the program ended, with status 0. The program's own process could
# not end well after that error, so the lines count against the program unless it did.
ENDING_ENGINE_LINE = re.compile(r"LLVM ERROR: .*")


def descendants(root):
    """(process id, name) of every process below `root`: its children, theirs, and so on."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{entry}/comm") as comm:
                    children.setdefault(int(fields[1]), []).append((int(entry), comm.read().strip()))
            except OSError:
                continue
    found, pending = [], [root]
    while pending:
        for pid, name in children.get(pending.pop(), []):
            pending.append(pid)
            found.append((pid, name))
    return found


class _Server:
    """A display server of the test's own, its messages kept for a failure's message."""

    def describe(self):
        """The display's name and state, for a failure's message."""
        self.log.seek(0)
        state = "running" if self.server.poll() is None else f"ended with {self.server.returncode}"
        return f"{self.name}, {self.program} {state}: {self.log.read().decode(errors='replace').strip()}"

    def stop(self):
        self.server.terminate()
        self.server.wait()


class Display(_Server):
    """An Xvfb display of its own, on the first free number."""

    program = "Xvfb"

    def __init__(self, size="1920x1080"):
        # Servers that others start at the same moment may race ours for a number: keep the
        # display only while our server runs and answers on it.
        for _ in range(10):
            self._start(size)
            if self.server.poll() is None and display_answers(self.name):
                return
            self.stop()
        raise RuntimeError(f"no X display of our own: {self.describe()}")

    def _start(self, size):
        read, write = os.pipe()
        self.log = tempfile.TemporaryFile()
        # -noreset: otherwise the server resets whenever its last client leaves, and a program
        # connecting in that moment is turned away (seen: 17 of 300 connections right after one).
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{size}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=[write], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.log)
        os.close(write)
        with os.fdopen(read) as numbers:
            self.name = ":" + numbers.readline().strip()
        self.environment = {"DISPLAY": self.name}

    def windows(self):
        """The visible "Mirvane" windows."""
        return visible_windows(self.name)


# A top-level window in Weston's scene graph: "View 0 (role xdg_toplevel, PID 42, surface ID 3,
# top-level window 'Mirvane' of org.tavri.Mirvane, 0x55f0...):".
TOPLEVEL = re.compile(r"\s*View \d+ \(role xdg_toplevel, PID (\d+), surface ID \d+, top-level window '(.*)' of (.*), "
                      r"0x[0-9a-f]+\):")


class Weston(_Server):
    """A headless Wayland compositor of its own, its socket in the desktop's runtime folder. Named
    otherwise than libwayland's default (wayland-0), so that only a program told its name finds it."""

    program = "Weston"

    def __init__(self, folder, size="1920x1080"):
        width, height = size.split("x")
        self.name = "mirvane-weston"
        self.folder = folder
        self.environment = {"WAYLAND_DISPLAY": self.name}
        self.log = tempfile.TemporaryFile()
        # --debug lets a client read the scene graph (weston-debug): how the tests see the windows.
        self.server = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", f"--socket={self.name}", f"--width={width}",
             f"--height={height}", "--debug"],
            env=self._client_environment(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.log)
        try:
            wait_for(lambda: os.path.exists(os.path.join(folder, self.name)) or self.server.poll() is not None,
                     30, "Weston's socket")
            if self.server.poll() is not None:
                raise RuntimeError(f"no Wayland compositor of our own: {self.describe()}")
        except BaseException:
            self.stop()
            raise

    def _client_environment(self):
        env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        return dict(env, XDG_RUNTIME_DIR=self.folder, **self.environment)

    def windows(self):
        """The "Mirvane" windows on the compositor: (process id, title, application id) of each."""
        graph = subprocess.run(["weston-debug", "scene-graph"], env=self._client_environment(),
                               capture_output=True, text=True, check=True).stdout
        return [(int(match[1]), match[2], match[3]) for match in map(TOPLEVEL.fullmatch, graph.splitlines())
                if match and match[2] == "Mirvane"]


class SessionBus:
    """A private D-Bus session bus, as a desktop session has, with its own chatter kept apart."""

    def __init__(self, folder, env):
        self.log = open(os.path.join(folder, "dbus.log"), "w")
        # At $XDG_RUNTIME_DIR/bus, where a desktop session keeps it (and WebKit's sandbox looks).
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                        f"--address=unix:path={folder}/bus"],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.log, text=True,
                                       env=env)
        self.address = self.daemon.stdout.readline().strip()

    def stop(self):
        self.daemon.terminate()
        self.daemon.wait()
        self.log.close()


class SettingsPortal:
    """The desktop's Settings portal on the session bus of `env`, telling the colour scheme that
    GNOME's Dark Style setting has in the GSettings of `env`, as a GNOME session's portal does:
    where libadwaita takes the style from (1.7 from nowhere else). It takes the portal's name over
    from an earlier one, which then ends; it ends itself with `stop`."""

    def __init__(self, env):
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "settingsportal.py")], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline() != "ready\n":
            raise AssertionError(f"the settings portal stand-in ended with {self.process.wait()}")

    def stop(self):
        self.process.stdin.close()
        self.process.wait()


class Desktop:
    """A display (X11, or Wayland with no X display at all), a session bus and a user whose
    folders are all temporary."""

    def __init__(self, size="1920x1080", wayland=False):
        self.folder = tempfile.mkdtemp(prefix="mirvane-test-")
        self.home = os.path.join(self.folder, "home")
        os.mkdir(self.home)
        self.display = Weston(self.folder, size) if wayland else Display(size)
        # Services the bus starts (the accessibility bus among them) live on this desktop too.
        self.bus = None
        self.bus = SessionBus(self.folder, self.environment())

    def environment(self, **changes):
        """The environment of a program run on this desktop; a value of None unsets it."""
        # GTK picks its backend from the display named here alone; the host speaks English,
        # whatever language the machine's user reads.
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("XDG_", "WAYLAND_")) and key not in ("DISPLAY", "GDK_BACKEND", "LANGUAGE")}
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.folder, LC_ALL="C.UTF-8", **self.display.environment)
        if self.bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        for key, value in changes.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def stop(self):
        self.bus.stop()
        self.display.stop()
        # The engine's processes end with the program, but not always before this.
        for _ in range(50):
            shutil.rmtree(self.folder, ignore_errors=True)
            if not os.path.exists(self.folder):
                break
            time.sleep(0.1)


def visible_windows(display, title="^Mirvane$"):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                           env=dict(os.environ, DISPLAY=display), capture_output=True, text=True)
    return [int(window) for window in found.stdout.split()]


def xdotool(display, *arguments):
    return subprocess.run(["xdotool", *arguments], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, check=True).stdout


class Program:
    """One run of a program on a desktop; its standard error goes to a file."""

    def __init__(self, desktop, command, env=None, cwd=None):
        self.desktop = desktop
        self.errors = tempfile.NamedTemporaryFile(dir=desktop.folder, prefix="stderr-", delete=False)
        self.process = subprocess.Popen(command, env=env if env is not None else desktop.environment(), cwd=cwd,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.errors)
        self.window = None

    def wait_for_window(self, timeout=30):
        def shown():
            if self.process.poll() is not None:
                raise AssertionError(f"the program ended with {self.process.returncode}: {self.stderr()}"
                                     f"(display {self.desktop.display.describe()})")
            windows = self.desktop.display.windows()
            return windows[0] if len(windows) == 1 else None
        self.window = wait_for(shown, timeout, "the Mirvane window")
        return self.window

    def close(self, timeout=30):
        """Closes the window as the window manager's close button would; returns the exit status."""
        close_window(self.desktop.display.name, self.window)
        return self.wait(timeout)

    def wait(self, timeout=30):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError(f"the program did not end within {timeout} s")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def stderr(self):
        with open(self.errors.name, encoding="utf-8", errors="replace") as errors:
            return errors.read()

    def stderr_lines(self):
        """The lines of standard error, but for those the engine's processes may write as they end
        with a program that has ended well."""
        lines = self.stderr().splitlines()
        if self.process.poll() != 0:
            return lines
        kept, ending = [], False
        for line in lines:
            ending = bool(ENDING_ENGINE_LINE.fullmatch(line)) or (ending and line == "")
            if not ending:
                kept.append(line)
        return kept

    def messages(self):
        """The messages of the program's log lines. Any other line fails the test, but for the
        warnings of other processes (the engine's) in GLib's format and what they write as they
        end (`stderr_lines`)."""
        found = []
        lines = self.stderr_lines()
        for at, line in enumerate(lines):
            match = LOG_LINE.fullmatch(line)
            if match:
                found.append(match.group(1))
                continue
            engine = ENGINE_LINE.fullmatch(line) or (line == "" and at + 1 < len(lines) and
                                                     ENGINE_LINE.fullmatch(lines[at + 1]))
            if not engine or int(engine.group(1)) == self.process.pid:
                raise AssertionError(f"a line on standard error is not a log line: {line!r} in:\n{self.stderr()}")
        return found

    def log_messages(self):
        """The messages of the program's log lines, whatever else standard error holds."""
        return [match.group(1) for match in map(LOG_LINE.fullmatch, self.stderr().splitlines()) if match]

    def web_processes(self):
        """The process ids of the program's web content processes."""
        return [pid for pid, name in descendants(self.process.pid) if name.startswith("WebKitWebProces")]

    def kill_web_process(self):
        """Ends the page's web process as a crash would."""
        processes = wait_for(self.web_processes, 10, "a web process")
        for pid in processes:
            os.kill(pid, signal.SIGKILL)


def focused_window(display):
    """The X window that has the keyboard focus."""
    return int(xdotool(display, "getwindowfocus", "-f"))
