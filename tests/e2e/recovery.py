#!/usr/bin/env python3
"""A window that recovers by itself, in the real ruvo_app under Xvfb with a private session bus,
as in e2e.py: a start while the service cannot be reached keeps the offline screen and shows the
service's page once it answers, with nobody touching the window; an ended web process returns
to the page the person was on; F5 and Ctrl+R reload unless the page takes the key itself.

Each case is one ctest test: `recovery.py CASE --app ... --probe ... --host ... --port ...`.
Screenshots go to RUVO_ARTIFACTS, as in page_scripts.py.
"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import Failure, Site, check, kind, need_page, page  # noqa: E402
from page_scripts import BACKGROUND, WHITE, drawn_screenshot, near  # noqa: E402
from web_features import kill_web_processes, press  # noqa: E402

LOADED_JS = "report({kind: 'loaded', href: location.href, instance: Math.random()});"


def offline_screen(pixels):
    """White across the window, with the green brand word in the middle."""
    return (near(pixels[600][640], WHITE) and near(pixels[100][1000], WHITE)
            and any(g > r + 60 for row in pixels[300:420] for r, g, _ in row[560:720]))


def service_page(pixels):
    return near(pixels[600][640], BACKGROUND)


def wait_for_page(session, service, since, what, timeout=10):
    """The service's page reported and drawn within `timeout` s of `since`."""
    loaded = service.wait(kind("loaded"), timeout=max(0.5, since + timeout - time.monotonic()),
                          what=what)
    took = time.monotonic() - since
    check(took <= timeout, "%s took %.1f s" % (what, took))
    return loaded


def case_start_without_service(session):
    """Started while nothing answers at the service's address, the window shows the offline
    screen (never an engine error page), keeps it through its own attempts, and shows the
    service's page within seconds of the service's first answer."""
    need_page(session.options)
    session.start_app()
    window = session.wait_window(visible=True)
    drawn_screenshot(session, window, "recovery-offline", offline_screen, "the offline screen")
    # Long enough for the window's own attempts to have failed and drawn out their waits, so
    # that only the service's answer to the offline screen's probe can bring the page quickly.
    time.sleep(16)
    drawn_screenshot(session, window, "recovery-still-offline", offline_screen,
                     "the offline screen after the window's own attempts", timeout=3)

    service, _ = session.start_sites()
    service.pages["/dashboard"] = page("<h1>Panel</h1>", LOADED_JS)
    up = time.monotonic()
    loaded = wait_for_page(session, service, up, "the service's page after it came up")
    check(loaded["href"] == session.service_origin + "/dashboard", "loaded %s" % loaded["href"])
    drawn_screenshot(session, window, "recovery-page", service_page, "the service's page")


def case_first_page_meets_a_trusted_certificate(session):
    """Started while the service answers, the window's first request for the page already
    finds the development certificate allowed: the page is asked for once, never refused on
    its certificate and loaded again."""
    need_page(session.options)
    service, _ = session.start_sites()
    service.pages["/dashboard"] = page("<h1>Panel</h1>", LOADED_JS)
    app = session.start_app()
    service.wait(kind("loaded"), what="the service's page")
    check(service.requested.count("GET /dashboard") == 1,
          "the page was asked for more than once: %s" % service.requested)
    check("vouches for" not in session.app_log(app),
          "the first page was refused and loaded again: %s" % session.app_log(app))


def case_page_reset_while_health_fails(session):
    """The service resets the page's connection and answers its health endpoint with 503: the
    offline screen stays; once both answer, the page comes by itself."""
    need_page(session.options)
    service, _ = session.start_sites()
    service.statuses["/api/health"] = 503
    service.pages["/dashboard"] = page("<h1>Panel</h1>", LOADED_JS)
    service.reset.add("/dashboard")
    session.start_app()
    window = session.wait_window(visible=True)
    drawn_screenshot(session, window, "recovery-reset-offline", offline_screen,
                     "the offline screen")
    time.sleep(8)
    check(not any(kind("loaded")(r) for r in service.received), "a page loaded while reset")
    check(service.requested.count("GET /dashboard") >= 2,
          "the window did not try the page again: %s" % service.requested)

    service.reset.discard("/dashboard")
    service.statuses["/api/health"] = 200
    wait_for_page(session, service, time.monotonic(), "the page once the service answered")
    drawn_screenshot(session, window, "recovery-reset-page", service_page, "the service's page")


def case_web_process_end_returns_to_the_page(session):
    """Killing the web process loads the page the person was on (its address after the page's
    own history move), and the start page when that page ends the process again."""
    need_page(session.options)
    service, _ = session.start_sites()
    service.pages["/dashboard"] = page("<h1>Start</h1>", LOADED_JS + """
    if (!sessionStorage.getItem('went')) {
      sessionStorage.setItem('went', '1');
      location.href = '/matters/12?tab=notes';
    }
    """)
    # The move waits for the load's report: two reports on their way at once may arrive in
    # either order, and the test reads them in order.
    matter = page("<h1>Matter</h1>", """
    report({kind: 'loaded', href: location.href}).then(() => {
      if (location.pathname === '/matters/12') {
        history.pushState({}, '', '/matters/12/notes');
        report({kind: 'moved', href: location.href});
      }
    });
    """)
    service.pages["/matters/12"] = matter
    service.pages["/matters/12/notes"] = matter
    app = session.start_app()
    service.wait(lambda r: kind("loaded")(r) and "/matters/12" in r["href"],
                 what="the matter's page")
    moved = service.wait(kind("moved"), what="the page's own move")
    check(moved["href"].endswith("/matters/12/notes"), "moved to %s" % moved["href"])

    kill_web_processes(app)
    again = service.wait(kind("loaded"), what="a load after the end")
    check(again["href"] == session.service_origin + "/matters/12/notes",
          "after the end the window loaded %s" % again["href"])

    kill_web_processes(app)
    again = service.wait(kind("loaded"), what="a load after the second end")
    check(again["href"] == session.service_origin + "/dashboard",
          "after the page ended the process again the window loaded %s" % again["href"])
    check(app.poll() is None, "the program ended")


KEEPS_KEYS_JS = """
addEventListener('keydown', (event) => {
  if (event.key === 'F5' || (event.ctrlKey && event.key === 'r')) {
    event.preventDefault();
    report({kind: 'kept', key: event.key});
  }
});
"""


def case_reload_keys(session):
    """F5 and Ctrl+R reload the page; a page that takes those keys itself keeps them."""
    need_page(session.options)
    service, _ = session.start_sites()
    service.pages["/dashboard"] = page("<h1>Keys</h1>", LOADED_JS)
    session.start_app()
    first = service.wait(kind("loaded"), what="the first load")
    session.wait_window(visible=True)
    for keys in ("F5", "ctrl+r"):
        press(session, keys)
        again = service.wait(kind("loaded"), timeout=10, what="a reload after %s" % keys)
        check(again["instance"] != first["instance"], "%s did not reload" % keys)
        first = again

    service.pages["/dashboard"] = page("<h1>Keys</h1>", LOADED_JS + KEEPS_KEYS_JS)
    press(session, "F5")
    service.wait(kind("loaded"), timeout=10, what="the page that keeps the keys")
    for keys, key in (("F5", "F5"), ("ctrl+r", "r")):
        before = len(service.received)
        press(session, keys)
        kept = service.wait(kind("kept"), timeout=10, what="the page's own %s" % keys)
        check(kept["key"] == key, "the page saw %s" % kept)
        time.sleep(2)
        check(not [r for r in service.received[before:] if kind("loaded")(r)],
              "%s reloaded a page that keeps it" % keys)


if __name__ == "__main__":
    sys.exit(e2e.main(e2e.cases_in(globals()), arguments=["--probe"]))
