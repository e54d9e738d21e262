#!/usr/bin/env python3
"""Starts the real program many times in a row and counts the starts whose page never loaded.

Each start is what an end-to-end test does (e2e.py's Session): its own Xvfb, private session
bus, empty user folders and the local HTTPS service on the build's port, whose dashboard
reports when it has loaded. A start counts as loaded when that report arrives; one that does
not arrive within --timeout (far above any start seen, even on a busy machine) is a window that
stays blank: its requests and program output are printed and a screenshot of the screen is kept
in the build folder. The settings come from the build's CMake cache:

    python3 tests/e2e/start_loop.py --build build/test --starts 100
"""

import argparse
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import Failure, kind, page  # noqa: E402


def build_options(build):
    """The options e2e.py is given by ctest, read from the build folder."""
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        values = dict(re.findall(r"^(\w+):\w+=(.*)$", cache.read(), re.MULTILINE))
    missing = [name for name in ("SERVICE_HOST", "DEV_SERVICE_PORT", "DEV_CA_CERT",
                                 "APP_IDENTIFIER") if not values.get(name)]
    if missing:
        sys.exit("%s is not a development build with a local service (%s not set)"
                 % (build, ", ".join(missing)))
    programs = {"app": os.path.join(build, "app", "ruvo_app"),
                "probe": os.path.join(build, "tests", "e2e", "e2e_navigation_probe")}
    for path in programs.values():
        if not os.access(path, os.X_OK):
            sys.exit("%s is missing: build the targets ruvo_app and e2e_navigation_probe" % path)
    return argparse.Namespace(
        app=programs["app"], probe=programs["probe"], host=values["SERVICE_HOST"],
        port=int(values["DEV_SERVICE_PORT"]), cert_dir=os.path.dirname(values["DEV_CA_CERT"]),
        identifier=values["APP_IDENTIFIER"])


def start_once(options, timeout, screenshot):
    """(seconds until the page reported its load, None) or (None, what was seen)."""
    session = e2e.Session(options)
    try:
        service, _ = session.start_sites()
        service.pages["/dashboard"] = page("<h1>Dashboard</h1>", "report({kind: 'loaded'});")
        began = time.monotonic()
        app = session.start_app()
        try:
            service.wait(kind("loaded"), timeout=timeout, what="load report")
            return time.monotonic() - began, None
        except Failure as failure:
            state = "running" if app.poll() is None else "ended with %s" % app.returncode
            session.run("import", "-window", "root", screenshot)
            return None, "%s; the program is %s; screen in %s\n--- program output ---\n%s" % (
                failure, state, screenshot, session.app_log(app))
    finally:
        session.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build/test", help="a development build folder")
    parser.add_argument("--starts", type=int, default=100)
    parser.add_argument("--timeout", type=float, default=120,
                        help="seconds after which a start's page counts as never loaded")
    parser.add_argument("--app", help="another ruvo_app built with the same settings")
    arguments = parser.parse_args()
    options = build_options(arguments.build)
    if arguments.app:
        options.app = arguments.app
    if not e2e.rule_admits_start_url(options):
        sys.exit("the navigation rule does not admit the start URL, so no page can load")

    failed = []
    seconds = []
    for number in range(1, arguments.starts + 1):
        screenshot = os.path.abspath(os.path.join(arguments.build, "start-%d.png" % number))
        took, problem = start_once(options, arguments.timeout, screenshot)
        if problem is None:
            seconds.append(took)
            print("start %d: loaded after %.1f s" % (number, took), flush=True)
        else:
            failed.append(number)
            print("start %d: NOT LOADED: %s" % (number, problem), flush=True)
    # The times are for a person reading the output; the count does not depend on them.
    print("%d of %d starts loaded the page%s%s"
          % (len(seconds), arguments.starts,
             " (%.1f to %.1f s after the start)" % (min(seconds), max(seconds)) if seconds else "",
             "; not loaded: " + ", ".join(map(str, failed)) if failed else ""))
    return 0 if not failed else 1


if __name__ == "__main__":
    sys.exit(main())
