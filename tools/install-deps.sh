#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that a task needs, and only those still missing, so that a
# machine that is already set up pays nothing:
#   install-deps.sh [build | all | fuzz]    (all when none is given)
#   install-deps.sh --list [build | all | fuzz]    prints the set's packages, one a line
# build: what building the program needs, the Build-Depends of debian/control without those
# only the tests need, and build-essential, which every Debian build takes for granted.
# all: every Build-Depends and what the developers' tests, checks and packaging need.
# fuzz: all, and clang with its libFuzzer runtime.
# Without root it goes through sudo; where there is no sudo that works, it prints the command
# to run as root and stops. It waits for another package manager to finish (an apt started by
# hand, the desktop's updater) for up to five minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
me=tools/install-deps.sh
lock_wait=300

list=0
if [ "${1:-}" = --list ]; then list=1; shift; fi
set_name=${1:-all}
case $set_name in
build | all | fuzz) ;;
*) echo "$me: unknown set '$set_name' (build, all or fuzz)" >&2; exit 2 ;;
esac

# The Build-Depends of debian/control, one name a line: the first of each set of alternatives,
# without versions, architectures or build profiles; with "tests" also those marked
# <!nocheck>. debhelper-compat stands for debhelper, which only packaging needs.
build_depends() {
    awk -v tests="$1" '
        /^#/ { next }
        /^[^ \t]/ { field = ($0 ~ /^Build-Depends:/); if (field) sub(/^Build-Depends:/, "") }
        field { text = text $0 " " }
        END {
            n = split(text, entries, ",")
            for (i = 1; i <= n; i++) {
                entry = entries[i]
                sub(/\|.*/, "", entry)
                if (!tests && entry ~ /<[^>]*!nocheck[^>]*>/) continue
                gsub(/\([^)]*\)|\[[^]]*\]|<[^>]*>|[ \t]/, "", entry)
                sub(/:(any|native)$/, "", entry)
                if (entry == "debhelper-compat") { if (!tests) continue; entry = "debhelper" }
                if (entry != "") print entry
            }
        }' "$root/debian/control"
}

mapfile -t packages < <(build_depends "$([ "$set_name" = build ] && echo 0 || echo 1)")
packages+=(build-essential)
if [ "$set_name" != build ]; then
    packages+=(
        pkg-config clang-format
        libgmock-dev libbenchmark-dev
        xvfb xauth dbus x11-utils xdotool openbox
        qt6-translations-l10n locales at-spi2-core python3-pyatspi
        desktop-file-utils appstream dpkg-dev file
        strace acl attr stress-ng
        xfsprogs btrfs-progs exfatprogs exfat-fuse fuse3 util-linux mount e2fsprogs
        bindfs dosfstools fusefat
        lintian man-db groff-base librsvg2-bin python3
        autopkgtest
    )
fi
# Of the release's default clang, whatever its version.
if [ "$set_name" = fuzz ]; then packages+=(clang libclang-rt-dev); fi

mapfile -t packages < <(printf '%s\n' "${packages[@]}" | awk '!seen[$0]++')

if [ "$list" = 1 ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

command -v apt-get >/dev/null 2>&1 || { echo "$me: installing needs Debian's apt-get, and there is none" >&2; exit 1; }
# Where apt keeps dpkg's database and its package lists (APT_CONFIG may move them).
eval "$(apt-config shell status Dir::State::status/f lists Dir::State::lists/d)"
admindir=$(dirname "$status")

# A package counts as there in every state that has its files unpacked, triggers-pending and
# half-configured included: installing it again would not change what a build finds.
present=$(dpkg-query --admindir="$admindir" -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null |
    awk '$2 ~ /^(installed|triggers-pending|triggers-awaited|half-configured|unpacked)$/ { print $1 }' || true)
missing=()
for p in "${packages[@]}"; do
    grep -qxF "$p" <<<"$present" || missing+=("$p")
done

# The test suites run the program in a Russian locale too, which a fresh system lacks.
locale_missing=0
if [ "$set_name" != build ] && ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
    locale_missing=1
fi

[ ${#missing[@]} -gt 0 ] || [ "$locale_missing" = 1 ] || exit 0

install_line="apt-get install --no-install-recommends ${missing[*]}"
locale_line="sed -i '/^# *ru_RU.UTF-8 UTF-8/s/^# *//' /etc/locale.gen; grep -qx 'ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' >>/etc/locale.gen; locale-gen"

# Root, or sudo where it lets this user in (asking for the password only on a terminal).
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    why=""
    if ! command -v sudo >/dev/null 2>&1; then
        why="sudo is not installed"
    elif sudo -n true 2>/dev/null || { [ -t 0 ] && sudo -v; }; then
        as_root=(sudo)
    else
        why="sudo does not let $(id -un) run commands as root"
    fi
    if [ -n "$why" ]; then
        {
            echo "$me: installing Debian packages needs root, and $why."
            echo "Run as root (for example after 'su -'), then run the same command again:"
            [ ${#missing[@]} -eq 0 ] || echo "    $install_line"
            [ "$locale_missing" = 0 ] || echo "    $locale_line"
        } >&2
        exit 1
    fi
fi

# Waits while another process holds a lock on FILE, as apt takes them (fcntl), saying once who
# holds it; gives up after lock_wait seconds. apt-get update gives up at once on the lock of its
# package lists, which an updater takes while it downloads them.
wait_for_lock() {
    local file=$1 said=0 dev ino id holder deadline=$((SECONDS + lock_wait))
    [ -e "$file" ] && [ -r /proc/locks ] || return 0
    read -r dev ino < <(stat -L -c '%D %i' "$file")
    dev=$((16#$dev))
    id=$(printf '%02x:%02x:%d' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) "$ino")
    while holder=$(awk -v id="$id" '{ for (i = 2; i <= NF; i++) if ($i == id) { print $(i - 1); exit } }' /proc/locks) &&
        [ -n "$holder" ]; do
        if [ "$said" = 0 ]; then
            local who="process $holder"
            [ -r "/proc/$holder/comm" ] && who="$(cat "/proc/$holder/comm"), process $holder"
            echo "$me: waiting for another package manager ($who) to release $file (up to $lock_wait s)"
            said=1
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "$me: $file is still locked after $lock_wait s; run the same command again once it is free" >&2
            exit 1
        fi
        sleep 1
    done
}

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    wait_for_lock "${lists}lock"
    "${as_root[@]}" apt-get update -q
    # apt-get waits for dpkg's locks itself, and says so.
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        -o DPkg::Lock::Timeout="$lock_wait" "${missing[@]}"
fi

if [ "$locale_missing" = 1 ]; then
    echo "Generating the ru_RU.UTF-8 locale"
    "${as_root[@]}" sh -c "$locale_line"
fi
