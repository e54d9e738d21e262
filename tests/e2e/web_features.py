#!/usr/bin/env python3
"""What a web app in a desktop window is expected to do with the page's data and the browser
features it uses, checked in the real ruvo_app under Xvfb with a private session bus, as in
e2e.py: website data that survives a restart, downloads, page notifications and recovery from
an ended web process.

Each case is one ctest test: `web_features.py CASE --app ... --probe ... --host ... --port ...`.
"""

import json
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import Failure, check, kind, need_page, page, quit_app  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tray"))
from tray_host import TrayHost  # noqa: E402

CRASH_MESSAGE_TITLE = "La página se ha cerrado"


def wait_for(condition, what, timeout=30):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("%s within %s s" % (what() if callable(what) else what, timeout))
        time.sleep(0.2)


# ---------------------------------------------------------------------------------------------
# Website data


def case_website_data(session):
    """A persistent cookie and a local-storage value outlive a restart, a session cookie does
    not, and all of it lives in the identifier's folders."""
    need_page(session.options)
    service, _ = session.start_sites()
    service.pages["/dashboard"] = page("<h1>Data</h1>", """
    (async () => {
      const before = {cookies: document.cookie, stored: localStorage.getItem('kept')};
      if (!before.stored) {
        document.cookie = 'remember=yes; max-age=86400; path=/; secure';
        document.cookie = 'session=yes; path=/; secure';
        localStorage.setItem('kept', 'value');
      }
      await report({kind: 'data', before, after: document.cookie});
    })();
    """)
    first = session.start_app("first")
    seen = service.wait(kind("data"), what="the first page's data")
    check(seen["before"] == {"cookies": "", "stored": None}, "a new profile held %s" % seen)
    check("remember=yes" in seen["after"] and "session=yes" in seen["after"],
          "the page could not set its cookies: %s" % seen)
    # localStorage reaches its file shortly after it is written; the person quits later too.
    time.sleep(2)
    quit_app(session, first)

    second = session.start_app("second")
    seen = service.wait(kind("data"), what="the second page's data")
    cookies = sorted(part.strip() for part in seen["before"]["cookies"].split(";") if part.strip())
    check(cookies == ["remember=yes"], "after a restart the page has the cookies %s" % cookies)
    check(seen["before"]["stored"] == "value",
          "after a restart localStorage holds %r" % seen["before"]["stored"])
    quit_app(session, second)

    identifier = session.options.identifier
    data = os.path.join(session.env["XDG_DATA_HOME"], identifier)
    cache = os.path.join(session.env["XDG_CACHE_HOME"], identifier)
    check(os.path.isfile(os.path.join(data, "cookies.sqlite")), "no cookie database in %s" % data)
    check(os.path.isdir(cache), "no cache folder %s" % cache)
    stray = [name for name in os.listdir(session.env["XDG_DATA_HOME"])
             if name not in (identifier, "applications")]
    check(not stray, "website data outside the identifier's folder: %s" % stray)
    # Mesa keeps its shader cache there for every program that draws with OpenGL.
    stray = [name for name in os.listdir(session.env["XDG_CACHE_HOME"])
             if name not in (identifier, "mesa_shader_cache")]
    check(not stray, "cache outside the identifier's folder: %s" % stray)


# ---------------------------------------------------------------------------------------------
# Downloads


def attachment(site, path, name, data):
    site.pages[path] = ("application/octet-stream", data)
    site.headers[path] = {"Content-Disposition": 'attachment; filename="%s"' % name}


def set_download_folder(session):
    folder = os.path.join(session.folder, "home", "Descargas")
    os.makedirs(folder)
    with open(os.path.join(session.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as dirs:
        dirs.write('XDG_DOWNLOAD_DIR="%s"\n' % folder)
    return folder


# The page takes one step at a time, when the test publishes it at /next: a click on a link
# (to a blob: URL the page makes, for "blob"), or going to another page.
STEPS_JS = """
(async () => {
  if (document.readyState !== 'complete') await new Promise((done) => addEventListener('load', done));
  let taken = 0;
  for (;;) {
    let step = {n: 0};
    // A fetch under way when a click starts a download may be cancelled with it.
    try { step = await (await fetch('/next', {cache: 'no-store'})).json(); } catch (_) {}
    if (step.n > taken) {
      taken = step.n;
      if (step.go) { location.href = step.go; return; }
      const link = document.createElement('a');
      link.href = step.href === 'blob'
          ? URL.createObjectURL(new Blob(['made here\\n'], {type: 'text/plain'})) : step.href;
      if (step.download) link.download = step.download;
      document.body.appendChild(link);
      link.click();
    }
    await sleep(200);
  }
})();
"""


def case_downloads(session):
    """Downloads land in the download folder under safe, numbered names; one cut off half-way
    leaves no file; a page of another origin starts none."""
    need_page(session.options)
    folder = set_download_folder(session)
    record = start_notification_service(session)
    service, local = session.start_sites()
    attachment(service, "/files/first", "same.txt", b"first\n")
    attachment(service, "/files/second", "same.txt", b"second\n")
    attachment(service, "/files/up", "../../x", b"up\n")
    attachment(service, "/files/root", "/etc/x", b"root\n")
    attachment(service, "/files/cut", "cut.bin", b"c" * 4000000)
    service.cut_off.add("/files/cut")
    service.pages["/files/named"] = ("text/plain", b"named\n")
    attachment(local, "/files/foreign", "foreign.txt", b"foreign\n")
    service.pages["/next"] = ("application/json", b'{"n": 0}')
    service.pages["/dashboard"] = page("<h1>Downloads</h1>", STEPS_JS)
    local.pages["/local"] = page("<h1>Local</h1>", """
    (async () => {
      const link = document.createElement('a');
      link.href = '/files/foreign';
      document.body.appendChild(link);
      link.click();
      await sleep(2000);
      await report({kind: 'foreign-clicked'});
    })();
    """)
    steps = [
        ({"href": "/files/first"}, "same.txt", b"first\n"),
        ({"href": "/files/second"}, "same (1).txt", b"second\n"),
        ({"href": "/files/up"}, "x", b"up\n"),
        ({"href": "/files/root"}, "x (1)", b"root\n"),
        ({"href": "/files/named", "download": "informe.txt"}, "informe.txt", b"named\n"),
        ({"href": "blob", "download": "hecho.txt"}, "hecho.txt", b"made here\n"),
    ]
    app = session.start_app()
    number = 0

    def take(**step):
        nonlocal number
        number += 1
        service.pages["/next"] = ("application/json", json.dumps(dict(step, n=number)).encode())

    for step, name, content in steps:
        take(**step)
        path = os.path.join(folder, name)
        wait_for(lambda: os.path.exists(path), lambda: "%s did not appear for %s (folder: %s, "
                 "requests: %s)" % (name, step, sorted(os.listdir(folder)), service.requested[-8:]))
        with open(path, "rb") as saved:
            check(saved.read() == content, "%s holds the wrong file" % name)
    check(not os.path.exists(os.path.join(session.folder, "home", "x")), "a download left the folder")

    take(href="/files/cut")
    wait_for(lambda: "download of cut.bin" in session.app_log(app),
             "the cut-off download was not seen to fail: %s" % session.app_log(app))

    take(go="http://localhost:%d/local" % local.port)
    local.wait(kind("foreign-clicked"), what="the local page's click")
    names = set(os.listdir(folder))
    expected = {name for _, name, _ in steps}
    check(names == expected, "the download folder holds %s, expected %s"
          % (sorted(names), sorted(expected)))

    # The person is told: when a download starts, and how it ended, under its saved name.
    told = [(n["summary"], n["body"]) for n in notifications(record)]
    for summary, body in [("Descargando", "same.txt"), ("Descarga completada", "same.txt"),
                          ("Descarga completada", "same (1).txt"), ("Descarga completada", "x (1)"),
                          ("No se pudo descargar", "cut.bin")]:
        check((summary, body) in told, "not told %r about %r: %s" % (summary, body, told))
    check(not [n for n in told if "foreign" in n[1]], "told of a foreign download: %s" % told)
    check(app.poll() is None, "the program ended")


# ---------------------------------------------------------------------------------------------
# Notifications


def start_notification_service(session):
    record = os.path.join(session.folder, "notifications.jsonl")
    service = subprocess.Popen(
        [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                      "notification_service.py"), record],
        env=session.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    session.processes.append(service)
    line = service.stdout.readline().strip()
    check(line == "ready", "the notification stand-in did not start: %s" % line)
    return record


def notifications(record):
    try:
        with open(record) as recorded:
            return [json.loads(line) for line in recorded if line.strip()]
    except FileNotFoundError:
        return []


ASK_BUTTON = ("<button id=ask autofocus style='position:fixed;inset:0;width:100%;height:100%'>"
              "Avisos</button>")


def click_middle(session, window):
    session.run("xdotool", "mousemove", str(window["X"] + window["WIDTH"] // 2),
                str(window["Y"] + window["HEIGHT"] // 2), "click", "1")


def case_notifications(session):
    """The service's page notifications reach the desktop's notification service; a page on
    http://localhost gets none."""
    need_page(session.options)
    record = start_notification_service(session)
    service, local = session.start_sites()
    # The local page's offline screen asks the service's health endpoint, which answers it.
    service.headers["/api/health"] = {"Access-Control-Allow-Origin": "*"}
    local_url = "http://localhost:%d/local" % local.port
    # The page asks from a click, as browsers want it.
    service.pages["/dashboard"] = page(ASK_BUTTON, """
    document.getElementById('ask').addEventListener('click', async () => {
      const asked = await Notification.requestPermission();
      const shown = new Notification('Hola', {body: 'desde el servicio'});
      shown.onclick = async () => {
        await report({kind: 'clicked', visible: document.visibilityState});
        location.href = %s;
      };
      await report({kind: 'service', permission: Notification.permission, asked});
    });
    report({kind: 'ready'});
    """ % json.dumps(local_url))
    local.pages["/local"] = page(ASK_BUTTON, """
    document.getElementById('ask').addEventListener('click', async () => {
      const seen = {api: typeof Notification};
      try {
        seen.asked = await Notification.requestPermission();
        new Notification('local', {body: 'from localhost'});
      } catch (error) {
        seen.error = String(error);
      }
      await sleep(1000);
      if (seen.api !== 'undefined') seen.after = Notification.permission;
      await report({kind: 'local', ...seen});
    });
    report({kind: 'ready'});
    """)
    # A status-area host is there, so that the close button hides the window.
    host = TrayHost(session.env["DBUS_SESSION_BUS_ADDRESS"])
    session.start_app()
    # Answered in order: once the icon is registered, the program knows of the host.
    host.wait_registration()
    window = session.wait_window(visible=True)
    service.wait(kind("ready"), what="the service page")
    click_middle(session, window)
    seen = service.wait(kind("service"), what="the service page's report")
    check(seen["permission"] == "granted" and seen["asked"] == "granted",
          "the service's page was not granted notifications: %s" % seen)
    shown = wait_for(lambda: [n for n in notifications(record) if n["summary"] == "Hola"],
                     "the service's notification did not reach the notification service")
    check(shown[0]["body"] == "desde el servicio", "the notification was %s" % shown[0])
    # The desktop shows the sender as its desktop entry names it: "Ruvo", with its icon.
    check(shown[0]["hints"].get("desktop-entry") == session.options.identifier,
          "the notification does not name the desktop entry %s: %s"
          % (session.options.identifier, shown[0]))
    check("default" in shown[0]["actions"], "a click on the notification does nothing: %s"
          % shown[0])
    # The window is hidden (its close button) when the person clicks the notification.
    e2e.click_close_button(session, window)
    session.wait_window(visible=False)
    clicked = session.run("gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                          "--object-path", "/org/freedesktop/Notifications", "--method",
                          "org.freedesktop.Notifications.ClickDefault", str(shown[0]["id"]))
    check(clicked.returncode == 0, "the stand-in could not click: %s" % clicked.stderr)
    session.wait_window(visible=True)
    service.wait(kind("clicked"), what="the page's notification click")
    local.wait(kind("ready"), what="the local page")
    click_middle(session, window)
    seen = local.wait(kind("local"), what="the local page's report")
    check(seen.get("asked") != "granted" and seen.get("after") != "granted",
          "http://localhost was granted notifications: %s" % seen)
    time.sleep(1)
    check(not [n for n in notifications(record) if n["summary"] == "local"],
          "a notification of http://localhost was shown: %s" % notifications(record))


# ---------------------------------------------------------------------------------------------
# An ended web process


def descendants(pid):
    listed = subprocess.run(["ps", "-eo", "pid=,ppid=,comm="], capture_output=True, text=True)
    children = {}
    names = {}
    for line in listed.stdout.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3:
            children.setdefault(int(parts[1]), []).append(int(parts[0]))
            names[int(parts[0])] = parts[2]
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append((child, names[child]))
            todo.append(child)
    return found


def kill_web_processes(app):
    killed = [pid for pid, name in descendants(app.pid) if name.startswith("WebKitWebProces")]
    check(killed, "no web process runs under the program")
    for pid in killed:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def crash_message(session):
    found = session.run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % CRASH_MESSAGE_TITLE)
    ids = found.stdout.split()
    return ids[0] if ids else None


def case_web_process_ends(session):
    """Killing the web process reloads the start page; the third end within a minute shows the
    message instead, and its button loads the page again."""
    need_page(session.options)
    service, _ = session.start_sites()
    service.pages["/dashboard"] = page("<h1>Crash</h1>",
                                       "report({kind: 'loaded', instance: Math.random()});")
    app = session.start_app()
    loaded = service.wait(kind("loaded"), what="the first load")
    for end in (1, 2):
        kill_web_processes(app)
        again = service.wait(kind("loaded"), what="a reload after end %d" % end)
        check(again["instance"] != loaded["instance"], "the page was not loaded again")
        loaded = again
        check(crash_message(session) is None, "the message showed after end %d" % end)
    seen_before = len(service.received)
    kill_web_processes(app)
    message = wait_for(lambda: crash_message(session), "no message after the third end")
    time.sleep(1)
    check(not [r for r in service.received[seen_before:] if kind("loaded")(r)],
          "the page was loaded again after the third end")
    # Enter on the message takes its one button, "Reintentar".
    session.run("xdotool", "windowfocus", "--sync", message)
    session.run("xdotool", "key", "Return")
    service.wait(kind("loaded"), what="the load asked for by the message's button")
    wait_for(lambda: crash_message(session) is None, "the message stayed")
    check(app.poll() is None, "the program ended")


def case_crashing_page(session):
    """A start page whose load ends the web process every time shows the message after three
    tries, instead of loading forever."""
    need_page(session.options)
    service, _ = session.start_sites()
    service.pages["/dashboard"] = ""
    service.statuses["/dashboard"] = 302
    service.headers["/dashboard"] = {"Location": "file:///etc/hostname"}
    app = session.start_app()
    wait_for(lambda: crash_message(session), "no message after the page kept ending the web process",
             timeout=60)
    tries = service.requested.count("GET /dashboard")
    check(tries == 3, "the start page was requested %d times before the message" % tries)
    check(app.poll() is None, "the program ended")


# ---------------------------------------------------------------------------------------------
# Keys


def window_id(session):
    found = session.run("xdotool", "search", "--onlyvisible", "--name", "^Ruvo$")
    ids = found.stdout.split()
    check(ids, "no window")
    return ids[0]


def press(session, keys):
    session.run("xdotool", "windowfocus", "--sync", window_id(session))
    session.run("xdotool", "key", keys)


def case_keys(session):
    """Ctrl+plus, Ctrl+minus and Ctrl+0 zoom the page and the level outlives a restart; Ctrl+P
    opens the print dialog."""
    need_page(session.options)
    service, _ = session.start_sites()
    service.pages["/dashboard"] = page("<h1>Keys</h1>", """
    report({kind: 'width', width: innerWidth});
    addEventListener('resize', () => report({kind: 'width', width: innerWidth}));
    """)
    first = session.start_app("first")
    session.wait_window(visible=True)
    check(service.wait(kind("width"))["width"] == 1280, "the page did not start unzoomed")

    def zoomed(keys, width):
        press(session, keys)
        try:
            service.wait(lambda r: kind("width")(r) and r["width"] == width, timeout=10,
                         what="a width of %d after %s" % (width, keys))
        except Failure as failure:
            raise Failure("%s; widths seen: %s"
                          % (failure, [r.get("width") for r in service.received]))

    zoomed("ctrl+plus", 1163)    # 110 %
    zoomed("ctrl+0", 1280)
    zoomed("ctrl+minus", 1422)   # 90 %
    zoomed("ctrl+plus", 1280)
    zoomed("ctrl+equal", 1163)
    quit_app(session, first)

    second = session.start_app("second")
    session.wait_window(visible=True)
    check(service.wait(kind("width"))["width"] == 1163, "the zoom level was not kept")

    press(session, "ctrl+p")
    dialog = wait_for(lambda: session.run("xdotool", "search", "--onlyvisible", "--name",
                                          "^(Print|Imprimir)$").stdout.split(),
                      "Ctrl+P opened no print dialog")
    session.run("xdotool", "windowfocus", "--sync", dialog[0])
    session.run("xdotool", "key", "Escape")
    wait_for(lambda: not session.run("xdotool", "search", "--onlyvisible", "--name",
                                     "^(Print|Imprimir)$").stdout.split(),
             "the print dialog stayed")
    check(second.poll() is None, "the program ended")


READ_CLIPBOARD = """
import gi
gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, Gtk
print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or '', end='')
"""


def case_clipboard(session):
    """A click on the service's page can put text on the clipboard."""
    need_page(session.options)
    service, _ = session.start_sites()
    service.pages["/dashboard"] = page(ASK_BUTTON, """
    document.getElementById('ask').addEventListener('click', async () => {
      try {
        await navigator.clipboard.writeText('copiado desde Ruvo');
        await report({kind: 'copied', ok: true});
      } catch (error) {
        await report({kind: 'copied', ok: false, error: String(error)});
      }
    });
    report({kind: 'ready'});
    """)
    app = session.start_app()
    window = session.wait_window(visible=True)
    service.wait(kind("ready"), what="the page")
    click_middle(session, window)
    copied = service.wait(kind("copied"), what="the page's copy")
    check(copied["ok"], "the page could not copy: %s" % copied)
    seen = []

    def holds_the_text():
        read = session.run(sys.executable, "-c", READ_CLIPBOARD)
        seen.append(read.stdout or read.stderr[-300:])
        return seen[-1] == "copiado desde Ruvo"

    wait_for(holds_the_text, lambda: "the clipboard holds %r" % seen[-1], timeout=10)
    check(app.poll() is None, "the program ended")


# Runs in the session's environment: prints the names of the menu items that the program
# shows, read through the accessibility bus, where it is announced by its name, "Ruvo".
MENU_READER = r"""
import sys, time
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

def items(node, found, depth=0):
    if node is None or depth > 40:
        return
    try:
        if node.get_role() in (Atspi.Role.MENU_ITEM, Atspi.Role.CHECK_MENU_ITEM):
            if node.get_state_set().contains(Atspi.StateType.SHOWING):
                found.append(node.get_name())
        for index in range(node.get_child_count()):
            items(node.get_child_at_index(index), found, depth + 1)
    except Exception:
        pass

deadline = time.monotonic() + 20
while time.monotonic() < deadline:
    desktop = Atspi.get_desktop(0)
    found = []
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None and application.get_name() == "Ruvo":
            items(application, found)
    if found:
        print("\n".join(found))
        sys.exit(0)
    time.sleep(0.5)
sys.exit("no menu of Ruvo on the accessibility bus")
"""


def case_context_menu(session):
    """The context menu of a link keeps "copy link" and drops opening it in a new window and
    saving the linked file."""
    need_page(session.options)
    session.env.pop("NO_AT_BRIDGE", None)
    session.env["LANGUAGE"] = "en"
    service, _ = session.start_sites()
    service.pages["/dashboard"] = page(
        "<a id=link href='https://example.org/doc' style='position:fixed;inset:0;"
        "font-size:200px'>enlace</a>", "report({kind: 'ready'});")
    app = session.start_app()
    window = session.wait_window(visible=True)
    service.wait(kind("ready"), what="the page")
    session.run("xdotool", "mousemove", str(window["X"] + 300), str(window["Y"] + 300),
                "click", "3")
    reader = subprocess.run([sys.executable, "-c", MENU_READER], env=session.env,
                            capture_output=True, text=True, timeout=40)
    check(reader.returncode == 0, "the context menu could not be read: %s" % reader.stderr)
    names = reader.stdout.splitlines()
    check("Copy Link Location" in names, "no \"Copy Link Location\" in %s" % names)
    for dropped in ("New Window", "Download"):
        check(not [name for name in names if dropped in name],
              "an entry with %r is still in the menu %s" % (dropped, names))
    session.run("xdotool", "key", "Escape")
    check(app.poll() is None, "the program ended")


if __name__ == "__main__":
    sys.exit(e2e.main(e2e.cases_in(globals()), arguments=["--probe"]))
