"""The Windows page suite's rule for standard error: the program's log lines count, the WebView2
Runtime's Chromium-format lines are kept apart, and anything else fails."""
import unittest

import stderr_lines

PROGRAM = "2026/12/15 09:41:07 invalid RPC message: syntax error"
RUNTIME = "[5128:7340:1215/094107.412:ERROR:cache_util_win.cc(20)] Unable to move the cache: Access is denied. (0x5)"
RUNTIME_PATH_FORM = "[5128:6012:1215/094108.003:WARNING:components/viz/service/gl/gpu_service_impl.cc:1157] Exiting"
VERBOSE = "[5128:7340:1215/094107.412:VERBOSE1:network_delegate.cc(31)] "


class Accepted(unittest.TestCase):
    CASES = [
        ("nothing", "", [], []),
        ("a program line", PROGRAM + "\n", ["invalid RPC message: syntax error"], []),
        ("a runtime line", RUNTIME + "\n", [], [RUNTIME]),
        ("a runtime line naming its file by path and line", RUNTIME_PATH_FORM, [], [RUNTIME_PATH_FORM]),
        ("a verbose runtime line with an empty message", VERBOSE, [], [VERBOSE]),
        ("both, interleaved", "\n".join([RUNTIME, PROGRAM, RUNTIME_PATH_FORM, PROGRAM]),
         ["invalid RPC message: syntax error"] * 2, [RUNTIME, RUNTIME_PATH_FORM]),
    ]

    def test_program_lines_count_and_the_runtimes_are_kept_apart(self):
        for name, text, messages, runtime in self.CASES:
            with self.subTest(name):
                self.assertEqual(stderr_lines.split(text), (messages, runtime))


class Rejected(unittest.TestCase):
    CASES = [
        ("a program line without seconds", "2026/12/15 09:41 invalid RPC message: x"),
        ("a program line with a dashed date", "2026-12-15 09:41:07 invalid RPC message: x"),
        ("text without a timestamp", "Mirvane: something went wrong"),
        ("an empty line", PROGRAM + "\n\n" + PROGRAM),
        ("a runtime-like line without its time", "[5128:7340:ERROR:cache_util_win.cc(20)] Unable to move the cache"),
        ("a runtime-like line without its level", "[5128:7340:1215/094107.412:cache_util_win.cc(20)] x"),
        ("a runtime-like line without a source line", "[5128:7340:1215/094107.412:ERROR:cache_util_win.cc] x"),
        ("a runtime line's message alone on the next line", RUNTIME + "\nAccess is denied."),
    ]

    def test_any_other_line_fails_and_is_named(self):
        for name, text in self.CASES:
            with self.subTest(name):
                with self.assertRaises(AssertionError) as failure:
                    stderr_lines.split(text)
                strange = [line for line in text.splitlines() if line not in (PROGRAM, RUNTIME)]
                self.assertIn(repr(strange), str(failure.exception))


if __name__ == "__main__":
    unittest.main()
