#!/usr/bin/env python3
"""A stand-in for the desktop's notification service on the test's private session bus: it owns
org.freedesktop.Notifications and appends every Notify call, as one JSON line, to a file.

Usage: notification_service.py RECORD_FILE  (prints "ready" once the name is owned)
The test clicks a notification, as a person would, by calling ClickDefault(id) on the
same object: the stand-in then emits ActionInvoked(id, "default") as the notification service.
"""

import json
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="ClickDefault"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>
"""


def main():
    record_path = sys.argv[1]
    loop = GLib.MainLoop()
    counter = [0]

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            app, _, icon, summary, body, actions, hints, _ = parameters.unpack()
            counter[0] += 1
            # The string hints, which name the sender (desktop-entry) and its icon.
            named = {key: value for key, value in hints.items() if isinstance(value, str)}
            with open(record_path, "a") as record:
                record.write(json.dumps({"app": app, "icon": icon, "summary": summary,
                                         "body": body, "actions": actions, "hints": named,
                                         "id": counter[0]}) + "\n")
            invocation.return_value(GLib.Variant("(u)", (counter[0],)))
        elif method == "ClickDefault":
            (number,) = parameters.unpack()
            connection.emit_signal(None, "/org/freedesktop/Notifications",
                                   "org.freedesktop.Notifications", "ActionInvoked",
                                   GLib.Variant("(us)", (number, "default")))
            invocation.return_value(None)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("stand-in", "ruvo", "1", "1.2")))
        else:
            invocation.return_value(None)

    def on_bus(connection, name):
        node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
        connection.register_object("/org/freedesktop/Notifications", node.interfaces[0],
                                   on_call, None, None)

    def on_name(connection, name):
        print("ready", flush=True)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications",
                     Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *a: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
