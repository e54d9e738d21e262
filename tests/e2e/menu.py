#!/usr/bin/env python3
"""The application menu inside the real program: ruvo_app under its own Xvfb and session bus, as
in e2e.py.

The menu is read as a desktop reads it, over org.gtk.Menus at the application's object path
(GtkApplication publishes its application menu at <path>/menus/appmenu); its actions are taken
over org.gtk.Actions. The About panel is read through the accessibility bus, as a screen reader
reads it, and kept as a screenshot in RUVO_ARTIFACTS; the shortcuts are typed with xdotool.
"""

import os
import subprocess
import sys
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import application_path, check, kind, page, wait_exit  # noqa: E402
from session_bus import connect, pump  # noqa: E402

# The standard items in the desktop's language, by the locale that the program runs in.
EXPECTED_SECTIONS = {
    "es_ES.UTF-8": [
        [("Acerca de Ruvo", "app.about", None)],
        [("Ocultar Ruvo", "app.hide", None), ("Ocultar las demás", "app.hide-others", None)],
        [("Salir de Ruvo", "app.quit", "<Primary>q")],
    ],
    "en_US.UTF-8": [
        [("About Ruvo", "app.about", None)],
        [("Hide Ruvo", "app.hide", None), ("Hide Others", "app.hide-others", None)],
        [("Quit Ruvo", "app.quit", "<Primary>q")],
    ],
}


def bus(session):
    return connect(session.env["DBUS_SESSION_BUS_ADDRESS"])


def attribute(model, item, name):
    value = model.get_item_attribute_value(item, name, None)
    return value.unpack() if value is not None else None


def read_menu(model):
    """Sections of (label, action, accel), as a desktop would draw them."""
    sections = []
    for index in range(model.get_n_items()):
        section = model.get_item_link(index, "section")
        check(section is not None, "item %d of the application menu is not a section" % index)
        pump(lambda: section.get_n_items() > 0, 10, "items in section %d" % index)
        items = []
        for item in range(section.get_n_items()):
            items.append(tuple(attribute(section, item, name)
                               for name in ("label", "action", "accel")))
        sections.append(items)
    return sections


def application_menu(session, connection):
    path = application_path(session.options) + "/menus/appmenu"
    model = Gio.DBusMenuModel.get(connection, session.options.identifier, path)
    model.get_n_items()  # subscribes
    pump(lambda: model.get_n_items() > 0, 20, "application menu")
    return model


def activate(session, connection, action):
    connection.call_sync(session.options.identifier, application_path(session.options),
                         "org.gtk.Actions", "Activate",
                         GLib.Variant("(sava{sv})", (action, [], {})), None,
                         Gio.DBusCallFlags.NONE, 10000, None)


def about_texts(session, title, timeout=30):
    """The name of the application that shows the About panel `title`, and the texts of the
    panel's labels, read through the accessibility bus."""
    reader = subprocess.run(
        [sys.executable, "-c", ABOUT_READER, title], env=session.env, capture_output=True,
        text=True, timeout=timeout + 10)
    check(reader.returncode == 0, "the About panel could not be read: %s" % reader.stderr)
    application, *texts = reader.stdout.splitlines()
    return application, texts


# Runs in the session's environment: finds the application's window titled argv[1] on the
# accessibility bus and prints the application's name, then the text of every label in it.
ABOUT_READER = r"""
import sys, time
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

def texts(node, depth=0):
    if node is None or depth > 30:
        return
    try:
        if node.get_role() == Atspi.Role.LABEL:
            print(node.get_name())
        for index in range(node.get_child_count()):
            texts(node.get_child_at_index(index), depth + 1)
    except Exception:
        pass

deadline = time.monotonic() + 30
while time.monotonic() < deadline:
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        for window_index in range(application.get_child_count() if application else 0):
            window = application.get_child_at_index(window_index)
            if window is not None and window.get_name() == sys.argv[1]:
                print(application.get_name())
                texts(window)
                sys.exit(0)
    time.sleep(0.5)
sys.exit("no window %s on the accessibility bus" % sys.argv[1])
"""


def screenshot_window(session, title, name):
    found = session.run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % title)
    check(found.stdout.split(), "no visible window %r" % title)
    shown = session.run("xdotool", "getwindowgeometry", "--shell", found.stdout.split()[0])
    values = dict(line.split("=", 1) for line in shown.stdout.split() if "=" in line)
    shot = os.path.join(session.folder, name + ".png")
    taken = session.run("import", "-window", "root", shot)
    check(taken.returncode == 0, "no screenshot: %s" % taken.stderr)
    keep = os.environ.get("RUVO_ARTIFACTS")
    if keep:
        os.makedirs(keep, exist_ok=True)
        crop = "%sx%s+%s+%s" % (values["WIDTH"], values["HEIGHT"], values["X"], values["Y"])
        subprocess.run(["convert", shot, "-crop", crop, "+repage", os.path.join(keep, name + ".png")],
                       check=True)


def wait_visible(session, title, timeout=20):
    deadline = time.monotonic() + timeout
    while not session.run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % title).stdout:
        check(time.monotonic() < deadline, "no window %r" % title)
        time.sleep(0.2)


# ---------------------------------------------------------------------------------------------
# Cases


def check_menu_and_about(session, language, about_title):
    """The application menu holds About, Hide, Hide Others and Quit in `language`, only Quit with
    a shortcut; About opens the panel with the running build's version and no link, and the
    accessibility bus announces the application as Ruvo."""
    # The About panel is read as assistive technology reads it.
    session.env.pop("NO_AT_BRIDGE", None)
    session.env["LANG"] = language
    session.start_sites()
    app = session.start_app()
    session.wait_window(visible=True)
    connection = bus(session)
    sections = read_menu(application_menu(session, connection))
    check(sections == EXPECTED_SECTIONS[language], "the application menu is %s" % sections)

    activate(session, connection, "about")
    wait_visible(session, about_title)
    application, texts = about_texts(session, about_title)
    check(application == "Ruvo", "the accessibility bus announces the program as %r" % application)
    check(session.options.version in texts,
          "the About panel shows %s, not the version %s" % (texts, session.options.version))
    check("Ruvo" in texts, "the About panel does not name Ruvo: %s" % texts)
    check(not [text for text in texts if session.options.host in text],
          "the About panel shows the service's link: %s" % texts)
    time.sleep(1)  # drawn before the picture is taken
    screenshot_window(session, about_title, "about-" + language.split("_")[0])
    check(app.poll() is None, "the program ended")


def case_menu_about(session):
    """On a Spanish desktop the standard items and the About panel speak Spanish."""
    check_menu_and_about(session, "es_ES.UTF-8", "Acerca de Ruvo")


def case_menu_about_in_english(session):
    """On an English desktop they speak English."""
    check_menu_and_about(session, "en_US.UTF-8", "About Ruvo")


def press(session, keys):
    window = session.visible_window()
    session.run("xdotool", "mousemove", str(window["X"] + 640), str(window["Y"] + 400))
    session.run("xdotool", "key", "--clearmodifiers", keys)


def case_menu_keys(session):
    """Ctrl+H and Ctrl+Alt+H reach the page and leave the window shown; Ctrl+Q quits with
    status 0."""
    service, _ = session.start_sites()
    service.pages["/dashboard"] = page(
        "<textarea id='editor' style='width:1000px;height:600px' autofocus></textarea>",
        "document.addEventListener('keydown', (event) => { if (event.ctrlKey) "
        "report({kind: 'key', key: event.key.toLowerCase(), alt: event.altKey}); });"
        "addEventListener('load', () => report({kind: 'loaded'}));")
    app = session.start_app()
    window = session.wait_window(visible=True)
    service.wait(kind("loaded"), what="the page's load")
    session.run("xdotool", "mousemove", str(window["X"] + 640), str(window["Y"] + 400), "click", "1")

    for keys, alt in (("ctrl+h", False), ("ctrl+alt+h", True)):
        press(session, keys)
        service.wait(lambda report: kind("key")(report) and report["key"] == "h"
                     and report["alt"] == alt, what="%s in the page" % keys)
        check(session.visible_window() is not None, "%s hid the window" % keys)

    press(session, "ctrl+q")
    status = wait_exit(app)
    check(status == 0, "Ctrl+Q ended with %s: %s" % (status, session.app_log(app)))


# A page's menu in place of the application menu, then the reload that gives it back.
PAGE_APP_MENU_JS = """
(async () => {
  const call = (command, args) => window.__RUVO__.invoke(command, args || {});
  if (sessionStorage.getItem('reloaded')) {
    report({kind: 'reloaded'});
    return;
  }
  await window.__RUVO__.listen('menu-event', (event) => report({kind: 'chosen', payload: event.payload}));
  const about = await call('plugin:menu|new', {kind: 'predefined', item: 'about'});
  const item = await call('plugin:menu|new', {kind: 'normal', id: 'report', text: 'Informe',
                                             accelerator: 'CmdOrCtrl+I'});
  const quit = await call('plugin:menu|new', {kind: 'predefined', item: 'quit'});
  const submenu = await call('plugin:menu|new', {kind: 'submenu', text: 'Ruvo', items: [about, item, quit]});
  const menu = await call('plugin:menu|new', {kind: 'menu', items: [submenu]});
  report({kind: 'placed', answer: await outcome('plugin:menu|set_as_app_menu', {rid: menu})});
  for (;;) {
    if ((await fetch('/reload', {cache: 'no-store'})).ok) break;
    await sleep(200);
  }
  sessionStorage.setItem('reloaded', '1');
  location.reload();
})();
"""


def wait_menu_labels(session, wanted, timeout=20):
    """The application menu once its labels are `wanted`, read afresh as a desktop would after
    the menu changed."""
    deadline = time.monotonic() + timeout
    while True:
        sections = read_menu(application_menu(session, bus(session)))
        if [[label for label, _, _ in section] for section in sections] == wanted:
            return sections
        check(time.monotonic() < deadline, "the application menu is %s" % sections)
        time.sleep(0.5)


def case_menu_page_app_menu(session):
    """A page's menu replaces the application menu: its own item reaches the page, About and
    Quit come from its predefined items; the reload gives the shell's menu back."""
    service, _ = session.start_sites()
    service.pages["/dashboard"] = e2e.page("<h1>Menú</h1>", PAGE_APP_MENU_JS)
    app = session.start_app()
    placed = service.wait(e2e.kind("placed"), what="the page's application menu")
    check(placed["answer"] == {"ok": True, "value": None}, "set_as_app_menu answered %s" % placed)
    sections = wait_menu_labels(session, [["Acerca de Ruvo", "Informe", "Salir de Ruvo"]])
    own = sections[0][1]
    check(own[2] == "<Primary>i", "the page's item shows the shortcut %s" % (own[2],))
    activate(session, bus(session), own[1].split(".", 1)[1])
    chosen = service.wait(e2e.kind("chosen"), what="the page's item")
    check(chosen["payload"] == {"id": "report"}, "the page heard %s" % chosen)

    service.pages["/reload"] = "go on"
    service.wait(e2e.kind("reloaded"), what="the reloaded page")
    wait_menu_labels(session, [[label for label, _, _ in section] for section in EXPECTED_SECTIONS["es_ES.UTF-8"]])
    check(app.poll() is None, "the program ended")


if __name__ == "__main__":
    sys.exit(e2e.main(e2e.cases_in(globals()), arguments=["--version"]))
