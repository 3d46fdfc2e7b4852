"""CI's decision to install the WebView2 Runtime on its Windows runner, from the registrations the
program's built-in loader reads, and the program's own constants it takes the decision with."""
import os
import unittest

import runtime_setup

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
NEEDED = "140.0.3415.0"


def found(machine32=None, machine64=None, user=None):
    return [("machine, 32-bit view", machine32, None), ("machine, 64-bit view", machine64, None),
            ("user", user, None)]


class Decision(unittest.TestCase):
    CASES = [
        ("no registration", found(), "no WebView2 Runtime is registered"),
        ("only leftovers of an uninstall", found(machine32="0.0.0.0", user=""), "no WebView2 Runtime is registered"),
        ("a version of three parts", found(machine32="143.0.3650"), "no WebView2 Runtime is registered"),
        ("an older machine-wide runtime", found(machine32="131.0.2903.146"),
         "the runtime the program would use, 131.0.2903.146 (machine, 32-bit view), is older than 140.0.3415.0"),
        ("an older machine-wide runtime before a newer per-user one", found(machine32="139.9.9999.9", user="143.0.1.1"),
         "the runtime the program would use, 139.9.9999.9 (machine, 32-bit view), is older than 140.0.3415.0"),
        ("exactly the version the program is written for", found(machine32=NEEDED), None),
        ("a newer runtime, compared part by part", found(machine32="140.0.10000.0"), None),
        ("a leftover machine-wide 0.0.0.0 before a newer per-user runtime", found(machine32="0.0.0.0", user="143.0.1.1"),
         None),
    ]

    def test_installs_when_the_runtime_the_program_would_use_is_missing_or_older(self):
        for name, registrations, reason in self.CASES:
            with self.subTest(name):
                self.assertEqual(runtime_setup.install_reason(registrations, NEEDED), reason)


class ProgramConstants(unittest.TestCase):
    def test_are_read_from_the_programs_headers(self):
        needed = runtime_setup.constant(SOURCE, "browserwindow/win32/runtimesearch.h", "builtInTargetVersion")
        self.assertIsNotNone(runtime_setup.parse_version(needed), needed)
        self.assertEqual(runtime_setup.constant(SOURCE, "launcher/constants.h", "runtimeDownloadAddress"),
                         "https://go.microsoft.com/fwlink/p/?LinkId=2124703")


if __name__ == "__main__":
    unittest.main()
