#!/usr/bin/env python3
"""The window's own title area as a person without a status area meets it, and the answer to an
update check that a person started.

The program is tray_test_app (no background update task, its release manifest on the test's
local HTTPS server), as in tray_host.py. The title area's control and the window's buttons are
read and taken through the accessibility bus, as a screen reader does; the answers arrive at
a stand-in for the desktop's notification service (tests/e2e/notification_service.py).

Each case is one ctest test: `title_area.py CASE --app ... --host ... --port ... --cert-dir ...`.
"""

import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import e2e  # noqa: E402
import menu_items  # noqa: E402
from e2e import check, wait_exit  # noqa: E402
from menu import screenshot_window  # noqa: E402
from tray_host import Tray, menu_ids  # noqa: E402
from web_features import notifications, start_notification_service  # noqa: E402

# The shell's own words, as a Spanish desktop shows them (po/es.po).
CONTROL_NAMES = ("Menú principal",)
BUTTON_NAMES = {"close": ("Cerrar",), "minimize": ("Minimizar",), "maximize": ("Maximizar",)}
UP_TO_DATE = ("Ruvo está actualizado",)
OFFERED = ("Ruvo {} está disponible",)
FAILED = ("No se pudo buscar actualizaciones",)
MENU = ("Acerca de Ruvo", "Buscar actualizaciones", "Salir de Ruvo")

# Runs in the session's environment: prints, as JSON, every button of the process argv[1] that
# the accessibility bus shows (name, role, states, place), or with argv[2] takes the action of,
# or focuses, the button named argv[3].
BUTTONS = r"""
import json, sys, time
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

ROLES = (Atspi.Role.PUSH_BUTTON, Atspi.Role.TOGGLE_BUTTON)

def walk(node, found, depth=0):
    if node is None or depth > 40:
        return
    try:
        if node.get_role() in ROLES:
            found.append(node)
        for index in range(node.get_child_count()):
            walk(node.get_child_at_index(index), found, depth + 1)
    except Exception:
        pass

def buttons():
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None and application.get_process_id() == int(sys.argv[1]):
            found = []
            walk(application, found)
            return found
    return []

deadline = time.monotonic() + 30
while True:
    found = buttons()
    if found or time.monotonic() > deadline:
        break
    time.sleep(0.3)
if len(sys.argv) > 2:
    wanted = [button for button in found if button.get_name() == sys.argv[3]
              and button.get_state_set().contains(Atspi.StateType.SHOWING)]
    if not wanted:
        sys.exit("no shown button %r" % sys.argv[3])
    if sys.argv[2] == "press":
        wanted[0].get_action_iface().do_action(0)
    else:
        wanted[0].get_component_iface().grab_focus()
    sys.exit(0)
shown = []
for button in found:
    states = button.get_state_set()
    box = button.get_extents(Atspi.CoordType.SCREEN)
    shown.append({"name": button.get_name(), "role": button.get_role_name(),
                  "showing": states.contains(Atspi.StateType.SHOWING),
                  "focusable": states.contains(Atspi.StateType.FOCUSABLE),
                  "X": box.x, "Y": box.y, "WIDTH": box.width, "HEIGHT": box.height})
print(json.dumps(shown))
"""


class TitleArea(Tray):
    """A tray session whose program is read through the accessibility bus, with the desktop's
    notification service."""

    def __init__(self, options, display=True):
        super().__init__(options, display=display)
        self.env.pop("NO_AT_BRIDGE", None)
        self.record = start_notification_service(self) if display else None

    def buttons(self, app):
        read = subprocess.run([sys.executable, "-c", BUTTONS, str(app.pid)], env=self.env,
                              capture_output=True, text=True, timeout=60)
        check(read.returncode == 0, "the buttons could not be read: %s" % read.stderr)
        return json.loads(read.stdout)

    def on_button(self, app, how, name):
        done = subprocess.run([sys.executable, "-c", BUTTONS, str(app.pid), how, name],
                              env=self.env, capture_output=True, text=True, timeout=60)
        check(done.returncode == 0, "button %r: %s" % (name, done.stderr.strip()))

    def control(self, app):
        """The shown title-area control, or None."""
        shown = [b for b in self.buttons(app) if b["name"] in CONTROL_NAMES and b["showing"]]
        return shown[0] if shown else None

    def wait_control(self, app, present, what, timeout=15):
        deadline = time.monotonic() + timeout
        while (self.control(app) is not None) != present:
            check(time.monotonic() < deadline, "%s: the control is %s" % (
                what, "missing" if present else "shown"))
            time.sleep(0.3)
        return self.control(app)

    def wait_answer(self, count, what, timeout=30):
        deadline = time.monotonic() + timeout
        while len(told := notifications(self.record)) < count:
            check(time.monotonic() < deadline, "%s: no notification (%s)" % (what, told))
            time.sleep(0.2)
        return told[count - 1]


def open_menu(session, app, control):
    """Opens the control's menu and waits until its three items are on the screen."""
    session.on_button(app, "press", control["name"])
    return {label: menu_items.extents(session, label) for label in MENU}


# ---------------------------------------------------------------------------------------------
# Cases


def case_control_without_status_area(session):
    """With no status area, the window's title area shows a named control at its top right; its
    menu holds About, the update check and Quit; the check ends with a notification, and Quit,
    reached from the keyboard, ends the program."""
    app = session.start_app()
    window = session.wait_window(visible=True)
    control = session.wait_control(app, True, "without a status area")
    check(control["role"] == "toggle button" and control["focusable"],
          "the control is a %s, focusable: %s" % (control["role"], control["focusable"]))
    right = window["X"] + window["WIDTH"]
    check(right - 60 <= control["X"] and control["X"] + control["WIDTH"] <= right
          and window["Y"] <= control["Y"] and control["Y"] + control["HEIGHT"] <= window["Y"] + 38,
          "the control is at %s, not in the top right corner of %s" % (control, window))
    time.sleep(1)  # drawn before the picture is taken
    screenshot_window(session, "Ruvo", "title-area-control")

    items = open_menu(session, app, control)
    ys = [items[label]["Y"] for label in MENU]
    check(ys == sorted(ys), "the menu's items are in the order %s" % items)
    menu_items.click(session, "Buscar actualizaciones")
    told = session.wait_answer(1, "the check from the title area")
    check(told["summary"] in UP_TO_DATE, "the check answered %s" % told)
    check(len(session.checks()) == 1, "checks seen: %s" % session.checks())

    session.on_button(app, "focus", control["name"])
    session.run("xdotool", "key", "space")
    menu_items.extents(session, "Salir de Ruvo")
    session.run("xdotool", "key", "Up", "Return")
    status = wait_exit(app)
    check(status == 0, "Quit ended with %s: %s" % (status, session.app_log(app)))


def case_control_follows_status_area(session):
    """While a status-area host is registered the control is not shown; it comes when the host
    goes and goes when the host comes back."""
    host = session.start_host()
    app = session.start_app()
    host.wait_registration()
    session.wait_window(visible=True)
    time.sleep(1)  # the program has read the watcher's answer
    session.wait_control(app, False, "with a registered host")
    for registered in (False, True):
        host.register_host(registered)
        session.wait_control(app, not registered,
                             "after the host %s" % ("came back" if registered else "left"))
    check(app.poll() is None, "the program ended")


def manifest(version):
    return json.dumps({"version": version, "notes": "Mejoras", "platforms": {
        "linux-x86_64": {"url": "https://localhost/ruvo.tar.gz", "signature": "c2ln"}}})


def case_tray_check_answers(session):
    """Each check started from the tray ends with its notification: up to date, a new version
    (named), a failed check (with the reason)."""
    host = session.start_host()
    app = session.start_app()
    service, menu_path = session.registered_item()
    check_id = menu_ids(host, service, menu_path)["Buscar actualizaciones"]
    session.wait_window(visible=True)
    rows = (
        (204, "", lambda told: told["summary"] in UP_TO_DATE and session.options.version
         in told["body"]),
        (200, manifest("v99.1.0"), lambda told: told["summary"] in
         [text.format("99.1.0") for text in OFFERED]),
        (500, "", lambda told: told["summary"] in FAILED and "valid release JSON" in told["body"]),
    )
    for count, (status, body, expected) in enumerate(rows, start=1):
        session.releases.statuses["/latest.json"] = status
        session.releases.pages["/latest.json"] = body
        host.click(service, menu_path, check_id)
        told = session.wait_answer(count, "status %d" % status)
        check(expected(told), "with status %d the notification was %s" % (status, told))
    check(app.poll() is None, "the program ended")


def case_window_buttons_named(session):
    """Every button of the shell's own that the accessibility bus shows has a name; the window's
    close, minimise and maximise buttons are named and reached from the keyboard."""
    app = session.start_app()
    session.wait_window(visible=True)
    session.wait_control(app, True, "without a status area")
    buttons = [b for b in session.buttons(app) if b["showing"]]
    nameless = [b for b in buttons if not b["name"]]
    check(not nameless, "buttons without a name: %s" % nameless)
    for kind, names in BUTTON_NAMES.items():
        named = [b for b in buttons if b["name"] in names]
        check(len(named) == 1 and named[0]["focusable"],
              "the %s button on the accessibility bus: %s (all: %s)" % (kind, named, buttons))
    check(app.poll() is None, "the program ended")


if __name__ == "__main__":
    sys.exit(e2e.main(e2e.cases_in(globals()), arguments=["--version"], session_type=TitleArea))
