#!/usr/bin/env python3
"""The status-area icon of the real shell, seen from a tray host of the test's own.

The program (tray_test_app: the shell as `run` assembles it, with no background update task and
its release manifest on a local HTTPS server) runs in its own Xvfb with a private session bus,
as in tests/e2e/e2e.py. The host owns org.kde.StatusNotifierWatcher on that bus, as a desktop's
panel does, receives the item's registration and then makes the calls a panel makes: it reads
the item's properties and its com.canonical.dbusmenu layout, and sends clicks.

Each case is one ctest test: `tray_host.py CASE --app ... --host ... --port ... --cert-dir ...`.
"""

import os
import sys
import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e  # noqa: E402
from e2e import Failure, check, wait_exit  # noqa: E402
import menu_items  # noqa: E402
from session_bus import connect, pump  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ICON_FILE = os.path.join(ROOT, "icons", "32x32.png")
LARGEST_ICON_FILE = os.path.join(ROOT, "icons", "128x128@2x.png")
# The sizes panels draw an icon at, and their doubles for scaled screens.
PIXMAP_SIZES = [16, 22, 24, 32, 44, 48, 64, 96, 128]
WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
EXPECTED_MENU = [
    ("standard", "Abrir Ruvo"),
    ("separator", None),
    ("standard", "Buscar actualizaciones"),
    ("standard", "Salir de Ruvo"),
]

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>
"""


class TrayHost:
    """Owns the watcher's name on the session bus and records each item that registers. With
    `host_registered` false it is a watcher whose panel has not come yet (a desktop whose
    status area is switched off), until `register_host`."""

    def __init__(self, address, host_registered=True):
        self.bus = connect(address)
        self.registrations = []  # (sender, service)
        self.host_registered = host_registered
        self.host_reads = 0  # answers to IsStatusNotifierHostRegistered
        self.name_owned = False
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.object = self.bus.register_object(
            "/StatusNotifierWatcher", info, self.on_call, self.on_property, None)
        self.owner = Gio.bus_own_name_on_connection(
            self.bus, WATCHER, Gio.BusNameOwnerFlags.NONE, self.on_acquired, None)
        pump(lambda: self.name_owned, 10, "ownership of the watcher's name")

    def on_acquired(self, *_):
        self.name_owned = True

    def on_call(self, _bus, sender, _path, _interface, method, parameters, invocation):
        if method == "RegisterStatusNotifierItem":
            self.registrations.append((sender, parameters.unpack()[0]))
        invocation.return_value(None)

    def on_property(self, _bus, _sender, _path, _interface, name):
        if name == "IsStatusNotifierHostRegistered":
            self.host_reads += 1
        return {
            "RegisteredStatusNotifierItems": GLib.Variant("as", [s for _, s in self.registrations]),
            "IsStatusNotifierHostRegistered": GLib.Variant("b", self.host_registered),
            "ProtocolVersion": GLib.Variant("i", 0),
        }[name]

    def register_host(self, registered=True):
        """A panel registers as a host (or unregisters) and the watcher says so; returns once
        an item's program has asked the watcher again."""
        self.host_registered = registered
        reads = self.host_reads
        self.bus.emit_signal(None, "/StatusNotifierWatcher", WATCHER,
                             "StatusNotifierHost" + ("Registered" if registered else "Unregistered"),
                             None)
        self.bus.flush_sync(None)
        pump(lambda: self.host_reads > reads, 10, "a read of IsStatusNotifierHostRegistered")

    def leave(self):
        """The panel goes away: the watcher's name is released."""
        Gio.bus_unown_name(self.owner)
        self.bus.unregister_object(self.object)
        self.bus.flush_sync(None)
        self.bus.close_sync(None)

    def wait_registration(self, count=1, timeout=30):
        pump(lambda: len(self.registrations) >= count, timeout, "item registration")
        return self.registrations[count - 1]

    # Calls as a panel makes them, to the registered item.
    def call(self, service, path, interface, method, args, reply="()"):
        result = self.bus.call_sync(service, path, interface, method, args,
                                    GLib.VariantType.new(reply), Gio.DBusCallFlags.NONE,
                                    10000, None)
        return result.unpack()

    def item_property(self, service, name):
        return self.call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                         "Get", GLib.Variant("(ss)", (ITEM, name)), "(v)")[0]

    def layout(self, service, menu_path):
        _, (root_id, root_properties, children) = self.call(
            service, menu_path, MENU, "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
            "(u(ia{sv}av))")
        return root_id, root_properties, children

    def click(self, service, menu_path, item_id):
        self.call(service, menu_path, MENU, "Event",
                  GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)))

    def context_menu(self, service, x, y):
        """A host that draws no menu asks the item to show its own at (x, y) on the screen."""
        self.call(service, "/StatusNotifierItem", ITEM, "ContextMenu", GLib.Variant("(ii)", (x, y)))

    def activate(self, service):
        self.call(service, "/StatusNotifierItem", ITEM, "Activate", GLib.Variant("(ii)", (0, 0)))


class Tray(e2e.Session):
    """A session with a release server for the program and a tray host of the test's own."""

    def __init__(self, options, display=True):
        super().__init__(options, display=display)
        self.releases = e2e.Site(0, tls_dir=options.cert_dir)
        # No update is offered: a check is one request and nothing more.
        self.releases.pages["/latest.json"] = ""
        self.releases.statuses["/latest.json"] = 204
        self.env["RUVO_TEST_UPDATE_ENDPOINT"] = (
            "https://%s:%d/latest.json" % (options.host, self.releases.port))
        self.start_sites()
        self.host = None

    def start_host(self, host_registered=True):
        self.host = TrayHost(self.env["DBUS_SESSION_BUS_ADDRESS"], host_registered)
        return self.host

    def start_app(self, name="tray"):
        return super().start_app(name)

    def registered_item(self, count=1):
        _, service = self.host.wait_registration(count)
        return service, self.host.item_property(service, "Menu")

    def checks(self):
        return [r for r in self.releases.requested if r == "GET /latest.json"]

    def close(self):
        self.releases.stop()
        super().close()


def menu_ids(host, service, menu_path):
    """The ids of the menu's entries, by label; the separator as None."""
    _, _, children = host.layout(service, menu_path)
    return {props.get("label"): item_id for item_id, props, _ in children}


def argb_of(pixbuf):
    """A pixbuf as the protocol carries it: ARGB32, bytes in network order."""
    pixbuf = pixbuf.add_alpha(False, 0, 0, 0)
    width, height, stride = pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride()
    data = pixbuf.get_pixels()
    argb = bytearray()
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        for x in range(0, width * 4, 4):
            r, g, b, a = row[x:x + 4]
            argb += bytes((a, r, g, b))
    return bytes(argb)


def largest_difference(first, second):
    return max(abs(a - b) for a, b in zip(first, second))


def check_icon_pixmaps(pixmaps):
    """One pixmap at each size panels draw, each the largest icon scaled down to it, which is
    sharper than the 32 x 32 icon stretched to the same size."""
    sizes = [(width, height) for width, height, _ in pixmaps]
    check(sizes == [(size, size) for size in PIXMAP_SIZES], "the pixmaps are %s" % sizes)
    largest = GdkPixbuf.Pixbuf.new_from_file(LARGEST_ICON_FILE)
    small = GdkPixbuf.Pixbuf.new_from_file(ICON_FILE)
    for size, (_, _, data) in zip(PIXMAP_SIZES, pixmaps):
        data = bytes(data)
        check(len(data) == size * size * 4, "the %d px pixmap has %d bytes" % (size, len(data)))
        scaled = argb_of(largest.scale_simple(size, size, GdkPixbuf.InterpType.HYPER))
        difference = largest_difference(data, scaled)
        check(difference <= 2, "the %d px pixmap differs from the icon scaled down by up to %d"
              % (size, difference))
        if size > 32:
            stretched = argb_of(small.scale_simple(size, size, GdkPixbuf.InterpType.BILINEAR))
            check(largest_difference(data, stretched) > 32,
                  "the %d px pixmap is the 32 px icon stretched" % size)


def icon_theme(tray, with_icon):
    """A scratch hicolor theme, first in the program's search path, with or without its icon;
    the system's folders stay behind it for GSettings schemas and the like."""
    share = os.path.join(tray.folder, "share-with-icon" if with_icon else "share")
    apps = os.path.join(share, "icons", "hicolor", "48x48", "apps")
    os.makedirs(apps)
    with open(os.path.join(share, "icons", "hicolor", "index.theme"), "w") as index:
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                    "[48x48/apps]\nSize=48\nContext=Applications\nType=Threshold\n")
    if with_icon:
        GdkPixbuf.Pixbuf.new_from_file(LARGEST_ICON_FILE).scale_simple(
            48, 48, GdkPixbuf.InterpType.HYPER).savev(
            os.path.join(apps, tray.options.identifier + ".png"), "png", [], [])
    tray.env["XDG_DATA_DIRS"] = share + ":/usr/local/share:/usr/share"


# ---------------------------------------------------------------------------------------------
# Cases


def case_registration(tray):
    """The item registers with the running host; its pixmaps and its menu are as a panel needs;
    the desktop's theme has no icon of the program's, so the item names none."""
    icon_theme(tray, with_icon=False)
    host = tray.start_host()
    app = tray.start_app()
    sender, service = host.wait_registration()
    check(service.startswith("org.kde.StatusNotifierItem-%d-" % app.pid),
          "registered as %r" % service)
    owner = host.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "GetNameOwner", GLib.Variant("(s)", (service,)), "(s)")[0]
    check(owner == sender, "the name %s belongs to %s, not to the caller %s"
          % (service, owner, sender))

    check_icon_pixmaps(host.item_property(service, "IconPixmap"))
    check(host.item_property(service, "IconName") == "",
          "the item names the icon %r, which the theme lacks" % host.item_property(service, "IconName"))
    check(host.item_property(service, "ItemIsMenu") is False,
          "the host is told to open the menu on a left click")
    check(host.item_property(service, "Status") == "Active", "the item is not active")

    menu_path = host.item_property(service, "Menu")
    root_id, root_properties, children = host.layout(service, menu_path)
    check(root_id == 0 and root_properties.get("children-display") == "submenu",
          "the root is %s %s" % (root_id, root_properties))
    entries = [(props.get("type", "standard"), props.get("label")) for _, props, _ in children]
    check(entries == EXPECTED_MENU, "the menu holds %s" % entries)
    check(all(props.get("enabled", True) and props.get("visible", True)
              for _, props, _ in children), "an entry is disabled or hidden: %s" % children)
    ids = [item_id for item_id, _, _ in children]
    check(len(set(ids)) == 4 and 0 not in ids, "the entries' ids are %s" % ids)
    check(tray.checks() == [], "an update check ran: %s" % tray.releases.requested)


def case_themed_icon(tray):
    """Where the desktop's theme has the installed icon, the item names it, and still carries
    its pixmaps for hosts that draw those."""
    icon_theme(tray, with_icon=True)
    host = tray.start_host()
    tray.start_app()
    _, service = host.wait_registration()
    name = host.item_property(service, "IconName")
    check(name == tray.options.identifier, "the item names the icon %r" % name)
    check_icon_pixmaps(host.item_property(service, "IconPixmap"))


def hide_window(tray):
    window = tray.wait_window(visible=True)
    e2e.click_close_button(tray, window)
    tray.wait_window(visible=False)


def focused_window_name(session):
    focused = session.run("xdotool", "getwindowfocus", "getwindowname")
    return focused.stdout.strip()


def case_activate(tray):
    """A left click (Activate) and "Abrir Ruvo" each bring the hidden window back, focused."""
    host = tray.start_host()
    app = tray.start_app()
    service, menu_path = tray.registered_item()
    open_id = menu_ids(host, service, menu_path)["Abrir Ruvo"]

    for how, bring in (("Activate", lambda: host.activate(service)),
                       ("open", lambda: host.click(service, menu_path, open_id))):
        hide_window(tray)
        bring()
        shown = tray.wait_window(visible=True)
        check(shown["WIDTH"] == 1280 and shown["HEIGHT"] == 800,
              "after %s the window is %s" % (how, shown))
        deadline = time.monotonic() + 10
        while focused_window_name(tray) != "Ruvo":
            check(time.monotonic() < deadline, "after %s the focus is on %r"
                  % (how, focused_window_name(tray)))
            time.sleep(0.2)
    check(app.poll() is None, "the program ended")
    check(tray.checks() == [], "an update check ran: %s" % tray.releases.requested)


def case_check_updates(tray):
    """Two clicks on "Buscar actualizaciones" in quick succession start two checks; an id that
    is no entry changes nothing."""
    host = tray.start_host()
    app = tray.start_app()
    service, menu_path = tray.registered_item()
    ids = menu_ids(host, service, menu_path)
    tray.wait_window(visible=True)

    try:
        host.click(service, menu_path, max(ids.values()) + 100)
        raise Failure("an unknown id was accepted")
    except GLib.Error as error:
        check("InvalidArgs" in error.message, "an unknown id answered %s" % error.message)
    host.click(service, menu_path, ids[None])  # the separator
    host.click(service, menu_path, 0)  # the root

    check_id = ids["Buscar actualizaciones"]
    host.click(service, menu_path, check_id)
    host.click(service, menu_path, check_id)
    deadline = time.monotonic() + 30
    while len(tray.checks()) < 2:
        check(time.monotonic() < deadline, "checks seen: %s" % tray.checks())
        time.sleep(0.1)
    time.sleep(1)
    check(len(tray.checks()) == 2, "checks seen: %s" % tray.checks())
    check(app.poll() is None, "the program ended")
    check(tray.visible_window() is not None, "the window was hidden")


def case_quit(tray):
    """"Salir de Ruvo" ends the program with status 0."""
    host = tray.start_host()
    app = tray.start_app()
    service, menu_path = tray.registered_item()
    tray.wait_window(visible=True)
    host.click(service, menu_path, menu_ids(host, service, menu_path)["Salir de Ruvo"])
    status = wait_exit(app)
    check(status == 0, "quitting ended with %s: %s" % (status, tray.app_log(app)))


def case_context_menu(tray):
    """A host that asks the item for its menu (ContextMenu) gets the tray menu at the point it
    gives; an entry chosen there acts as from the host's own menu."""
    tray.env.pop("NO_AT_BRIDGE", None)
    host = tray.start_host()
    app = tray.start_app()
    service, _ = tray.registered_item()
    tray.wait_window(visible=True)
    hide_window(tray)
    at = (700, 300)
    host.context_menu(service, *at)
    first = menu_items.click(tray, "Abrir Ruvo")
    # The first entry sits at the menu's top left corner, inside its frame.
    check(0 <= first["X"] - at[0] <= 20 and 0 <= first["Y"] - at[1] <= 20,
          "the menu asked for at %s shows its first entry at %s" % (at, first))
    tray.wait_window(visible=True)
    host.context_menu(service, *at)
    menu_items.click(tray, "Salir de Ruvo")
    status = wait_exit(app)
    check(status == 0, "quitting ended with %s: %s" % (status, tray.app_log(app)))


def case_late_host(tray):
    """Without a host the program runs; the item registers when one appears, and again when
    the panel restarts."""
    app = tray.start_app()
    tray.wait_window(visible=True)
    check(app.poll() is None, "the program ended without a tray host")
    host = tray.start_host()
    service, menu_path = tray.registered_item()
    check(len(host.layout(service, menu_path)[2]) == 4, "the menu is not complete")

    host.leave()
    again = tray.start_host()
    _, service_again = again.wait_registration()
    check(service_again == service, "registered again as %s, first as %s"
          % (service_again, service))
    check(app.poll() is None, "the program ended")


# What the pages below start with: waiting until the test's server has a path, and calling the
# shell.
PAGE_PRELUDE_JS = """
const wait_for = async (path) => {
  for (;;) {
    const response = await fetch(path, {cache: 'no-store'});
    if (response.ok) return;
    await sleep(200);
  }
};
const call = (command, args) => window.__RUVO__.invoke(command, args || {});
"""


# A page of the service that adds an icon of its own with a menu, hears its clicks, removes it,
# adds another and reloads. Each step waits until the test's server has the page that names it.
PAGE_ICON_JS = PAGE_PRELUDE_JS + """
(async () => {
  if (sessionStorage.getItem('reloaded')) {
    report({kind: 'reloaded'});
    return;
  }
  await window.__RUVO__.listen('tray-icon-event', (event) => report({kind: 'tray-icon-event', payload: event.payload}));
  await window.__RUVO__.listen('menu-event', (event) => report({kind: 'menu-event', payload: event.payload}));
  const item = await call('plugin:menu|new', {kind: 'normal', id: 'read_all', text: 'Marcar como leído'});
  const menu = await call('plugin:menu|new', {kind: 'menu', items: [item]});
  const red = [];
  for (let pixel = 0; pixel < 4; ++pixel) red.push(255, 0, 0, 255);
  const image = await call('plugin:image|new', {rgba: red, width: 2, height: 2});
  await call('plugin:tray|new', {id: 'badge', icon: image, menu, tooltip: '3 sin leer',
                                 title: 'Avisos', menu_on_left_click: false});
  report({kind: 'made'});
  await wait_for('/remove');
  report({kind: 'removed', answer: await outcome('plugin:tray|remove_by_id', {id: 'badge'})});
  await wait_for('/again');
  await call('plugin:tray|new', {id: 'again', menu: await call('plugin:menu|new', {kind: 'menu'})});
  report({kind: 'again'});
  await wait_for('/reload');
  sessionStorage.setItem('reloaded', '1');
  location.reload();
})();
"""


def case_wayland_menu(tray):
    """Under Wayland, where a program cannot place a menu at a point of the screen, both icons
    ask the host to draw their menus; a host's ContextMenu shows nothing of the program's own,
    still reaches the page as a right click, and leaves the program running without a
    complaint from GTK."""
    tray.start_wayland_display()
    tray.service.pages["/dashboard"] = e2e.page("<h1>Avisos</h1>", PAGE_ICON_JS)
    host = tray.start_host()
    app = tray.start_app()
    tray.service.wait(e2e.kind("made"), what="the page's icon")
    _, own = host.wait_registration(1)
    _, page_item = host.wait_registration(2)
    for service in (own, page_item):
        check(host.item_property(service, "ItemIsMenu") is True,
              "%s leaves its menu to a screen point that Wayland cannot give" % service)
        check(len(host.layout(service, host.item_property(service, "Menu"))[2]) > 0,
              "%s exports no menu for the host to draw" % service)

    host.context_menu(own, 700, 300)
    host.context_menu(page_item, 700, 300)
    clicked = tray.service.wait(e2e.kind("tray-icon-event"), what="the right click on the page's icon")
    check(clicked["payload"] == {"id": "badge", "kind": "click", "button": "right", "state": "released"},
          "the page heard %s" % clicked)
    check(app.poll() is None, "the program ended: %s" % tray.app_log(app))
    complaints = [line for line in tray.app_log(app).splitlines()
                  if "Gtk-" in line or "Gdk-" in line]
    check(complaints == [], "GTK complained: %s" % complaints)


def name_owned(host, name):
    return host.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "NameHasOwner", GLib.Variant("(s)", (name,)), "(b)")[0]


def wait_name_gone(host, name, what):
    deadline = time.monotonic() + 10
    while name_owned(host, name):
        check(time.monotonic() < deadline, "%s: the item %s is still on the bus" % (what, name))
        time.sleep(0.1)


def case_page_icon(tray):
    """A page's own icon sits beside the shell's with its image, tooltip, title and menu; its
    clicks and its menu reach the page; remove_by_id and a reload take the page's icons away."""
    tray.service.pages["/dashboard"] = e2e.page("<h1>Avisos</h1>", PAGE_ICON_JS)
    host = tray.start_host()
    app = tray.start_app()
    tray.service.wait(e2e.kind("made"), what="the page's icon")
    _, own = host.wait_registration(1)
    _, page_item = host.wait_registration(2)
    check(page_item != own, "both icons registered as %s" % own)
    own_menu = host.item_property(own, "Menu")
    check([(p.get("type", "standard"), p.get("label")) for _, p, _ in host.layout(own, own_menu)[2]]
          == EXPECTED_MENU, "the shell's own menu changed")

    check(host.item_property(page_item, "Title") == "Avisos", "the page's icon has another title")
    check(host.item_property(page_item, "ToolTip")[2] == "3 sin leer", "the tooltip is not the page's")
    check(host.item_property(page_item, "ItemIsMenu") is False, "the menu opens on a left click")
    pixmaps = [(w, h, bytes(data)) for w, h, data in host.item_property(page_item, "IconPixmap")]
    check(pixmaps == [(size, size, bytes((255, 255, 0, 0)) * size * size) for size in PIXMAP_SIZES],
          "the page's icon shows %s" % [(w, h, data[:8]) for w, h, data in pixmaps])
    check(host.item_property(page_item, "IconName") == "", "the page's image gave way to a name")
    page_menu = host.item_property(page_item, "Menu")
    ids = menu_ids(host, page_item, page_menu)
    check(list(ids) == ["Marcar como leído"], "the page's icon's menu holds %s" % list(ids))

    host.activate(page_item)
    clicked = tray.service.wait(e2e.kind("tray-icon-event"), what="the click on the page's icon")
    check(clicked["payload"] == {"id": "badge", "kind": "click", "button": "left", "state": "released"},
          "the page heard %s" % clicked)
    host.click(page_item, page_menu, ids["Marcar como leído"])
    chosen = tray.service.wait(e2e.kind("menu-event"), what="the page's menu item")
    check(chosen["payload"] == {"id": "read_all"}, "the page heard %s" % chosen)
    check(tray.checks() == [], "the page's icon started an update check")

    tray.service.pages["/remove"] = "go on"
    removed = tray.service.wait(e2e.kind("removed"), what="remove_by_id")
    check(removed["answer"] == {"ok": True, "value": None}, "remove_by_id answered %s" % removed)
    wait_name_gone(host, page_item, "after remove_by_id")

    tray.service.pages["/again"] = "go on"
    tray.service.wait(e2e.kind("again"), what="the second icon")
    _, second = host.wait_registration(3)
    tray.service.pages["/reload"] = "go on"
    tray.service.wait(e2e.kind("reloaded"), what="the reloaded page")
    wait_name_gone(host, second, "after the reload")
    check(name_owned(host, own), "the shell's own icon went with the page's")
    check(app.poll() is None, "the program ended")


# A page's icon whose menu holds an item and a check item; the page then adds an item to that
# same menu, clears the check and sets the menu again.
PAGE_MENU_JS = PAGE_PRELUDE_JS + """
(async () => {
  await window.__RUVO__.listen('menu-event', (event) => report({kind: 'menu-event', payload: event.payload}));
  const first = await call('plugin:menu|new', {kind: 'normal', id: 'first', text: 'Primero'});
  const watch = await call('plugin:menu|new', {kind: 'check', id: 'watch', text: 'Vigilar plazos', checked: true});
  const menu = await call('plugin:menu|new', {kind: 'menu', items: [first, watch]});
  const tray = await call('plugin:tray|new', {id: 'plazos', menu, menu_on_left_click: false});
  report({kind: 'made'});
  await wait_for('/change');
  const second = await call('plugin:menu|new', {kind: 'normal', id: 'second', text: 'Segundo'});
  await call('plugin:menu|append', {rid: menu, items: [second]});
  await call('plugin:menu|set_checked', {rid: watch, checked: false});
  report({kind: 'changed', answer: await outcome('plugin:tray|set_menu', {rid: tray, menu})});
})();
"""


def menu_entries(host, service, menu_path):
    """The menu's revision and its entries as (label, toggle-type, toggle-state)."""
    revision, (_, _, children) = host.call(
        service, menu_path, MENU, "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
        "(u(ia{sv}av))")
    return revision, [(props.get("label"), props.get("toggle-type"), props.get("toggle-state"))
                      for _, props, _ in children]


def case_page_menu_changes(tray):
    """set_menu with the same menu shows its new entries and states, with a higher revision
    announced by LayoutUpdated; a check item carries its mark, which a click turns over."""
    tray.service.pages["/dashboard"] = e2e.page("<h1>Plazos</h1>", PAGE_MENU_JS)
    host = tray.start_host()
    tray.start_app()
    tray.service.wait(e2e.kind("made"), what="the page's icon")
    _, page_item = host.wait_registration(2)
    menu_path = host.item_property(page_item, "Menu")
    revision, entries = menu_entries(host, page_item, menu_path)
    check(entries == [("Primero", None, None), ("Vigilar plazos", "checkmark", 1)],
          "the page's menu first holds %s" % entries)

    announced = []
    for signal in ("LayoutUpdated", "ItemsPropertiesUpdated"):
        host.bus.signal_subscribe(
            None, MENU, signal, menu_path, None, Gio.DBusSignalFlags.NONE,
            lambda _bus, _sender, _path, _interface, name, parameters, _data:
                announced.append((name, parameters.unpack())), None)
    host.bus.flush_sync(None)
    tray.service.pages["/change"] = "go on"
    changed = tray.service.wait(e2e.kind("changed"), what="set_menu")
    check(changed["answer"] == {"ok": True, "value": None}, "set_menu answered %s" % changed)
    pump(lambda: any(name == "LayoutUpdated" for name, _ in announced), 10, "LayoutUpdated")
    layouts = [value for name, value in announced if name == "LayoutUpdated"]
    check(layouts[0][0] > revision and layouts[0][1] == 0,
          "LayoutUpdated says %s after revision %d" % (layouts[0], revision))
    check(any(name == "ItemsPropertiesUpdated" for name, _ in announced),
          "no ItemsPropertiesUpdated came with the new layout: %s" % announced)
    new_revision, entries = menu_entries(host, page_item, menu_path)
    check(new_revision == layouts[0][0], "GetLayout gives revision %d, the signal %d"
          % (new_revision, layouts[0][0]))
    check(entries == [("Primero", None, None), ("Vigilar plazos", "checkmark", 0),
                      ("Segundo", None, None)], "after set_menu the menu holds %s" % entries)

    host.click(page_item, menu_path, menu_ids(host, page_item, menu_path)["Vigilar plazos"])
    chosen = tray.service.wait(e2e.kind("menu-event"), what="the check item's event")
    check(chosen["payload"] == {"id": "watch"}, "the page heard %s" % chosen)
    pump(lambda: len([n for n, _ in announced if n == "LayoutUpdated"]) >= 2, 10,
         "LayoutUpdated after the click")
    last_revision, entries = menu_entries(host, page_item, menu_path)
    check(last_revision > new_revision and entries[1] == ("Vigilar plazos", "checkmark", 1),
          "after the click the menu holds %s at revision %d" % (entries, last_revision))


if __name__ == "__main__":
    sys.exit(e2e.main(e2e.cases_in(globals()), session_type=Tray))
