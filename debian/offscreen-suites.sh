#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the tests of the build in BUILD that any build environment can run, offscreen, on JOBS
# cores: offscreen-suites.sh BUILD [JOBS]. Used by the package build and its autopkgtest.
# Left out are those that need what a build environment lacks: the package itself, an X
# session or an accessibility bus, generated locales, tracing, and root (other users, mounts,
# disk images, namespaces), and the source tree's own checks.
set -eu
build=$1
jobs=${2:-1}
excluded='^(package_test|x_session_test|screen_reader_test|include_layers.*|qt_translation_.*|Save(AmongUsers|Faults|Attributes|Umask|OnDisks|Races|Confined|AsAnotherUser|Backup|Messages)\..*|Disks/SaveOnFuse\..*|EveryFileSystem/WideFaultTable\..*)$'

# A home and caches of their own, since a build environment's HOME may not exist.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home \
    ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" -E "$excluded"
