# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the X tests, after they define fail() and before the program starts: the desktop
# of a Russian-speaking user with a screen reader (Xvfb with openbox, a session bus with the
# accessibility bus on, a scratch home in $work, a Russian locale), and a record of the
# accessibility events of the program named Tessarin in $events (atspi_events.py, one line
# each) that the test waits on.
X_WINDOW_MANAGER=1 source "$tests/x_display.sh"
source "$tests/session_bus.sh"
export HOME="$work" LANG=ru_RU.UTF-8
unset LC_ALL LC_MESSAGES LANGUAGE

# The recorder ends with the session bus, or at the latest after the test's own time limit.
events="$work/events"
/usr/bin/python3 "$tests/atspi_events.py" Tessarin 900 >"$events" 2>"$work/recorder-errors" &
recorder=$!
# Python and the AT-SPI bindings start in a second on a quiet machine; 60 s leaves room for one
# three times overloaded, as for every wait here.
for _ in $(seq 600); do grep -qx ready "$events" && break; sleep 0.1; done
grep -qx ready "$events" || { cat "$work/recorder-errors"; fail "the event recorder did not start"; }

# The events after line $1 of the record, as "NUMBER:LINE".
events_after() { tail -n "+$(($1 + 1))" "$events" | grep -n '' | awk -F: -v base="$1" '{ $1 = $1 + base; print }' OFS=:; }
# Waits until an event after line $2 matches the extended regular expression $1; prints its
# line number. A step takes well under a second on a quiet machine, a few in the sanitizer build
# on one three times overloaded: 60 s is past any of them, and a missed event fails the step.
wait_for() {
    local pattern=$1 after=$2 found deadline=$((SECONDS + 60))
    while [ "$SECONDS" -lt "$deadline" ]; do
        found=$(events_after "$after" | grep -E -m 1 "^[0-9]+:($pattern)" | cut -d: -f1 || true)
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.05
    done
    fail "no event '$pattern' after line $after"
}
line_count() { wc -l <"$events"; }
event() { sed -n "${1}p" "$events"; }
# Opens the menu with F10 and waits until its first item has the focus; prints the record's
# length before the key, for the waits that follow.
open_menu() {
    local mark
    mark=$(line_count)
    xdotool key --clearmodifiers F10
    wait_for 'focus:\|0\|menu item\|Создать\|' "$mark" >/dev/null
    echo "$mark"
}
# Now in milliseconds of CLOCK_BOOTTIME, the recorder's clock.
now_ms() {
    local up
    read -r up _ </proc/uptime
    echo $((${up%.*} * 1000 + 10#${up#*.} * 10))
}
# Whether the source of the focus event on line $1 had the focus when the program sent the
# event, for keys sent at $2 (now_ms) that the program acts on only $3 ms after that event at
# the earliest. Read before then, the recorder's reading is the focus at the moment the event
# was sent, and must be "focused"; read later (a busy machine), only the record's order can
# tell: the source did not lose the focus between gaining it and the focus event. Prints how it
# judged.
focused_when_sent() {
    local line=$1 sent=$2 pause=$3 entry read source gained
    entry=$(event "$line")
    read=${entry##*|}
    # A Qt timer may fire up to 5 % early.
    if [ $((read - sent)) -lt $((pause * 95 / 100)) ]; then
        echo "read $((read - sent)) ms after the keys"
        [[ $entry == *'|focused|'* ]]
        return
    fi
    echo "read $((read - sent)) ms after the keys, too late to stand for the moment it was sent"
    source=$(cut -d'|' -f3-4 <<<"$entry")
    gained=$(head -n "$line" "$events" | grep -n "^object:state-changed:focused|1|$source|" | tail -n 1 | cut -d: -f1)
    [ -n "$gained" ] || return 1
    ! sed -n "${gained},${line}p" "$events" | grep -q "^object:state-changed:focused|0|$source|"
}
