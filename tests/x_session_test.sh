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
fail() {
    {
        echo "x session test: $*"
        echo "--- the last accessibility events:"
        tail -n 30 "$events"
    } >&2
    exit 1
}

# What a screen reader finds of the program; each expected line must be there. (Qt names a
# combo box by its value; its label labels it through the relation.)
accessible() {
    /usr/bin/python3 "$tests/atspi_dump.py" Tessarin 10 >"$work/accessible" || fail "not on the accessibility bus"
    local line
    for line in "$@"; do
        grep -qxF "$line" "$work/accessible" || { cat "$work/accessible"; fail "no '$line' on the accessibility bus"; }
    done
}

source "$tests/reader_session.sh"

"$program" &
app=$!
# The program starts in a second, in the sanitizer build on a busy machine in a few.
window=$(timeout 60 xdotool search --sync --onlyvisible --class Tessarin | head -n 1)
[ -n "$window" ] || fail "no window"
xprop -id "$window" WM_CLASS | grep -q '"tessarin", "Tessarin"' || fail "window class: $(xprop -id "$window" WM_CLASS)"
timeout 60 xdotool windowactivate --sync "$window" 2>/dev/null || true

# Keys go to the window that has the keyboard focus when the X server takes them, and, with a
# screen reader's bus on, to the control that had the focus when the program took them (it
# holds each key until the bus has offered it to the screen reader), so every key that moves
# the focus, to another control or another window, is followed by a wait until the focus is
# where the next keys must go: a focus event on the accessibility bus in the named window
# (after line $2 of the record).
focus_in() { wait_for "focus:\|[^|]*\|[^|]*\|[^|]*\|[^|]*\|([^|]*/)?$1/application:Tessarin\|" "$2"; }
key() { xdotool key --clearmodifiers --delay 80 "$@"; }
typed() { xdotool type --clearmodifiers --delay 40 "$1"; }
focus_in 'frame:Tessarin' 0 >/dev/null

# A Russian layout beside the US one, as a Russian user has: xdotool then finds every letter on
# a key, instead of remapping spare keys while typing, which can lose characters. The X server
# tells the program of the new layout before any key pressed after it.
setxkbmap -layout us,ru

# Файл → Создать: F10 opens the menu on its first item, Return runs it.
mark=$(open_menu)
key Return
# The focus is in the title box: type the title, then Tab to the colours and Tab to the body.
wait_for 'focus:\|0\|text\|Заголовок\|Текст страницы пуст' "$mark" >/dev/null
typed "Моя страница"
# Alt with a letter, pressed by habit, types nothing.
key alt+f
key alt+h
mark=$(line_count)
key Tab
wait_for 'focus:\|0\|combo box\|' "$mark" >/dev/null
key Down
key Down
key Return
mark=$(line_count)
key Tab
wait_for 'focus:\|0\|text\|Текст страницы\|' "$mark" >/dev/null
typed "Привет, мир"
key Return
typed "<b>Жирный</b>"
key alt+f
# Every key above has reached the program once the focus moves for keys pressed after them:
# Shift+Tab to the colours and back.
mark=$(line_count)
key shift+Tab
wait_for 'focus:\|0\|combo box\|' "$mark" >/dev/null
mark=$(line_count)
key Tab
wait_for 'focus:\|0\|text\|Текст страницы\|' "$mark" >/dev/null
title=$(xdotool getwindowname "$window")
[ "$title" = "Моя страница" ] || fail "window title is '$title'"

[ -n "${SHOT:-}" ] && import -window root "$SHOT"
accessible "frame|Моя страница|showing" "panel|" \
    "label|Заголовок|label-for:Заголовок" "text|Заголовок|labelled-by:Заголовок" \
    "label|Цвет фона|label-for:Maroon" "combo box|Maroon|labelled-by:Цвет фона"

# Файл → Сохранить: F10, then Down Down Return (Создать, Открыть, Сохранить).
mark=$(open_menu)
key Down
item=$(wait_for 'focus:\|0\|menu item\|Открыть\|' "$mark")
key Down
wait_for 'focus:\|0\|menu item\|Сохранить\|' "$item" >/dev/null
key Return
# Qt's own dialog speaks the user's language.
saving=$(focus_in 'dialog:Сохранить как' "$mark")
accessible "dialog|Сохранить как|showing"
target="$work/page.html"
typed "$target"
key Return
focus_in 'frame:Моя страница' "$saving" >/dev/null
# The page is saved under a hidden name and renamed into place, so once it is there it is whole.
for _ in $(seq 300); do [ -s "$target" ] && break; sleep 0.1; done
[ -s "$target" ] || fail "nothing saved"

expected="$work/expected.html"
printf '<HTML>\r\n<HEAD><TITLE>Моя страница</TITLE></HEAD>\r\n<BODY BGCOLOR=Maroon>\r\nПривет, мир\r\n<b>Жирный</b>\r\n</BODY></HTML>' |
    iconv -f UTF-8 -t WINDOWS-1251 >"$expected"
cmp "$target" "$expected" || { od -c "$target" | head -20; fail "saved bytes differ"; }

# Справка → About...: a dialog with a named logo; Return presses OK.
mark=$(open_menu)
key Right
wait_for 'focus:\|0\|menu item\|About\.\.\.\|' "$mark" >/dev/null
key Return
about=$(focus_in 'dialog:About' "$mark")
accessible "dialog|About|showing" "image|Tessarin"
key Return
focus_in 'frame:Моя страница' "$about" >/dev/null

# Файл → Открыть with a missing file: the error box is an alert; Return confirms it.
mark=$(open_menu)
key Down
wait_for 'focus:\|0\|menu item\|Открыть\|' "$mark" >/dev/null
key Return
opening=$(focus_in 'dialog:[^|/]*' "$mark")
typed "$work/missing.html"
key Return
error=$(focus_in 'alert:[^|/]*' "$opening")
accessible "alert|Tessarin|showing"
key Return
focus_in 'frame:Моя страница' "$error" >/dev/null

# Файл → Выход: the program ends with exit code 0.
mark=$(open_menu)
key Up
wait_for 'focus:\|0\|menu item\|Выход\|' "$mark" >/dev/null
key Return
status=0
timeout 60 tail --pid="$app" -f /dev/null || fail "still running after Выход"
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "exit code $status"
# Nothing of the run stays behind, not even the file dialogs' folders.
settings="$HOME/.config/QtProject.conf"
[ ! -e "$settings" ] || fail "the file dialogs kept settings: $(cat "$settings")"
echo "x session test passed"
