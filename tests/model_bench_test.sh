#!/usr/bin/env bash
# The model benchmark, briefly, on small models: that it runs and prints its
# tables, the levels of detail against the full model among them, each row
# with its figures (which are reported, never judged), and its last line.
#
# usage: model_bench_test.sh MODEL.SH BUILD-DIR   (as root)
set -uo pipefail
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$1" --build "$2" --rounds 1 --passes 3 --warmup 1 --triangles 20000 --big-triangles 50000 >"$out"
status=$?
cat "$out"
failures=0
n='[0-9]+' x='[0-9]+[.][0-9]+'
# count PATTERN WANTED: the lines like PATTERN, WANTED of them.
count() {
    local found
    found=$(grep -Ec "$1" "$out")
    [ "$found" -eq "$2" ] && echo "ok: $2 lines like '$1'" ||
        { echo "FAIL: $found lines like '$1', not $2"; failures=$((failures + 1)); }
}
count "^\| single process, 250x250 tiles \| $x \| $x \| $x \| 6[.]000 \|" 1
count "^\| $n triangles, --detail 0 \| $x \|  \| $n \| $x \| 1[.]00 \|$" 2
count "^\| $n triangles, --detail 1 \| $x \| >= (60|30) \| $n \| $x \| $x \|$" 2
count "^\| $n triangles, --detail (0|1) \| $x \| (>= 20)? \| $n \| $x \| $x of 2 tiles; $n triangles by $n tiles that cover none \|$" 4
count "^\| [1-6] \|( $n \| $n \| $n \| ($x|inf|-) \|){2}$" 6
count "^\| ($n triangles, )?(250x250|1920x1080) tiles \| [1-9][0-9]* \| $n \| $x % \| $n \|$" 6
count "^\| $n triangles \| $n, $n \| $n, $n \| $x \| $x \| $x \| $x \| $x \|$" 2
count "^\| the (textured tube|cloud) \| $x \| $x \| $x \| $x \| $x \| $n \| $n \| $x \| $x \|$" 2
# Each row's triangles drawn a pass are its multiple of the model's.
wrong=$(grep -E "^\| $n triangles, --detail" "$out" | awk -F '|' '{
    split($2, first, " "); n = first[1]; t = $5; m = $6
    if (t - n * m > n * 0.0006 + 1 || n * m - t > n * 0.0006 + 1) print $0 }')
[ -z "$wrong" ] && echo "ok: the triangles drawn a pass, the model's times the multiple" ||
    { echo "FAIL: the triangles drawn a pass are not the model's times the multiple in: $wrong"; failures=$((failures + 1)); }
# The tiles' covered pixels at either detail are the picture's: the knot
# covers some of the six 1920x1080 tiles, not all (framed on the 8:3 wall,
# less than the middle column), and about as many at either detail (the
# frames are a turn apart).
covered=$(grep -E "^\| [1-6] \|" "$out" | awk -F '|' '{a += $5; b += $9} END {print a, b}')
read -r at0 at1 <<<"$covered"
[ "$at0" -gt 100000 ] && [ "$at1" -gt 100000 ] && [ "$at0" -lt $((2 * 1920 * 1080)) ] &&
    awk -v a="$at0" -v b="$at1" 'BEGIN {exit !(a < 1.1 * b && b < 1.1 * a)}' &&
    echo "ok: the tiles cover $at0 and $at1 pixels at --detail 0 and 1" ||
    { echo "FAIL: the tiles cover $at0 and $at1 pixels at --detail 0 and 1"; failures=$((failures + 1)); }
tail -n 1 "$out" | grep -Eq "^model culled/unculled pass rate at 1920x1080: $x$" && echo "ok: the last line" ||
    { echo "FAIL: the last line is '$(tail -n 1 "$out")'"; failures=$((failures + 1)); }
echo "$failures failed"
[ $status -eq 0 ] && [ $failures -eq 0 ]
