"""Runs an installed Mirvane under a display, session bus and folders of its own, and checks its
window as a desktop sees it: the title, WM_CLASS and application id that the desktop entry
names, and an icon in _NET_WM_ICON. Closes it as a window manager's close button does and
expects exit status 0."""
import configparser
import ctypes
import ctypes.util
import os
import re
import signal
import subprocess
import time
from pathlib import Path

APP_ID = "org.tavri.Mirvane"
SYSTEM_DATA_DIRS = ("/usr/local/share", "/usr/share")


def start_display():
    """An Xvfb on a free display number: (process, ':N')."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as numbers:
        number = numbers.readline().strip()
    if not number:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


def ask_to_close(display_name, window):
    """Sends the window a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW."""
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError(f"cannot open display {display_name}")
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = window
    event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", False)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", False)
    sent = x11.XSendEvent(display, window, False, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)
    if not sent:
        raise RuntimeError("sending WM_DELETE_WINDOW failed")


def find_window(display, program, seconds):
    """The visible window titled Mirvane, once there; None if the program ends or time runs out."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and program.poll() is None:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Mirvane$"],
                               env={**os.environ, "DISPLAY": display}, capture_output=True, text=True)
        if found.stdout.split():
            return int(found.stdout.split()[0])
        time.sleep(0.25)
    return None


def window_properties(display, window):
    """{property: [string values]} for the title and identity, and the icon sizes as 'WxH'."""
    def xprop(*names):
        return subprocess.run(["xprop", "-display", display, "-notype", "-id", str(window), *names],
                              capture_output=True, text=True, check=True).stdout
    values = {name: re.findall(r'"([^"]*)"', value)
              for name, value in re.findall(r"^(\w+) = (.*)$", xprop("WM_NAME", "WM_CLASS", "_GTK_APPLICATION_ID"),
                                            re.MULTILINE)}
    # Only the sizes: the property itself is every pixel of every image.
    values["_NET_WM_ICON"] = [f"{w}x{h}" for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", xprop("_NET_WM_ICON"))]
    return values


def icons_outside(root, home):
    """Copies of the icon in theme folders other than the installed root's."""
    folders = [home / ".icons", home / ".local/share/icons", *(Path(d) / "icons" for d in SYSTEM_DATA_DIRS)]
    return [str(path) for folder in folders if folder.is_dir() for path in folder.rglob(f"{APP_ID}.*")]


def end_group(program, seconds=10):
    """Waits for the processes the run started (the engine's helpers end after the program),
    then ends any left."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            os.killpg(program.pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.2)
    os.killpg(program.pid, signal.SIGKILL)


def run_installed(root, home, log):
    """Runs root/usr/bin/mirvane as a user whose home is `home`; returns the problems seen."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(root / f"usr/share/applications/{APP_ID}.desktop")
    keys = entry["Desktop Entry"] if entry.has_section("Desktop Entry") else {}
    elsewhere = icons_outside(root, home)
    if elsewhere:
        return [f"the icon is also installed at {', '.join(elsewhere)}: where the program found it cannot be told"]
    runtime = home.parent / "runtime"
    runtime.mkdir(mode=0o700, exist_ok=True)
    xvfb, display = start_display()
    environment = {"PATH": "/usr/bin:/bin", "HOME": str(home), "XDG_RUNTIME_DIR": str(runtime),
                   "XDG_DATA_DIRS": ":".join(SYSTEM_DATA_DIRS), "DISPLAY": display, "LANG": "C.UTF-8",
                   "GTK_A11Y": "none"}
    problems = []
    with open(log, "w") as output:
        # Its own session bus, as a desktop session has, so that GTK publishes the application id.
        program = subprocess.Popen(["dbus-run-session", "--", str(root / "usr/bin/mirvane")], env=environment,
                                   stdout=output, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        window = find_window(display, program, 90)
        if window is None:
            problems.append(f"no visible window titled Mirvane (program status {program.poll()})")
        else:
            seen = window_properties(display, window)
            print(f"window {window:#x}: WM_NAME {seen.get('WM_NAME')}, WM_CLASS {seen.get('WM_CLASS')}, "
                  f"_GTK_APPLICATION_ID {seen.get('_GTK_APPLICATION_ID')}, icon sizes {seen['_NET_WM_ICON']}")
            expected = {"WM_NAME": [keys.get("Name")], "WM_CLASS": [keys.get("StartupWMClass")] * 2,
                        "_GTK_APPLICATION_ID": [APP_ID]}
            problems += [f"{name} is {seen.get(name)}, the desktop entry says {value}"
                         for name, value in expected.items() if seen.get(name) != value]
            if not seen["_NET_WM_ICON"]:
                problems.append("the window has no icon (_NET_WM_ICON)")
            ask_to_close(display, window)
        status = program.wait(30)
        if status != 0:
            problems.append(f"exit status {status} after closing, expected 0")
    except subprocess.TimeoutExpired:
        problems.append("the program did not end within 30 s of being asked to close")
    finally:
        end_group(program, 0 if program.poll() is None else 10)
        xvfb.terminate()
        xvfb.wait()
    if problems:
        problems.append("program output:\n" + Path(log).read_text())
    return problems
