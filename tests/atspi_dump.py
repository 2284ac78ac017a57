#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints what a screen reader meets of one running program through the AT-SPI bus: each
accessible object on a line of its own as "role|name", followed by "|label-for:NAME" or
"|labelled-by:NAME" for each label relation, and for a window by "|showing" while it is shown.
Waits until the program is on the bus.

Usage: atspi_dump.py APPLICATION-NAME [SECONDS]"""
import sys
import time

import pyatspi

RELATIONS = {
    pyatspi.RELATION_LABEL_FOR: "label-for",
    pyatspi.RELATION_LABELLED_BY: "labelled-by",
}


def describe(accessible):
    line = "%s|%s" % (accessible.getRoleName(), accessible.name)
    for relation in accessible.getRelationSet():
        kind = RELATIONS.get(relation.getRelationType())
        if kind is None:
            continue
        for i in range(relation.getNTargets()):
            line += "|%s:%s" % (kind, relation.getTarget(i).name)
    return line


def dump(accessible, lines, window=False):
    line = describe(accessible)
    if window and accessible.getState().contains(pyatspi.STATE_SHOWING):
        line += "|showing"
    lines.append(line)
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            dump(child, lines, accessible.getRoleName() == "application")


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        application = desktop.getChildAtIndex(i)
        if application is not None and application.name == name:
            return application
    return None


def main():
    name = sys.argv[1]
    deadline = time.monotonic() + (float(sys.argv[2]) if len(sys.argv) > 2 else 10)
    while True:
        application = find_application(name)
        if application is not None or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    if application is None:
        print("no application %r on the accessibility bus" % name, file=sys.stderr)
        return 1
    lines = []
    dump(application, lines)
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
