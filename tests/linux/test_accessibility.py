"""What a screen reader finds in the program (AT-SPI, through the desktop's accessibility bus):
the page's own document with its heading and link, where GTK can carry the web process's tree
(4.14 and later), and the host's own find bar with a name for each of its parts."""
import json
import os
import subprocess
import sys
import unittest

from drivertest import DriverTest
from harness import xdotool
from waiting import wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_TREE_SINCE = (4, 14)  # the first GTK to carry a web process's accessibility tree


class ScreenReaderTest(DriverTest):
    folder = os.path.join(HERE, "www", "accessibility")

    def tree(self, session):
        """The program's toolkit version and nodes, as accessible_tree.py reads them."""
        found = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "accessible_tree.py"),
                                str(session.process.pid)],
                               env=self.driver.desktop.environment(), capture_output=True, text=True, timeout=60)
        if found.returncode != 0:
            raise AssertionError(f"reading the accessibility tree failed: {found.stderr}")
        return json.loads(found.stdout)

    def wait_for_nodes(self, session, wanted, what, nodes=lambda nodes: nodes):
        """Waits until the tree holds every node of `wanted` ([role, name, ...], as `nodes` turns
        the tree's nodes); a failure shows the tree last read."""
        seen = {}

        def found():
            seen["nodes"] = nodes(self.tree(session)["nodes"])
            return all(node in seen["nodes"] for node in wanted)
        try:
            wait_for(found, 30, what)
        except AssertionError as error:
            raise AssertionError(f"{error}; the tree: {seen.get('nodes')}") from None

    def open_page(self):
        session = self.open("page.html")
        self.pages.report("shown")
        return session


class PageTree(ScreenReaderTest):
    def test_the_page_s_document_heading_and_link_are_read(self):
        session = self.open_page()
        toolkit = wait_for(lambda: self.tree(session)["toolkit"], 30, "the program on the accessibility bus")
        if tuple(map(int, toolkit.split(".")[:2])) < PAGE_TREE_SINCE:
            session.stop()
            self.skipTest(f"GTK {toolkit} cannot carry the web process's accessibility tree (GTK 4.14 added it)")
        wanted = [["document web", "accessibility", False], ["heading", "Quarterly figures", True],
                  ["link", "Read the details", True]]
        self.wait_for_nodes(session, wanted, "the page's document, heading and link")
        self.close(session)


class FindBar(ScreenReaderTest):
    def test_the_find_bar_s_parts_have_names(self):
        session = self.open_page()
        xdotool(self.display, "key", "ctrl+f")
        wanted = [["entry", "Find in page"], ["button", "Previous match (Shift+Enter)"],
                  ["button", "Next match (Enter)"], ["button", "Close (Escape)"]]
        # GTK 4.8 calls a button a "push button", later ones a "button": the same to a reader.
        self.wait_for_nodes(session, wanted, "the find bar's entry and buttons by name",
                            lambda nodes: [[role.replace("push button", "button"), name]
                                           for role, name, in_page in nodes if not in_page])
        self.close(session)


if __name__ == "__main__":
    # A run whose every test was skipped ends with 77, which CTest reports as skipped.
    outcome = unittest.main(verbosity=2, exit=False).result
    sys.exit(77 if outcome.testsRun and len(outcome.skipped) == outcome.testsRun else int(not outcome.wasSuccessful()))
