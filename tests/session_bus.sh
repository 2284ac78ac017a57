# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the shell tests after x_display.sh: a private D-Bus session bus with the
# accessibility (AT-SPI) bus switched on, as in a desktop session with a screen reader, in
# $DBUS_SESSION_BUS_ADDRESS. On exit it ends the bus and every service the bus started for it
# (the accessibility bus launcher, its own bus and registry, dconf), then runs x_display.sh's
# cleanup.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/session-bus" 2>/dev/null &
session_bus=$!
# As long as the X server's start may take: 30 s.
for _ in $(seq 300); do [ -s "$work/session-bus" ] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/session-bus")
export DBUS_SESSION_BUS_ADDRESS
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] || { echo "no D-Bus session bus"; exit 1; }

# The processes whose environment names this bus: the ones started for it (the search itself
# runs without it).
bus_processes() (
    address=$DBUS_SESSION_BUS_ADDRESS
    unset DBUS_SESSION_BUS_ADDRESS
    grep -lzxF "DBUS_SESSION_BUS_ADDRESS=$address" /proc/[0-9]*/environ 2>/dev/null | cut -d / -f 3
)

end_session_bus() {
    set +e
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
    app=""
    kill "$session_bus" 2>/dev/null && wait "$session_bus" 2>/dev/null
    # The services leave when their bus goes; any that lingers is ended.
    local left
    for _ in $(seq 30); do
        left=$(bus_processes)
        [ -z "$left" ] && break
        sleep 0.1
    done
    # shellcheck disable=SC2086
    [ -n "$left" ] && kill $left 2>/dev/null
    cleanup
}
trap end_session_bus EXIT

# What a screen reader does on start: switch the toolkits' accessibility on.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
