#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that building and testing need, and only those still missing,
# so that a machine that is already set up pays nothing.
set -euo pipefail

packages=(
    cmake make g++ pkg-config clang-format
    qt6-base-dev libgl-dev
    libjpeg62-turbo-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libjpeg-turbo-progs fonts-dejavu-core
    xvfb xauth dbus x11-utils xdotool openbox
    qt6-translations-l10n locales at-spi2-core python3-pyatspi
    desktop-file-utils appstream dpkg-dev file
    strace acl attr stress-ng
    xfsprogs btrfs-progs exfatprogs exfat-fuse fuse3 util-linux mount e2fsprogs
    bindfs dosfstools fusefat
    debhelper lintian man-db groff-base librsvg2-bin python3
    build-essential autopkgtest
)

# `install-deps.sh fuzz` also installs clang and its libFuzzer runtime (of the release's
# default clang, whatever its version).
[ "${1:-}" = fuzz ] && packages+=(clang libclang-rt-dev)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The tests also run the program in a Russian locale, which a fresh system has not generated.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
    echo "Generating the ru_RU.UTF-8 locale"
    if grep -q '^# *ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        $sudo sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    elif ! grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        echo 'ru_RU.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
    fi
    $sudo locale-gen
fi
