"""The WebView2 Runtime on a Windows machine as the program's built-in loader finds it: the
registrations it reads, in its order, each `pv` naming a runtime when it is four decimal parts
above 0.0.0.0 (browserwindow/win32/runtimesearch.h).

CI runs it on its Windows runner before the tests that need the runtime: it prints the
registrations and, when none names a runtime or the first that does is older than the version
the program is written for, installs the Evergreen runtime silently with the bootstrapper at the
address the program itself opens, then prints the version it ends with. A machine that still
has no runtime ends it with status 1 and one sentence saying so.

usage: runtime_setup.py SOURCE_FOLDER"""
import os
import re
import subprocess
import sys
import tempfile
import urllib.request

RUNTIME = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"


def parse_version(text):
    """The version a registration's `pv` names, as a tuple, or None."""
    if not text or not re.fullmatch(r"\d+\.\d+\.\d+\.\d+", text):
        return None
    version = tuple(int(part) for part in text.split("."))
    return version if any(version) and max(version) <= 0xFFFFFFFF else None


def constant(source, header, name):
    """The text of the string constant `name` in the program's header."""
    with open(os.path.join(source, header), encoding="utf-8") as file:
        return re.search(rf"\b{name}\s*=\s*\"([^\"]*)\"", file.read()).group(1)


def in_use(found):
    """(name, version) of the first registration that names a runtime, which the program uses."""
    for name, pv, _ in found:
        if parse_version(pv):
            return name, pv
    return None


def install_reason(found, needed):
    """Why the runtime is to be installed, or None."""
    use = in_use(found)
    if not use:
        return "no WebView2 Runtime is registered"
    if parse_version(use[1]) < parse_version(needed):
        return f"the runtime the program would use, {use[1]} ({use[0]}), is older than {needed}"
    return None


def registrations():
    """(name, pv, ClientState EBWebView folder) of each registration the built-in loader reads, in its order."""
    import winreg

    def text(hive, view, key, value):
        try:
            with winreg.OpenKey(hive, f"SOFTWARE\\Microsoft\\EdgeUpdate\\{key}\\{RUNTIME}", 0,
                                winreg.KEY_READ | view) as opened:
                return winreg.QueryValueEx(opened, value)[0]
        except OSError:
            return None

    places = [("machine, 32-bit view", winreg.HKEY_LOCAL_MACHINE, winreg.KEY_WOW64_32KEY),
              ("machine, 64-bit view", winreg.HKEY_LOCAL_MACHINE, winreg.KEY_WOW64_64KEY),
              ("user", winreg.HKEY_CURRENT_USER, 0)]
    return [(name, text(hive, view, "Clients", "pv"), text(hive, view, "ClientState", "EBWebView"))
            for name, hive, view in places]


def show(found):
    for name, pv, folder in found:
        print(f"  {name}: pv={pv!r} EBWebView={folder!r}", flush=True)


def install(address):
    folder = tempfile.mkdtemp(prefix="webview2-")
    bootstrapper = os.path.join(folder, "MicrosoftEdgeWebview2Setup.exe")
    urllib.request.urlretrieve(address, bootstrapper)
    status = subprocess.run([bootstrapper, "/silent", "/install"], timeout=900).returncode
    print(f"The bootstrapper ended with exit status 0x{status & 0xFFFFFFFF:08x}", flush=True)
    log = os.path.join(os.environ.get("ProgramData", ""), "Microsoft", "EdgeUpdate", "Log", "MicrosoftEdgeUpdate.log")
    if status and os.path.exists(log):
        with open(log, encoding="utf-8", errors="replace") as file:
            print(f"The end of {log}:", *file.read().splitlines()[-40:], sep="\n", flush=True)


def main(source):
    needed = constant(source, "browserwindow/win32/runtimesearch.h", "builtInTargetVersion")
    address = constant(source, "launcher/constants.h", "runtimeDownloadAddress")
    print(f"The registrations the built-in loader reads, in its order (the program is written for {needed}):")
    found = registrations()
    show(found)
    reason = install_reason(found, needed)
    if reason:
        print(f"{reason}: installing the Evergreen WebView2 Runtime from {address} (/silent /install)", flush=True)
        install(address)
        found = registrations()
        show(found)
    use = in_use(found)
    if not use:
        print("::error::This runner has no WebView2 Runtime, even after installing the Evergreen runtime: "
              "the start-up check and the page suite cannot run here.", flush=True)
        return 1
    print(f"WebView2 Runtime {use[1]} ({use[0]}) is the one the program uses", flush=True)
    if parse_version(use[1]) < parse_version(needed):
        print(f"::warning::The runner's WebView2 Runtime {use[1]} is older than {needed}, the version the "
              "program is written for, and installing the Evergreen runtime did not update it", flush=True)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.rsplit("\n", 1)[-1])
    sys.exit(main(sys.argv[1]))
