#!/usr/bin/env python3
"""The window services inside the real program: ruvo_app under its own Xvfb and session bus, as
in e2e.py. A page calls the window, webview, window-state and process commands; the window's
geometry survives the program's end and start; the title-bar overlay's drag strip maximises and
restores the window under a real window manager.

    window_services.py CASE --app ... --probe ... --host ... --port ... --cert-dir ... --identifier ...
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import ACL_TEXT, Failure, ask_quit, check, kind, need_page, page, wait_exit  # noqa: E402

INVALID_LABEL_TEXT = "invalid args `label` for command `title`: expected a string"


def case_commands(session):
    """Granted queries answer, refused commands carry the exact refusal, bad input a clear
    failure; the overlay's strip is in the very first document."""
    need_page(session.options)
    service, _ = session.start_sites()
    calls = [
        ["plugin:window|title", {}],
        ["plugin:window|inner_size", {}],
        ["plugin:window|get_all_windows", {}],
        ["plugin:window|is_maximized", {"label": "main"}],
        ["plugin:window|is_decorated", {}],
        ["plugin:window|scale_factor", {}],
        ["plugin:webview|get_all_webviews", {}],
        ["plugin:webview|webview_position", {}],
        ["plugin:window-state|filename", {}],
        ["plugin:window|set_title", {"title": "other"}],
        ["plugin:window|start_dragging", {}],
        ["plugin:window|maximize", {}],
        ["plugin:process|restart", {}],
        ["plugin:process|exit", {"code": 0}],
        ["plugin:titlebar-overlay|show_snap_overlay", {}],
        ["plugin:window|title", {"label": 5}],
        ["plugin:window|title", {"label": "nowhere"}],
        ["plugin:window|monitor_from_point", {"x": "left", "y": 0}],
        ["plugin:window-state|restore_state", {"label": "main", "flags": "all"}],
        ["plugin:window-state|save_window_state", {"flags": 1 << 40}],
        ["plugin:window|is_visible", None],
    ]
    script = """
    let stripAtLoad = 'not checked';
    document.addEventListener('DOMContentLoaded', () => {
      stripAtLoad = document.querySelectorAll('[data-ruvo-titlebar-overlay]').length;
    });
    (async () => {
      const answers = [];
      for (const [command, args] of %s) answers.push(await outcome(command, args));
      const monitor = await outcome('plugin:window|monitor_from_point', {x: 10, y: 10});
      const saved = await outcome('plugin:window-state|save_window_state', {flags: 63});
      await sleep(100);
      await report({kind: 'answers', answers, monitor, saved, stripAtLoad});
    })();
    """ % json.dumps(calls)
    service.pages["/dashboard"] = page("<h1>Window commands</h1>", script)
    session.start_app()
    result = service.wait(kind("answers"), what="the answers")
    answers = result["answers"]
    expected = [
        {"ok": True, "value": "Ruvo"},
        {"ok": True, "value": {"width": 1280, "height": 800}},
        {"ok": True, "value": ["main"]},
        {"ok": True, "value": False},
        {"ok": True, "value": True},
        {"ok": True, "value": 1},
        {"ok": True, "value": [{"label": "main", "windowLabel": "main"}]},
        {"ok": True, "value": {"x": 0, "y": 0}},
        {"ok": True, "value": "window-state.json"},
        {"ok": False, "value": ACL_TEXT.format("plugin:window|set_title")},
        {"ok": False, "value": ACL_TEXT.format("plugin:window|start_dragging")},
        {"ok": False, "value": ACL_TEXT.format("plugin:window|maximize")},
        {"ok": False, "value": ACL_TEXT.format("plugin:process|restart")},
        {"ok": False, "value": ACL_TEXT.format("plugin:process|exit")},
        {"ok": False, "value": ACL_TEXT.format("plugin:titlebar-overlay|show_snap_overlay")},
        {"ok": False, "value": INVALID_LABEL_TEXT},
        {"ok": False, "value": "window not found: nowhere"},
        {"ok": False, "value": "invalid args `x` for command `monitor_from_point`: expected a number"},
        {"ok": False, "value": "invalid args `flags` for command `restore_state`: expected an integer"},
        {"ok": False, "value": "invalid args `flags` for command `save_window_state`: "
                               "expected a set of window-state flags"},
        {"ok": True, "value": True},
    ]
    for (command, args), answer, want in zip(calls, answers, expected):
        check(answer == want, "%s %s answered %s, expected %s" % (command, args, answer, want))
    monitor = result["monitor"]
    check(monitor["ok"] and monitor["value"]["size"] == {"width": 1920, "height": 1080},
          "monitor_from_point answered %s" % monitor)
    check(result["saved"] == {"ok": True, "value": None}, "saving answered %s" % result["saved"])
    check(result["stripAtLoad"] == 1, "the first document had %s overlay strips when its content "
          "had loaded" % result["stripAtLoad"])
    saved = read_state(session)
    check(saved["main"]["width"] == 1280 and saved["main"]["height"] == 800,
          "the state file holds %s" % saved)


def state_path(session):
    return os.path.join(session.env["XDG_CONFIG_HOME"], session.options.identifier,
                        "window-state.json")


def read_state(session):
    try:
        with open(state_path(session)) as state:
            return json.load(state)
    except (OSError, ValueError) as error:
        raise Failure("no readable state file: %s" % error)


def write_state(session, text):
    os.makedirs(os.path.dirname(state_path(session)), exist_ok=True)
    with open(state_path(session), "w") as state:
        state.write(text)


def window_id(session):
    found = session.run("xdotool", "search", "--onlyvisible", "--name", "^Ruvo$")
    ids = found.stdout.split()
    check(ids, "no window")
    return ids[0]


def wait_geometry(session, want, what, timeout=15):
    deadline = time.monotonic() + timeout
    while True:
        window = session.visible_window()
        if window is not None and all(window[key] == value for key, value in want.items()):
            return window
        check(time.monotonic() < deadline, "%s: the window is at %s, expected %s"
              % (what, window, want))
        time.sleep(0.2)


def end_by(session, app, how):
    if how == "quit":
        ask_quit(session)
    else:
        app.send_signal(how)
    status = wait_exit(app)
    check(status == 0, "the program ended by %s with %s: %s" % (how, status, session.app_log(app)))


def case_geometry(session):
    """The window comes back where and as large as it was when the program ended, whether it
    ended by SIGTERM, SIGINT or a quit; a damaged file or a position on no monitor gives way
    to the defaults."""
    session.start_sites()
    screen_width, screen_height = session.screen_size()
    centred = {"X": (screen_width - 1280) // 2, "Y": (screen_height - 800) // 2,
               "WIDTH": 1280, "HEIGHT": 800}
    moves = [((150, 120), (1000, 700), signal.SIGTERM),
             ((400, 60), (900, 640), signal.SIGINT),
             ((30, 200), (1100, 760), "quit")]
    app = session.start_app("start-0")
    wait_geometry(session, centred, "the first start")
    frame = (raw_geometry(session, wait_raw(session))["WIDTH"] - 1280) // 2
    for number, ((x, y), (width, height), how) in enumerate(moves, 1):
        ident = window_id(session)
        session.run("xdotool", "windowsize", ident, str(width), str(height))
        session.run("xdotool", "windowmove", ident, str(x), str(y))
        # Compared as the user sees it: the window after the move, then after the restart.
        moved = wait_geometry(session, {"X": x, "Y": y, "WIDTH": width, "HEIGHT": height},
                              "moved by the test")
        end_by(session, app, how)
        check(os.path.exists(state_path(session)), "no state file after %s" % how)
        app = session.start_app("start-%d" % number)
        wait_geometry(session, moved, "after the end by %s" % how)
    end_by(session, app, signal.SIGTERM)

    damaged = ['{"main": {"width": 1280, "hei', "\x00\x01 not json", "[]",
               '{"main": {"width": 0, "height": 0, "x": 10, "y": 10}}',
               '{"main": {"width": 1000000000, "height": 1000000000, "x": 10, "y": 10}}']
    for text in damaged:
        write_state(session, text)
        app = session.start_app("damaged")
        wait_geometry(session, centred, "with the file %r" % text)
        os.killpg(app.pid, signal.SIGKILL)
        wait_exit(app)
    os.remove(state_path(session))
    os.mkdir(state_path(session))
    app = session.start_app("folder")
    wait_geometry(session, centred, "with a folder in place of the file")
    os.killpg(app.pid, signal.SIGKILL)
    wait_exit(app)
    os.rmdir(state_path(session))

    # Saved on a monitor that is gone: the size stays, the window is centred. The X window is
    # larger than its inner area by the frame that GTK draws, the same on every side.
    write_state(session, json.dumps({"main": {"width": 1000, "height": 700, "x": 4000,
                                              "y": -3000, "visible": True}}))
    app = session.start_app("off-screen")
    want = {"X": (screen_width - 1000) // 2 - frame, "Y": (screen_height - 700) // 2 - frame,
            "WIDTH": 1000 + 2 * frame, "HEIGHT": 700 + 2 * frame}
    deadline = time.monotonic() + 15
    while raw_geometry(session, wait_raw(session)) != want:
        check(time.monotonic() < deadline, "with a position on no monitor the window is at %s, "
              "expected %s" % (raw_geometry(session, wait_raw(session)), want))
        time.sleep(0.2)


def wait_raw(session, timeout=30):
    deadline = time.monotonic() + timeout
    while True:
        found = session.run("xdotool", "search", "--onlyvisible", "--name", "^Ruvo$")
        if found.stdout.split():
            return found.stdout.split()[0]
        check(time.monotonic() < deadline, "the window did not become visible")
        time.sleep(0.2)


def raw_geometry(session, ident):
    """The X window's own geometry, frame included."""
    shown = session.run("xdotool", "getwindowgeometry", "--shell", ident).stdout
    values = dict(line.split("=", 1) for line in shown.split() if "=" in line)
    return {key: int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT")}


def start_window_manager(session):
    if not shutil.which("openbox"):
        e2e.skip("openbox, the window manager that maximises windows here, is not installed")
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=session.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    session.processes.append(manager)
    deadline = time.monotonic() + 15
    while "_NET_SUPPORTING_WM_CHECK(WINDOW)" not in session.run(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout:
        check(time.monotonic() < deadline, "the window manager did not start")
        time.sleep(0.2)


def is_maximized(session):
    state = session.run("xprop", "-id", window_id(session), "_NET_WM_STATE").stdout
    return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state


def wait_maximized(session, want, what, timeout=10):
    deadline = time.monotonic() + timeout
    while is_maximized(session) != want:
        presses = [report for report in session.service.received if kind("press")(report)]
        check(time.monotonic() < deadline, "%s: the window is %smaximised (the page saw the "
              "presses %s)" % (what, "" if not want else "not ", presses))
        time.sleep(0.2)


def pixel(session, x, y):
    shot = subprocess.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y),
                           "-depth", "8", "rgb:-"], env=session.env, capture_output=True)
    check(len(shot.stdout) == 3, "no screenshot: %s" % shot.stderr)
    return tuple(shot.stdout)


def check_close_button(session, what):
    """The close button's red shows 12 px in from the window's top left corner."""
    window = session.visible_window()
    deadline = time.monotonic() + 10
    while True:
        red, green, blue = pixel(session, window["X"] + 19, window["Y"] + 19)
        if red > 200 and green < 140 and blue < 140:
            return
        check(time.monotonic() < deadline, "%s: no close button at 12 px, the pixel is %s"
              % (what, (red, green, blue)))
        time.sleep(0.3)


def double_click(session, x, y):
    session.run("xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2",
                "--delay", "80", "1")


def case_drag_strip(session):
    """A double click on the page's drag strip maximises the window, a second one restores it;
    dragging the strip does not move the window; the buttons keep their place throughout."""
    need_page(session.options)
    start_window_manager(session)
    service, _ = session.start_sites()
    service.pages["/dashboard"] = page("<h1 style='margin-top:80px'>Drag strip</h1>", """
    document.addEventListener('DOMContentLoaded', () => setTimeout(() => report({kind: 'loaded',
        strips: document.querySelectorAll('[data-ruvo-titlebar-overlay]').length}), 0));
    addEventListener('resize', () => report({kind: 'resize', width: innerWidth,
                                             height: innerHeight}));
    document.addEventListener('mousedown', (event) => report({kind: 'press',
        detail: event.detail, x: event.clientX, y: event.clientY,
        target: event.target.getAttribute && event.target.outerHTML.slice(0, 60)}));
    """)
    session.start_app()
    loaded = service.wait(kind("loaded"), what="the loaded page")
    check(loaded["strips"] == 1, "the page holds %s overlay strips" % loaded["strips"])
    before = session.wait_window(visible=True)
    check(not is_maximized(session), "the window starts maximised")
    check_close_button(session, "at the start")

    # A press and drag asks for a window drag, which the page may not start.
    x, y = before["X"] + 640, before["Y"] + 16
    session.run("xdotool", "mousemove", str(x), str(y), "mousedown", "1")
    session.run("xdotool", "mousemove", str(x + 150), str(y + 120))
    session.run("xdotool", "mouseup", "1")
    time.sleep(0.5)
    check(session.visible_window() == before, "dragging the strip moved the window to %s"
          % session.visible_window())

    # Each gesture is made away from the one before, so that the page counts its clicks anew
    # however soon it follows.
    double_click(session, x - 240, y)
    wait_maximized(session, True, "after a double click")
    width, height = session.screen_size()
    # The page has been laid out anew for the maximised window before it is clicked again.
    grown = service.wait(lambda report: kind("resize")(report) and report["width"] == width,
                         what="the page's resize to the screen's width")
    check(grown["height"] > 800, "maximised, the page is %s" % grown)
    maximized = session.visible_window()
    check(maximized["WIDTH"] == width, "maximised to %s on a %dx%d screen"
          % (maximized, width, height))
    check_close_button(session, "maximised")

    double_click(session, maximized["X"] + 900, maximized["Y"] + 16)
    wait_maximized(session, False, "after a second double click")
    service.wait(lambda report: kind("resize")(report) and report["width"] == 1280,
                 what="the page's resize back to 1280")
    wait_geometry(session, {"WIDTH": 1280, "HEIGHT": 800}, "restored")
    check_close_button(session, "restored")


if __name__ == "__main__":
    sys.exit(e2e.main(e2e.cases_in(globals()), arguments=["--probe"]))
