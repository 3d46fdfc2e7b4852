"""Permission prompts in the real engine, through the program's own launch sequence (the page
driver): a page's request for its location or the microphone waits for the user's answer in a dialog over its
window, the answer holds for the page's origin for the rest of the run, one prompt shows at a
time, a page that is left takes its question with it, and notifications are denied at once."""
import os
import shutil
import subprocess
import tempfile
import unittest

from drivertest import DriverTest
from harness import visible_windows, xdotool
from waiting import never, wait_for
from x11 import close_window

HERE = os.path.dirname(os.path.abspath(__file__))

PROMPT = "^Permission Request$"
# Left to itself the engine answers within 100 ms: a page still without an answer after this
# long is waiting for the user.
UNANSWERED = 3
ALLOWED = {"position", "no position"}  # no position: nothing on the test machine knows where it is


class Permissions(DriverTest):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        # A copy of the pages, so that a test can put a file beside them for a page to find.
        cls.folder = os.path.join(tempfile.mkdtemp(prefix="mirvane-permissions-"), "www")
        cls.addClassCleanup(shutil.rmtree, os.path.dirname(cls.folder))
        shutil.copytree(os.path.join(HERE, "www", "permissions"), cls.folder)
        super().setUpClass()
        # A sound server with a silent microphone, as a desktop session has one with a real one.
        cls.sound = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                      "-L", "module-native-protocol-unix", "-L", "module-null-source"],
                                     env=cls.driver.desktop.environment(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = os.path.join(cls.driver.desktop.folder, "pulse", "native")
        wait_for(lambda: os.path.exists(socket), 30, "the sound server")

    @classmethod
    def tearDownClass(cls):
        cls.sound.kill()
        cls.sound.wait()

    def prompts(self):
        return visible_windows(self.driver.display, PROMPT)

    def wait_for_prompt(self, session):
        """The one prompt on screen, once it shows; it belongs to the session's window."""
        prompt = wait_for(lambda: self.prompts(), 30, "the permission prompt")
        self.assertEqual(len(prompt), 1, "one prompt at a time")
        parent = subprocess.run(["xprop", "-display", self.driver.display, "-id", str(prompt[0]), "WM_TRANSIENT_FOR"],
                                capture_output=True, text=True, check=True).stdout
        self.assertEqual(int(parent.split("#")[1], 16), session.window, parent)
        return prompt[0]

    def press(self, prompt, *keys):
        """Keys typed into the prompt, as a person does once it has the focus."""
        xdotool(self.driver.display, "windowfocus", "--sync", str(prompt))
        xdotool(self.driver.display, "key", "--delay", "100", *keys)

    def no_prompt(self):
        """True while no prompt is on screen; fails as soon as one is."""
        if self.prompts():
            raise AssertionError(f"a prompt showed: {self.prompts()}")
        return True

    def assert_unanswered(self, name):
        """Nothing reported under `name`, and never more than one prompt, over a stretch far longer
        than the engine takes to answer by itself."""
        never(lambda: self.pages.reports(name) or len(self.prompts()) > 1 and self.prompts(), UNANSWERED,
              f"an answer to {name} without the user, or a second prompt at once,")

    def test_a_request_waits_for_the_user_and_the_answer_holds_for_the_origin(self):
        allow = lambda prompt: self.press(prompt, "Tab", "Return")  # noqa: E731
        cases = [
            ("location", "Escape", lambda prompt: self.press(prompt, "Escape"), {"denied"}),
            ("location", "Return on the default button", lambda prompt: self.press(prompt, "Return"), {"denied"}),
            ("location", "close button", lambda prompt: close_window(self.driver.display, prompt), {"denied"}),
            ("location", "Allow", allow, ALLOWED),
            ("microphone", "Allow", allow, {"stream"}),
        ]
        for what, name, answer, expected in cases:
            with self.subTest(what=what, answer=name):
                self.pages.forget()
                session = self.open(f"ask.html?what={what}", f"{what} {name}")
                try:
                    self.ask_thrice(session, what, answer, expected)
                finally:
                    session.stop()  # a failed case leaves no prompt to the next

    def ask_thrice(self, session, what, answer, expected):
        prompt = self.wait_for_prompt(session)
        self.assert_unanswered(what)
        answer(prompt)
        first = self.pages.report(what)
        self.assertEqual(first["round"], 1)
        self.assertIn(first["answer"], expected)
        wait_for(lambda: prompt not in self.prompts(), 10, "the prompt to go")
        # The same origin asks again from a new document: answered with nobody pressing a key (a
        # prompt would keep it waiting until the deadline), and no prompt shows meanwhile.
        # The answer is looked for first: once it is given, the page goes on to the other origin,
        # whose prompt may show before this sees the answer.
        second = wait_for(lambda: self.pages.reports(what)[1:] or self.no_prompt() and [], 30, "the second answer")[0]
        self.assertEqual(second["round"], 2)
        self.assertEqual(second["answer"], first["answer"])
        # Another origin is asked anew.
        wait_for(lambda: [other for other in self.prompts() if other != prompt], 30, "a prompt for the other origin")
        self.press(self.wait_for_prompt(session), "Escape")
        self.assertEqual(self.pages.report(what, count=3), {"round": 3, "answer": "denied"})
        self.close(session)

    def test_two_requests_at_once_are_asked_one_after_the_other(self):
        # Text on the clipboard from another application, which a page may read only if the user allows it.
        clipboard = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"], stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     env=dict(os.environ, DISPLAY=self.driver.display))
        self.addCleanup(clipboard.wait)
        self.addCleanup(clipboard.kill)
        clipboard.stdin.write(b"copied elsewhere")
        clipboard.stdin.close()
        session = self.open("two.html", "two")
        self.pages.report("ready")
        xdotool(self.driver.display, "mousemove", "--window", str(session.window), "300", "300", "click", "1")
        # The location first: while the clipboard's question is open the page's process waits for
        # its answer and runs nothing else, so both answers reach the page at the end.
        first = self.wait_for_prompt(session)
        self.assert_unanswered("location")
        self.press(first, "Escape")
        second = wait_for(lambda: [prompt for prompt in self.prompts() if prompt != first], 10, "the second prompt")
        self.assertEqual(self.wait_for_prompt(session), second[0])
        self.assert_unanswered("clipboard")
        self.press(second[0], "Tab", "Return")
        self.assertEqual(self.pages.report("clipboard"), "copied elsewhere")
        self.assertEqual(self.pages.report("location"), "denied")
        wait_for(lambda: not self.prompts(), 10, "the prompt to go")
        self.close(session)

    def test_a_page_that_is_left_takes_its_question_with_it(self):
        session = self.open("leave.html", "leave")
        self.wait_for_prompt(session)
        with open(os.path.join(self.folder, "go"), "w"):
            pass
        self.addCleanup(os.remove, os.path.join(self.folder, "go"))
        self.assertEqual(self.pages.report("arrived"), "/arrived.html")
        wait_for(lambda: not self.prompts(), 10, "the prompt to go with its page")
        self.close(session)

    def test_notifications_are_denied_without_asking(self):
        session = self.open("notifications.html", "notifications")
        result = wait_for(lambda: self.no_prompt() and self.pages.reports("notifications"), 30, "the answer")[0]
        self.assertEqual(result["answer"], "denied")
        self.close(session)


if __name__ == "__main__":
    unittest.main(verbosity=2)
