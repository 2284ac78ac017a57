#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the built program in a real X session (Xvfb with the openbox window manager, a session
# bus with a screen reader's accessibility bus, a Russian locale) and uses it as a person would,
# through xdotool: the menu from the keyboard, Cyrillic typed into the body and the title, Alt
# with letters pressed by habit, a colour picked from the list, the save dialog, the About box,
# an error; then checks the saved bytes, the window title, the window class, what the AT-SPI bus
# shows of each window, and the exit code after Файл → Выход.
set -euo pipefail
program=$1
tests=$(dirname "$0")
X_WINDOW_MANAGER=1 source "$tests/x_display.sh"
source "$tests/session_bus.sh"
export HOME="$work" LANG=ru_RU.UTF-8
unset LC_ALL LC_MESSAGES LANGUAGE
fail() { echo "x session test: $*"; exit 1; }

# What a screen reader finds of the program; each expected line must be there. (Qt names a
# combo box by its value; its label labels it through the relation.)
accessible() {
    /usr/bin/python3 "$tests/atspi_dump.py" Tessarin 10 >"$work/accessible" || fail "not on the accessibility bus"
    local line
    for line in "$@"; do
        grep -qxF "$line" "$work/accessible" || { cat "$work/accessible"; fail "no '$line' on the accessibility bus"; }
    done
}

"$program" &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --class Tessarin | head -n 1)
[ -n "$window" ] || fail "no window"
xprop -id "$window" WM_CLASS | grep -q '"tessarin", "Tessarin"' || fail "window class: $(xprop -id "$window" WM_CLASS)"
xdotool windowactivate --sync "$window" 2>/dev/null || true
sleep 0.3

key() { xdotool key --clearmodifiers --delay 80 "$@"; sleep 0.2; }
typed() { xdotool type --clearmodifiers --delay 40 "$1"; sleep 0.3; }

# A Russian layout beside the US one, as a Russian user has: xdotool then finds every letter on
# a key, instead of remapping spare keys while typing, which can lose characters.
setxkbmap -layout us,ru
sleep 0.3

# Файл → Создать: F10 opens the menu on its first item, Return runs it.
key F10
key Return
# The focus is in the title box: type the title, then Tab to the colours and Tab to the body.
typed "Моя страница"
# Alt with a letter, pressed by habit, types nothing.
key alt+f
key alt+h
key Tab
key Down
key Down
key Return
key Tab
typed "Привет, мир"
key Return
typed "<b>Жирный</b>"
key alt+f

[ -n "${SHOT:-}" ] && import -window root "$SHOT"
title=$(xdotool getwindowname "$window")
[ "$title" = "Моя страница" ] || fail "window title is '$title'"
accessible "frame|Моя страница|showing" "panel|" \
    "label|Заголовок|label-for:Заголовок" "text|Заголовок|labelled-by:Заголовок" \
    "label|Цвет фона|label-for:Maroon" "combo box|Maroon|labelled-by:Цвет фона"

# Файл → Сохранить: F10, then Down Down Return (Создать, Открыть, Сохранить).
key F10
key Down
key Down
key Return
# The dialog takes a moment to come up the first time: wait until it is the active window.
for _ in $(seq 100); do
    active=$(xdotool getactivewindow 2>/dev/null || true)
    [ -n "$active" ] && [ "$active" != "$window" ] && break
    sleep 0.1
done
[ "${active:-}" != "$window" ] || fail "the save dialog did not come up"
sleep 0.5
# Qt's own dialog speaks the user's language.
accessible "dialog|Сохранить как|showing"
target="$work/page.html"
typed "$target"
key Return
for _ in $(seq 50); do [ -s "$target" ] && break; sleep 0.1; done
[ -s "$target" ] || fail "nothing saved"

expected="$work/expected.html"
printf '<HTML>\r\n<HEAD><TITLE>Моя страница</TITLE></HEAD>\r\n<BODY BGCOLOR=Maroon>\r\nПривет, мир\r\n<b>Жирный</b>\r\n</BODY></HTML>' |
    iconv -f UTF-8 -t WINDOWS-1251 >"$expected"
cmp "$target" "$expected" || { od -c "$target" | head -20; fail "saved bytes differ"; }

# Справка → About...: a dialog with a named logo; Return presses OK.
key F10
key Right
key Return
sleep 0.5
accessible "dialog|About|showing" "image|Tessarin"
key Return

# Файл → Открыть with a missing file: the error box is an alert; Return confirms it.
key F10
key Down
key Return
sleep 1
typed "$work/missing.html"
key Return
sleep 0.5
accessible "alert|Tessarin|showing"
key Return
sleep 0.3

# Файл → Выход: the program ends with exit code 0.
key F10
key Up
key Return
status=0
timeout 10 tail --pid="$app" -f /dev/null || fail "still running after Выход"
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "exit code $status"
echo "x session test passed"
