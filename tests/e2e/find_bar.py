#!/usr/bin/env python3
"""Find in page inside the real program: ruvo_app under its own Xvfb and session bus, as in
e2e.py. Keys are typed with xdotool; the bar is read on the accessibility bus as a screen reader
reads it; the page reports which match the selection is on, and which keys reached it. A
screenshot of the open bar is kept in RUVO_ARTIFACTS.

Each case is one ctest test: `find_bar.py CASE --app ... --probe ... --host ... --port ...`.
"""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import Failure, check, kind, need_page, page  # noqa: E402
from page_scripts import screenshot  # noqa: E402

# The bar's controls as a Spanish desktop shows them (po/es.po).
ENTRY = ("Buscar en la página",)
PREVIOUS = ("Coincidencia anterior",)
NEXT = ("Coincidencia siguiente",)
CLOSE = ("Cerrar la búsqueda",)


def count_texts(n):
    if n == 0:
        return ("Sin coincidencias",)
    if n == 1:
        return ("1 coincidencia",)
    return ("%d coincidencias" % n,)


# Runs in the session's environment, with the system's Python and gi. "snapshot" prints the
# program's own controls (not the page's) as JSON: role, name, shown, focused. "act NAME" takes
# the action of the shown button NAME, as a screen reader's user does.
READER = r"""
import json, sys, time
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

ROLES = {Atspi.Role.PUSH_BUTTON: "button", Atspi.Role.ENTRY: "entry", Atspi.Role.TEXT: "entry",
         Atspi.Role.LABEL: "label"}

def controls(node, found, depth=0):
    if node is None or depth > 30:
        return
    try:
        role = node.get_role()
        if role in (Atspi.Role.DOCUMENT_WEB, Atspi.Role.DOCUMENT_FRAME):
            return
        if role in ROLES:
            states = node.get_state_set()
            found.append({"node": node, "role": ROLES[role], "name": node.get_name(),
                          "shown": states.contains(Atspi.StateType.SHOWING),
                          "focused": states.contains(Atspi.StateType.FOCUSED)})
        for index in range(node.get_child_count()):
            controls(node.get_child_at_index(index), found, depth + 1)
    except Exception:
        pass

def program():
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None and application.get_name() == "Ruvo":
            return application
    return None

deadline = time.monotonic() + 20
while time.monotonic() < deadline:
    found = []
    controls(program(), found)
    if found:
        break
    time.sleep(0.3)
if sys.argv[1] == "act":
    for control in found:
        if control["role"] == "button" and control["shown"] and control["name"] == sys.argv[2]:
            sys.exit(0 if control["node"].get_action_iface().do_action(0) else "refused")
    sys.exit("no shown button %r in %s" % (sys.argv[2], [c["name"] for c in found]))
print(json.dumps([{key: value for key, value in control.items() if key != "node"}
                  for control in found]))
"""


def read_controls(session):
    read = subprocess.run([sys.executable, "-c", READER, "snapshot"], env=session.env,
                          capture_output=True, text=True, timeout=60)
    check(read.returncode == 0, "the accessibility bus could not be read: %s" % read.stderr)
    return json.loads(read.stdout or "[]")


def shown_control(controls, role, names):
    for control in controls:
        if control["role"] == role and control["shown"] and control["name"] in names:
            return control
    return None


def wait_controls(session, condition, what, timeout=20):
    """The program's controls once `condition` holds for them."""
    deadline = time.monotonic() + timeout
    while True:
        controls = read_controls(session)
        if condition(controls):
            return controls
        if time.monotonic() > deadline:
            raise Failure("%s within %s s; controls: %s" % (what, timeout, controls))
        time.sleep(0.3)


def bar_open(controls):
    entry = shown_control(controls, "entry", ENTRY)
    return entry is not None and entry["focused"]


def bar_closed(controls):
    return shown_control(controls, "entry", ENTRY) is None


def counting(n):
    return lambda controls: shown_control(controls, "label", count_texts(n)) is not None


def act(session, names):
    for name in names:
        done = subprocess.run([sys.executable, "-c", READER, "act", name], env=session.env,
                              capture_output=True, text=True, timeout=60)
        if done.returncode == 0:
            return
    raise Failure("no button %s to press: %s" % (names, done.stderr.strip()))


def window_id(session):
    found = session.run("xdotool", "search", "--onlyvisible", "--name", "^Ruvo$")
    check(found.stdout.split(), "no window")
    return found.stdout.split()[0]


def press(session, *keys):
    session.run("xdotool", "windowfocus", "--sync", window_id(session))
    session.run("xdotool", "key", "--delay", "50", *keys)


def type_text(session, text):
    session.run("xdotool", "type", "--delay", "50", text)


# A long text with the word "contrato" MATCHES times, far apart; the page reports the match the
# selection is on (-1 for none), how far it is scrolled, and the keys that reach it.
MATCHES = 4
FILLER = "<p>" + " ".join(["Las partes acuerdan las cláusulas que siguen."] * 12) + "</p>"
FILLERS = 15
FILLER_MATCHES = 12 * FILLERS * (MATCHES + 1)
LONG_BODY = "<h1>Expediente</h1>" + "".join(
    FILLER * FILLERS + "<p>Cláusula %d del <span id=m%d>%s</span>.</p>" % (
        index, index, "CONTRATO" if index == 2 else "contrato")
    for index in range(MATCHES)) + FILLER * FILLERS

WATCH_JS = """
document.addEventListener('selectionchange', () => {
  const selection = getSelection();
  const node = selection.rangeCount ? selection.anchorNode : null;
  const span = node && (node.nodeType === 1 ? node : node.parentElement).closest('span');
  report({kind: 'selection', match: span ? Number(span.id.slice(1)) : -1,
          text: selection.toString(), y: scrollY});
});
document.addEventListener('keydown', (event) => {
  if (KEEP_FIND && event.ctrlKey && event.key.toLowerCase() === 'f') event.preventDefault();
  report({kind: 'key', key: event.key, ctrl: event.ctrlKey});
});
report({kind: 'ready'});
"""


def long_page(keep_find=False):
    return page(LONG_BODY, ("const KEEP_FIND = %s;" % ("true" if keep_find else "false"))
                + WATCH_JS)


def start(session, keep_find=False):
    need_page(session.options)
    session.env.pop("NO_AT_BRIDGE", None)
    service, _ = session.start_sites()
    service.pages["/dashboard"] = long_page(keep_find)
    app = session.start_app()
    window = session.wait_window(visible=True)
    service.wait(kind("ready"), what="the page")
    return service, app, window


def selected_match(session, service, match, what):
    """Waits until the page reports the selection on `match`; a failure lists what the page
    reported instead and the bar's controls as they stand, so that a move that went astray
    shows where it went, or where the keys went."""
    others = []

    def on_match(report):
        if kind("selection")(report) and report["match"] == match:
            return True
        others.append(report)
        return False

    try:
        return service.wait(on_match, timeout=10,
                            what="the selection on match %d after %s" % (match, what))
    except Failure as failure:
        try:
            controls = read_controls(session)
        except Failure as unreadable:
            controls = str(unreadable)
        raise Failure("%s; the page reported instead: %s; the controls: %s"
                      % (failure, others, controls)) from None


# ---------------------------------------------------------------------------------------------
# Cases


def case_bar(session):
    """Ctrl+F opens the bar with its entry focused; typing a word counts its matches and goes
    to the first; Enter and Shift+Enter, and the arrows, move through them, wrapping around;
    Ctrl+F again keeps the bar and selects its text; Esc closes it and the keys go back to the
    page."""
    service, app, window = start(session)
    press(session, "ctrl+f")
    controls = wait_controls(session, bar_open, "Ctrl+F opened no bar with its entry focused")
    for names in (PREVIOUS, NEXT, CLOSE):
        check(shown_control(controls, "button", names), "no button named %s in %s"
              % (" or ".join(names), controls))

    type_text(session, "contrato")
    wait_controls(session, counting(MATCHES), "no count of %d matches" % MATCHES)
    first = selected_match(session, service, 0, "typing")
    check(first["text"].lower() == "contrato", "the selection holds %r" % first["text"])

    moves = [("Return", 1), ("Return", 2), ("shift+Return", 1), ("shift+Return", 0),
             ("shift+Return", MATCHES - 1), ("Return", 0), ("KP_Enter", 1)]
    for keys, match in moves:
        press(session, keys)
        seen = selected_match(session, service, match, keys)
    check(seen["y"] > 1000, "the page did not scroll to the match: scrollY %s" % seen["y"])
    act(session, NEXT)
    selected_match(session, service, 2, "the next-match button")
    act(session, PREVIOUS)
    selected_match(session, service, 1, "the previous-match button")

    # The same bar, its text selected: typing replaces it.
    press(session, "ctrl+f")
    wait_controls(session, bar_open, "the entry lost the focus after a second Ctrl+F")
    type_text(session, "a 3 del")
    wait_controls(session, counting(1), "no count of one match after replacing the text")
    type_text(session, "zzz")
    wait_controls(session, counting(0), "no \"no matches\" for a text the page lacks")

    press(session, "Escape")
    wait_controls(session, bar_closed, "Esc left the bar open")
    press(session, "x")
    service.wait(lambda report: kind("key")(report) and report["key"] == "x",
                 what="the key typed after Esc in the page")
    check(app.poll() is None, "the program ended")


def case_keyboard(session):
    """Every control of the bar is reached with Tab, and each works from the keyboard."""
    service, app, _ = start(session)
    press(session, "ctrl+f")
    wait_controls(session, bar_open, "Ctrl+F opened no bar")
    type_text(session, "contrato")
    selected_match(session, service, 0, "typing")
    steps = [(PREVIOUS, "space", MATCHES - 1), (NEXT, "space", 0)]
    for names, key, match in steps:
        press(session, "Tab")
        wait_controls(session, lambda controls: (shown_control(controls, "button", names) or {})
                      .get("focused"), "Tab did not reach %s" % (names,))
        press(session, key)
        selected_match(session, service, match, "%s on %s" % (key, names))
    press(session, "Tab")
    wait_controls(session, lambda controls: (shown_control(controls, "button", CLOSE) or {})
                  .get("focused"), "Tab did not reach the close button")
    press(session, "Return")
    wait_controls(session, bar_closed, "the close button left the bar open")
    check(app.poll() is None, "the program ended")


def case_page_keeps_its_key(session):
    """A page that takes Ctrl+F itself keeps it: no bar opens."""
    service, app, _ = start(session, keep_find=True)
    press(session, "ctrl+f")
    service.wait(lambda report: kind("key")(report) and report["ctrl"]
                 and report["key"].lower() == "f", what="Ctrl+F in the page")
    # The bar would open as soon as the page had left the key; give it longer than that.
    time.sleep(1)
    controls = read_controls(session)
    check(bar_closed(controls), "a bar opened over a page that handles Ctrl+F: %s" % controls)
    check(app.poll() is None, "the program ended")


def highlighted(pixels):
    """How many pixels have the yellow of the matches' highlights."""
    return sum(1 for row in pixels for (r, g, b) in row if r > 200 and g > 200 and b < 100)


def case_highlights(session):
    """The matches are highlighted while the bar is open and no longer once Esc closed it; the
    open bar sits under the page and is kept as a screenshot."""
    service, _, window = start(session)
    press(session, "ctrl+f")
    wait_controls(session, bar_open, "Ctrl+F opened no bar")
    type_text(session, "partes")
    wait_controls(session, counting(FILLER_MATCHES), "no count of %d matches" % FILLER_MATCHES)
    deadline = time.monotonic() + 15
    while True:
        pixels = screenshot(session, window, "find-bar")
        if highlighted(pixels) > 500:
            break
        check(time.monotonic() < deadline, "no highlighted match on the screen")
        time.sleep(0.3)
    press(session, "Escape")
    wait_controls(session, bar_closed, "Esc left the bar open")
    deadline = time.monotonic() + 15
    while highlighted(screenshot(session, window, "find-bar-closed")) > 0:
        check(time.monotonic() < deadline, "highlights stayed after Esc")
        time.sleep(0.3)


if __name__ == "__main__":
    sys.exit(e2e.main(e2e.cases_in(globals()), arguments=["--probe"]))
