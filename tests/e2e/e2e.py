#!/usr/bin/env python3
"""End-to-end checks of ruvo_app: the real program in its own Xvfb with a private session bus,
against a local HTTPS service on the compiled-in port and a plain HTTP service on localhost.

Each case is one ctest test: `e2e.py CASE --app ... --probe ... --host ... --port ...`.
The test pages post what they see to their server; the checks read those reports and what a
user would see of the window (xdotool).
"""

import argparse
import http.server
import json
import os
import queue
import shutil
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from process_tree import stop_child  # noqa: E402

SKIP = 77
ACL_TEXT = "Command {} not allowed by ACL"
NOT_FOUND_TEXT = "Command {} not found"
URL_MISSING_TEXT = ("invalid args `url` for command `open_external_url`: "
                    "command open_external_url missing required key url")
URL_TYPE_TEXT = ("invalid args `url` for command `open_external_url`: "
                 "invalid type: integer `5`, expected a string")

REPORT_JS = """
<script>
function report(value) {
  return fetch('/report', {method: 'POST', body: JSON.stringify(value)});
}
async function outcome(command, args) {
  try { return {ok: true, value: await window.__RUVO__.invoke(command, args)}; }
  catch (error) { return {ok: false, value: error}; }
}
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
</script>
"""


def page(body, script=""):
    return ("<!doctype html><html><head><meta charset='utf-8'><title>Ruvo test</title>"
            + REPORT_JS + "</head><body style='margin:0;background:#dde6f0'>" + body
            + "<script>" + script + "</script></body></html>")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Site:
    """One local web server: pages by path, and the reports that its pages post."""

    def __init__(self, port, tls_dir=None):
        self.pages = {}
        self.statuses = {}  # path -> status code other than 200
        self.headers = {}  # path -> {name: value} sent besides the usual ones
        self.cut_off = set()  # paths whose body ends half-way, the connection closed
        self.reset = set()  # paths whose connection is reset before any answer
        self.reports = queue.Queue()
        self.received = []  # every report, also those that wait() passed over
        self.requested = []  # "GET /path" of every request, for the failure messages
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                path = self.path.split("?")[0]
                site.requested.append("GET " + path)
                if path in site.reset:
                    self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                               struct.pack("ii", 1, 0))
                    self.close_connection = True
                    return
                body = site.pages.get(path)
                if body is None:
                    self.send_response(404)
                    self.end_headers()
                    return
                # A page is HTML text, or a (content type, bytes) pair.
                content_type, data = (body if isinstance(body, tuple)
                                      else ("text/html; charset=utf-8", body.encode()))
                self.send_response(site.statuses.get(path, 200))
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Cache-Control", "no-store")
                for name, value in site.headers.get(path, {}).items():
                    self.send_header(name, value)
                self.end_headers()
                if path in site.cut_off:
                    self.wfile.write(data[:len(data) // 2])
                    self.wfile.flush()
                    self.close_connection = True
                    self.connection.shutdown(socket.SHUT_RDWR)
                    return
                self.wfile.write(data)

            def do_POST(self):
                site.requested.append("POST " + self.path)
                length = int(self.headers.get("Content-Length", "0"))
                data = self.rfile.read(length)
                try:
                    report = json.loads(data)
                except ValueError:
                    report = {"unreadable": data.decode(errors="replace")}
                site.received.append(report)
                site.reports.put(report)
                self.send_response(204)
                self.end_headers()

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.server.daemon_threads = True
        if tls_dir:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(os.path.join(tls_dir, "server.pem"),
                                    os.path.join(tls_dir, "server.key"))
            # The handshake runs in the request's own thread: a client that connects and
            # says nothing (a preconnect) must not hold up the accept loop.
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True,
                                                     do_handshake_on_connect=False)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def wait(self, predicate, timeout=30, what="a report"):
        """The first report that satisfies `predicate`; earlier ones are dropped."""
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise Failure("no %s within %s s (requests seen: %s)"
                              % (what, timeout, ", ".join(self.requested) or "none"))
            try:
                report = self.reports.get(timeout=remaining)
            except queue.Empty:
                continue
            if predicate(report):
                return report

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def kind(name):
    return lambda report: isinstance(report, dict) and report.get("kind") == name


def accepts_connections(path):
    """Whether a server listens on the Unix socket at `path`."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
        try:
            client.connect(path)
            return True
        except (FileNotFoundError, ConnectionRefusedError):
            return False


class Session:
    """Xvfb, a private session bus, the local services and private user folders."""

    def __init__(self, options, display=True):
        self.options = options
        self.processes = []
        self.folder = tempfile.mkdtemp(prefix="ruvo-e2e-")
        self.env = {key: value for key, value in os.environ.items()
                    if key not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        for name in ("config", "data", "cache", "runtime"):
            path = os.path.join(self.folder, name)
            os.makedirs(path, mode=0o700)
            self.env["XDG_%s_HOME" % name.upper() if name != "runtime" else "XDG_RUNTIME_DIR"] = path
        self.env["NO_AT_BRIDGE"] = "1"
        self.env["GDK_BACKEND"] = "x11"
        # The program runs in its people's language, Spanish, unless a case says otherwise.
        for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
            self.env.pop(name, None)
        self.env["LANG"] = "es_ES.UTF-8"
        self.opened_file = os.path.join(self.folder, "opened.txt")
        self.install_fake_browser()
        self.service = None
        self.local = None
        self.apps = []
        if display:
            self.start_display()
            self.start_bus()

    # The system's default handler for web links records what it was asked to open.
    def install_fake_browser(self):
        browser = os.path.join(self.folder, "fake-browser")
        with open(browser, "w") as script:
            script.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % self.opened_file)
        os.chmod(browser, 0o755)
        applications = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "ruvo-e2e-browser.desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                        "Exec=%s %%u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
                        "NoDisplay=true\n" % browser)
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as defaults:
            defaults.write("[Default Applications]\n"
                           "x-scheme-handler/http=ruvo-e2e-browser.desktop\n"
                           "x-scheme-handler/https=ruvo-e2e-browser.desktop\n")

    def opened(self):
        try:
            with open(self.opened_file) as recorded:
                return [line.strip() for line in recorded if line.strip()]
        except FileNotFoundError:
            return []

    def start_display(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.processes.append(xvfb)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise Failure("Xvfb did not start")
                number += chunk
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def start_wayland_display(self):
        """A Wayland compositor (weston) in the session's private runtime folder, drawing into
        the session's X server, whose keyboard and pointer make its seat (a headless weston has
        none, as no person's desktop does). The program started after this draws there, and
        nothing of X11 is left in its reach."""
        name = "ruvo-wayland"
        log = open(os.path.join(self.folder, "weston.log"), "wb")
        self.processes.append(subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--use-pixman", "--width=1920",
             "--height=1080", "--socket=" + name, "--idle-time=0", "--no-config"],
            env=self.env, stdout=log, stderr=subprocess.STDOUT))
        path = os.path.join(self.env["XDG_RUNTIME_DIR"], name)
        deadline = time.monotonic() + 30
        while not accepts_connections(path):
            check(time.monotonic() < deadline and self.processes[-1].poll() is None,
                  "weston does not listen on %s" % path)
            time.sleep(0.1)
        self.env.pop("DISPLAY", None)
        self.env["WAYLAND_DISPLAY"] = name
        self.env["GDK_BACKEND"] = "wayland"

    def start_bus(self):
        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env)
        self.processes.append(bus)
        address = bus.stdout.readline().decode().strip()
        check(address, "the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def start_sites(self, tls_local=False):
        self.service = Site(self.options.port, tls_dir=self.options.cert_dir)
        # The offline screen stays away while the service's health endpoint answers.
        self.service.pages["/api/health"] = "{}"
        self.local = Site(0, tls_dir=self.options.cert_dir if tls_local else None)
        return self.service, self.local

    @property
    def service_origin(self):
        return "https://%s:%d" % (self.options.host, self.options.port)

    def start_app(self, name="app"):
        log = open(os.path.join(self.folder, name + ".log"), "wb")
        process = subprocess.Popen([self.options.app], env=self.env, stdout=log,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                   start_new_session=True)
        process.log_path = log.name
        self.apps.append(process)
        return process

    def app_log(self, process):
        with open(process.log_path, errors="replace") as log:
            return log.read()

    def run(self, *command, timeout=20):
        return subprocess.run(list(command), env=self.env, capture_output=True, text=True,
                              timeout=timeout)

    def visible_window(self):
        """Geometry of the mapped window titled "Ruvo", or None."""
        found = self.run("xdotool", "search", "--onlyvisible", "--name", "^Ruvo$")
        ids = found.stdout.split()
        if not ids:
            return None
        shown = self.run("xdotool", "getwindowgeometry", "--shell", ids[0])
        values = dict(line.split("=", 1) for line in shown.stdout.split() if "=" in line)
        geometry = {key: int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT")}
        return self.inner_area(ids[0], geometry)

    def inner_area(self, window_id, geometry):
        """The window's inner area: the X window less the frame that GTK draws around it
        (shadows, published as _GTK_FRAME_EXTENTS, or without a compositor a resize border
        of equal width on every side)."""
        shown = self.run("xprop", "-id", window_id, "_GTK_FRAME_EXTENTS")
        if "=" in shown.stdout:
            left, right, top, bottom = (int(part) for part in
                                        shown.stdout.split("=", 1)[1].split(","))
        else:
            border = (geometry["WIDTH"] - 1280) // 2
            if not 0 <= border <= 10 or geometry["HEIGHT"] - 800 != 2 * border:
                border = 0
            left = right = top = bottom = border
        return {"X": geometry["X"] + left, "Y": geometry["Y"] + top,
                "WIDTH": geometry["WIDTH"] - left - right,
                "HEIGHT": geometry["HEIGHT"] - top - bottom}

    def wait_window(self, visible, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            window = self.visible_window()
            if (window is not None) == visible:
                return window
            time.sleep(0.2)
        raise Failure("the window did not become %s" % ("visible" if visible else "hidden"))

    def screen_size(self):
        shown = self.run("xdotool", "getdisplaygeometry")
        width, height = shown.stdout.split()
        return int(width), int(height)

    def close(self):
        for process in self.apps:
            stop_child(process)
        for site in (self.service, self.local):
            if site:
                site.stop()
        for process in reversed(self.processes):
            stop_child(process)
        shutil.rmtree(self.folder, ignore_errors=True)


def rule_admits_start_url(options):
    return subprocess.run([options.probe], capture_output=True, text=True).stdout.strip() == "allowed"


def skip(reason):
    """Ends the test as skipped only when the test command asked for skips; otherwise a check
    that did not run is a failure, so that a run which tested less cannot pass unnoticed."""
    if os.environ.get("RUVO_ALLOW_SKIP") == "1":
        print("SKIP: " + reason)
        sys.exit(SKIP)
    print("FAIL: %s (RUVO_ALLOW_SKIP=1 lets this test be skipped)" % reason)
    sys.exit(1)


def need_page(options):
    if not rule_admits_start_url(options):
        skip("the navigation rule does not admit the start URL yet, so no page loads")


def without_display(case):
    """Marks a case that runs with no X server and no session bus."""
    case.needs_display = False
    return case


def wait_exit(process, timeout=20):
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end within %s s" % timeout)


def application_path(options):
    """The object path at which GtkApplication publishes the program's actions and menus."""
    return "/" + options.identifier.replace(".", "/").replace("-", "_")


def ask_quit(session):
    """Takes the application's quit action, as the desktop asks for it."""
    asked = session.run("gdbus", "call", "--session", "--dest", session.options.identifier,
                        "--object-path", application_path(session.options),
                        "--method", "org.gtk.Actions.Activate", "quit", "[]", "{}")
    check(asked.returncode == 0, "the quit action was not taken: %s" % asked.stderr)


def quit_app(session, app):
    """Quits the program through its quit action and expects it to end with status 0."""
    ask_quit(session)
    status = wait_exit(app)
    check(status == 0, "quitting ended with %s: %s" % (status, session.app_log(app)))


def wait_opened(session, url, timeout=10):
    """Waits until the system's default handler for links has been asked to open `url`."""
    deadline = time.monotonic() + timeout
    while url not in session.opened():
        check(time.monotonic() < deadline, "the default browser was not asked to open %s "
              "(opened: %s)" % (url, session.opened()))
        time.sleep(0.2)


# ---------------------------------------------------------------------------------------------
# Cases


def case_window(session):
    """The window "Ruvo" is mapped at 1280 x 800 in the middle of the screen."""
    service, _ = session.start_sites()
    service.pages["/dashboard"] = page(
        "<h1>Dashboard</h1>",
        "report({kind: 'loaded', width: innerWidth, height: innerHeight});")
    session.start_app()
    window = session.wait_window(visible=True)
    if rule_admits_start_url(session.options):
        # The page fills the whole inner area once the title-bar overlay is on.
        loaded = service.wait(kind("loaded"), what="the loaded page")
        check((loaded["width"], loaded["height"]) == (1280, 800),
              "the page's viewport is %sx%s" % (loaded["width"], loaded["height"]))
    width, height = session.screen_size()
    expected = {"X": (width - 1280) // 2, "Y": (height - 800) // 2, "WIDTH": 1280, "HEIGHT": 800}
    check(window == expected, "window geometry %s, expected %s" % (window, expected))
    found = session.run("xdotool", "search", "--onlyvisible", "--name", "^Ruvo$")
    check(len(found.stdout.split()) == 1, "more than one window: %s" % found.stdout)


def case_bridge(session):
    """The page's calls get the shell's answers; events reach the page's listener."""
    need_page(session.options)
    service, _ = session.start_sites()
    deep = "[" * 1000 + "]" * 1000
    calls = [
        ["plugin:event|listen", {"event": "e2e", "handler": 1}],
        ["plugin:process|exit", {}],
        ["plugin:updater|check", {}],
        ["open_external_url", {}],
        ["open_external_url", {"url": 5}],
        ["open_external_url", {"url": "https://example.org/from-the-page", "extra": True}],
        ["no_such_command", {}],
        ["Open_external_url", {}],
        ["open_external_url ", {}],
    ]
    script = """
    (async () => {
      const calls = %s;
      const answers = [];
      for (const [command, args] of calls) answers.push(await outcome(command, args));
      answers.push(await outcome('open_external_url', JSON.parse('%s')));
      answers.push(await outcome('open_external_url', {url: 'x'.repeat(2 * 1024 * 1024)}));
      answers.push(await outcome('open_external_url', null));
      answers.push(await outcome(42, {}));
      await report({kind: 'answers', answers});

      const received = [];
      const unlisten = await window.__RUVO__.listen('e2e-ping', (event) => received.push(event));
      await window.__RUVO__.invoke('plugin:event|emit', {event: 'e2e-ping', payload: {n: 1}});
      await window.__RUVO__.invoke('plugin:event|emit', {event: 'other', payload: {n: 2}});
      await sleep(500);
      await unlisten();
      await window.__RUVO__.invoke('plugin:event|emit', {event: 'e2e-ping', payload: {n: 3}});
      await sleep(500);
      await report({kind: 'events', received});
    })();
    """ % (json.dumps(calls), deep)
    service.pages["/dashboard"] = page("<h1>Bridge</h1>", script)
    session.start_app()

    answers = service.wait(kind("answers"), what="bridge answers")["answers"]
    expected = [
        {"ok": True, "value": 1},
        {"ok": False, "value": ACL_TEXT.format("plugin:process|exit")},
        {"ok": False, "value": ACL_TEXT.format("plugin:updater|check")},
        {"ok": False, "value": URL_MISSING_TEXT},
        {"ok": False, "value": URL_TYPE_TEXT},
        {"ok": True, "value": None},
        {"ok": False, "value": NOT_FOUND_TEXT.format("no_such_command")},
        {"ok": False, "value": NOT_FOUND_TEXT.format("Open_external_url")},
        {"ok": False, "value": NOT_FOUND_TEXT.format("open_external_url ")},
    ]
    # The listener id is the shell's to choose: any number.
    check(isinstance(answers[0].get("value"), int) and answers[0]["ok"],
          "listen answered %s" % answers[0])
    answers[0]["value"] = 1
    for index, want in enumerate(expected):
        check(answers[index] == want, "call %s answered %s, expected %s"
              % (calls[index][0], answers[index], want))
    too_deep, huge, null_args, number_name = answers[len(expected):]
    check(not too_deep["ok"] and isinstance(too_deep["value"], str),
          "deeply nested arguments answered %s" % too_deep)
    check(huge == {"ok": True, "value": None}, "a 2 MiB url answered %s" % huge)
    check(null_args == {"ok": False, "value": URL_MISSING_TEXT}, "null args answered %s" % null_args)
    check(number_name == {"ok": False, "value": NOT_FOUND_TEXT.format("42")},
          "a number as the name answered %s" % number_name)

    received = service.wait(kind("events"), what="events")["received"]
    check(len(received) == 1, "events received: %s" % received)
    check(received[0]["event"] == "e2e-ping" and received[0]["payload"] == {"n": 1}
          and isinstance(received[0]["id"], int), "event received: %s" % received[0])

    wait_opened(session, "https://example.org/from-the-page")


def case_navigation(session):
    """A refused navigation leaves the page where it was; a new window goes to the browser."""
    need_page(session.options)
    service, _ = session.start_sites()
    script = """
    (async () => {
      await report({kind: 'loaded', href: location.href});
      for (const target of ['https://example.org/', 'https://sub.%s:%d/x', 'file:///etc/passwd']) {
        location.href = target;
        await sleep(700);
      }
      await report({kind: 'still', href: location.href});
    })();
    """ % (session.options.host, session.options.port)
    body = ("<a id='out' href='https://example.org/new-window' target='_blank' "
            "style='position:fixed;left:0;top:100px;width:100%;height:300px;"
            "display:block;background:#9bd'>new window</a>"
            "<button onclick=\"window.open('https://example.org/window-open')\" "
            "style='position:fixed;left:0;top:450px;width:100%;height:200px'>open</button>")
    service.pages["/dashboard"] = page(body, script)
    session.start_app()
    start_url = session.service_origin + "/dashboard"
    loaded = service.wait(kind("loaded"), what="the loaded page")
    check(loaded["href"] == start_url, "loaded %s" % loaded["href"])
    still = service.wait(kind("still"), what="the page after refused navigations")
    check(still["href"] == start_url, "the page moved to %s" % still["href"])

    window = session.wait_window(visible=True)
    for y, url in ((250, "https://example.org/new-window"),
                   (550, "https://example.org/window-open")):
        session.run("xdotool", "mousemove", str(window["X"] + 640), str(window["Y"] + y),
                    "click", "1")
        wait_opened(session, url)
    found = session.run("xdotool", "search", "--onlyvisible", "--name", ".")
    titled = [line for line in found.stdout.split()
              if session.run("xdotool", "getwindowname", line).stdout.strip() == "Ruvo"]
    check(len(titled) == 1, "windows titled Ruvo: %s" % titled)


def case_localhost(session):
    """A page on http://localhost is refused every service command; open_external_url works."""
    need_page(session.options)
    service, local = session.start_sites()
    local_url = "http://localhost:%d/local" % local.port
    service.pages["/dashboard"] = page("<h1>Service</h1>",
                                       "location.href = %s;" % json.dumps(local_url))
    keys = ["plugin:event|listen", "plugin:event|emit", "plugin:app|version",
            "plugin:window|title", "plugin:autostart|is_enabled", "plugin:opener|open_url",
            "plugin:process|exit"]
    local.pages["/local"] = page("<h1>Local</h1>", """
    (async () => {
      const answers = {};
      for (const key of %s) answers[key] = await outcome(key, {event: 'e2e', handler: 1});
      const opened = await outcome('open_external_url', {url: 'https://example.org/from-local'});
      await report({kind: 'local', href: location.href, answers, opened});
    })();
    """ % json.dumps(keys))
    session.start_app()
    result = local.wait(kind("local"), what="the local page's answers")
    check(result["href"] == local_url, "the local page is at %s" % result["href"])
    for key in keys:
        want = {"ok": False, "value": ACL_TEXT.format(key)}
        check(result["answers"][key] == want, "%s answered %s" % (key, result["answers"][key]))
    check(result["opened"] == {"ok": True, "value": None},
          "open_external_url answered %s" % result["opened"])
    wait_opened(session, "https://example.org/from-local")


def case_frame(session):
    """A frame from another origin has no bridge and cannot reach the top document's."""
    need_page(session.options)
    service, other = session.start_sites(tls_local=True)
    frame_url = "https://%s:%d/frame" % (session.options.host, other.port)
    service.pages["/dashboard"] = page(
        "<h1>Top</h1><iframe src=%s width=400 height=200></iframe>" % json.dumps(frame_url),
        "report({kind: 'top', bridge: typeof window.__RUVO__});")
    other.pages["/frame"] = page("<p>frame</p>", """
    (async () => {
      const seen = {
        handler: typeof (window.webkit && window.webkit.messageHandlers &&
                         window.webkit.messageHandlers.ruvo),
        bridge: typeof window.__RUVO__,
      };
      try { top.document.title; seen.topDocument = 'reachable'; }
      catch (_) { seen.topDocument = 'blocked'; }
      try { seen.topBridge = typeof top.__RUVO__; } catch (_) { seen.topBridge = 'blocked'; }
      let answered = false;
      document.addEventListener('__ruvo_answer__', () => { answered = true; });
      document.dispatchEvent(new CustomEvent('__ruvo_call__',
          {detail: '1 {"command":"plugin:event|listen","args":{"event":"x","handler":1}}'}));
      await sleep(1000);
      seen.answered = answered;
      await report({kind: 'frame', seen});
    })();
    """)
    # A data: frame is refused by the navigation rule; had it loaded, it would report.
    refused_frame = ("<script>fetch(%s, {method: 'POST', mode: 'no-cors', body: "
                     "JSON.stringify({kind: 'refused-frame'})})</script>"
                     % json.dumps(session.service_origin + "/report"))
    service.pages["/dashboard"] += "<iframe src=%s></iframe>" % json.dumps(
        "data:text/html," + urllib.parse.quote(refused_frame))
    session.start_app()
    top = service.wait(kind("top"), what="the top page")
    check(top["bridge"] == "object", "the top page has no bridge: %s" % top)
    seen = other.wait(kind("frame"), what="the frame's report")["seen"]
    want = {"handler": "undefined", "bridge": "undefined", "topDocument": "blocked",
            "topBridge": "blocked", "answered": False}
    check(seen == want, "the frame saw %s, expected %s" % (seen, want))
    time.sleep(1)
    check(not any(kind("refused-frame")(report) for report in service.received),
          "a frame that the navigation rule refuses loaded")


def click_close_button(session, window):
    # The close button is the first of the three, 12 px from the left and top edges.
    session.run("xdotool", "mousemove", str(window["X"] + 12 + 7), str(window["Y"] + 12 + 7),
                "click", "1")


def case_quit(session):
    """Quitting (the application's quit action, as the desktop asks for it) ends with 0."""
    session.start_sites()
    app = session.start_app()
    session.wait_window(visible=True)
    quit_app(session, app)


@without_display
def case_startup_failure(session):
    """Without a display, start-up fails with status 101 and its message."""
    app = session.start_app()
    status = wait_exit(app)
    log = session.app_log(app)
    check(status == 101, "ended with %s: %s" % (status, log))
    check(log.startswith("error while building Ruvo: "), "stderr was %r" % log)

def run_case(name, session, case):
    """Runs `case(session)`, prints PASS, or FAIL with every program's output, closes the
    session and returns the exit status for ctest."""
    try:
        case(session)
    except Failure as failure:
        print("FAIL %s: %s" % (name, failure))
        for process in session.apps:
            print("--- %s output ---\n%s" % (os.path.basename(process.log_path),
                                           session.app_log(process)))
        return 1
    finally:
        session.close()
    print("PASS %s" % name)
    return 0


def cases_in(namespace):
    """The cases of a case file, by name: its functions named `case_NAME`, in the order they are
    written (pass the file's `globals()`). The table is read from the file itself, so that no
    case written there is left out of it."""
    return {name[len("case_"):]: value for name, value in namespace.items()
            if name.startswith("case_") and callable(value)}


def main(cases, arguments=(), session_type=Session):
    """The command line of a case file. `SCRIPT CASE --app ... --host ... --port ...
    --cert-dir ... --identifier ...` runs one of `cases` (name -> case function) in a new
    session of `session_type` (Session, or a class built on it) and returns the exit status
    for ctest; `arguments` names the file's further options, each required, which its cases
    read from `session.options`. `SCRIPT --list-cases` prints the names, one a line: the build
    makes a test of each, so that a case added to a file is never left out of the run."""
    if sys.argv[1:] == ["--list-cases"]:
        print("\n".join(cases))
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(cases))
    for name in ("--app", "--host", "--cert-dir", "--identifier", *arguments):
        parser.add_argument(name, required=True)
    parser.add_argument("--port", type=int, required=True)
    options = parser.parse_args()

    case = cases[options.case]
    display = getattr(case, "needs_display", True)
    return run_case(options.case, session_type(options, display=display), case)


if __name__ == "__main__":
    sys.exit(main(cases_in(globals()), arguments=["--probe"]))
