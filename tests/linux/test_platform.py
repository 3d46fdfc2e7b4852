"""The web platform an installed application expects, in the real engine through the page driver
on a private desktop: shared memory exactly where browsers give it, the storage API and the
origin-private file system, an offline start from what a service worker keeps once the cache
folder is cleared, and the program's own page in place of a page that keeps crashing."""
import http.server
import os
import shutil
import sys
import threading
import unittest
from urllib.parse import parse_qs, urlsplit

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pages"))
from harness import xdotool  # noqa: E402
from hostpage import LIGHT, host_page_on_screen  # noqa: E402
from linux_driver import Driver  # noqa: E402
from server import PageServer  # noqa: E402
from waiting import wait_for  # noqa: E402

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "www", "platform")
APPLICATION = "2A7A5A"  # the application's background


class _Pages(http.server.SimpleHTTPRequestHandler):
    """The pages, never cached over HTTP; with `isolated` in its query a page is served cross-origin
    isolated, as an application that needs shared memory is."""

    def __init__(self, request, address, server):
        super().__init__(request, address, server, directory=PAGES)

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        if "isolated" in parse_qs(urlsplit(self.path).query, keep_blank_values=True):
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()

    def log_message(self, *arguments):
        pass


class Site:
    """The pages on a loopback port of their own, until `stop`."""

    def __init__(self):
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Pages)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.origin = f"http://127.0.0.1:{self.server.server_port}"
        self.running = True

    def stop(self):
        if self.running:
            self.running = False
            self.server.shutdown()
            self.server.server_close()


def remove(folder):
    """Removes `folder` and what it holds; false when something was still being written there."""
    try:
        shutil.rmtree(folder)
        return True
    except OSError:
        return False


class Platform(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = Driver(os.environ["MIRVANE_PAGE_DRIVER"])
        cls.addClassCleanup(cls.driver.stop)
        # What the pages report goes to a server of its own, which stays up when a site stops.
        cls.reports = PageServer(PAGES)
        cls.addClassCleanup(cls.reports.stop)

    def setUp(self):
        self.reports.forget()
        self.site = Site()
        self.addCleanup(self.site.stop)

    def url(self, page, *query):
        return f"{self.site.origin}/{page}?report={self.reports.origin}" + "".join("&" + name for name in query)

    def start(self, url, profile):
        session = self.driver.start(url, self.driver.folder(profile))
        self.addCleanup(session.stop)
        return session

    def close(self, session):
        self.assertEqual(session.close(), 0, session.stderr())
        self.assertEqual(session.messages(), [])

    def test_shared_memory_only_where_isolated_and_storage_in_every_page(self):
        storage = {"persisted": False, "quota": True, "file": "kept in the origin's own file system"}
        # WebKitGTK 2.50 to 2.54 give SharedArrayBuffer to no page without JavaScriptCore's
        # process-wide option, which would give it to every page: an isolated page gets none.
        cases = [("cross-origin isolated", ["isolated"], True), ("not isolated", [], False)]
        for name, query, isolated in cases:
            with self.subTest(name):
                self.reports.forget()
                session = self.start(self.url("features.html", *query), name)
                seen = self.reports.report("features")
                self.close(session)
                self.assertEqual(seen, {"crossOriginIsolated": isolated, "SharedArrayBuffer": "undefined",
                                        "storage": storage, "penAngles": True, "orientation": "landscape-primary",
                                        "zoom": 1})

    def test_an_offline_application_starts_from_its_service_worker_after_the_cache_folder_is_cleared(self):
        url = self.url("offline.html")
        session = self.start(url, "offline")
        self.assertEqual(self.reports.report("shell"), "kept")
        self.close(session)
        # As a user clears it; the engine's helper processes may still be writing there as they end.
        wait_for(lambda: remove(self.driver.folder(os.path.join("offline", "cache", "Mirvane"))), 30,
                 "the cache folder removed")
        self.site.stop()
        session = self.start(url, "offline")
        self.assertEqual(self.reports.report("shell", count=2), "from Cache Storage")
        self.close(session)

    def test_a_page_that_keeps_crashing_gives_way_to_the_program_s_page_whose_reload_brings_it_back(self):
        if self.driver.unavailable("screen"):
            self.skipTest(self.driver.unavailable("screen"))
        session = self.start(self.url("application.html"), "crashing")
        self.reports.report("load")
        # Three crashes a minute are reloaded; the fourth is not.
        for load in range(2, 5):
            session.kill_web_process()
            self.reports.report("load", count=load)
        session.kill_web_process()

        def stopped_page():
            colour, button = host_page_on_screen(self.driver)
            return colour == LIGHT and button
        button = wait_for(stopped_page, 30, "the program's page in place of the crashed one")
        xdotool(self.driver.display, "mousemove", "--window", str(session.window), *map(str, button), "click", "1")
        self.assertEqual(self.reports.report("load", count=5), "/application.html")
        wait_for(lambda: host_page_on_screen(self.driver)[0] == APPLICATION, 30, "the application on screen again")
        self.assertEqual(session.close(), 0, session.stderr())
        self.assertEqual(session.messages(), ["The page's render process crashed; reloading the page"] * 3 + [
            "The page's render process crashed again; not reloading it more than 3 times a minute"])


if __name__ == "__main__":
    unittest.main()
