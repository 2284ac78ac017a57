#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Records the accessibility events one program sends over the AT-SPI bus, as a screen reader
receives them: one line each, flushed at once,

    EVENT|DETAIL1|ROLE|NAME|DESCRIPTION|ANCESTORS|WINDOW-DESCRIPTION|DATA|FOCUSED|READ

where ROLE, NAME and DESCRIPTION are the source's, ANCESTORS is the chain of its parents up to
the application, nearest first, as "role:name" separated by "/", WINDOW-DESCRIPTION is the
description of the window it is in, DATA the event's text (the text inserted or removed, a new
name), FOCUSED is "focused" when the source still has the focus as the event is read (a
screen reader reads a focus event only then; a menu item whose menu is open has not), and READ
the moment that was known, in milliseconds of CLOCK_BOOTTIME (the clock of /proc/uptime), so
that a test can tell whether the reading came soon enough after a key to stand for the moment
the event was sent. Line breaks are written as \n and "|" as "/". Writes "ready" once it
listens, and stops after SECONDS (or when killed).

Usage: atspi_events.py APPLICATION-NAME SECONDS"""
import sys
import time

import pyatspi
from gi.repository import GLib

EVENTS = [
    "focus:",
    "object:state-changed:focused",
    "window:activate",
    "object:text-changed",
    "object:text-caret-moved",
    "object:property-change:accessible-value",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
    "object:selection-changed",
    "object:text-selection-changed",
    "object:announcement",
]


def field(text):
    return (text or "").replace("\n", "\\n").replace("|", "/")


def ancestors(accessible):
    """The chain of parents as text, and the window (the parent below the application)."""
    chain, window = [], accessible
    parent = accessible.parent
    while parent is not None and len(chain) < 20:
        chain.append("%s:%s" % (parent.getRoleName(), field(parent.name)))
        if parent.getRoleName() == "application":
            break
        window = parent
        parent = parent.parent
    return "/".join(chain), window


def menu_open(accessible):
    """Whether a menu item's menu is showing: Qt reports the item of the menu bar focused while
    its menu is open, but a screen reader goes by the focus, which is in the menu."""
    if accessible.getRoleName() != "menu item":
        return False
    for child in accessible:
        if child is not None and child.getRoleName() == "popup menu":
            child.clearCache()
            return child.getState().contains(pyatspi.STATE_SHOWING)
    return False


def read_moment():
    return str(int(time.clock_gettime(time.CLOCK_BOOTTIME) * 1000))


def main():
    application, seconds = sys.argv[1], float(sys.argv[2])

    def record(event):
        try:
            if event.host_application is None or event.host_application.name != application:
                return
            source = event.source
            # Asked afresh: a description may have changed since it was last read, and the
            # event that says so comes after this one.
            source.clearCache()
            chain, window = ancestors(source)
            window.clearCache()
            data = event.any_data if isinstance(event.any_data, str) else ""
            focused = source.getState().contains(pyatspi.STATE_FOCUSED) and not menu_open(source)
            line = "|".join([
                event.type, str(event.detail1), source.getRoleName(), field(source.name),
                field(source.description), chain, field(window.description), field(data),
                "focused" if focused else "", read_moment(),
            ])
        except Exception as error:  # an object gone before it was asked about
            line = "%s|%s|gone|%s||||||%s" % (event.type, event.detail1, field(str(error)),
                                              read_moment())
        print(line, flush=True)

    pyatspi.Registry.registerEventListener(record, *EVENTS)
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    print("ready", flush=True)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
