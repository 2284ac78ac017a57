# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the shell tests that need X: a scratch folder in $work, a virtual X display in
# $DISPLAY (with the openbox window manager when X_WINDOW_MANAGER=1), and a cleanup on exit
# that also ends the program whose process id the test puts in $app.
work=$(mktemp -d)
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

export DBUS_SESSION_BUS_ADDRESS=disabled:
# The program's recovery journals stay in the scratch folder: a run ended midway leaves the
# next one no question to answer.
export XDG_STATE_HOME="$work/state"
# Xvfb picks a display number no other server holds, and writes it once it takes clients: tests
# run side by side (two checkouts' suites on one machine) never meet on one display.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY"; exit 1; }
if [ "${X_WINDOW_MANAGER:-0}" = 1 ]; then
    openbox >/dev/null 2>&1 &
    wm=$!
    # A window manager that has taken over names itself on the root window.
    for _ in $(seq 300); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox did not start"; exit 1; }
fi
