#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints the items a screen reader reads from one text control of a running program, as it
asks for them while reading line by line or sentence by sentence: from the start, each item at
the offset where the one before ended (past it, where that is the same offset), one a line,
line breaks written as \\n; the same item met again at its line's break is printed once.

Usage: atspi_lines.py APPLICATION-NAME CONTROL-NAME line|sentence"""
import sys

import pyatspi

BOUNDARIES = {
    "line": pyatspi.TEXT_BOUNDARY_LINE_START,
    "sentence": pyatspi.TEXT_BOUNDARY_SENTENCE_START,
}


def find(accessible, role, name, depth=0):
    if accessible is None or depth > 30:
        return None
    if accessible.getRoleName() == role and accessible.name == name:
        return accessible
    for i in range(accessible.childCount):
        found = find(accessible.getChildAtIndex(i), role, name, depth + 1)
        if found is not None:
            return found
    return None


def main():
    application_name, control_name, unit = sys.argv[1], sys.argv[2], sys.argv[3]
    desktop = pyatspi.Registry.getDesktop(0)
    control = None
    for i in range(desktop.childCount):
        application = desktop.getChildAtIndex(i)
        if application is not None and application.name == application_name:
            control = find(application, "text", control_name)
    if control is None:
        print("no text control %r in %r" % (control_name, application_name), file=sys.stderr)
        return 1
    text = control.queryText()
    offset, length, last = 0, text.characterCount, None
    while offset < length:
        item, start, end = text.getTextAtOffset(offset, BOUNDARIES[unit])
        # At a line's break, the line it ends, once.
        if (start, end) != last:
            print(item.replace("\n", "\\n"))
        last = (start, end)
        # An item that ends before its line's break leaves the break to be stepped over.
        offset = end if end > offset else offset + 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
