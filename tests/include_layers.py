#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that every folder includes only the project headers it may stand on.

The folders stand on one another in one direction: each may include its own headers and those
of the folders below it, never one above. Run from the source tree's top; prints each include
that breaks a rule, with the rule, and exits 1 when there is one. An argument names another
tree to check.
"""
import pathlib
import re
import sys

# folder -> the project folders whose headers it may include, itself among them.
MAY_INCLUDE = {
    "base": ["base"],
    "page/file": ["base", "page/file"],
    "page": ["base", "page/file", "page"],
    "platform/text": ["base", "page/file", "page", "platform/text"],
    "platform": ["base", "page/file", "page", "platform/text", "platform"],
    "ABOUT": ["base", "page/file", "page", "platform/text", "platform", "ABOUT"],
    "main": ["base", "page/file", "page", "platform/text", "platform", "ABOUT", "main"],
    "app": ["base", "page/file", "page", "platform/text", "platform", "ABOUT", "main", "app"],
}
# Folders outside the table (tests, bench, fuzz) may include any of them.
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The table's folder that holds `path`: the longest one that is a prefix of it."""
    matches = [f for f in MAY_INCLUDE if path == f or path.startswith(f + "/")]
    return max(matches, key=len, default=None)


def main():
    top = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    broken = 0
    for source in sorted(top.rglob("*")):
        if source.suffix not in (".h", ".cpp") or not source.is_file():
            continue
        here = folder_of(source.relative_to(top).as_posix())
        if here is None:
            continue
        for number, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            there = folder_of(match.group(1))
            if there is None or there in MAY_INCLUDE[here]:
                continue
            allowed = ", ".join(f + "/" for f in MAY_INCLUDE[here])
            print(f"{source.relative_to(top)}:{number}: includes {match.group(1)}, but {here}/ may include "
                  f"only {allowed}")
            broken += 1
    if broken:
        print(f"{broken} include(s) break the folders' order")
        return 1
    print("every include keeps the folders' order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
