#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages the build needs that are missing:
# the compilers and libraries of the normal build, and clang 14 with its
# sanitizer and libFuzzer runtimes (the test build and the fuzz targets), and
# lld, which links the large test binaries fast.
#
# When another package manager holds apt's locks (an unattended upgrade on a
# fresh machine, or a second install started at the same time), apt-get gives
# up at once; this script waits for the lock instead, for up to
# RUVEL_APT_LOCK_WAIT seconds (a whole number, default 600), saying that it
# waits.
set -euo pipefail
packages=(build-essential cmake ninja-build ccache libboost-dev libcli11-dev flex bison
          libz3-dev libeigen3-dev nlohmann-json3-dev libfplus-dev libgtest-dev
          libbenchmark-dev python3-dev swig clang-14 libclang-rt-14-dev lld)
lock_wait=${RUVEL_APT_LOCK_WAIT:-600}
retry_every=5
if ! [[ $lock_wait =~ ^[0-9]+$ ]]; then
    echo "install-deps: RUVEL_APT_LOCK_WAIT must be a whole number of seconds, not '${lock_wait}'" >&2
    exit 2
fi
if [ "${#lock_wait}" -gt 9 ]; then
    echo "install-deps: RUVEL_APT_LOCK_WAIT takes at most 999999999 seconds, not '${lock_wait}'" >&2
    exit 2
fi
lock_wait=$((10#$lock_wait))

# Runs an apt-get command, again and again while it fails only because another
# process holds one of apt's or dpkg's locks, until lock_wait seconds have gone.
# The time of each try counts: another try is made only when it would end
# within the limit, were it to last as long as the one before. Any other
# failure stops at once with apt-get's own messages and status.
apt_waiting_for_lock() {
    local errors status started tried_at now waited took left pause next_report=0
    errors=$(mktemp)
    started=$(date +%s)
    while :; do
        tried_at=$(date +%s)
        status=0
        "$@" 2>"$errors" || status=$?
        if [ "$status" -eq 0 ] || ! grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$errors"; then
            cat "$errors" >&2
            rm -f "$errors"
            return "$status"
        fi
        now=$(date +%s)
        waited=$((now - started))
        took=$((now - tried_at))
        left=$((lock_wait - waited - took))
        if [ "$left" -le 0 ]; then
            cat "$errors" >&2
            rm -f "$errors"
            echo "install-deps: another package manager still holds apt's lock after ${waited} s" \
                 "(RUVEL_APT_LOCK_WAIT=${lock_wait})." >&2
            echo "install-deps: let it finish (ps -C apt-get,apt,dpkg,unattended-upgr -o pid,etime,args shows it;" \
                 "an unattended upgrade on a fresh machine can take several minutes), then run this command again." >&2
            return "$status"
        fi
        if [ "$waited" -ge "$next_report" ]; then
            echo "install-deps: waiting for another package manager to release apt's lock" \
                 "($(grep -m1 -oE 'held by process [0-9]+( \([^)]*\))?' "$errors" || echo 'held')," \
                 "${waited} of ${lock_wait} s)" >&2
            next_report=$((waited - waited % 60 + 60))
        fi
        pause=$((left < retry_every ? left : retry_every))
        sleep "$pause"
    done
}

missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    apt_waiting_for_lock "${sudo_cmd[@]}" apt-get update -qq
    apt_waiting_for_lock "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
