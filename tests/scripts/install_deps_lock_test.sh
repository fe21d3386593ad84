#!/usr/bin/env bash
# Checks how scripts/install-deps.sh treats apt's locks, with stand-ins for
# dpkg, apt-get and sudo on PATH: it waits while another package manager holds
# a lock, says so, gives up with advice once the wait is over, and stops at
# once on any other apt-get failure.
set -uo pipefail
script=${1:?usage: install_deps_lock_test.sh PATH/TO/install-deps.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# fake_tools LOCKED_CALLS FINAL_STATUS FINAL_MESSAGE MISSING
# apt-get reports a held lock for its first LOCKED_CALLS calls, then ends
# with FINAL_STATUS and FINAL_MESSAGE; dpkg reports MISSING (or nothing) as
# not installed. Each apt-get call is logged to $work/calls.
fake_tools() {
    rm -rf "$work/bin" "$work/calls" "$work/count"
    mkdir -p "$work/bin"
    cat >"$work/bin/apt-get" <<FAKE
#!/usr/bin/env bash
echo "\$*" >>"$work/calls"
n=\$(cat "$work/count" 2>/dev/null || echo 0); echo \$((n + 1)) >"$work/count"
if [ "\$n" -lt $1 ]; then
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
    exit 100
fi
[ -n "$3" ] && echo "$3" >&2
exit $2
FAKE
    cat >"$work/bin/dpkg" <<FAKE
#!/bin/sh
[ "\$2" = "$4" ] && exit 1
exit 0
FAKE
    printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
    chmod +x "$work/bin/"*
}

# expect NAME EXPECTED_STATUS EXPECTED_CALLS PATTERN... : runs the script and
# checks its status, the number of apt-get calls and that each PATTERN
# (a grep -E expression, or !PATTERN for one that must not appear) matches.
expect() {
    local name=$1 want_status=$2 want_calls=$3; shift 3
    local status=0 calls
    PATH="$work/bin:$PATH" bash "$script" >"$work/out" 2>&1 || status=$?
    calls=0
    [ -f "$work/calls" ] && calls=$(wc -l <"$work/calls")
    local ok=1
    [ "$status" -eq "$want_status" ] || { echo "$name: status $status, expected $want_status"; ok=0; }
    [ "$calls" -eq "$want_calls" ] || { echo "$name: $calls apt-get calls, expected $want_calls"; ok=0; }
    for pattern in "$@"; do
        if [[ $pattern == !* ]]; then
            grep -qE -- "${pattern#!}" "$work/out" && { echo "$name: output has '${pattern#!}'"; ok=0; }
        else
            grep -qE -- "$pattern" "$work/out" || { echo "$name: output lacks '$pattern'"; ok=0; }
        fi
    done
    if [ "$ok" -eq 0 ]; then
        echo "--- output of $name:"; cat "$work/out"; echo "--- apt-get calls:"; cat "$work/calls" 2>/dev/null
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

fake_tools 0 0 "" ""
expect "nothing missing" 0 0 '!Installing'

fake_tools 2 0 "" ccache
RUVEL_APT_LOCK_WAIT=60 expect "lock released while waiting" 0 4 \
    'Installing: ccache' 'waiting for another package manager to release apt.s lock \(held by process 4242 \(apt-get\)' \
    '!still holds'
grep -q 'install -y -qq ccache' "$work/calls" || { echo "lock released while waiting: ccache not installed"; failures=$((failures + 1)); }

fake_tools 1000 0 "" ccache
RUVEL_APT_LOCK_WAIT=0 expect "lock still held when the wait ends" 100 1 \
    'Could not get lock' 'still holds apt.s lock after 0 s' 'then run this command again'

fake_tools 0 100 "E: Unable to locate package ccache" ccache
RUVEL_APT_LOCK_WAIT=60 expect "other failure stops at once" 100 1 \
    'Unable to locate package ccache' '!waiting for another'

exit "$failures"
