"""The program's own error page in the real engine, through the program's launch sequence (the
page driver): shown when the page cannot be loaded, and left by itself for the application as
soon as it can be loaded."""
import http.server
import os
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pages"))
from harness import SessionBus, SettingsPortal, xdotool  # noqa: E402
from hostpage import DARK, LIGHT, host_page_on_screen  # noqa: E402
from linux_driver import Driver  # noqa: E402
from waiting import SLOWNESS, wait_for  # noqa: E402

PAGE_DRIVER = os.environ["MIRVANE_PAGE_DRIVER"]
FAKE_NETWORK = os.environ["MIRVANE_FAKE_NETWORK"]
APPLICATION = "2A7A5A"
APPLICATION_PAGE = (b'<!doctype html><meta charset="utf-8"><title>application</title>'
                    b'<body style="background:#2a7a5a"><script>'
                    b'fetch("/report", {method: "POST", body: location.href})</script>')


class _Handler(http.server.BaseHTTPRequestHandler):
    """Each connection is counted, and over TLS when the server has a certificate; until the
    server serves, a request is counted too and its connection closed unanswered."""

    def setup(self):
        owner = self.server.owner
        owner.connections.append(time.monotonic())
        if owner.tls:
            self.request = owner.tls.wrap_socket(self.request, server_side=True)
        super().setup()

    def handle(self):
        owner = self.server.owner
        if owner.serving:
            super().handle()
        elif self.rfile.readline():
            owner.dropped.append(time.monotonic())
            time.sleep(owner.hold)

    def do_GET(self):
        self.server.owner.requests.append(self.path)
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(APPLICATION_PAGE)))
        self.end_headers()
        self.wfile.write(APPLICATION_PAGE)

    def do_POST(self):
        self.server.owner.reports.append(self.rfile.read(int(self.headers["Content-Length"])).decode())
        self.send_response(204)
        self.end_headers()

    def log_message(self, *arguments):
        pass


class Server:
    """An HTTP server on a loopback port of its own that refuses connections (nothing listens on
    the port) until `listen`; `certificate`: an https server with that certificate and key."""

    def __init__(self, certificate=None):
        self.connections, self.dropped, self.requests, self.reports = [], [], [], []
        self.serving = False
        self.hold = 0  # seconds an unanswered request is held before its connection is closed
        self.tls = None
        if certificate:
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls.load_cert_chain(*certificate)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler, bind_and_activate=False)
        self.server.daemon_threads = True
        self.server.owner = self
        self.server.handle_error = lambda request, address: None  # failed handshakes, dropped connections
        self.server.server_bind()  # the port is kept, but refuses connections while nobody listens
        scheme = "https" if certificate else "http"
        self.url = f"{scheme}://127.0.0.1:{self.server.server_port}/"
        self.thread = None

    def listen(self, serving):
        """Takes connections from now on: answering them, or closing them at once."""
        self.serving = serving
        if not self.thread:
            self.server.server_activate()
            self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
            self.thread.start()

    def stop(self):
        if self.thread:
            self.server.shutdown()
        self.server.server_close()


def self_signed_certificate(folder):
    """A certificate for 127.0.0.1 that no one vouches for, and its key."""
    certificate, key = os.path.join(folder, "certificate.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", certificate],
                   check=True, capture_output=True)
    return certificate, key


class Network:
    """NetworkManager as GLib's network monitor sees it, on a system bus of the test's own,
    offline until `connect`."""

    def __init__(self, desktop):
        folder = os.path.join(desktop.folder, "system")
        os.mkdir(folder)
        self.bus = SessionBus(folder, desktop.environment())
        self.manager = subprocess.Popen([FAKE_NETWORK], env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.bus.address),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def wait(self):
        if self.manager.stdout.readline() != "ready\n":
            raise AssertionError(f"the network stand-in ended with {self.manager.wait()}")

    def connect(self):
        self.say("online")

    def disconnect(self):
        self.say("offline")

    def say(self, state):
        self.manager.stdin.write(state + "\n")
        self.manager.stdin.flush()

    def stop(self):
        self.manager.stdin.close()
        self.manager.wait()
        self.bus.stop()


class ErrorPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.driver = Driver(PAGE_DRIVER)
        cls.addClassCleanup(cls.driver.stop)
        cls.network = Network(cls.driver.desktop)
        cls.addClassCleanup(cls.network.stop)
        cls.network.wait()

    def server(self, certificate=None):
        server = Server(certificate)
        self.addCleanup(server.stop)
        return server

    def start(self, url, dark=False):
        """Runs the page driver on `url` with a profile of its own, in the desktop's light or dark style."""
        folder = tempfile.mkdtemp(dir=self.driver.desktop.folder)
        # GNOME's Dark Style setting, in a GSettings key file of the program's own and told by the
        # desktop's Settings portal.
        config = os.path.join(folder, "config")
        os.makedirs(os.path.join(config, "glib-2.0", "settings"))
        with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w") as settings:
            settings.write(f"[org/gnome/desktop/interface]\ncolor-scheme='{'prefer-dark' if dark else 'default'}'\n")
        style = dict(XDG_CONFIG_HOME=config, GSETTINGS_BACKEND="keyfile")
        self.addCleanup(SettingsPortal(self.driver.desktop.environment(**style)).stop)
        session = self.driver.start(url, folder, DBUS_SYSTEM_BUS_ADDRESS=self.network.bus.address, **style)
        self.addCleanup(session.stop)
        return session

    def screen(self):
        """The colour of the page's background and where its Try Again button is, if it shows one."""
        return host_page_on_screen(self.driver)

    def wait_for_error_page(self, background=LIGHT):
        """Waits until the window shows the error page; returns where its button is."""
        def shown():
            colour, button = self.screen()
            return colour == background and button
        return wait_for(shown, 30, f"the error page on #{background}")

    def close(self, session):
        self.assertEqual(session.close(), 0, session.stderr())
        # Nothing on the error page spoke to the host, which would have logged it.
        self.assertEqual(session.messages(), [])

    def test_started_with_the_server_down_the_application_follows_unasked(self):
        server = self.server()
        session = self.start(server.url)
        self.wait_for_error_page()
        server.listen(serving=True)
        wait_for(lambda: server.reports, 40, "the application")
        self.assertEqual(server.reports, [server.url])
        wait_for(lambda: self.screen()[0] == APPLICATION, 10, "the application on screen")
        self.close(session)

    def test_tries_come_at_growing_intervals_and_try_again_or_a_new_network_loads_at_once(self):
        def click(session, button):
            xdotool(self.driver.display, "mousemove", "--window", str(session.window), *map(str, button), "click", "1")
        connect = lambda session, button: self.network.connect()  # noqa: E731
        # A try held by the server is under way when the network changes: its failure restarts the schedule.
        # A click that comes as a try fails lands on the page the next error page replaces: the user
        # clicks again, until the schedule's next try would have loaded the page.
        for name, act, again, hold in [("Try Again", click, True, 0), ("network change", connect, False, 0),
                                       ("network change during a try", connect, False, 1)]:
            with self.subTest(name):
                self.network.disconnect()
                server = self.server()
                server.hold = hold
                server.listen(serving=False)  # every connection is closed unanswered
                session = self.start(server.url)
                try:
                    button = self.wait_for_error_page()
                    wait_for(lambda: len(server.dropped) >= 4, 30, "three tries")
                    tries = server.dropped[:4]
                    intervals = [later - earlier for earlier, later in zip(tries, tries[1:])]
                    for interval, planned in zip(intervals, [1, 2, 4]):
                        # Never early; late by what a busy machine takes to load the page and fail.
                        self.assertTrue(planned - 0.1 < interval < planned + 3 * SLOWNESS, intervals)
                    # The next try is planned 8 s after the last failed: a load before that is not the plan's.
                    server.serving = True
                    # A bound the schedule sets, not a wait for a slow program: not stretched.
                    act(session, button)
                    acted = [time.monotonic()]

                    def loaded():
                        if again and time.monotonic() > acted[0] + 1:
                            act(session, button)
                            acted[0] = time.monotonic()
                        return server.reports
                    wait_for(loaded, (tries[-1] + 7 - time.monotonic()) / SLOWNESS,
                             f"the application after {name}, before the next try")
                    self.close(session)
                finally:
                    session.stop()  # a failed case's window would stand in the next one's way

    def test_each_failure_shows_the_error_page_and_an_untrusted_server_is_never_loaded(self):
        untrusted = self.server(self_signed_certificate(self.driver.desktop.folder))
        untrusted.listen(serving=True)
        cases = [("connection refused", self.server().url, False, None),
                 ("unknown name", "http://mirvane.invalid/", True, None),
                 ("untrusted certificate", untrusted.url, False, untrusted)]
        for name, url, dark, server in cases:
            with self.subTest(name):
                session = self.start(url, dark)
                self.wait_for_error_page(DARK if dark else LIGHT)
                if server:
                    # Tried again (the first load, then 1 s and 3 s after it), never let through.
                    wait_for(lambda: len(server.connections) >= 3, 15, "two more tries")
                    self.assertEqual(server.requests, [])
                self.close(session)
