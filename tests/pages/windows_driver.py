"""The Windows edition's driver for the page suite: the page driver (the program's own launch
sequence through the Windows window and view code) with LOCALAPPDATA in the given folder, its
"Mirvane" window (class "webview") found and closed with WM_CLOSE.

On Windows the page driver meets the installed WebView2 Runtime. Under Wine (the windows preset's
tests, MIRVANE_PAGE_DOUBLE naming the runtime double) it meets the double, which loads no page:
there every start goes as far as that allows (the view made on the profile, Navigate with the
page's address in the double's journal, exit status 0 on closing) and then skips the case,
saying that the page checks need a real WebView2 Runtime."""
import os
import shutil
import subprocess
import sys
import time
import tempfile
import unittest

import stderr_lines
import windows_desktop

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "linux"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "runtime-double"))
from journal import read_journal  # noqa: E402
from waiting import wait_for  # noqa: E402

# Why the desktop actions some cases need cannot be taken here.
UNAVAILABLE = {
    "keyboard": "typing into the page and moving the keyboard focus between windows are desktop actions the "
                "Windows driver does not offer",
    "screen": "screenshots and mouse clicks are desktop actions the Windows driver does not offer",
    "ending the web process": "the Windows driver does not offer ending the page's render process",
    "unattended permission answers": "the Windows program leaves every permission request to WebView2's own policy, "
                                     "which may answer it with a prompt for the user that the Windows driver can "
                                     "neither see nor answer",
}


class Session:
    """One run of the page driver; its standard error goes to a file."""

    def __init__(self, desktop, command, settings, folder):
        self.desktop = desktop
        self.errors = tempfile.NamedTemporaryFile(dir=folder, prefix="stderr-", delete=False)
        self.process = desktop.launch(command, settings, self.errors)
        self.window = None

    def wait_for_window(self, timeout=60):
        def shown():
            if self.process.poll() is not None:
                raise AssertionError(f"the page driver ended with {self.process.returncode} before its window "
                                     f"showed; its standard error:\n{self.stderr()}")
            return self.desktop.find_window(self.process)
        self.window = wait_for(shown, timeout, 'the "Mirvane" window (class "webview")')

    def close(self, timeout=30):
        """Closes the window with WM_CLOSE, as its close button does; returns the exit status."""
        self.desktop.close_window(self.window)
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the page driver did not end within {timeout} s of WM_CLOSE") from None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.errors.close()
        # Kept in the test's output (and so in CI's logs), which outlives the session's folder.
        runtime = [line for line in self.stderr().splitlines() if stderr_lines.RUNTIME_LINE.fullmatch(line)]
        if runtime:
            print("The WebView2 Runtime's lines on standard error (not counted):", *runtime, sep="\n    ", flush=True)

    def stderr(self):
        with open(self.errors.name, encoding="utf-8", errors="replace") as errors:
            return errors.read().replace("\r\n", "\n")

    def messages(self):
        """The messages of the program's log lines; a line that is neither one nor the runtime's
        fails the test."""
        return stderr_lines.split(self.stderr())[0]


class Driver:
    def __init__(self, program):
        self.program = program
        self.desktop = windows_desktop.desktop()
        self.root = tempfile.mkdtemp(prefix="mirvane-pages-")
        self.double = os.environ.get("MIRVANE_PAGE_DOUBLE")
        self.starts = 0
        if self.double:
            # A Fixed Version runtime folder holding the double as its client DLL.
            self.runtime = os.path.join(self.root, "runtime")
            os.makedirs(os.path.join(self.runtime, "EBWebView", "x64"))
            shutil.copy(self.double, os.path.join(self.runtime, "EBWebView", "x64", "EmbeddedBrowserWebView.dll"))

    def start(self, url, profile):
        os.makedirs(profile, exist_ok=True)
        settings = {"LOCALAPPDATA": self.desktop.path(profile)}
        self.starts += 1
        journal = os.path.join(self.root, f"journal-{self.starts}.txt")
        if self.double:
            settings.update(WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=self.desktop.path(self.runtime),
                            MIRVANE_DOUBLE_JOURNAL=journal)
        session = Session(self.desktop, [self.program, url], settings, self.root)
        try:
            session.wait_for_window()
            if self.double:
                self._without_pages(session, url, profile, journal)
        except BaseException:
            session.stop()
            raise
        return session

    def _without_pages(self, session, url, profile, journal):
        """What the double allows, checked; then the case is skipped."""
        navigated = wait_for(lambda: [entry for entry in read_journal(journal) if entry.call == "WebView.Navigate"],
                             30, "Navigate in the runtime double's journal")
        entries = read_journal(journal)
        created = [entry for entry in entries if entry.call == "CreateWebViewEnvironmentWithOptionsInternal"]
        if [entry.items["userDataFolder"] for entry in created] != [self.desktop.path(profile) + "\\Mirvane"]:
            raise AssertionError(f"the view was not made once on the profile in {profile}: {created}")
        if [entry.items["uri"] for entry in navigated] != [url]:
            raise AssertionError(f"Navigate was not called once with {url}: {navigated}")
        status = session.close()
        faults = [entry.line for entry in read_journal(journal) if entry.fault]
        if status != 0 or faults or session.messages():
            raise AssertionError(f"closing gave exit status {status}; faults: {faults}; standard error:\n"
                                 f"{session.stderr()}")
        raise unittest.SkipTest(
            "the page checks need a real WebView2 Runtime: under Wine the runtime double stands in for it, "
            f"which loads no page (checked as far as it goes: the window showed, Navigate({url}) reached the "
            "double, closing gave exit status 0)")

    def stop(self):
        # The runtime's processes may still hold the profile for a moment after the program.
        for _ in range(300):
            shutil.rmtree(self.root, ignore_errors=True)
            if not os.path.exists(self.root):
                break
            time.sleep(0.1)

    def folder(self, name):
        return os.path.join(self.root, name)

    def unavailable(self, action):
        return UNAVAILABLE[action]
