#!/usr/bin/env bash
# Runs a test program under valgrind's memcheck: it must make no invalid read
# or write and use no uninitialised value anywhere, and no block definitely
# lost may have been allocated by the wall's own code (the toolkit's, Mesa's
# and X's own leaks, made on the wall's behalf, are listed but allowed).
#
# usage: memcheck_test.sh PROGRAM [ARGS...]   (on the display in DISPLAY)
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/.." && pwd)
log=$(mktemp -t tilewall-memcheck.XXXXXX)
trap 'rm -f "$log"' EXIT

# One rasteriser thread: the same work, far faster under valgrind.
LP_NUM_THREADS=0 valgrind --error-exitcode=9 --errors-for-leak-kinds=none --leak-check=full \
    --show-leak-kinds=definite --num-callers=40 --suppressions="$here/valgrind.supp" \
    --log-file="$log" "$@"
status=$?

grep -E 'ERROR SUMMARY|definitely lost:' "$log"
if [ "$status" -ne 0 ]; then
    echo "FAIL: status $status; memcheck's report:"
    grep -v '^==[0-9]*== *$' "$log" | head -n 80
    exit 1
fi

# A leak is ours when the frame right below the allocator is in one of our
# sources (memcheck names them without their folder).
sources=$(cd "$project" && ls */*.cpp | grep -v -e ^tests/ -e ^bench/ -e ^build | xargs -n1 basename)
ours=$(awk -v sources="$sources" '
    BEGIN {n = split(sources, list, "\n"); for (i = 1; i <= n; i++) mine["(" list[i]] = 1}
    /definitely lost in loss record/ {record = $0; next}
    record && / by 0x/ {
        for (s in mine) if (index($0, s ":")) {print record; print; break}
        record = ""
    }' "$log")
if [ -n "$ours" ]; then
    echo "FAIL: blocks lost by the wall's own code:"
    echo "$ours"
    exit 1
fi
echo "ok: no memory error, and no block lost by the wall's own code"
