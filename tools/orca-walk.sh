#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Walks the program with the Orca screen reader in Russian, speech on, and writes what Orca says
# at each step: speech-dispatcher's generic module, in a private configuration, appends every
# utterance it is given to a log instead of speaking it. Not a test: a record to compare by ear.
# The log holds what Orca sent to be spoken: an utterance cancelled before the module took it
# (Orca interrupts speech for a newer one) is missing, as it would go unheard; one a real voice
# would have been cut off in is there whole.
#
# Usage: tools/orca-walk.sh PROGRAM OUTPUT
#
# Steps: the start-up instructions and Tab around back to the title box; Right and Left between
# the menus; F10 and Return typed at once (Файл → Создать) and the title box after it; the About
# box and back; the Save dialog, a save, the Open dialog and an open of a name its completion
# list offers; in the body, lines typed and read with Orca's reading keys (say all, the current
# line, the word spelt), Shift+Down and Shift+Up back to no selection, Ctrl+Z giving back a
# selected text and Up; a kill while the journal holds the body, the next start's recovery box
# and Да; Выход.
#
# Needs (Debian): orca, speech-dispatcher, xvfb, x11-utils, openbox, xdotool, dbus,
# at-spi2-core and the ru_RU.UTF-8 locale. Installs nothing, and touches no user configuration:
# Orca, speech-dispatcher and the program keep everything in a scratch folder.
set -euo pipefail
program=$(realpath "$1")
output=$2
tests=$(dirname "$(realpath "$0")")/../tests

X_WINDOW_MANAGER=1 source "$tests/x_display.sh"
source "$tests/session_bus.sh"
export HOME="$work" LANG=ru_RU.UTF-8 XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_RUNTIME_DIR="$work/run"
unset LC_ALL LC_MESSAGES LANGUAGE
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The "synthesizer": one utterance a line, with the time it was given.
said="$work/said"
: >"$said"
cat >"$work/say" <<EOF
#!/bin/sh
printf '%s %s\n' "\$(date +%T.%2N)" "\$(printf '%s' "\$1" | tr '\n' ' ')" >>"$said"
EOF
chmod +x "$work/say"
speechd="$XDG_CONFIG_HOME/speech-dispatcher"
mkdir -p "$speechd/modules"
cat >"$speechd/speechd.conf" <<EOF
AddModule "log" "sd_generic" "log.conf"
DefaultModule log
DefaultLanguage "ru"
LogDir "$work"
AudioOutputMethod "alsa"
EOF
# The module plays no sound, but speech-dispatcher opens an audio output all the same.
echo 'pcm.!default { type null }' >"$HOME/.asoundrc"
# No chunking: an utterance stays one line.
cat >"$speechd/modules/log.conf" <<EOF
GenericExecuteSynth "$work/say \'\$DATA\'"
GenericMaxChunkLength 100000
GenericDelimiters "\n"
AddVoice "ru" "MALE1" "ru"
GenericLanguage "ru" "ru" "utf-8"
EOF

# Asked before Orca starts: Orca 48 refuses to start while another orca process runs, even
# this one.
version=$(orca --version | tail -n 1)
orca -u "$work/orca" >"$work/orca.log" 2>&1 &
orca=$!
end_walk() {
    kill "$orca" 2>/dev/null
    end_session_bus
}
trap end_walk EXIT
trap 'exit 1' INT TERM  # through the exit trap: nothing of the walk is left running

lines() { wc -l <"$said"; }
# Waits (at most $2 seconds, 20 if not given) until a line said after line $1 matches the
# extended regular expression $3 (any line if none is given).
wait_said() {
    local from=$1 deadline=$((SECONDS + ${2:-20})) pattern=${3:-.}
    until tail -n "+$((from + 1))" "$said" | grep -qE "$pattern"; do
        [ "$SECONDS" -lt "$deadline" ] || return 0
        sleep 0.1
    done
}
# Waits until nothing has been said for a second and a half, as a user waits for the speech to
# end before the next key (at most 30 seconds).
wait_quiet() {
    local size quiet=0 deadline=$((SECONDS + 30))
    size=$(stat -c %s "$said")
    while [ "$quiet" -lt 15 ] && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.1
        if [ "$(stat -c %s "$said")" = "$size" ]; then
            quiet=$((quiet + 1))
        else
            quiet=0
            size=$(stat -c %s "$said")
        fi
    done
}
# Step "$1": runs the rest of the line, waits until something is said (or, with $until set,
# until a line matches it), then for the speech to end, and writes what was said.
step() {
    local title=$1 from
    shift
    from=$(lines)
    "$@"
    wait_said "$from" 20 "${until:-.}"
    wait_quiet
    {
        echo "## $title"
        tail -n "+$((from + 1))" "$said" | sed 's/^/    /'
    } | tee -a "$output"
}
key() { xdotool key --clearmodifiers "$@"; }
type_text() { xdotool type --delay 120 "$1"; }
type_lines() {
    type_text 'Первая строка. Второе предложение.'
    key Return
    type_text 'Вторая строка'
    key Return
    type_text 'Третья строка'
}
# Waits until the journal holds the body (it is written 2 s after the last change), then kills
# the program as a crash would.
kill_when_kept() {
    for _ in $(seq 600); do compgen -G "$XDG_STATE_HOME/tessarin/*.journal" >/dev/null && break; sleep 0.1; done
    kill -9 "$app"
    wait "$app" 2>/dev/null || true
}

: >"$output"
echo "# $program" >>"$output"
echo "# orca --version: $version; LANG=$LANG" >>"$output"
wait_said 0 30
wait_quiet
kill -0 "$orca" 2>/dev/null || { cat "$work/orca.log"; exit 1; }

mkdir "$work/pages"
printf 'old page\r\n' >"$work/pages/long.html"
printf 'other page\r\n' >"$work/pages/list.html"
cd "$work/pages"
start() {
    "$program" &
    app=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --class Tessarin | head -n 1)
    timeout 60 xdotool windowactivate --sync "$window" 2>/dev/null || true
}
# A Russian layout beside the US one, as a Russian user has: xdotool then types every Cyrillic
# letter on a key of its own, instead of remapping spare keys, which loses characters.
setxkbmap -layout us,ru
step "1. start" start
step "1. Tab (colour box)" key Tab
step "1. Tab (back to the title box)" key Tab
step "4. F10" key F10
step "4. Right (Справка)" key Right
step "4. Left (Файл)" key Left
step "4. Escape" key Escape
step "4. Escape" key Escape
step "3. title typed" type_text Page
step "5. F10 Return at once (Файл → Создать); 3. the title box after it" key F10 Return
step "3. Tab" key Tab
step "3. Shift+Tab (back to the title box)" key shift+Tab
until='Создать' step "3. F10" key F10
step "3. Right (About...)" key Right
until='OK' step "3. Return (the About box)" key Return
step "3. Return (About box closed)" key Return
until='Создать' step "6. F10" key F10
step "6. Down" key Down
step "6. Down" key Down
until='диалог' step "6. Return (the Save dialog opens)" key Return
step "2. name typed" type_text page
until='Заголовок' step "2. Return (saved)" key Return
until='Создать' step "2. F10" key F10
step "2. Down" key Down
until='диалог' step "2. Return (the Open dialog opens)" key Return
step "2. name typed (the completion list opens)" type_text long.html
until='Заголовок' step "6. Return (opened)" key Return
step "6. Tab" key Tab
step "6. Tab (the body)" key Tab
step "body: lines typed" type_lines
step "4. KP_Add (say all from the caret)" key ctrl+Home KP_Add
step "4. KP_8 (the current line)" key KP_8
step "4. End, KP_5 KP_5 (the line's last word spelt)" key End KP_5 KP_5
step "3. Home" key Home
step "3. Shift+Down" key shift+Down
step "3. Shift+Up (back to no selection)" key shift+Up
step "3. Ctrl+End, Shift+Home" key ctrl+End shift+Home
step "3. Delete" key Delete
step "3. Ctrl+Z (gives back the selected text)" key ctrl+z
step "3. Up" key Up
step "3. End" key End
step "1. body typed" type_text ' ещё'
step "1. journal kept, killed" kill_when_kept
until='Да' step "1. start again (the recovery box); 2. the question" start
until='Заголовок' step "1. Return (Да)" key Return
step "1. Tab" key Tab
step "1. Tab (the body)" key Tab
step "1. KP_8 (the current line)" key KP_8
until='Создать' step "F10" key F10
step "Up" key Up
step "Return (Выход)" key Return
timeout 20 tail --pid="$app" -f /dev/null || echo "# still running after Выход" >>"$output"
app=""
