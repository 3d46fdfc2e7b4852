"""What the feature tests on served pages share: one private desktop for the class with the page
driver on it (the page suite's Linux driver), and the class's pages on the loopback address."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pages"))
from harness import xdotool  # noqa: E402
from linux_driver import Driver  # noqa: E402
from server import PageServer  # noqa: E402


class DriverTest(unittest.TestCase):
    folder = None  # the pages a class serves

    @classmethod
    def setUpClass(cls):
        cls.driver = Driver(os.environ["MIRVANE_PAGE_DRIVER"])
        cls.addClassCleanup(cls.driver.stop)
        cls.display = cls.driver.display
        cls.pages = PageServer(cls.folder)
        cls.addClassCleanup(cls.pages.stop)

    def setUp(self):
        self.pages.forget()

    def open(self, page, profile=None, prefix=(), **environment):
        """The page driver on `page`, with a profile of its own or the named one, once its window shows."""
        session = self.driver.start(self.pages.url(page), self.driver.folder(profile or self.id().rsplit(".", 1)[1]),
                                    prefix, **environment)
        self.addCleanup(session.stop)
        return session

    def page_origin(self, window, page):
        """Where the page of the reported size `page` starts in `window`: at the bottom, under the
        header bar, inside the frame GTK draws around a window where no compositor runs."""
        width, height = map(int, re.search(r"Geometry: (\d+)x(\d+)",
                                           xdotool(self.display, "getwindowgeometry", str(window))).groups())
        border = (width - page["width"]) // 2
        return border, height - border - page["height"]

    def close(self, session):
        """Closes the window as a user does: the program ends well and logs nothing."""
        self.assertEqual(session.close(), 0, session.stderr())
        self.assertEqual(session.messages(), [])
