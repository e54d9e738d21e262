#!/usr/bin/env python3
"""How the desktop sees the real program: ruvo_app under its own Xvfb and session bus, as in
e2e.py. Its window carries the class that the desktop entry's StartupWMClass names (the
application's identifier), so a desktop groups the window with its launcher.

    desktop.py CASE --app ... --probe ... --host ... --port ... --cert-dir ... --identifier ...
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check  # noqa: E402


def case_window_class(session):
    """The class of the window's WM_CLASS is the identifier."""
    session.start_sites()
    session.start_app()
    session.wait_window(True)
    window = session.run("xdotool", "search", "--onlyvisible", "--name", "^Ruvo$").stdout.split()[0]
    shown = session.run("xprop", "-id", window, "WM_CLASS").stdout.strip()
    # WM_CLASS(STRING) = "instance", "class"
    window_class = shown.rsplit(",", 1)[-1].strip().strip('"')
    check(window_class == session.options.identifier,
          "the window's class is %r (%s), not the identifier" % (window_class, shown))


DESKTOP_CASES = {
    "window_class": case_window_class,
}

if __name__ == "__main__":
    sys.exit(e2e.main(DESKTOP_CASES, arguments=["--probe"]))
