#!/usr/bin/env python3
"""How the desktop sees the real program: ruvo_app under its own Xvfb and session bus, as in
e2e.py, here under a real window manager (openbox) where a window can be minimised.

- The window carries the class that the desktop entry's StartupWMClass names (the application's
  identifier), so a desktop groups the window with its launcher.
- While no status-area host is registered (no StatusNotifierWatcher, or one without a panel, as
  on GNOME as shipped), the close button minimises the window, so that it stays in the dash; once
  a host registers (the test's own, tests/tray/tray_host.py), the close button hides it again.
- A right click on the window's own title area offers "Acerca de Ruvo" and "Salir de Ruvo", clicked
  with the pointer where the accessibility bus shows them.

    desktop.py CASE --app ... --probe ... --host ... --port ... --cert-dir ... --identifier ...
"""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tray"))
import e2e  # noqa: E402
import menu_items  # noqa: E402
from e2e import check, kind, page, rule_admits_start_url, wait_exit  # noqa: E402
from launcher import hold_lock  # noqa: E402
from menu import wait_visible  # noqa: E402
from tray_host import TrayHost  # noqa: E402
from window_services import start_window_manager  # noqa: E402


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


def window_id(session):
    return session.run("xdotool", "search", "--onlyvisible", "--name", "^Ruvo$").stdout.split()[0]


def window_state(session, ident):
    """The ICCCM state the window manager gives the window: Normal, Iconic or Withdrawn."""
    shown = session.run("xprop", "-id", ident, "WM_STATE").stdout
    for line in shown.splitlines():
        if "window state:" in line:
            return line.split(":", 1)[1].strip()
    return "Withdrawn"


def wait_state(session, ident, want, what, timeout=10):
    deadline = time.monotonic() + timeout
    while (state := window_state(session, ident)) != want:
        check(time.monotonic() < deadline, "%s: the window is %s, not %s" % (what, state, want))
        time.sleep(0.2)


def close_and_expect(session, ident, want, what):
    """Clicks the window's close button and waits for the state `want`."""
    e2e.click_close_button(session, session.wait_window(visible=True))
    wait_state(session, ident, want, what)


def instance_lock_held(session):
    """Whether some process holds the lock by which the launcher learns that an instance runs."""
    try:
        os.close(hold_lock(session.env["XDG_RUNTIME_DIR"], session.options.identifier))
        return False
    except OSError:
        return True


def start_again(session, ident, what):
    """A second start (the launcher) brings the window back, shown and not minimised. The shell
    holds its instance lock, so the launcher asks it without becoming a second shell."""
    check(instance_lock_held(session), "the running shell holds no instance lock")
    second = session.start_app("second")
    status = wait_exit(second)
    check(status == 0, "the second start ended with %s: %s" % (status, session.app_log(second)))
    wait_state(session, ident, "Normal", what)


# A page that counts: a reload would start again from 1 with another instance.
TICKS_JS = """
const instance = Math.random();
let tick = 0;
setInterval(() => report({kind: 'tick', instance, tick: ++tick}), 250);
"""


def case_close_without_status_area(session):
    """With no status-area watcher at all, the close button minimises the window with its page
    running; a second start brings it back, the page not reloaded."""
    start_window_manager(session)
    service, _ = session.start_sites()
    page_loads = rule_admits_start_url(session.options)
    service.pages["/dashboard"] = page("<h1>Lifecycle</h1>", TICKS_JS)
    app = session.start_app()
    session.wait_window(visible=True)
    ident = window_id(session)
    if page_loads:
        before = service.wait(kind("tick"), what="a tick")
    close_and_expect(session, ident, "Iconic", "after the close button")
    check(app.poll() is None, "the program ended on a close request")
    if page_loads:
        later = service.wait(lambda r: kind("tick")(r) and r["tick"] > before["tick"] + 2,
                             timeout=20, what="ticks while minimised")
        check(later["instance"] == before["instance"], "the page was reloaded")
    start_again(session, ident, "after the second start")
    shown = session.wait_window(visible=True)
    check(shown["WIDTH"] == 1280 and shown["HEIGHT"] == 800, "the window came back as %s" % shown)
    if page_loads:
        after = service.wait(kind("tick"), what="a tick after reopening")
        check(after["instance"] == before["instance"], "the page was reloaded")


def case_close_follows_the_status_area(session):
    """A watcher without a host: the close button minimises. A host registers: it hides the
    window (the status-area icon is the way back). The host unregisters: it minimises again."""
    start_window_manager(session)
    session.start_sites()
    host = TrayHost(session.env["DBUS_SESSION_BUS_ADDRESS"], host_registered=False)
    app = session.start_app()
    _, service = host.wait_registration()
    session.wait_window(visible=True)
    ident = window_id(session)
    for registered, want in ((False, "Iconic"), (True, "Withdrawn"), (False, "Iconic")):
        if registered != host.host_registered:
            host.register_host(registered)
        what = "with%s a registered host" % ("" if registered else "out")
        close_and_expect(session, ident, want, what)
        check(app.poll() is None, "the program ended on a close request %s" % what)
        if registered:
            host.activate(service)
            wait_state(session, ident, "Normal", "after the icon's click")
        else:
            start_again(session, ident, "after the second start %s" % what)


def right_click_title_area(session):
    """Right-clicks the window's own title strip, left of its three buttons."""
    window = session.wait_window(visible=True)
    session.run("xdotool", "mousemove", str(window["X"] + 5), str(window["Y"] + 5), "click", "3")


def case_title_area_menu(session):
    """With no status-area host, a right click on the title area offers "Acerca de Ruvo", which
    opens the About panel, and "Salir de Ruvo", which ends the program with status 0; both clicked
    with the pointer."""
    start_window_manager(session)
    session.env.pop("NO_AT_BRIDGE", None)
    session.start_sites()
    app = session.start_app()
    right_click_title_area(session)
    menu_items.click(session, "Acerca de Ruvo")
    wait_visible(session, "Acerca de Ruvo")
    check(app.poll() is None, "the program ended")

    session.run("xdotool", "search", "--onlyvisible", "--name", "^Ruvo$", "windowactivate")
    right_click_title_area(session)
    menu_items.click(session, "Salir de Ruvo")
    status = wait_exit(app)
    check(status == 0, "quitting ended with %s: %s" % (status, session.app_log(app)))


# A page's application menu with no About and no Quit of its own.
PAGE_MENU_JS = """
(async () => {
  const call = (command, args) => window.__RUVO__.invoke(command, args || {});
  const item = await call('plugin:menu|new', {kind: 'normal', id: 'report', text: 'Informe'});
  const submenu = await call('plugin:menu|new', {kind: 'submenu', text: 'Ruvo', items: [item]});
  const menu = await call('plugin:menu|new', {kind: 'menu', items: [submenu]});
  report({kind: 'placed', answer: await outcome('plugin:menu|set_as_app_menu', {rid: menu})});
})();
"""


def case_title_area_menu_beside_a_page_menu(session):
    """A page's application menu without About leaves the title area's About and Quit working."""
    start_window_manager(session)
    session.env.pop("NO_AT_BRIDGE", None)
    service, _ = session.start_sites()
    service.pages["/dashboard"] = page("<h1>Informe</h1>", PAGE_MENU_JS)
    app = session.start_app()
    placed = service.wait(kind("placed"), what="the page's application menu")
    check(placed["answer"] == {"ok": True, "value": None}, "set_as_app_menu answered %s" % placed)
    right_click_title_area(session)
    menu_items.click(session, "Acerca de Ruvo")
    wait_visible(session, "Acerca de Ruvo")
    session.run("xdotool", "search", "--onlyvisible", "--name", "^Ruvo$", "windowactivate")
    right_click_title_area(session)
    menu_items.click(session, "Salir de Ruvo")
    status = wait_exit(app)
    check(status == 0, "quitting ended with %s: %s" % (status, session.app_log(app)))


if __name__ == "__main__":
    sys.exit(e2e.main(e2e.cases_in(globals()), arguments=["--probe"]))
