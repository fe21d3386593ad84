#!/usr/bin/env bash
# Checks how scripts/install-deps.sh treats apt's locks, with stand-ins for
# dpkg, apt-get and sudo on PATH: it waits while another package manager holds
# a lock, says so, gives up with advice once the wait is over, and stops at
# once on any other apt-get failure. A wait that is no whole number of seconds
# is refused before anything runs. The stand-ins of date and sleep keep a
# clock of their own, which the script's pauses and apt-get's tries move on,
# so that the limit is checked without waiting for it.
set -uo pipefail
script=${1:?usage: install_deps_lock_test.sh PATH/TO/install-deps.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

real_date=$(command -v date)

# fake_tools LOCKED_CALLS FINAL_STATUS FINAL_MESSAGE MISSING [TRY_SECONDS]
# apt-get reports a held lock for its first LOCKED_CALLS calls, then ends
# with FINAL_STATUS and FINAL_MESSAGE; dpkg reports MISSING (or nothing) as
# not installed. Each apt-get call is logged to $work/calls and takes
# TRY_SECONDS (default 0) of the stand-in clock, which starts at 1000.
fake_tools() {
    rm -rf "$work/bin" "$work/calls" "$work/count"
    mkdir -p "$work/bin"
    echo 1000 >"$work/clock"
    cat >"$work/bin/date" <<FAKE
#!/bin/sh
[ "\$*" = "+%s" ] && exec cat "$work/clock"
exec "$real_date" "\$@"
FAKE
    cat >"$work/bin/sleep" <<FAKE
#!/bin/sh
echo \$((\$(cat "$work/clock") + \$1)) >"$work/clock"
FAKE
    cat >"$work/bin/apt-get" <<FAKE
#!/usr/bin/env bash
echo "\$*" >>"$work/calls"
echo \$((\$(cat "$work/clock") + ${5:-0})) >"$work/clock"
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
# A script that never stops waiting is ended (status 124) instead of
# holding up the test. The limit is wall-clock time, so it leaves room for a
# loaded machine, where each of a run's stand-in processes starts slowly.
expect() {
    local name=$1 want_status=$2 want_calls=$3; shift 3
    local status=0 calls
    PATH="$work/bin:$PATH" timeout 600 bash "$script" >"$work/out" 2>&1 || status=$?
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

# clock_ended NAME SECONDS: the script's run took SECONDS of the stand-in clock.
clock_ended() {
    local took=$(($(cat "$work/clock") - 1000))
    [ "$took" -eq "$2" ] || { echo "$1: ended after $took s, expected $2"; failures=$((failures + 1)); }
}

for wait in 10s 10m 1.5 -1 abc 1e3 "10 " " "; do
    fake_tools 1000 0 "" ccache
    RUVEL_APT_LOCK_WAIT=$wait expect "a wait of '$wait'" 2 0 \
        "RUVEL_APT_LOCK_WAIT must be a whole number of seconds, not '$wait'" '!Installing' '!integer expression'
done
fake_tools 1000 0 "" ccache
RUVEL_APT_LOCK_WAIT=1000000000 expect "a wait too long" 2 0 \
    "RUVEL_APT_LOCK_WAIT takes at most 999999999 seconds, not '1000000000'"

# Tries that take no time: at 0, 5 and 10 s; a leading zero is no octal.
fake_tools 1000 0 "" ccache
RUVEL_APT_LOCK_WAIT=010 expect "quick tries, 10 s" 100 3 'still holds apt.s lock after 10 s'
clock_ended "quick tries, 10 s" 10

# Tries of 4 s each: at 0 and 6 s (the pause cut short so that the second
# ends at 10 s), and no third, which would end after the limit.
fake_tools 1000 0 "" ccache 4
RUVEL_APT_LOCK_WAIT=10 expect "slow tries, 10 s" 100 2 'still holds apt.s lock after 10 s'
clock_ended "slow tries, 10 s" 10

# Tries longer than the wait: the first is the last.
fake_tools 1000 0 "" ccache 12
RUVEL_APT_LOCK_WAIT=10 expect "a try longer than the wait" 100 1 'still holds apt.s lock after 12 s'
clock_ended "a try longer than the wait" 12

# A long wait says so when it begins and once a minute.
fake_tools 1000 0 "" ccache
RUVEL_APT_LOCK_WAIT=130 expect "a long wait" 100 27 '\(held by process 4242 \(apt-get\), 0 of 130 s\)' \
    '60 of 130 s' '120 of 130 s' '!5 of 130 s' 'still holds apt.s lock after 130 s'
clock_ended "a long wait" 130

exit "$failures"
