#!/usr/bin/env python3
"""The page scripts inside the real program: ruvo_app under its own Xvfb and session bus, as in
e2e.py, against a local service whose health endpoint the test controls.

What is checked is what a user would see or get: the URL the default browser was asked to open
(a stand-in browser registered for the test's own XDG folders), and screenshots of the window;
the test pages report what their document holds.
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import check, kind, need_page, page, wait_opened  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ICON = os.path.join(ROOT, "scripts", "demo", "site", "icons", "icon-192x192.png")
BACKGROUND = (221, 230, 240)  # the test pages' #dde6f0
WHITE = (255, 255, 255)

# Reports each change of the offline screen's display, as the page sees it.
WATCH_SCREEN_JS = """
let shown = 'absent';
setInterval(() => {
  const screen = document.getElementById('__ruvo_offline__');
  const now = screen ? screen.style.display : 'absent';
  if (now !== shown) {
    shown = now;
    report({kind: 'screen', display: now, count: document.querySelectorAll('[id="__ruvo_offline__"]').length});
  }
}, 100);
"""


def click(session, window, x, y):
    session.run("xdotool", "mousemove", str(window["X"] + x), str(window["Y"] + y), "click", "1")


def screenshot(session, window, name):
    """The window's inner area from a screenshot of the screen, as rows of (r, g, b); the
    picture is kept beside the test's build output for a person to look at."""
    shot = os.path.join(session.folder, name + ".png")
    taken = session.run("import", "-window", "root", shot)
    check(taken.returncode == 0, "no screenshot: %s" % taken.stderr)
    crop = ["-crop", "%dx%d+%d+%d" % (window["WIDTH"], window["HEIGHT"], window["X"], window["Y"]),
            "+repage"]
    keep = os.environ.get("RUVO_ARTIFACTS")
    if keep:
        os.makedirs(keep, exist_ok=True)
        subprocess.run(["convert", shot, *crop, os.path.join(keep, name + ".png")], check=True)
    ppm = subprocess.run(["convert", shot, *crop, "-depth", "8", "ppm:-"],
                         capture_output=True, check=True).stdout
    # Binary PPM: "P6\n<width> <height>\n255\n" followed by the pixels.
    header, size, _, data = ppm.split(b"\n", 3)
    width, height = (int(part) for part in size.split())
    check(header == b"P6" and len(data) == width * height * 3, "unreadable screenshot")
    return [[tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]


def drawn_screenshot(session, window, name, ready, what, timeout=15):
    """A screenshot once `ready` holds for it: the page may be reported before it is painted."""
    deadline = time.monotonic() + timeout
    while True:
        pixels = screenshot(session, window, name)
        if ready(pixels):
            return pixels
        check(time.monotonic() < deadline, "the window never showed %s" % what)
        time.sleep(0.3)


def near(colour, wanted, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def case_page_outside_link(session):
    """Outside and new-window links reach open_external_url and the default browser; the
    window stays on its page and the page's own listeners never see those clicks."""
    need_page(session.options)
    service, _ = session.start_sites()
    band = "position:fixed;left:0;width:100%%;height:250px;display:block;top:%dpx;background:%s"
    body = ("<a id='outside' href='https://example.org/from-a-link' style='" + band % (100, "#9bd")
            + "'>outside</a><a id='blank' href='/docs?from=blank' target='_blank' style='"
            + band % (400, "#bd9") + "'>service, new window</a>")
    service.pages["/dashboard"] = page(body, """
    document.addEventListener('click', () => report({kind: 'page-click'}));
    report({kind: 'loaded', href: location.href});
    setTimeout(function again() { report({kind: 'where', href: location.href}); setTimeout(again, 500); }, 500);
    """)
    session.start_app()
    start_url = session.service_origin + "/dashboard"
    loaded = service.wait(kind("loaded"), what="the loaded page")
    check(loaded["href"] == start_url, "loaded %s" % loaded["href"])
    window = session.wait_window(visible=True)

    click(session, window, 640, 220)
    wait_opened(session, "https://example.org/from-a-link")
    click(session, window, 640, 520)
    wait_opened(session, session.service_origin + "/docs?from=blank")

    where = service.wait(kind("where"), what="the page's address after the clicks")
    check(where["href"] == start_url, "the window moved to %s" % where["href"])
    check(session.opened() == ["https://example.org/from-a-link",
                               session.service_origin + "/docs?from=blank"],
          "the default browser was asked to open %s" % session.opened())
    check(not any(kind("page-click")(r) for r in service.received),
          "a swallowed click reached the page's listener")


def case_page_offline_screen(session):
    """The offline screen covers the window while /api/health answers 503 and goes when it
    answers 200."""
    need_page(session.options)
    service, _ = session.start_sites()
    service.statuses["/api/health"] = 503
    service.pages["/dashboard"] = page("<h1 style='margin:60px 40px;font-size:20px'>Panel</h1>",
                                       WATCH_SCREEN_JS)
    session.start_app()
    shown = service.wait(lambda r: kind("screen")(r) and r["display"] == "flex",
                         what="the offline screen")
    check(shown["count"] == 1, "%s offline screens" % shown["count"])
    window = session.wait_window(visible=True)
    # White across the window, with the green brand word in the middle.
    drawn_screenshot(session, window, "offline", lambda pixels: near(pixels[600][640], WHITE)
                     and near(pixels[100][1000], WHITE) and any(
                         g > r + 60 for row in pixels[300:420] for r, g, _ in row[560:720]),
                     "the offline screen")

    service.statuses["/api/health"] = 200
    hidden = service.wait(lambda r: kind("screen")(r) and r["display"] == "none",
                          timeout=20, what="the offline screen to go")
    check(hidden["count"] == 1, "%s offline screens" % hidden["count"])
    drawn_screenshot(session, window, "online", lambda pixels: near(pixels[600][640], BACKGROUND),
                     "the page again")


def case_page_first_probe_follows_the_head(session):
    """The first health probe leaves at once, but after what the document's head has asked for:
    the page's stylesheet, which holds the page back, is not queued behind the probe."""
    need_page(session.options)
    service, _ = session.start_sites()
    service.pages["/style.css"] = ("text/css", b"h1 { color: #123456 }")
    service.pages["/dashboard"] = page("<h1>Panel</h1>", """
    window.addEventListener('load', () => setTimeout(() => report({kind: 'requests',
      started: performance.getEntriesByType('resource').map(
        (entry) => [new URL(entry.name).pathname, entry.startTime])}), 500));
    """).replace("</head>", "<link rel='stylesheet' href='/style.css'></head>")
    session.start_app()
    started = service.wait(kind("requests"), what="the page's requests")["started"]
    first = {}
    for path, at in started:
        first.setdefault(path, at)
    check({"/style.css", "/api/health"} <= set(first), "the page made %s" % started)
    check(first["/style.css"] <= first["/api/health"],
          "the probe was asked for before the stylesheet: %s" % started)


def case_page_title_strip(session):
    """The strip shows the icon 80 px from the left and the page title centred, in the main
    frame only."""
    need_page(session.options)
    service, _ = session.start_sites()
    with open(ICON, "rb") as icon:
        service.pages["/icons/icon-192x192.png"] = ("image/png", icon.read())
    frame = "<iframe src='/frame' style='position:fixed;left:0;top:300px;width:400px;height:100px;border:0'></iframe>"
    service.pages["/dashboard"] = page(frame, """
    window.addEventListener('load', () => {
      const rect = (id) => document.querySelector(id).getBoundingClientRect().toJSON();
      const icon = document.querySelector('#__ruvo_titlebar__ img');
      report({kind: 'strip', icon: rect('#__ruvo_titlebar__ img'), title: rect('#__ruvo_titlebar_title__'),
              text: document.getElementById('__ruvo_titlebar_title__').textContent,
              icon_loaded: icon.complete && icon.naturalWidth > 0});
    });
    """).replace("<title>Ruvo test</title>", "<title>Expedientes</title>")
    service.pages["/frame"] = page("<p>marco</p>", """
    window.addEventListener('load', () => report({kind: 'frame',
      strip: document.getElementById('__ruvo_titlebar__') !== null}));
    """)
    session.start_app()
    strip = service.wait(kind("strip"), what="the strip's report")
    check(strip["text"] == "Expedientes", "the strip shows %r" % strip["text"])
    check(strip["icon_loaded"], "the icon did not load")
    icon, title = strip["icon"], strip["title"]
    check((icon["x"], icon["y"], icon["width"], icon["height"]) == (80, 9, 20, 20),
          "the icon sits at %s" % icon)
    check(abs(title["x"] + title["width"] / 2 - 640) <= 1, "the title is at %s" % title)
    # The frame loads before its page does, so its report may already be in.
    frame_reports = [r for r in service.received if kind("frame")(r)]
    frame_report = (frame_reports[0] if frame_reports
                    else service.wait(kind("frame"), what="the frame's report"))
    check(not frame_report["strip"], "a frame inside the page got a strip")

    window = session.wait_window(visible=True)
    pixels = drawn_screenshot(session, window, "title-strip",
                              lambda pixels: near(pixels[600][640], BACKGROUND), "the page")
    band = pixels[:38]
    # The icon: mostly drawn (not the page's background) inside its 20 x 20 box, and nothing
    # drawn between it and the title.
    drawn = sum(not near(band[y][x], BACKGROUND, 12) for y in range(9, 29) for x in range(80, 100))
    check(drawn >= 300, "only %d of the icon's 400 pixels are drawn" % drawn)
    check(all(near(band[y][x], BACKGROUND, 12) for y in range(38) for x in range(101, 400)),
          "something is drawn right of the icon")
    # The title: dark text whose horizontal middle is the window's.
    columns = [x for x in range(400, 880) if any(sum(band[y][x]) < 3 * 180 for y in range(38))]
    check(columns, "no title text in the strip")
    middle = (columns[0] + columns[-1]) / 2
    check(abs(middle - 640) <= 3, "the title's text spans %d..%d" % (columns[0], columns[-1]))


if __name__ == "__main__":
    sys.exit(e2e.main(e2e.cases_in(globals()), arguments=["--probe"]))
