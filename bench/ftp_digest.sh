#!/bin/sh
# Prints, per competition instance the forward planner solves within its CPU
# time, the expanded and made states and a digest of the plan (exact times),
# so that two builds can be checked to search alike:
#   bench/ftp_digest.sh build/release > before.txt
#   bench/ftp_digest.sh ../other/build/release > after.txt && diff before.txt after.txt
# The lines of instances stopped by their time say "unsolved". Extra arguments
# go to ftp_bench (for example --benchmark_filter=satellite).
# RUVEL_FTP_BENCH_SECONDS (CPU seconds per instance, 60 by default) applies.
set -eu
build=${1:?usage: ftp_digest.sh BUILD_DIR [ftp_bench arguments]}
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
RUVEL_FTP_BENCH_DIGEST="$out" "$build/ftp_bench" "$@" > /dev/null 2>&1 || true
cat "$out"
