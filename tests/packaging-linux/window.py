"""Runs an installed Mirvane on a private desktop and checks its window as a desktop sees it:
the title, WM_CLASS and application id that the desktop entry names, and an icon in
_NET_WM_ICON. Closes it as a window manager's close button does and expects exit status 0."""
import configparser
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "linux"))
from harness import Desktop, Program  # noqa: E402

APP_ID = "org.tavri.Mirvane"
SYSTEM_DATA_DIRS = ("/usr/local/share", "/usr/share")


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


def check_window(program, keys):
    """The problems with the running program's window, measured against the desktop entry's `keys`."""
    try:
        window = program.wait_for_window(90)
    except AssertionError as error:
        return [f"no visible window titled Mirvane: {error}"]
    seen = window_properties(program.desktop.display.name, window)
    print(f"window {window:#x}: WM_NAME {seen.get('WM_NAME')}, WM_CLASS {seen.get('WM_CLASS')}, "
          f"_GTK_APPLICATION_ID {seen.get('_GTK_APPLICATION_ID')}, icon sizes {seen['_NET_WM_ICON']}")
    expected = {"WM_NAME": [keys.get("Name")], "WM_CLASS": [keys.get("StartupWMClass")] * 2,
                "_GTK_APPLICATION_ID": [APP_ID]}
    problems = [f"{name} is {seen.get(name)}, the desktop entry says {value}"
                for name, value in expected.items() if seen.get(name) != value]
    if not seen["_NET_WM_ICON"]:
        problems.append("the window has no icon (_NET_WM_ICON)")
    try:
        status = program.close()
        if status != 0:
            problems.append(f"exit status {status} after closing, expected 0")
    except AssertionError as error:
        problems.append(str(error))
    return problems


def run_installed(root, home, log):
    """Runs root/usr/bin/mirvane as a user whose home is `home`; returns the problems seen."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(root / f"usr/share/applications/{APP_ID}.desktop")
    keys = entry["Desktop Entry"] if entry.has_section("Desktop Entry") else {}
    elsewhere = icons_outside(root, home)
    if elsewhere:
        return [f"the icon is also installed at {', '.join(elsewhere)}: where the program found it cannot be told"]
    desktop = Desktop()
    program = None
    try:
        env = desktop.environment(HOME=str(home), PATH="/usr/bin:/bin", XDG_DATA_DIRS=":".join(SYSTEM_DATA_DIRS))
        program = Program(desktop, [str(root / "usr/bin/mirvane")], env=env)
        problems = check_window(program, keys)
    finally:
        if program:
            program.stop()
            Path(log).write_text(program.stderr())
        desktop.stop()
    if problems:
        problems.append("program output:\n" + Path(log).read_text())
    return problems
