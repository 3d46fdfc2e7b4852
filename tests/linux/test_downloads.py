"""Downloads in the real engine, through the program's own launch sequence (the page driver) on
a private desktop: where they land, under which names, what a download cut short leaves, the
panel that shows them, exports a page makes itself (blob:, data:), and the question before a
page downloads more than one file by itself. Pages and files come from a small server of the
test's own."""
import fcntl
import gzip
import io
import json
import os
import queue
import re
import signal
import subprocess
import time
import sys
import threading
import unittest
import urllib.parse
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from accessible_text import accessible_texts
from harness import visible_windows, xdotool
from waiting import never, wait_for
from x11 import close_window

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "pages"))
from linux_driver import Driver  # noqa: E402

DRIVER = os.environ["MIRVANE_PAGE_DRIVER"]
WWW = os.path.join(HERE, "www", "downloads")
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
    where `how` is "whole", "together" (answered once every "together" file has been asked for),
    "unannounced" (no length: the body ends with the connection), "chunked", "gzip" (compressed
    on the way, with the compressed length), or "held" or "cut": the whole length announced, half
    the body sent, and then, once `go_on` is set, the rest ("held") or the connection closed
    ("cut"). The pages of www/downloads are under /www/; what they post to /made/NAME is kept in
    `made`, and `done` is set once a page asks for /done."""

    def __init__(self, files=None):
        super().__init__(("127.0.0.1", 0), _Handler)
        self.files = files or {}
        self.made = {}
        self.done = threading.Event()
        self.together = threading.Barrier(sum(how == "together" for _, _, how in files.values()) or 1)
        self.halfway = threading.Event()
        self.go_on = threading.Event()
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def page(self, on_click=False):
        query = urllib.parse.urlencode({"click": int(on_click)})
        return f"http://127.0.0.1:{self.server_port}/page?{query}"

    def exports(self, **query):
        return f"http://127.0.0.1:{self.server_port}/www/exports.html?{urllib.parse.urlencode(query)}"

    def handle_error(self, request, client_address):
        pass  # a download cancelled in the program closes its connection under the handler

    def stop(self):
        self.go_on.set()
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
        if path.startswith("/www/"):
            with open(os.path.join(WWW, os.path.basename(path)), "rb") as file:
                kind = {".html": "text/html", ".js": "text/javascript"}[os.path.splitext(path)[1]]
                return self.answer(kind, file.read())
        if path == "/done":
            self.server.done.set()
            return self.answer("text/plain", b"")
        disposition, body, how = self.server.files[path[len("/file/"):]]
        if how in ("unannounced", "chunked", "gzip"):
            return self.answer_as(how, disposition, body)
        if how == "together":
            self.server.together.wait(30)
        if how not in ("held", "cut"):
            return self.answer("application/octet-stream", body, disposition)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", disposition)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[:len(body) // 2])
        self.wfile.flush()
        self.server.halfway.set()
        self.server.go_on.wait(30)
        if how == "held":
            self.wfile.write(body[len(body) // 2:])
        self.close_connection = True

    def do_POST(self):
        name = urllib.parse.unquote(self.path[len("/made/"):])
        self.server.made[name] = self.rfile.read(int(self.headers["Content-Length"]))
        self.send_response(204)
        self.end_headers()

    def answer_as(self, how, disposition, body):
        self.protocol_version = "HTTP/1.1"  # which has chunks, and ends a body without a length with the connection
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", disposition)
        if how == "gzip":
            body = gzip.compress(body)
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(body)))
        elif how == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
            chunks = [body[at:at + 65536] for at in range(0, len(body), 65536)] + [b""]
            body = b"".join(b"%x\r\n%s\r\n" % (len(chunk), chunk) for chunk in chunks)
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = how == "unannounced"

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


def page_area(rows):
    """The bounds (left, top, right, bottom) of the page's colour on the screen: inside the window's
    frame and below its header bar, which are in the desktop's colours (white among them) and may
    shade the page's first rows; None before the page shows. They are read down a column of the
    page's left half, where the downloads panel never is, and along the top row of its colour."""
    colour = bytes(PAGE_COLOUR)
    width = len(rows[0]) // 3
    column = width // 4
    down = [y for y in range(len(rows)) if rows[y][3 * column:3 * column + 3] == colour]
    if not down:
        return None
    across = [x for x in range(width) if rows[down[0]][3 * x:3 * x + 3] == colour]
    return across[0], down[0], across[-1], down[-1]


def panel(rows):
    """The bounds (left, top, right, bottom) of the downloads panel: the white of its card in
    the lower right quarter of the page, which is of another colour; None when there is none."""
    page = page_area(rows)
    if not page:
        return None
    left, top, right, bottom = page
    white = [(x, y) for y in range((top + bottom + 1) // 2, bottom + 1)
             for x in range((left + right + 1) // 2, right + 1) if rows[y][3 * x:3 * x + 3] == b"\xff\xff\xff"]
    if len(white) < 1000:
        return None
    return (min(x for x, _ in white), min(y for _, y in white), max(x for x, _ in white), max(y for _, y in white))


def buttons(rows, bounds):
    """The centres of the buttons of the panel's last row (its bottom line), from the right: the
    runs of colour on the white of the card along their middle."""
    left, _, right, bottom = bounds
    y = bottom - 28
    centres, start = [], None
    for x in range(right, left - 1, -1):
        white = rows[y][3 * x:3 * x + 3] == b"\xff\xff\xff"
        if not white and start is None:
            start = x
        elif white and start is not None:
            centres.append(((x + 1 + start) // 2, y))
            start = None
    return centres


# The program's temporaries of a download under way: its reservation, and the data's name, which
# the engine holds with an empty file while it writes under that name and ".wkdownload".
UNDER_WAY = re.compile(r"\.mirvane-download-[A-Za-z0-9]{6}(\.part|\.part\.wkdownload)?")
QUESTION = "^Stop Downloads$"
MULTIPLE = "^Download Multiple Files$"


def size_text(size):
    """A size as the panel shows it (GLib's units of 1000)."""
    return f"{size} byte" if size == 1 else f"{size} bytes" if size < 1000 else f"{size / 1000:.1f} kB"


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
        cls.driver = Driver(DRIVER)
        cls.addClassCleanup(cls.driver.stop)
        cls.desktop = cls.driver.desktop

    def home(self, case=""):
        home = os.path.join(self.desktop.folder, self.id().rsplit(".", 1)[1] + case)
        os.mkdir(home)
        return home

    def with_downloads_folder(self, home, folder):
        """`home`'s desktop folders, naming `folder` as the Downloads folder, as xdg-user-dirs writes them."""
        config = os.path.join(home, "config")
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as dirs:
            dirs.write(f'XDG_DOWNLOAD_DIR="{folder}"\n')
        return {"XDG_CONFIG_HOME": config}

    def default_application(self, home, kind, command):
        """Makes `command` (with %f for the file) the desktop's default application for `kind`."""
        applications = os.path.join(home, "data", "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, "mimeapps.list"), "a") as defaults:
            if defaults.tell() == 0:
                defaults.write("[Default Applications]\n")
            defaults.write(f"{kind}={kind.replace('/', '-')}.desktop\n")
        with open(os.path.join(applications, f"{kind.replace('/', '-')}.desktop"), "w") as entry:
            entry.write(f"[Desktop Entry]\nType=Application\nName={kind}\nExec={command}\nMimeType={kind};\n")

    def saved_row_buttons(self, program):
        """Waits until the panel's last row ends with Open and Show in Folder; returns the panel's
        bounds and those buttons' centres, from the right."""
        def saved():
            rows = self.screen(program)
            bounds = panel(rows)
            return bounds and len(buttons(rows, bounds)) == 2 and (bounds, buttons(rows, bounds))
        return wait_for(saved, 30, "the panel to show the file saved")

    def screen(self, program):
        """The program's window as the screen shows it, as rows of RGB bytes. The window sits at
        the origin of a desktop without a window manager."""
        display = self.desktop.display.name
        geometry = xdotool(display, "getwindowgeometry", str(program.window))
        width, height = map(int, geometry.split("Geometry: ")[1].split()[0].split("x"))
        shot = subprocess.run(["import", "-display", display, "-window", "root", "-crop", f"{width}x{height}+0+0",
                               "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
        return [shot[row * width * 3:(row + 1) * width * 3] for row in range(height)]

    def click(self, program, x, y):
        xdotool(self.desktop.display.name, "mousemove", "--window", str(program.window), str(x), str(y),
                "click", "1")

    def serve(self, files):
        server = Files(files)
        self.addCleanup(server.stop)
        return server

    def run_driver(self, home, url, **environment):
        program = self.driver.start(url, home, HOME=home, **environment)
        self.addCleanup(program.stop)
        return program

    def run_clicked(self, home, server, **environment):
        """The program on the server's page, which starts its downloads once clicked: a page may
        start one download by itself, more only on the user's gesture or once the user allows it."""
        program = self.run_driver(home, server.page(on_click=True), **environment)
        wait_for(lambda: self.screen(program)[300][900:903] == bytes(PAGE_COLOUR), 60, "the page")
        self.click(program, 300, 300)
        return program

    def panel_shows(self, program, expected, timeout=30):
        """Waits until the downloads panel shows `expected`, read as a screen reader reads it:
        each file's name and the line below it."""
        seen = {}

        def shows():
            texts = accessible_texts(self.desktop, program)
            on_buttons = ("Cancel", "Open", "Show in Folder")
            lines = [text.replace("\u00a0", " ") for text in texts[1:] if text not in on_buttons]
            seen["panel"] = dict(zip(lines[::2], lines[1::2])) if texts[:1] == ["Downloads"] else None
            return seen["panel"] == expected
        try:
            wait_for(shows, timeout, f"the panel to show {expected}")
        except AssertionError as error:
            raise AssertionError(f"{error}; it shows {seen['panel']}") from None

    def under_way(self, folder, count=1, besides=()):
        """Waits until `count` downloads are under way in `folder`: the program's temporaries of
        each there, and nothing else of the program's but the files named `besides`."""
        def ours():
            names = os.listdir(folder) if os.path.isdir(folder) else []
            return sorted(name for name in names if name.startswith(".mirvane-download-") and name not in besides)
        wait_for(lambda: len(ours()) == 3 * count and all(map(UNDER_WAY.fullmatch, ours())), 30,
                 f"{count} downloads under way in {folder}")

    def settle(self, folder, names, timeout=30):
        """Waits until the files in `folder` are `names` (hidden ones too), checks that they stay
        so for 2 s, and returns their contents."""
        def listed():
            return sorted(os.listdir(folder)) if os.path.isdir(folder) else None
        try:
            wait_for(lambda: listed() == sorted(names), timeout, f"exactly {sorted(names)} in {folder}")
        except AssertionError as error:
            raise AssertionError(f"{error}; there: {listed()}") from None
        never(lambda: listed() != sorted(names) and listed(), 2, f"a change from {sorted(names)} in {folder}")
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
        # No file manager on the bus: Show in Folder opens the folder in the default application
        # for folders, which here links it.
        shown = os.path.join(home, "shown")
        self.default_application(home, "inode/directory", f"ln -s %f {shown}")
        program = self.run_clicked(home, server, **self.with_downloads_folder(home, "$HOME/My Downloads"))
        found = self.settle(folder, ["report.pdf", "report (1).pdf", "report (2).pdf"])
        self.assertEqual(found["report.pdf"], b"the user's own report")
        # Whichever answer came first took the first free name.
        self.assertIn([found["report (1).pdf"], found["report (2).pdf"]], [[first, second], [second, first]])
        saved = {first: "Saved — 300.0 kB", second: "Saved — 200.0 kB"}
        self.panel_shows(program, {name: saved[found[name]] for name in ["report (1).pdf", "report (2).pdf"]})
        show, _ = self.saved_row_buttons(program)[1]
        self.click(program, *show)
        self.assertEqual(wait_for(lambda: os.path.islink(shown) and os.readlink(shown), 30, "the folder shown"), folder)
        self.assertEqual(program.close(), 0)

    def test_a_download_cut_short_leaves_no_file(self):
        home = self.home()
        folder = os.path.join(home, "Downloads")
        server = self.serve({"cut": ('attachment; filename="data.bin"', os.urandom(400_000), "cut"),
                             "whole": ('attachment; filename="whole.bin"', b"all of it", "whole")})
        program = self.run_clicked(home, server, **self.with_downloads_folder(home, folder))
        self.assertTrue(server.halfway.wait(30), "the server sent the first half")
        # While the data arrive, the panel names the file as it will be called, and nothing has
        # that name yet.
        self.under_way(folder)
        self.panel_shows(program, {"data.bin": "200.0 kB of 400.0 kB", "whole.bin": "Saved — 9 bytes"})
        self.assertNotIn("data.bin", os.listdir(folder))
        server.go_on.set()
        self.assertEqual(self.settle(folder, ["whole.bin"]), {"whole.bin": b"all of it"})
        self.panel_shows(program, {"data.bin": "The server ended the download early: 200.0 kB of 400.0 kB",
                                   "whole.bin": "Saved — 9 bytes"})
        self.assertEqual(program.close(), 0)

    def test_a_download_cancelled_in_the_panel_leaves_no_file(self):
        home = self.home()
        folder = os.path.join(home, "Downloads")
        server = self.serve({"held": ('attachment; filename="big.iso"', os.urandom(500_000), "held")})
        program = self.run_driver(home, server.page())
        self.under_way(folder)
        # Cancel is the only button of the panel's only row.
        bounds = wait_for(lambda: panel(self.screen(program)), 30, "the downloads panel")
        (cancel,) = buttons(self.screen(program), bounds)
        self.click(program, *cancel)
        self.assertEqual(self.settle(folder, []), {})
        self.assertFalse(server.go_on.is_set())
        self.panel_shows(program, {"big.iso": "Cancelled"})
        self.assertEqual(program.close(), 0)

    def test_a_downloads_folder_that_cannot_be_made_says_so(self):
        home = self.home()
        in_the_way = os.path.join(home, "Downloads")
        with open(in_the_way, "w") as file:
            file.write("not a folder")
        server = self.serve({"file": ('attachment; filename="file.txt"', b"data", "whole")})
        program = self.run_driver(home, server.page(), **self.with_downloads_folder(home, in_the_way))
        self.panel_shows(program, {"file.txt": f"Could not save in {in_the_way}: Not a directory"})
        self.assertEqual(sorted(os.listdir(home)), ["Downloads", "cache", "config", "data"])
        with open(in_the_way) as file:
            self.assertEqual(file.read(), "not a folder")
        self.assertEqual(program.close(), 0)

    def test_hostile_names_land_safely_in_home_downloads(self):
        # No desktop folders set: the downloads go to ~/Downloads, made for them.
        home = self.home()
        long_name = "l" * 300 + ".txt"
        cases = {
            "up": ('attachment; filename="../../escaped.txt"', "escaped.txt"),
            "dots": ('attachment; filename="..profile"', "profile"),
            # The engine itself puts "_" for these before the program sees the name, and drops
            # folders and leading dots: the program's own rules for them are unit-tested.
            "control": ("attachment; filename*=UTF-8''ring%07bell%0A%1B.txt", "ring_bell__.txt"),
            "override": ("attachment; filename*=UTF-8''invoice%E2%80%AEfdp.exe", "invoice_fdp.exe"),
            # These the engine hands on as they are (a name over 255 bytes would not save, an
            # empty one would be " (1)" beside the folder), and the program makes them safe.
            "long": (f'attachment; filename="{long_name}"', "l" * 251 + ".txt"),
            "wide": (f"attachment; filename*=UTF-8''{'%C3%A9' * 200}.tar.gz", "\u00e9" * 124 + ".tar.gz"),
            "empty": ('attachment; filename="..."', "download"),
        }
        server = self.serve({key: (disposition, key.encode(), "whole") for key, (disposition, _) in cases.items()})
        program = self.run_clicked(home, server)
        folder = os.path.join(home, "Downloads")
        self.assertEqual(self.settle(folder, [name for _, name in cases.values()]),
                         {name: key.encode() for key, (_, name) in cases.items()})
        self.assertEqual(program.close(), 0)
        everything = [os.path.relpath(os.path.join(top, name), home)
                      for top, _, names in os.walk(home) for name in names]
        strays = [path for path in everything if not path.startswith(("Downloads/", "data/", "cache/"))]
        self.assertEqual(strays, [])

    def test_exports_the_page_makes_land_whole_under_the_names_it_gives(self):
        home = self.home()
        folder = os.path.join(home, "Downloads")
        server = self.serve({})
        # One export per click, as a person exports: a drawing (a canvas made a blob:), a flow
        # editor's data: JSON, a backup zip made in the page, and data the page gives no name, with
        # a type and without. The page posts each export's bytes under its key. A drawing is saved
        # once its picture is made, after the click: the engine no longer counts it as the user's,
        # but the click lets it go without a question, the second time too.
        cases = [("drawing", "drawing.png"), ("flows", "flows.json"), ("backup", "backup.zip"),
                 ("unnamed", "download.csv"), ("untyped", "download"), ("drawing", "drawing (1).png")]
        program = self.run_driver(home, server.exports(run=",".join(export for export, _ in cases), on="click"))
        wait_for(lambda: self.screen(program)[300][900:903] == bytes(PAGE_COLOUR), 60, "the page")
        for export, saved in cases:
            self.click(program, 300, 300)
            wait_for(lambda: os.path.isdir(folder) and saved in os.listdir(folder), 30, f"{saved} exported")
        found = self.settle(folder, [saved for _, saved in cases])
        self.assertEqual(found, {saved: server.made[export] for export, saved in cases})
        with zipfile.ZipFile(io.BytesIO(found["backup.zip"])) as backup:
            self.assertEqual(backup.read("notes/read me.txt").decode(), "\u00fcn\u00efc\u00f6d\u00e9\n")
        self.panel_shows(program, {saved: f"Saved \u2014 {size_text(len(data))}" for saved, data in found.items()})
        self.assertEqual(program.close(), 0)
        self.assertEqual(program.messages(), [])

    def test_bodies_without_a_length_chunked_or_compressed_are_saved_whole(self):
        home = self.home()
        folder = os.path.join(home, "Downloads")
        # Random bytes: compressed, they are longer than the file, so that the compressed length
        # announced cannot pass for the file's.
        cases = {"unannounced": "no length.bin", "chunked": "chunked.bin", "gzip": "compressed.bin"}
        bodies = {how: os.urandom(300_000) for how in cases}
        server = self.serve({how: (f'attachment; filename="{name}"', bodies[how], how) for how, name in cases.items()})
        program = self.run_clicked(home, server)
        self.assertEqual(self.settle(folder, list(cases.values())),
                         {name: bodies[how] for how, name in cases.items()})
        self.panel_shows(program, {name: "Saved \u2014 300.0 kB" for name in cases.values()})
        self.assertEqual(program.close(), 0)

    def test_a_page_downloading_by_itself_asks_once_for_the_site_and_the_answer_holds(self):
        # The page saves a file of its own every 150 ms, 50 times, with no gesture of the user's;
        # the first the program is handed goes without asking. (The engine itself loses some of
        # them when the host's main loop is busy for longer than that, at the start or showing the
        # question: a later download in the page's frame cancels one the engine has not handed
        # over yet. What the panel lists, the program was handed.)
        cases = [("Deny", ["Escape"]), ("Allow", ["Tab", "Return"])]
        program = None
        for answer, keys in cases:
            with self.subTest(answer):
                # A case that failed leaves its program running, which would take the next one's page.
                if program:
                    program.stop()
                home = self.home(" " + answer)
                folder = os.path.join(home, "Downloads")
                server = self.serve({})
                program = self.run_driver(home, server.exports(every=150, times=50, run="flows,backup", on="click"))
                wait_for(lambda: visible_windows(self.desktop.display.name, MULTIPLE), 30, "the question")
                first = os.listdir(folder)
                self.assertIn(f"Allow 127.0.0.1:{server.server_port} to download multiple files? The site started a "
                              "download by itself after another one. Your answer holds for this site until the "
                              "application closes.", accessible_texts(self.desktop, program))
                # All the page's downloads wait for the one answer.
                self.assertTrue(server.done.wait(60), "the page's downloads started")
                (question,) = visible_windows(self.desktop.display.name, MULTIPLE)
                self.press(question, *keys)
                if answer == "Deny":
                    found = self.settle(folder, first)
                    self.assertEqual(found, {name: name[5:-4].encode() for name in first})
                    self.assertEqual(len(found), 1, found)
                    self.panel_shows(program, {name: f"Saved \u2014 {size_text(len(data))}"
                                               for name, data in found.items()})
                    # What the user clicks still saves, without a question.
                    for export in ("flows.json", "backup.zip"):
                        self.click(program, 300, 300)
                        wait_for(lambda: export in os.listdir(folder), 30, f"{export} saved")
                    self.settle(folder, first + ["flows.json", "backup.zip"])
                else:
                    # Every row ended (none offers to cancel), with more than the first file.
                    wait_for(lambda: len(os.listdir(folder)) > 1 and "Cancel" not in accessible_texts(
                        self.desktop, program), 60, "the page's downloads saved")
                    found = self.settle(folder, os.listdir(folder))
                    self.assertEqual(found, {name: name[5:-4].encode() for name in found})
                    self.panel_shows(program, {name: f"Saved \u2014 {size_text(len(data))}"
                                               for name, data in found.items()})
                self.assertEqual(visible_windows(self.desktop.display.name, MULTIPLE), [])
                self.assertEqual(program.close(), 0)

    def test_the_panel_shows_a_download_from_its_start_then_opens_it_and_shows_it_in_the_file_manager(self):
        home = self.home()
        folder = os.path.join(home, "Downloads")
        body = b"%PDF-1.4\n" + os.urandom(500_000)
        server = self.serve({"held": ('attachment; filename="Quarterly report.pdf"', body, "held")})
        # The desktop's default application for PDF files copies the file it is given.
        opened = os.path.join(home, "opened.pdf")
        self.default_application(home, "application/pdf", f"cp %f {opened}")
        # Debian's Python, which has its GObject bindings.
        file_manager = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "fake_filemanager.py")],
                                        env=self.desktop.environment(), stdout=subprocess.PIPE, text=True)
        self.addCleanup(file_manager.stdout.close)
        self.addCleanup(file_manager.wait)
        self.addCleanup(file_manager.kill)
        said = queue.Queue()
        threading.Thread(target=lambda: [said.put(line) for line in file_manager.stdout], daemon=True).start()
        self.assertEqual(said.get(timeout=30), "ready\n")
        program = self.run_driver(home, server.page(on_click=True))
        wait_for(lambda: self.screen(program)[300][900:903] == bytes(PAGE_COLOUR), 60, "the page")
        self.assertIsNone(panel(self.screen(program)), "a panel before any download")
        self.click(program, 300, 300)
        # While the file is only half there, the panel shows it.
        wait_for(lambda: panel(self.screen(program)), 30, "the downloads panel")
        self.assertFalse(server.go_on.is_set())
        server.go_on.set()
        self.assertEqual(self.settle(folder, ["Quarterly report.pdf"]), {"Quarterly report.pdf": body})
        (left, top, right, bottom), (show, open_) = self.saved_row_buttons(program)
        self.click(program, *show)
        try:
            shown = json.loads(said.get(timeout=30))
        except queue.Empty:
            raise AssertionError("the file manager was not asked to show the file within 30 s") from None
        self.assertEqual(len(shown), 1)
        self.assertTrue(shown[0].startswith("file:///"), shown)
        self.assertEqual(urllib.parse.unquote(shown[0][len("file://"):]), os.path.join(folder, "Quarterly report.pdf"))
        self.click(program, *open_)
        wait_for(lambda: os.path.exists(opened) and os.path.getsize(opened) == len(body), 30, "the file opened")
        with open(opened, "rb") as copy:
            self.assertEqual(copy.read(), body)
        # Its close button, at the top right corner, dismisses it.
        self.click(program, right - 29, top + 28)
        wait_for(lambda: panel(self.screen(program)) is None, 30, "the panel to close")
        never(lambda: panel(self.screen(program)), 2, "the panel back on the screen")
        self.assertEqual(program.close(), 0)
    def question(self):
        """The question whether to stop the downloads and quit, once it shows."""
        return wait_for(lambda: visible_windows(self.desktop.display.name, QUESTION), 30, "the question")[0]

    def press(self, window, *keys):
        """Keys typed into `window`, as a person does once it has the focus."""
        xdotool(self.desktop.display.name, "windowfocus", "--sync", str(window))
        xdotool(self.desktop.display.name, "key", "--delay", "100", *keys)

    def test_ending_mid_download_stops_it_and_leaves_the_folder_as_it_was(self):
        def stop(program):
            close_window(self.desktop.display.name, program.window)
            question = self.question()
            self.assertIn("1 download is still running. Quitting stops it and removes its unfinished file.",
                          accessible_texts(self.desktop, program))
            self.press(question, "Tab", "Return")  # Stop, which is not the default
        cases = [("SIGTERM", lambda program: program.process.send_signal(signal.SIGTERM)),
                 ("closing the window, then Stop", stop)]
        for name, end in cases:
            with self.subTest(name):
                home = self.home(" " + name)
                folder = os.path.join(home, "Downloads")
                os.makedirs(folder)
                with open(os.path.join(folder, "report.pdf"), "wb") as mine:
                    mine.write(b"the user's own report")
                server = self.serve({"held": ('attachment; filename="report.pdf"', os.urandom(400_000), "held")})
                program = self.run_driver(home, server.page())
                self.under_way(folder)
                self.panel_shows(program, {"report (1).pdf": "200.0 kB of 400.0 kB"})
                end(program)
                ending = time.monotonic()
                self.assertEqual(program.wait(10), 0, program.stderr())
                self.assertLess(time.monotonic() - ending, 2)
                self.assertEqual(program.messages(), [])
                self.assertEqual(contents(folder), {"report.pdf": b"the user's own report"})
                self.assertFalse(server.go_on.is_set())

    def test_closing_mid_download_asks_first_and_cancel_keeps_the_downloads_running(self):
        home = self.home()
        folder = os.path.join(home, "Downloads")
        first, second = os.urandom(400_000), os.urandom(300_000)
        server = self.serve({"a": ('attachment; filename="a.bin"', first, "held"),
                             "b": ('attachment; filename="b.bin"', second, "held")})
        program = self.run_clicked(home, server)
        self.under_way(folder, 2)
        close_window(self.desktop.display.name, program.window)
        question = self.question()
        texts = accessible_texts(self.desktop, program)
        self.assertIn("Stop Downloads?", texts)
        self.assertIn("2 downloads are still running. Quitting stops them and removes their unfinished files.", texts)
        self.press(question, "Escape")
        wait_for(lambda: not visible_windows(self.desktop.display.name, QUESTION), 10, "the question to go")
        self.assertIsNone(program.process.poll())
        # A file takes the name one of them was to get: that one gets the next free name.
        with open(os.path.join(folder, "a.bin"), "wb") as taken:
            taken.write(b"came meanwhile")
        server.go_on.set()
        self.assertEqual(self.settle(folder, ["a.bin", "a (1).bin", "b.bin"]),
                         {"a.bin": b"came meanwhile", "a (1).bin": first, "b.bin": second})
        self.panel_shows(program, {"a (1).bin": "Saved — 400.0 kB", "b.bin": "Saved — 300.0 kB"})
        # Nothing under way: the window closes without asking.
        self.assertEqual(program.close(), 0)
        self.assertEqual(program.messages(), [])

    def test_the_start_after_a_crash_mid_download_removes_what_it_left_and_nothing_else(self):
        home = self.home()
        folder = os.path.join(home, "Downloads")
        os.makedirs(folder)
        # Another Mirvane's download under way (its reservation locked, as the program holds its
        # own), the data of a download that could not take its name, and the user's own file.
        kept = {".mirvane-download-Other1": b"", ".mirvane-download-Other1.part.wkdownload": b"another's",
                ".mirvane-download-Kept01.part": b"whole data", "notes.txt": b"the user's"}
        for name, data in kept.items():
            with open(os.path.join(folder, name), "wb") as file:
                file.write(data)
        body = os.urandom(400_000)
        server = self.serve({"held": ('attachment; filename="report.pdf"', body, "held")})
        with open(os.path.join(folder, ".mirvane-download-Other1"), "rb") as other:
            fcntl.flock(other, fcntl.LOCK_EX)
            crashed = self.run_driver(home, server.page())
            self.under_way(folder, besides=kept)
            crashed.process.kill()
            crashed.process.wait()
            self.assertNotIn("report.pdf", os.listdir(folder))
            self.assertNotEqual(sorted(os.listdir(folder)), sorted(kept))
            program = self.run_driver(home, server.page(on_click=True))
            self.assertEqual(self.settle(folder, list(kept)), kept)
        # Trying again gives the file its own name.
        server.go_on.set()
        wait_for(lambda: self.screen(program)[300][900:903] == bytes(PAGE_COLOUR), 60, "the page")
        self.click(program, 300, 300)
        self.assertEqual(self.settle(folder, [*kept, "report.pdf"])["report.pdf"], body)
        self.assertEqual(program.close(), 0)

    def test_data_that_cannot_take_its_name_stays_and_the_panel_says_where(self):
        # The kernel's answer to the program's rename and link, as a file system gives it.
        cases = [("renameat2 unknown to the file system", "renameat2:error=EINVAL", True),
                 ("no rename allowed", "renameat2,link:error=EACCES", False)]
        for name, failure, saved in cases:
            with self.subTest(name):
                home = self.home(" " + name)
                folder = os.path.join(home, "Downloads")
                body = os.urandom(400_000)
                server = self.serve({"held": ('attachment; filename="report.pdf"', body, "held")})
                program = self.run_driver(home, server.page())
                self.under_way(folder)
                # The program's own thread alone: the engine writes in processes of its own.
                tracer = subprocess.Popen(["strace", "-p", str(program.process.pid), "-o", "/dev/null",
                                           "-e", "trace=renameat2,link", "-e", f"inject={failure}"],
                                          stderr=subprocess.PIPE, text=True)
                self.addCleanup(tracer.stderr.close)
                self.addCleanup(tracer.wait)
                self.addCleanup(tracer.terminate)
                self.assertIn("attached", tracer.stderr.readline())
                server.go_on.set()
                if saved:
                    self.assertEqual(self.settle(folder, ["report.pdf"]), {"report.pdf": body})
                    self.panel_shows(program, {"report.pdf": "Saved — 400.0 kB"})
                else:
                    (data,) = wait_for(lambda: [name for name in os.listdir(folder) if name.endswith(".part")] ==
                                       os.listdir(folder) and os.listdir(folder), 30, "the data alone")
                    self.assertEqual(self.settle(folder, [data]), {data: body})
                    self.panel_shows(program, {"report.pdf": "Could not save as \u201creport.pdf\u201d: Permission denied. "
                                                             f"The downloaded data is in {os.path.join(folder, data)}"})
                tracer.terminate()
                self.assertEqual(program.close(), 0)


if __name__ == "__main__":
    unittest.main()
