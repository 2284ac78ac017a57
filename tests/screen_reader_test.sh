#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the built program in a real X session with the accessibility (AT-SPI) bus on, drives it
# from the keyboard as a screen reader's user does, and checks the accessibility events a
# screen reader receives (recorded by atspi_events.py):
# - F10 and Alt alone announce the menu's name before its first item;
# - going from menu to menu with the arrows and back, no focus event reaches a control of the
#   main window while a menu is open, the menu's name is given before it opens, and each item
#   is in a menu named by its caption;
# - at start the title box, which has the focus, describes the instructions of the disabled
#   body in full, and at its later focuses only their last line; after Файл → Создать it says
#   that the body is empty and editable;
# - the About box opens with a description holding its texts;
# - the colour box describes that a colour may be typed, and a colour picked with the arrows
#   changes its text (text and name events);
# - Tab away from the title box and back: it tells of no selection dropped or made anew;
# - F10 and Return typed at once: the first item still has the focus when its focus event is
#   read, and the title box, whose text was selected already, tells of no new selection;
# - the save and open dialogs describe the folder they show; after a save and after an open
#   the title box says once which file was saved or opened;
# - in the body, read line by line and sentence by sentence, each line is an item without its
#   break; every caret move is told, also Shift+Up back to no selection and Up after Ctrl+Z
#   gave back a selected text;
# - after a file dialog closes (confirmed while its completion list shows, cancelled, or failed
#   into the error box) the main window is active again and the title box has the focus;
# - a large page opened is told without its whole text;
# - after a crash the recovery question is there once, and after Да the title box says that
#   the text came back, in place of the start-up instructions.
# Every step waits for the event it expects, with a deadline, and each key that moves the focus
# is sent only once the focus event of the step before is in the record: a key pressed while
# the program still works on the one before can reach the control that had the focus then.
# Whether a focus event's source had the focus is judged as of the moment the event was sent
# (focused_when_sent), not when a busy machine let the recorder read it.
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
# Presses $1 in an open menu and waits for the item $2 to have the focus, after line $3; prints
# the line of its focus event.
menu_key() {
    key "$1"
    wait_for "focus:\|0\|menu item\|$2\|" "$3"
}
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

# Waits for a caret event of the body with offset $1 (a pattern) after line $2, for the step
# named $3.
caret_event() {
    local step="$step, $3"
    wait_for "object:text-caret-moved\\|$1\\|text\\|Текст страницы\\|" "$2" >/dev/null
}
# Файл → Открыть; prints the line of the name box's focus event.
open_dialog() {
    local mark item
    mark=$(open_menu)
    item=$(menu_key Down Открыть "$mark")
    key Return
    wait_for 'focus:\|0\|text\|[^|]*\|[^|]*\|dialog:[^/]*/application:Tessarin\|' "$item"
}
# Whether the name box's completion list shows: a window of the program that the window
# manager does not manage.
completion_list_shows() {
    local w
    for w in $(xdotool search --onlyvisible --class Tessarin 2>/dev/null); do
        xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}
# Waits until the completion list shows ($1 = shown) or has gone ($1 = gone).
completion_list() {
    local deadline=$((SECONDS + 60))
    while [ "$SECONDS" -lt "$deadline" ]; do
        if completion_list_shows; then [ "$1" = shown ] && return 0; else [ "$1" = gone ] && return 0; fi
        sleep 0.05
    done
    fail "the completion list has not $1"
}
# After a dialog or box closed (its events after line $1): the main window is active again and
# the title box has the focus, saying $2 where given. Prints the line of the focus event.
back_in_window() {
    wait_for 'window:activate\|0\|frame\|' "$1" >/dev/null
    wait_for "focus:\\|0\\|text\\|Заголовок\\|${2:-[^|]*}\\|" "$1"
}

mkdir "$work/pages"
# Pages the open dialog's completion list offers as their names are typed, one of them large
# (4 MB in 50 000 lines).
printf 'old page\r\n' >"$work/pages/long.html"
printf 'other page\r\n' >"$work/pages/list.html"
awk 'BEGIN { for (i = 0; i < 50000; i++) printf "%079d\r\n", i }' >"$work/pages/large.html"
cd "$work/pages"
"$program" &
app=$!
# The program starts in a second, in the sanitizer build on a busy machine in a few.
window=$(timeout 60 xdotool search --sync --onlyvisible --class Tessarin | head -n 1)
[ -n "$window" ] || fail "no window"
timeout 60 xdotool windowactivate --sync "$window" 2>/dev/null || true

step="start"
# At start: the title box has the focus, and its description holds the body's instructions.
start=$(wait_for 'focus:\|0\|text\|Заголовок\|' 0)
[[ $(event "$start") == *'|Заголовок|Внимание!!! '*'"ФАЙЛ->СОЗДАТЬ".|'* ]] ||
    fail "the title box does not describe the instructions at start"
hint='|Заголовок|Для начала работы выберите команду "ФАЙЛ->СОЗДАТЬ".|'

step="F10"
# F10: the menu's own focus (Файл on the menu bar), then its first item, in that menu.
menu_open=$(line_count)
key F10
name=$(wait_for 'focus:\|0\|menu item\|Файл\|\|menu bar:' "$menu_open")
first=$(wait_for 'focus:\|0\|menu item\|Создать\|\|popup menu:[^/]*/menu item:Файл/' "$name")
# Right to the next menu and Left back: the focus stays in the menus, and a screen reader hears
# which menu each item is in: the menu's name on the bar, while its menu is not open yet, then
# the item, in a menu of that name.
sent=$(now_ms)
key Right
name=$(wait_for 'focus:\|0\|menu item\|Справка\|\|menu bar:' "$first")
next=$(wait_for 'focus:\|0\|menu item\|About\.\.\.\|' "$name")
judged=$(focused_when_sent "$name" "$sent" 400) || fail "Справка's menu was open before its name was read ($judged)"
echo "Справка's name: focused, $judged"
[[ $(event "$next") == *'||popup menu:Справка/'* ]] || fail "About... is in no menu named Справка"
sent=$(now_ms)
key Left
name=$(wait_for 'focus:\|0\|menu item\|Файл\|\|menu bar:' "$next")
back=$(wait_for 'focus:\|0\|menu item\|Создать\|' "$name")
judged=$(focused_when_sent "$name" "$sent" 400) || fail "Файл's menu was open before its name was read ($judged)"
echo "Файл's name: focused, $judged"
[[ $(event "$back") == *'||popup menu:Файл/'* ]] || fail "Создать is in no menu named Файл"
highlighted=$(escape_twice "$back")
closed=$(wait_for 'object:state-changed:focused\|1\|text\|Заголовок\|' "$highlighted")
stray=$(sed -n "$((menu_open + 1)),$((closed - 1))p" "$events" |
    grep -E '^(focus:|object:state-changed:focused\|1)' | grep -v '|menu item|' || true)
[ -z "$stray" ] || fail "focus left the menus while they were open: $stray"

step="Alt"
# Alt pressed and released alone does the same as F10.
alt_open=$(wait_for 'focus:\|0\|text\|Заголовок\|' "$closed")
# Back in the title box: the instructions were told once, and now only their last line.
[[ $(event "$alt_open") == *"$hint"* ]] || fail "the title box tells the instructions again"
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
# A title, selected whole as Shift+Tab comes back to it; then F10 and Return typed at once run
# Файл → Создать. The first item must still have the focus when its focus event is read, or a
# screen reader says nothing of it; the title box, back with its text selected as before, tells
# of no new selection; and it now says the body is empty.
xdotool type Page
mark=$(line_count)
key Tab
mark=$(wait_for 'focus:\|0\|combo box\|' "$mark")
key shift+Tab
mark=$(wait_for 'focus:\|0\|text\|Заголовок\|' "$mark")
# Away and back again with the text selected: the selection is neither dropped nor made anew.
key Tab
away=$(wait_for 'focus:\|0\|combo box\|' "$mark")
key shift+Tab
again=$(wait_for 'focus:\|0\|text\|Заголовок\|' "$away")
selections=$(sed -n "$((mark + 1)),$((again - 1))p" "$events" | grep -c '^object:text-selection-changed|[^|]*|text|Заголовок|' || true)
[ "$selections" -eq 0 ] || fail "the title box told of its selection dropped or made anew on Tab and Shift+Tab"
mark=$again
sent=$(now_ms)
xdotool key --clearmodifiers F10 Return
item=$(wait_for 'focus:\|0\|menu item\|Создать\|' "$mark")
back=$(wait_for 'focus:\|0\|text\|Заголовок\|Текст страницы пуст и доступен для редактирования\.\|' "$item")
judged=$(focused_when_sent "$item" "$sent" 400) || fail "Создать had lost the focus when its focus event was sent ($judged)"
echo "Создать after F10 Return: focused, $judged"
selections=$(sed -n "$((mark + 1)),$((back - 1))p" "$events" | grep -c '^object:text-selection-changed|[^|]*|text|Заголовок|' || true)
[ "$selections" -eq 0 ] || fail "the title box told of a new selection of the same text"

step="Сохранить"
# Файл → Сохранить: the dialog describes its folder; the title box then names the file saved,
# once.
mark=$(open_menu)
item=$(menu_key Down Открыть "$mark")
item=$(menu_key Down Сохранить "$item")
key Return
name_box=$(wait_for 'focus:\|0\|text\|[^|]*\|[^|]*\|dialog:[^/]*/application:Tessarin\|' "$mark")
[[ $(event "$name_box") == *'|Папка «pages», '"$work"'/pages.|'* ]] ||
    fail "the save dialog does not describe its folder"
xdotool type page
key Return
saved=$(wait_for 'focus:\|0\|text\|Заголовок\|Страница сохранена в файл page\.html\.\|' "$name_box")
[ -f "$work/pages/page.html" ] || fail "no page.html"
key Tab
away=$(wait_for 'focus:\|0\|combo box\|' "$saved")
key shift+Tab
again=$(wait_for 'focus:\|0\|text\|Заголовок\|' "$away")
[[ $(event "$again") != *'сохранена'* ]] || fail "the title box names the saved file again"

step="caret"
# In the body: every caret move is told, also one that ends a selection (Shift+Down, Shift+Up
# back to none), and a move after Ctrl+Z has given back a selected text.
mark=$(line_count)
key Tab
mark=$(wait_for 'focus:\|0\|combo box\|' "$mark")
key Tab
body=$(wait_for 'focus:\|0\|text\|Текст страницы\|' "$mark")
# Latin letters: xdotool types them on the keyboard's own keys.
xdotool type --delay 20 'one'
key Return
xdotool type --delay 20 'two'
key Return
xdotool type --delay 20 'six'
wait_for 'object:text-changed:insert\|10\|text\|Текст страницы\|' "$body" >/dev/null
# Read line by line and sentence by sentence: each line an item, without its break, and no
# item that is only a break.
for unit in line sentence; do
    items=$(/usr/bin/python3 "$tests/atspi_lines.py" Tessarin 'Текст страницы' "$unit" | tr '\n' '|')
    [ "$items" = 'one|two|six|' ] || fail "the body's $unit items are $items"
done
key ctrl+Home
moved=$(wait_for 'object:text-caret-moved\|0\|text\|Текст страницы\|' "$body")
key shift+Down
selected=$(wait_for 'object:text-selection-changed\|[^|]*\|text\|Текст страницы\|' "$moved")
wait_for 'object:text-caret-moved\|[0-9]+\|text\|Текст страницы\|' "$moved" >/dev/null
key shift+Up
caret_event 0 "$selected" "Shift+Up back to no selection"
wait_for 'object:text-selection-changed\|[^|]*\|text\|Текст страницы\|' "$selected" >/dev/null
mark=$(line_count)
key ctrl+End
ending=$(wait_for 'object:text-caret-moved\|[0-9]+\|text\|Текст страницы\|' "$mark")
key shift+Home
selecting=$(wait_for 'object:text-selection-changed\|[^|]*\|text\|Текст страницы\|' "$ending")
key Delete
deleted=$(wait_for 'object:text-changed:delete\|8\|text\|Текст страницы\|' "$selecting")
key ctrl+z
undone=$(wait_for 'object:text-changed:insert\|8\|text\|Текст страницы\|' "$deleted")
key Up
# On the line above, at the restored text's start (4) or end column (7): not a move Ctrl+Z
# itself made.
caret_event '(4|7)' "$undone" "Up after Ctrl+Z gave back a selected text"
mark=$(line_count)
key shift+Tab
mark=$(wait_for 'focus:\|0\|combo box\|' "$mark")
key shift+Tab
wait_for 'focus:\|0\|text\|Заголовок\|' "$mark" >/dev/null

step="Открыть"
# Файл → Открыть, a name typed as the completion list offers it and Return: the main window is
# active again, and the title box names the file opened.
name_box=$(open_dialog)
[[ $(event "$name_box") == *'|Папка «pages», '"$work"'/pages.|'* ]] ||
    fail "the open dialog does not describe its folder"
xdotool type long.html
completion_list shown
key Return
back_in_window "$name_box" 'Открыт файл long\.html\.' >/dev/null

step="Открыть, cancelled"
# Cancelled, the list open: Escape closes the list, Escape again the dialog.
name_box=$(open_dialog)
xdotool type li
completion_list shown
key Escape
completion_list gone
key Escape
back_in_window "$name_box" >/dev/null

step="Открыть, failed"
# A file that cannot be opened: the error box, and after it the main window.
name_box=$(open_dialog)
xdotool type missing.html
key Return
error=$(wait_for 'focus:\|0\|(push )?button\|[^|]*\|[^|]*\|[^|]*alert:' "$name_box")
key Return
back_in_window "$error" >/dev/null

step="large Открыть"
# A large page: the body's change is told without carrying its whole text.
name_box=$(open_dialog)
xdotool type large.html
completion_list shown
key Return
back_in_window "$name_box" 'Открыт файл large\.html\.' >/dev/null
inserted=$(wait_for 'object:text-changed:insert\|[0-9]+\|text\|Текст страницы\|' "$name_box")
longest=$(sed -n "$((name_box + 1)),${inserted}p" "$events" | { grep -a '^object:text-changed:[a-z]*|[^|]*|text|Текст страницы|' || true; } |
    cut -d'|' -f8 | awk '{ if (length($0) > longest) longest = length($0) } END { print longest + 0 }')
# A screen reader reads a line or so of an inserted text: a few thousand characters are plenty
# (as recorded, each line break counts twice), the page's 4 million far too many.
[ "$longest" -le 10000 ] || fail "the open told the body's change with $longest characters"
echo "large open: the body's change told with at most $longest characters"

step="recovery"
# Typed into the body, kept in the journal, killed: the next start asks once, and after Да the
# focused control says that the text came back, in place of the start-up instructions.
mark=$(line_count)
key Tab
mark=$(wait_for 'focus:\|0\|combo box\|' "$mark")
key Tab
wait_for 'focus:\|0\|text\|Текст страницы\|' "$mark" >/dev/null
xdotool type --delay 20 'kept'
# The journal is written 2 s after the last change; 60 s is past any busy machine.
for _ in $(seq 600); do compgen -G "$XDG_STATE_HOME/tessarin/*.journal" >/dev/null && break; sleep 0.1; done
compgen -G "$XDG_STATE_HOME/tessarin/*.journal" >/dev/null || fail "no journal was written"
kill -9 "$app"
wait "$app" 2>/dev/null || true
mark=$(line_count)
"$program" &
app=$!
yes_button=$(wait_for 'focus:\|0\|(push )?button\|Да\|' "$mark")
asked=$(event "$yes_button")
[[ $(cut -d'|' -f7 <<<"$asked") != *'Восстановить его?'* ]] || fail "the question box holds its text as its description too: $asked"
question=$(/usr/bin/python3 "$tests/atspi_dump.py" Tessarin 60 | grep -c 'Восстановить его?' || true)
[ "$question" -eq 1 ] || fail "the question box's text is there $question times"
key Return
restored=$(wait_for 'focus:\|0\|text\|Заголовок\|Текст страницы восстановлен\.\|' "$yes_button")
[[ $(event "$restored") != *'Внимание!!!'* ]] || fail "the title box still tells the start-up instructions"

step="Выход"
# Файл → Выход ends the program.
mark=$(open_menu)
menu_key Up Выход "$mark" >/dev/null
key Return
timeout 60 tail --pid="$app" -f /dev/null || fail "still running after Выход"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "exit code $status"
kill "$recorder" 2>/dev/null || true
echo "screen reader test passed"
