"""The host's words in the user's language, in the real engine through the program's own launch
sequence (the page driver): under LANGUAGE the error page, the downloads panel, a permission
prompt, the find bar and a popup's title speak that language, and English where the program
has no catalog for it. Texts are read as a screen reader reads them (AT-SPI) and from window
titles."""
import os
import re
import socket
import subprocess
import unittest

from drivertest import DriverTest
from harness import visible_windows, xdotool
from accessible_text import accessible_texts
from waiting import wait_for

HERE = os.path.dirname(os.path.abspath(__file__))


def refused_address():
    """An address on the loopback where nothing listens."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"http://127.0.0.1:{probe.getsockname()[1]}/"


class Language(DriverTest):
    folder = os.path.join(HERE, "www", "language")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A desktop's locale, compiled into the test's folder: under C.UTF-8, glibc 2.41 (Debian
        # 13) ignores LANGUAGE, as glibc always has under C.
        cls.locales = cls.driver.folder("locales")
        os.mkdir(cls.locales)
        subprocess.run(["localedef", "-i", "en_US", "-f", "UTF-8", os.path.join(cls.locales, "en_US.UTF-8")],
                       check=True, capture_output=True)

    def start(self, language, action, **query):
        """The page driver under LANGUAGE=`language` on the page that does `action` when clicked."""
        arguments = "".join(f"&{name}={value}" for name, value in query.items())
        # The desktop's locale is en_US.UTF-8: LANGUAGE chooses the words.
        return self.open(f"words.html?do={action}{arguments}", f"{language} {action}", LANGUAGE=language,
                         LC_ALL="en_US.UTF-8", LOCPATH=self.locales)

    def click(self, session):
        xdotool(self.display, "mousemove", "--window", str(session.window), "300", "300", "click", "1")

    def shows(self, session, texts, titles):
        """Waits until the program's windows hold a label matching each of `texts` and windows
        titled `titles` (regular expressions)."""
        seen = {}

        def found():
            seen["texts"] = accessible_texts(self.driver.desktop, session)
            seen["titles"] = [title for title in titles if visible_windows(self.display, f"^{title}$")]
            return (all(any(re.fullmatch(text, label) for label in seen["texts"]) for text in texts)
                    and seen["titles"] == titles)
        try:
            wait_for(found, 30, f"{texts} and windows titled {titles}")
        except AssertionError as error:
            raise AssertionError(f"{error}; seen {seen}") from None

    def test_the_hosts_words_come_in_the_users_language(self):
        site = re.escape(self.pages.origin)
        down = refused_address()
        host = re.escape(down.split("/")[2])
        cases = [
            ("de", "popup", {"address": down}, [], [f"http://{host} – 127\\.0\\.0\\.1 ist nicht erreichbar"]),
            ("de", "download", {}, ["words.txt", "Gespeichert – .+", "Öffnen", "Im Ordner anzeigen"], []),
            ("de", "location", {}, ["Zugriff erlauben\\?", f"{site} möchte Ihren Standort ermitteln\\. "
                                    "Ihre Antwort gilt für diese Seite, bis die Anwendung beendet wird\\."],
             ["Berechtigungsanfrage"]),
            ("de", "find", {}, ["1 von 1"], []),
            ("fr", "location", {}, [f"{site} souhaite connaître votre position\\. .+"], ["Demande d’autorisation"]),
            ("es", "find", {}, ["1 de 1"], []),
            # No catalog for the language: English.
            ("pt", "location", {}, ["Allow Access\\?", f"{site} wants to know your location\\. .+"],
             ["Permission Request"]),
        ]
        for language, action, query, texts, titles in cases:
            with self.subTest(language=language, action=action):
                self.pages.forget()
                session = self.start(language, action, **query)
                try:
                    self.pages.report("ready")
                    if action == "find":
                        self.driver.activate(session)
                        xdotool(self.display, "key", "ctrl+f")
                        # The page has the key first: the bar opens once the page has left it, and
                        # what is typed before that goes to the page.
                        self.pages.report("blur")
                        xdotool(self.display, "type", "--delay", "50", "Mirvane")
                    else:
                        self.click(session)
                    self.shows(session, texts, titles)
                finally:
                    session.stop()


if __name__ == "__main__":
    unittest.main()
