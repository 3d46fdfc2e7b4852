"""Downloads in the real engine, through the program's own launch sequence (the page driver) on
a private desktop: where they land, under which names, what a download cut short leaves, and
the panel that shows them. Pages and files come from a small server of the test's own."""
import json
import os
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from harness import Desktop, Program, xdotool
from waiting import wait_for

DRIVER = os.environ["MIRVANE_PAGE_DRIVER"]
HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_COLOUR = (32, 96, 160)
# The page starts the downloads it is given, each in a frame of its own so that they run side
# by side: at once, or when the page is clicked.
PAGE = """<!doctype html><html><body style="margin:0;height:100vh;background:rgb{colour}">
<script>
function start() {{
  for (const file of {files}) {{
    const frame = document.createElement("iframe");
    frame.src = "/file/" + file;
    frame.style.display = "none";
    document.body.append(frame);
  }}
}}
if ({on_click}) document.body.onclick = start; else start();
</script></body></html>"""


class Files(ThreadingHTTPServer):
    """Serves the page and the files to download. Each file is (Content-Disposition, body, how),
    where `how` is "whole", "together" (answered once every "together" file has been asked for)
    or "cut" (announces its whole length, sends half, and closes the connection once `cut` is set)."""

    def __init__(self, files):
        super().__init__(("127.0.0.1", 0), _Handler)
        self.files = files
        self.together = threading.Barrier(sum(how == "together" for _, _, how in files.values()) or 1)
        self.cut = threading.Event()
        self.cut_sent = threading.Event()
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def page(self, on_click=False):
        query = urllib.parse.urlencode({"click": int(on_click)})
        return f"http://127.0.0.1:{self.server_port}/page?{query}"

    def stop(self):
        self.cut.set()
        self.shutdown()
        self.server_close()


class _Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        path, _, query = self.path.partition("?")
        if path == "/page":
            on_click = urllib.parse.parse_qs(query)["click"] == ["1"]
            body = PAGE.format(colour=PAGE_COLOUR, files=json.dumps(list(self.server.files)),
                               on_click=json.dumps(on_click)).encode()
            return self.answer("text/html", body)
        disposition, body, how = self.server.files[path[len("/file/"):]]
        if how == "together":
            self.server.together.wait(30)
        if how != "cut":
            return self.answer("application/octet-stream", body, disposition)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", disposition)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[:len(body) // 2])
        self.wfile.flush()
        self.server.cut_sent.set()
        self.server.cut.wait(30)
        self.close_connection = True

    def answer(self, kind, body, disposition=None):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Cache-Control", "no-store")
        if disposition:
            self.send_header("Content-Disposition", disposition)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *arguments):
        pass


def contents(folder):
    """Every file in `folder` (hidden ones too) and its bytes."""
    found = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as file:
            found[name] = file.read()
    return found


class Downloads(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.stop()

    def home(self):
        home = os.path.join(self.desktop.folder, self.id().rsplit(".", 1)[1])
        os.mkdir(home)
        return home

    def with_downloads_folder(self, home, folder):
        """`home`'s desktop folders, naming `folder` as the Downloads folder, as xdg-user-dirs writes them."""
        config = os.path.join(home, "config")
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as dirs:
            dirs.write(f'XDG_DOWNLOAD_DIR="{folder}"\n')
        return {"XDG_CONFIG_HOME": config}

    def serve(self, files):
        server = Files(files)
        self.addCleanup(server.stop)
        return server

    def run_driver(self, home, url, **environment):
        env = self.desktop.environment(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                                       XDG_CACHE_HOME=os.path.join(home, "cache"), **environment)
        program = Program(self.desktop, [DRIVER, url], env=env)
        self.addCleanup(program.stop)
        program.wait_for_window()
        return program

    def settle(self, folder, names, timeout=30):
        """Waits until the files in `folder` are `names` (hidden ones too), checks that they stay
        so for 2 s, and returns their contents."""
        def listed():
            return sorted(os.listdir(folder)) if os.path.isdir(folder) else None
        try:
            wait_for(lambda: listed() == sorted(names), timeout, f"exactly {sorted(names)} in {folder}")
        except AssertionError as error:
            raise AssertionError(f"{error}; there: {listed()}") from None
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            self.assertEqual(listed(), sorted(names))
            time.sleep(0.1)
        return contents(folder)

    def test_the_same_name_twice_gives_two_files_and_keeps_the_users(self):
        home = self.home()
        folder = os.path.join(home, "My Downloads")
        os.makedirs(folder)
        with open(os.path.join(folder, "report.pdf"), "wb") as mine:
            mine.write(b"the user's own report")
        first, second = os.urandom(300_000), os.urandom(200_000)
        server = self.serve({"a": ('attachment; filename="report.pdf"', first, "together"),
                             "b": ('attachment; filename="report.pdf"', second, "together")})
        program = self.run_driver(home, server.page(), **self.with_downloads_folder(home, "$HOME/My Downloads"))
        found = self.settle(folder, ["report.pdf", "report (1).pdf", "report (2).pdf"])
        self.assertEqual(found["report.pdf"], b"the user's own report")
        # Whichever answer came first took the first free name.
        self.assertIn([found["report (1).pdf"], found["report (2).pdf"]], [[first, second], [second, first]])
        self.assertEqual(program.close(), 0)

    def test_a_download_cut_short_leaves_no_file(self):
        home = self.home()
        folder = os.path.join(home, "Downloads")
        server = self.serve({"cut": ('attachment; filename="data.bin"', os.urandom(400_000), "cut"),
                             "whole": ('attachment; filename="whole.bin"', b"all of it", "whole")})
        program = self.run_driver(home, server.page(), **self.with_downloads_folder(home, folder))
        self.assertTrue(server.cut_sent.wait(30), "the server sent the first half")
        # The name is taken while the data arrive; what arrives goes under another name.
        wait_for(lambda: os.path.exists(os.path.join(folder, "data.bin")), 30, "data.bin taken")
        server.cut.set()
        self.assertEqual(self.settle(folder, ["whole.bin"]), {"whole.bin": b"all of it"})
        self.assertEqual(program.close(), 0)

    def test_hostile_names_land_safely_in_home_downloads(self):
        # No desktop folders set: the downloads go to ~/Downloads, made for them.
        home = self.home()
        long_name = "l" * 300 + ".txt"
        cases = {
            "up": ('attachment; filename="../../escaped.txt"', "escaped.txt"),
            "dots": ('attachment; filename="..profile"', "profile"),
            # The engine itself puts "_" for these.
            "control": ("attachment; filename*=UTF-8''ring%07bell%0A%1B.txt", "ring_bell__.txt"),
            "override": ("attachment; filename*=UTF-8''invoice%E2%80%AEfdp.exe", "invoice_fdp.exe"),
            "long": (f'attachment; filename="{long_name}"', "l" * 251 + ".txt"),
            "empty": ('attachment; filename="..."', "download"),
        }
        server = self.serve({key: (disposition, key.encode(), "whole") for key, (disposition, _) in cases.items()})
        program = self.run_driver(home, server.page())
        folder = os.path.join(home, "Downloads")
        self.assertEqual(self.settle(folder, [name for _, name in cases.values()]),
                         {name: key.encode() for key, (_, name) in cases.items()})
        self.assertEqual(program.close(), 0)
        everything = [os.path.relpath(os.path.join(top, name), home)
                      for top, _, names in os.walk(home) for name in names]
        strays = [path for path in everything if not path.startswith(("Downloads/", "data/", "cache/"))]
        self.assertEqual(strays, [])


if __name__ == "__main__":
    unittest.main()
