#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the built program in a real X session with the accessibility (AT-SPI) bus on, drives it
# from the keyboard as a screen reader's user does, and checks the accessibility events a
# screen reader receives (recorded by atspi_events.py):
# - F10 and Alt alone announce the menu's name before its first item;
# - going from menu to menu with the arrows and back, no focus event reaches a control of the
#   main window while a menu is open;
# - at start the title box, which has the focus, describes the instructions of the disabled
#   body, and after Файл → Создать that the body is empty and editable;
# - the About box opens with a description holding its texts;
# - the colour box describes that a colour may be typed, and a colour picked with the arrows
#   changes its text (text and name events).
# Every step waits for the event it expects, with a deadline.
set -euo pipefail
program=$1
tests=$(dirname "$0")
step="set-up"
# To stderr, as it is also called from command substitutions.
fail() {
    {
        echo "screen reader test, $step: $*"
        echo "--- accessibility events:"
        cat "$events"
    } >&2
    exit 1
}

key() { xdotool key --clearmodifiers "$1"; }
# Esc twice: the first closes the menu and leaves the bar highlighted (its focus on the menu's
# name, after line $1), the second leaves the bar. Prints the line of the first's focus.
escape_twice() {
    key Escape
    local highlighted
    highlighted=$(wait_for 'focus:\|0\|menu item\|Файл\|' "$1")
    key Escape
    echo "$highlighted"
}

source "$tests/reader_session.sh"

"$program" &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --class Tessarin | head -n 1)
[ -n "$window" ] || fail "no window"
xdotool windowactivate --sync "$window" 2>/dev/null || true

step="start"
# At start: the title box has the focus, and its description holds the body's instructions.
start=$(wait_for 'focus:\|0\|text\|Заголовок\|' 0)
[[ $(event "$start") == *'|Заголовок|Внимание!!! '*'"ФАЙЛ->СОЗДАТЬ".|'* ]] ||
    fail "the title box does not describe the instructions at start"

step="F10"
# F10: the menu's own focus (Файл on the menu bar), then its first item, in that menu.
menu_open=$(line_count)
key F10
name=$(wait_for 'focus:\|0\|menu item\|Файл\|\|menu bar:' "$menu_open")
first=$(wait_for 'focus:\|0\|menu item\|Создать\|\|popup menu:/menu item:Файл/' "$name")
# Right to the next menu and Left back: the focus stays in the menus.
key Right
next=$(wait_for 'focus:\|0\|menu item\|About\.\.\.\|' "$first")
key Left
back=$(wait_for 'focus:\|0\|menu item\|Создать\|' "$next")
highlighted=$(escape_twice "$back")
closed=$(wait_for 'object:state-changed:focused\|1\|text\|Заголовок\|' "$highlighted")
stray=$(sed -n "$((menu_open + 1)),$((closed - 1))p" "$events" |
    grep -E '^(focus:|object:state-changed:focused\|1)' | grep -v '|menu item|' || true)
[ -z "$stray" ] || fail "focus left the menus while they were open: $stray"

step="Alt"
# Alt pressed and released alone does the same as F10.
alt_open=$(wait_for 'focus:\|0\|text\|Заголовок\|' "$closed")
key alt
name=$(wait_for 'focus:\|0\|menu item\|Файл\|' "$alt_open")
first=$(wait_for 'focus:\|0\|menu item\|Создать\|' "$name")
highlighted=$(escape_twice "$first")
wait_for 'focus:\|0\|text\|Заголовок\|' "$highlighted" >/dev/null

step="colour box"
# The colour box: its description, and the arrows change its text.
mark=$(line_count)
key Tab
colours=$(wait_for 'focus:\|0\|combo box\|' "$mark")
[[ $(event "$colours") == *'#RRGGBB'* ]] || fail "the colour box has no description of typing"
key Down
wait_for 'object:text-changed:insert\|[0-9]+\|text\|[^|]*\|[^|]*\|combo box:[^|]*\|[^|]*\|Black\|' "$colours" >/dev/null
wait_for 'object:property-change:accessible-name\|0\|combo box\|Black\|' "$colours" >/dev/null
key Tab
wait_for 'focus:\|0\|text\|Заголовок\|' "$colours" >/dev/null

step="About box"
# Справка → About...: the dialog's description holds its texts.
mark=$(open_menu)
key Right
about_item=$(wait_for 'focus:\|0\|menu item\|About\.\.\.\|' "$mark")
key Return
# at-spi2-core names the role "push button" in Debian 12 (2.46) and "button" in Debian 13 (2.56).
ok=$(wait_for 'focus:\|0\|(push )?button\|OK\|\|dialog:About/' "$about_item")
[[ $(event "$ok") == *'|Product Name: Tessarin. Version: 1.0.0. Autors: Wendrel. Comments.|'* ]] ||
    fail "the About box's description does not hold its texts"
key Return
wait_for 'focus:\|0\|text\|Заголовок\|' "$ok" >/dev/null

step="Создать"
# Файл → Создать: the focus comes back to the title box, which now says the body is empty.
mark=$(open_menu)
key Return
wait_for 'focus:\|0\|text\|Заголовок\|Текст страницы пуст и доступен для редактирования\.\|' "$mark" >/dev/null

step="Выход"
# Файл → Выход ends the program.
mark=$(open_menu)
key Up
key Return
timeout 20 tail --pid="$app" -f /dev/null || fail "still running after Выход"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "exit code $status"
kill "$recorder" 2>/dev/null || true
echo "screen reader test passed"
