"""The test's own end of the private session bus, for the checks that talk to the program over
D-Bus as a desktop does (menu.py, tests/tray/tray_host.py). Needs the system's Python with gi."""

import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from e2e import Failure  # noqa: E402


def connect(address):
    """A connection of our own to the bus at `address`, registered with the bus as a client."""
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def pump(predicate, timeout, what):
    """Runs this process's main loop until `predicate()` holds: the replies and signals the
    checks wait for arrive only while it runs."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise Failure("no %s within %s s" % (what, timeout))
        context.iteration(False)
        time.sleep(0.01)
