#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# tools/install-deps.sh against a package database, package lists and an apt of the test's own
# (APT_CONFIG), so that nothing of the machine's is installed or changed:
#   install_deps_test.sh states    which packages count as there, and an ordinary user without
#                                  sudo, or whom sudo refuses, told the apt-get line to run as root
#   install_deps_test.sh locks     another package manager holding apt's and dpkg's locks: the
#                                  set-up waits, says so, and goes on once they are free (as root)
# apt-get installs from a local repository of stand-in packages, with dpkg replaced by a
# recorder of what it was asked. Ends with 77 when the machine cannot run the group.
set -euo pipefail
group=$1
source_root=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "install-deps test ($group): $*"; exit 1; }
skip() { echo "install-deps test ($group): skipped: $*"; exit 77; }
for tool in apt-get apt-config dpkg-query dpkg-deb sha256sum; do
    command -v "$tool" >/dev/null || skip "no $tool: not a Debian system"
done

work=$(mktemp -d)
holder=""
cleanup() {
    if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
# An ordinary user must be able to read everything here, the script too, which the clone's
# folder may not let them reach: it runs from a copy, beside the debian/control it reads.
chmod 755 "$work"
mkdir -p "$work/tree/tools" "$work/tree/debian"
cp "$source_root/tools/install-deps.sh" "$work/tree/tools/"
cp "$source_root/debian/control" "$work/tree/debian/"
script="$work/tree/tools/install-deps.sh"

mapfile -t build_set < <("$script" --list build)
[ ${#build_set[@]} -ge 4 ] || fail "the build set is ${build_set[*]}"

# apt's and dpkg's folders of the test's own; every path apt would take from / is below $apt.
apt="$work/apt"
mkdir -p "$apt/dpkg/updates" "$apt/dpkg/info" "$apt/repo" "$apt/etc/apt/apt.conf.d" \
    "$apt/etc/apt/preferences.d" "$apt/etc/apt/sources.list.d" "$apt/var/lib/apt/lists/partial" \
    "$apt/var/cache/apt/archives/partial" "$apt/var/log/apt"
cat >"$apt/dpkg-recorder" <<EOF
#!/bin/sh
echo "\$*" >>"$apt/dpkg-calls"
EOF
chmod 755 "$apt/dpkg-recorder"
cat >"$apt/apt.conf" <<EOF
Dir "$apt/";
Dir::State::status "$apt/dpkg/status";
Dir::Bin::dpkg "$apt/dpkg-recorder";
APT::Sandbox::User "root";
EOF
export APT_CONFIG="$apt/apt.conf"
# A stand-in package of every name of the build set.
for name in "${build_set[@]}"; do
    mkdir -p "$work/pkg/$name/DEBIAN"
    printf 'Package: %s\nVersion: 99\nArchitecture: all\nMaintainer: Test <test@test.invalid>\nDescription: stand-in\n' \
        "$name" >"$work/pkg/$name/DEBIAN/control"
    deb="$apt/repo/${name}_99_all.deb"
    dpkg-deb --build "$work/pkg/$name" "$deb" >/dev/null
    printf 'Package: %s\nVersion: 99\nArchitecture: all\nMaintainer: Test <test@test.invalid>\nFilename: ./%s\nSize: %s\nSHA256: %s\nDescription: stand-in\n\n' \
        "$name" "${deb##*/}" "$(stat -c %s "$deb")" "$(sha256sum "$deb" | cut -d ' ' -f 1)" >>"$apt/repo/Packages"
done
echo "deb [trusted=yes] file:$apt/repo ./" >"$apt/etc/apt/sources.list"
chmod -R go+rX "$work"

# The package database with the build set's packages in the states given, NAME=STATE each
# (dpkg's Status field, "absent" for no entry); the others installed.
database() {
    : >"$apt/dpkg/status"
    local name state
    for name in "${build_set[@]}"; do
        state="install ok installed"
        for given in "$@"; do
            if [ "${given%%=*}" = "$name" ]; then state=${given#*=}; fi
        done
        [ "$state" != absent ] || continue
        {
            printf 'Package: %s\nStatus: %s\nArchitecture: all\nVersion: 1\n' "$name" "$state"
            # As man-db is left after an install that another one interrupted.
            case $state in
            *triggers-pending) echo "Triggers-Pending: /usr/share/man" ;;
            *triggers-awaited) echo "Triggers-Awaited: ${build_set[1]}" ;;
            esac
            printf 'Maintainer: Test <test@test.invalid>\nDescription: stand-in\n\n'
        } >>"$apt/dpkg/status"
    done
    : >"$apt/dpkg-calls"
}

# Runs the set-up for the build set as an ordinary user (nobody, when the test runs as root)
# with PATH; its output in $work/out, its status in $status.
as_user() {
    local path=$1
    local run=(env "PATH=$path" "APT_CONFIG=$APT_CONFIG" HOME="$work")
    if [ "$(id -u)" -eq 0 ]; then
        run=(setpriv --reuid=nobody --regid=nogroup --clear-groups "${run[@]}")
    fi
    status=0
    timeout 60 "${run[@]}" bash "$script" build >"$work/out" 2>&1 </dev/null || status=$?
}

# A PATH of the commands the set-up uses, without sudo; with a folder put first.
mkdir "$work/bin"
for tool in bash env awk apt-config apt-get dpkg-query grep id dirname locale stat cat sleep; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
done

states() {
    local a=${build_set[0]} b=${build_set[1]} c=${build_set[2]} d=${build_set[3]}

    # Every state with the package's files unpacked counts as there: nothing is asked of anyone.
    for present in "install ok triggers-pending" "install ok triggers-awaited" \
        "install ok half-configured" "install ok unpacked" "hold ok installed" "deinstall ok installed"; do
        database "$a=$present"
        as_user "$work/bin"
        [ "$status" -eq 0 ] && [ ! -s "$work/out" ] ||
            fail "with $a '$present' the set-up ended with $status: $(cat "$work/out")"
    done

    # Removed with its configuration kept, never installed, and unknown: missing. An ordinary
    # user without sudo is told the one line to run as root, with exactly those packages.
    database "$a=deinstall ok config-files" "$b=absent" "$c=install ok triggers-pending" \
        "$d=purge ok not-installed"
    local line="    apt-get install --no-install-recommends $a $b $d"
    as_user "$work/bin"
    [ "$status" -eq 1 ] || fail "without sudo the set-up ended with $status: $(cat "$work/out")"
    grep -qxF "$line" "$work/out" || fail "without sudo, no line '$line' in: $(cat "$work/out")"
    grep -q 'needs root, and sudo is not installed' "$work/out" || fail "without sudo: $(cat "$work/out")"
    ! grep -q 'not found' "$work/out" || fail "without sudo: $(cat "$work/out")"

    # A sudo that refuses this user (not in the sudoers file) is asked once, without a
    # password prompt, and the same line is printed.
    mkdir "$work/refusing"
    cat >"$work/refusing/sudo" <<EOF
#!/bin/sh
echo "\$*" >>"$work/sudo-calls"
echo "\$(id -un) is not in the sudoers file." >&2
exit 1
EOF
    chmod 755 "$work/refusing/sudo"
    touch "$work/sudo-calls"
    chmod 666 "$work/sudo-calls"
    as_user "$work/refusing:$work/bin"
    [ "$status" -eq 1 ] || fail "with a refusing sudo the set-up ended with $status: $(cat "$work/out")"
    grep -qxF "$line" "$work/out" || fail "with a refusing sudo, no line '$line' in: $(cat "$work/out")"
    grep -q 'needs root, and sudo does not let .* run commands as root' "$work/out" ||
        fail "with a refusing sudo: $(cat "$work/out")"
    [ "$(cat "$work/sudo-calls")" = "-n true" ] || fail "sudo was asked: $(cat "$work/sudo-calls")"
    [ ! -s "$apt/dpkg-calls" ] || fail "dpkg was run: $(cat "$apt/dpkg-calls")"
}

# Until CONDITION (a command) holds, for at most 60 s.
wait_until() {
    for _ in $(seq 600); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    return 1
}

locks() {
    [ "$(id -u)" -eq 0 ] || skip "the set-up calls apt-get itself only as root"
    command -v python3 >/dev/null || skip "no python3 to hold a lock"
    local a=${build_set[0]}
    # For each lock: which file, and what the set-up says while another holds it. The package
    # lists' lock is the one an updater holds while it downloads them, which apt-get update
    # does not wait for; dpkg's are waited for by apt-get install itself.
    local rows=(
        "var/lib/apt/lists/lock|waiting for another package manager (python3, process PID) to release $apt/var/lib/apt/lists/lock"
        "dpkg/lock-frontend|Waiting for cache lock: Could not get lock $apt/dpkg/lock-frontend. It is held by process PID (python3)"
        "dpkg/lock|Waiting for cache lock: Could not get lock $apt/dpkg/lock. It is held by process PID (python3)"
    )
    for row in "${rows[@]}"; do
        local file="$apt/${row%%|*}" said=${row#*|}
        database "$a=absent"
        rm -f "$work/held"
        python3 -c 'import fcntl, sys, time
lock = open(sys.argv[1], "a")
fcntl.lockf(lock, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(600)' "$file" >"$work/held" &
        holder=$!
        wait_until grep -q held "$work/held" || fail "the lock on $file was not taken"
        said=${said//PID/$holder}
        timeout 120 bash "$script" build >"$work/out" 2>&1 </dev/null &
        local setup=$!
        wait_until grep -qF "$said" "$work/out" || {
            kill "$setup" 2>/dev/null || true
            fail "while $file was held, the set-up did not say '$said': $(cat "$work/out")"
        }
        ! grep -q -- '--unpack' "$apt/dpkg-calls" || fail "dpkg was run while $file was held"
        kill "$holder"
        wait "$holder" 2>/dev/null || true
        holder=""
        status=0
        wait "$setup" || status=$?
        [ "$status" -eq 0 ] || fail "after $file was freed the set-up ended with $status: $(cat "$work/out")"
        grep -q -- "--unpack .*/${a}_99_all\.deb" "$apt/dpkg-calls" ||
            fail "after $file was freed $a was not installed: $(cat "$apt/dpkg-calls")"
    done
}

"$group"
echo "install-deps test ($group) passed"
