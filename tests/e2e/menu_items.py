"""Menu items of the program as the accessibility bus shows them, as a screen reader finds them:
chosen through the item's action, or found on the screen for a click of the pointer.
Needs the system's Python with gi (gir1.2-atspi-2.0) in the session's environment."""

import json
import subprocess
import sys

from e2e import check

# Runs in the session's environment: finds the shown menu item named argv[1] and either takes
# its action (argv[2] == "choose") or prints the extents on the screen of the one shown (argv[2]
# == "extents") as JSON.
FIND_ITEM = r"""
import json, sys, time
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

# An item to click must be on the screen; one to choose may sit in a closed submenu.
def find(node, name, depth=0):
    if node is None or depth > 40:
        return None
    try:
        if node.get_name() == name and node.get_role() in (
                Atspi.Role.MENU_ITEM, Atspi.Role.CHECK_MENU_ITEM, Atspi.Role.MENU):
            if sys.argv[2] == "choose" or node.get_state_set().contains(Atspi.StateType.SHOWING):
                return node
        for index in range(node.get_child_count()):
            found = find(node.get_child_at_index(index), name, depth + 1)
            if found is not None:
                return found
    except Exception:
        pass
    return None

deadline = time.monotonic() + 30
while time.monotonic() < deadline:
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        item = find(desktop.get_child_at_index(index), sys.argv[1])
        if item is None:
            continue
        if sys.argv[2] == "choose":
            sys.exit(0 if item.get_action_iface().do_action(0) else "the item refused its action")
        box = item.get_extents(Atspi.CoordType.SCREEN)
        if box.width > 0 and box.height > 0:
            print(json.dumps({"X": box.x, "Y": box.y, "WIDTH": box.width, "HEIGHT": box.height}))
            sys.exit(0)
    time.sleep(0.3)
sys.exit("no shown menu item %r on the accessibility bus" % sys.argv[1])
"""


def _run(session, name, what):
    found = subprocess.run([sys.executable, "-c", FIND_ITEM, name, what], env=session.env,
                           capture_output=True, text=True, timeout=60)
    check(found.returncode == 0, "menu item %r: %s" % (name, found.stderr.strip()))
    return found.stdout


def choose(session, name):
    """Takes the action of the shown menu item `name`."""
    _run(session, name, "choose")


def extents(session, name):
    """The screen rectangle of the shown menu item `name`: X, Y, WIDTH, HEIGHT."""
    return json.loads(_run(session, name, "extents"))


def click(session, name):
    """Clicks the shown menu item `name` with the pointer, in its middle."""
    box = extents(session, name)
    session.run("xdotool", "mousemove", str(box["X"] + box["WIDTH"] // 2),
                str(box["Y"] + box["HEIGHT"] // 2), "click", "1")
    return box
