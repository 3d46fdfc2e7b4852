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


class PageLanguages(DriverTest):
    """The user's languages as the page hears them, and a standard error with nothing on it
    under a locale the C library lacks."""
    folder = os.path.join(HERE, "www", "language")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A German locale compiled into the test's folder, and a folder with no locale at all.
        cls.locales = cls.driver.folder("locales")
        cls.no_locales = cls.driver.folder("no-locales")
        for folder in (cls.locales, cls.no_locales):
            os.mkdir(folder)
        subprocess.run(["localedef", "-i", "de_AT", "-f", "UTF-8", os.path.join(cls.locales, "de_AT.UTF-8")],
                       check=True, capture_output=True)

    def heard(self, name, **environment):
        """What the page reports of its languages under `environment`, with the Accept-Language
        of its request; the session, closed as a user closes it."""
        session = self.open("languages.html", name, **environment)
        seen = self.pages.report("languages")
        page_requests = [header for path, header in self.pages.reports("accept-language")
                         if path.startswith("/languages.html")]
        self.assertEqual(session.close(), 0, session.stderr())
        return seen, page_requests[0], session

    def test_the_page_hears_the_users_languages_and_intl_takes_them(self):
        # (environment, the languages in Accept-Language, the number 1234.5 as the first writes it);
        # the engine tells scripts the first language alone, in navigator.languages too.
        cases = [
            ({}, ["en-US"], "1,234.5"),  # the harness's C.UTF-8, as a minimal Debian has it
            ({"LC_ALL": "POSIX"}, ["en-US"], "1,234.5"),
            ({"LC_ALL": "de_AT.UTF-8", "LOCPATH": self.locales}, ["de-AT", "de"], "1\u00a0234,5"),
            ({"LC_ALL": None, "LANG": "de_AT.UTF-8", "LOCPATH": self.locales}, ["de-AT", "de"], "1\u00a0234,5"),
            ({"LANGUAGE": "pt_BR:de", "LC_ALL": "de_AT.UTF-8", "LOCPATH": self.locales}, ["pt-BR", "pt", "de"],
             "1.234,5"),
        ]
        for number, (environment, languages, written) in enumerate(cases):
            with self.subTest(environment=environment):
                self.pages.forget()
                seen, accept_language, _ = self.heard(f"languages-{number}", **environment)
                self.assertEqual(seen, {"language": languages[0], "languages": languages[:1], "number": written,
                                        "intlDefault": languages[0]})
                self.assertEqual([part.split(";")[0].strip() for part in accept_language.split(",")], languages)

    def test_a_locale_the_c_library_lacks_leaves_standard_error_empty(self):
        seen, accept_language, session = self.heard("missing", LC_ALL=None, LANG="en_US.UTF-8",
                                                    LOCPATH=self.no_locales)
        self.assertEqual(session.stderr_lines(), [])
        self.assertEqual((seen["language"], accept_language), ("en-US", "en-US,en;q=0.90"))


if __name__ == "__main__":
    unittest.main()
