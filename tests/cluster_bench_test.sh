#!/usr/bin/env bash
# The cluster benchmark, briefly, in each of its modes: that it runs and
# prints its lines (its figures are reported, never judged).
#
# usage: cluster_bench_test.sh CLUSTER.SH BUILD-DIR   (as root)
set -uo pipefail
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$1" --build "$2" --rounds 1 --passes 5 --warmup 2 --delays 0 --keys 4 --triangles 20000 --walls 6 --big 6 >"$out"
status=$?
cat "$out"
failures=0
# Every pipe in these is a table's.
for line in '^\| passes per second, 1920x1080 tiles \| [0-9.]+ \|' '^key latency in passes: median [0-9]' \
    '^\| hosts with their own cores \|' '^one host alone on its [0-9]+ cores' '^\| the model \([0-9]+ triangles\), culled' \
    '^\| 6 \(3x2\) \| [0-9.]+ \| [0-9.]+ \| [0-9.]+ \|' '^\| 1 ms each way \| [0-9.]+ \| [0-9.]+ \| [0-9.]+ ms \|' \
    "^\| tile 4's process killed \|.*\| yes: " "^\| host 5's X server ended \|.*\| yes: " "^\| host 3's link down \|.*\| yes: " \
    '^cluster/single pass rate at 1920x1080: [0-9]+[.][0-9]+$'; do
    grep -Eq "$line" "$out" && echo "ok: a line like '$line'" || { echo "FAIL: no line like '$line'"; failures=$((failures + 1)); }
done
echo "$failures failed"
[ $status -eq 0 ] && [ $failures -eq 0 ]
