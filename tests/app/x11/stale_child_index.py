#!/usr/bin/env python3
"""stale_child_index.py APP : a screen reader that counted a node's children before one went.

Walks every node of the application whose name contains APP over the session's accessibility
bus (plain AT-SPI D-Bus calls, no reader library in between) and asks each node for the child
just past its count, and a few past that, with GetChildAtIndex. Such an index reaches the
application unchecked. Prints "asked N nodes" and, for each node that answered with a child
rather than the null reference, one line "extra: PATH INDEX -> CHILD". Exits 1 when the
application stops answering, 2 when it is not found."""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

ACCESSIBLE = "org.a11y.atspi.Accessible"
NULL_PATH = "/org/a11y/atspi/null"
MAX_NODES = 20000


def call(bus, name, path, interface, method, args, reply):
    return bus.call_sync(name, path, interface, method, args, GLib.VariantType(reply),
                         Gio.DBusCallFlags.NONE, 20000, None).unpack()


def accessibility_bus():
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, "(s)")[0]
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def children(bus, name, path):
    return call(bus, name, path, ACCESSIBLE, "GetChildren", None, "(a(so))")[0]


def application(bus, pattern):
    for name, path in children(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"):
        try:
            label = call(bus, name, path, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", (ACCESSIBLE, "Name")), "(v)")[0]
        except GLib.Error:
            continue
        if pattern.lower() in label.lower():
            return name, path
    return None


def main(argv):
    bus = accessibility_bus()
    found = application(bus, argv[1])
    if not found:
        print(f"no application matching {argv[1]!r}", file=sys.stderr)
        return 2
    name, root = found
    pending, seen, asked = [root], set(), 0
    try:
        while pending and len(seen) < MAX_NODES:
            path = pending.pop()
            if path in seen or path == NULL_PATH:
                continue
            seen.add(path)
            try:
                kids = children(bus, name, path)
            except GLib.Error:
                continue  # gone since its parent listed it
            pending.extend(child for owner, child in kids if owner == name)
            asked += 1
            for index in range(len(kids), len(kids) + 4):
                try:
                    child = call(bus, name, path, ACCESSIBLE, "GetChildAtIndex",
                                 GLib.Variant("(i)", (index,)), "((so))")[0]
                except GLib.Error:
                    continue
                if child[1] != NULL_PATH:
                    print(f"extra: {path} {index} -> {child[1]}")
        # Still answering afterwards.
        children(bus, name, root)
    except GLib.Error as error:
        print(f"the application stopped answering: {error.message}", file=sys.stderr)
        return 1
    print(f"asked {asked} nodes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
