#!/usr/bin/env python3
"""How the real program draws, read from its web process: ruvo_app under its own Xvfb and
session bus, as in e2e.py. A web process that composites its layers through OpenGL runs the
engine's compositor thread; one that draws on the processor alone has none.

Xvfb has no DRI3, so no graphics device is within the display's reach: the program draws without
acceleration unless a person forces the engine either way through its own environment variables.

    drawing.py CASE --app ... --probe ... --host ... --port ... --cert-dir ... --identifier ...
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import e2e  # noqa: E402
from e2e import check, kind, need_page, page, quit_app  # noqa: E402
from process_tree import process_tree  # noqa: E402

DISABLE = "WEBKIT_DISABLE_COMPOSITING_MODE"
FORCE = "WEBKIT_FORCE_COMPOSITING_MODE"

# The page reports once two frames have been drawn, by when a compositor would be running.
PAINTED_JS = ("requestAnimationFrame(() => requestAnimationFrame(() => "
              "report({kind: 'painted'})));")


def web_processes(app):
    found = []
    for pid in process_tree(app.pid):
        try:
            with open("/proc/%d/comm" % pid) as comm:
                if comm.read().strip() == "WebKitWebProces":
                    found.append(pid)
        except OSError:
            pass
    return found


def thread_names(pid):
    names = []
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, task)) as comm:
                names.append(comm.read().strip())
        except OSError:
            pass
    return names


def composites(app):
    # The kernel keeps 15 characters of a thread's name; the engine keeps their end.
    return any(name.endswith("Compositor")
               for pid in web_processes(app) for name in thread_names(pid))


def case_drawing(session):
    """Without acceleration on this display; composited when forced; never when disabled, which
    wins over forcing as it does inside the engine."""
    need_page(session.options)
    service, _ = session.start_sites()
    service.pages["/dashboard"] = page("<h1>Drawing</h1>", PAINTED_JS)
    rows = [
        ({}, False),
        ({FORCE: "1"}, True),
        ({DISABLE: "1"}, False),
        ({DISABLE: "1", FORCE: "1"}, False),
    ]
    for index, (overrides, expected) in enumerate(rows):
        for name in (DISABLE, FORCE):
            session.env.pop(name, None)
        session.env.update(overrides)
        described = overrides or "no override"
        app = session.start_app("app-%d" % index)
        service.wait(kind("painted"), what="the page's frames with %s" % (described,))
        check(web_processes(app), "no web process runs under the program")
        # A compositor may start a moment after the frames it draws; one that must not start is
        # given a second to show up.
        deadline = time.monotonic() + (5 if expected else 1)
        while not composites(app) and time.monotonic() < deadline:
            time.sleep(0.1)
        check(composites(app) == expected,
              "with %s the web process %s; its threads: %s"
              % (described, "draws without acceleration" if expected else "composites",
                 [thread_names(pid) for pid in web_processes(app)]))
        quit_app(session, app)


if __name__ == "__main__":
    sys.exit(e2e.main(e2e.cases_in(globals()), arguments=["--probe"]))
