#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's screenshots of the built program under Xvfb and openbox, in a Russian
# locale: the main window with the memo's context menu open, and the save dialog in a folder of
# pages, at 96 dpi and (QT_SCALE_FACTOR=2) at 192 dpi. Needs ImageMagick, and root: the pages
# lie in an ordinary home folder, /home/ivan, on a file system mounted over /home in a mount
# namespace of the script's own, so the machine's /home is not touched.
# Usage: tools/take-screenshots.sh [PROGRAM] [OUTPUT-FOLDER]
set -euo pipefail
program=$(realpath "${1:-build/app/tessarin}")
out=$(realpath "${2:-docs}")
if [ -z "${TESSARIN_SCREENSHOT_NAMESPACE:-}" ]; then
    TESSARIN_SCREENSHOT_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$program" "$out"
fi
mount -t tmpfs -o mode=0755 tmpfs /home

shoot() {
    local scale=$1 suffix=$2
    local display xvfb wm app
    display=":$((100 + RANDOM % 200))"
    Xvfb "$display" -screen 0 2560x1600x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=$display
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 0.5

    local home=/home/ivan
    mkdir -p "$home/Страницы/Картинки"
    printf '<p>Здравствуйте</p>' >"$home/Страницы/index.html"
    head -c 48213 /dev/zero | tr '\0' 'a' >"$home/Страницы/о нас.html"
    printf '<p>Контакты</p>' >"$home/Страницы/контакты.html"
    (cd "$home/Страницы" && HOME="$home" LANG=ru_RU.UTF-8 LC_ALL='' LANGUAGE='' \
        QT_SCALE_FACTOR=$scale DBUS_SESSION_BUS_ADDRESS=disabled: exec "$program") 2>/dev/null &
    app=$!
    local window
    window=$(timeout 20 xdotool search --sync --onlyvisible --class Tessarin | head -n 1)
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    sleep 0.5
    key() { xdotool key --clearmodifiers --delay 80 "$@"; sleep 0.3; }
    setxkbmap -layout us,ru
    key F10
    key Return
    xdotool type --delay 40 "Моя страница"
    key Tab
    xdotool type --delay 40 "Navy"
    key Tab
    xdotool type --delay 40 "<p>Привет, мир</p>"
    key Return
    sleep 0.5
    # The memo's context menu, opened with the mouse.
    xdotool mousemove --window "$window" $((120 * scale)) $((140 * scale)) click 3
    sleep 0.8
    crop_window "$window" "$out/main-window$suffix.png"
    key Escape

    key F10
    key Down
    key Down
    key Return
    local dialog=""
    for _ in $(seq 100); do
        dialog=$(xdotool getactivewindow 2>/dev/null || true)
        [ -n "$dialog" ] && [ "$dialog" != "$window" ] && break
        sleep 0.1
    done
    sleep 1.5
    crop_window "$dialog" "$out/save-dialog$suffix.png"
    key Escape
    kill "$app" "$wm" "$xvfb" 2>/dev/null || true
    wait "$app" "$wm" "$xvfb" 2>/dev/null || true
    rm -rf "$home"
}

# The window with its frame, and whatever is drawn over it, from the screen.
crop_window() {
    local window=$1 file=$2 x y width height left right top bottom
    x=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$window" | sed -n 's/.*Absolute upper-left Y: *//p')
    width=$(xwininfo -id "$window" | sed -n 's/.*Width: *//p')
    height=$(xwininfo -id "$window" | sed -n 's/.*Height: *//p')
    read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS |
        sed 's/.*= //; s/,//g')
    import -window root \
        -crop "$((width + left + right))x$((height + top + bottom))+$((x - left))+$((y - top))" \
        +repage "$file"
}

shoot 1 ""
shoot 2 "-192dpi"
