#!/usr/bin/env bash
# Stereo against mono on the wall of six 1920x1080 screens, as a room: the
# flat 3x2 wall that `tilewall --print-room --grid 3x2 --tile-size 1920x1080`
# writes, the model of --big-triangles triangles (10,000,000) placed in it
# at (0, 0, -10), its box's diagonal 12 (the wall's field is 90 degrees
# each way from the origin, so it fills most of the wall's height), with the
# levels of detail (--detail D, 1). Six processes (tilewall_cluster_bench),
# each with an X server of its own: passes per second with --stereo off,
# anaglyph and side-by-side, the modes taking turns within each of --rounds
# rounds (a run of each mode a round, the load not timed); the medians, and
# each mode's rate over off's of the same round (the median of those).
# Beside them, the triangles all the tiles draw a pass, as a multiple of the
# model's, and where the pass's time goes (build, finish, wait, swap, ms).
# Figures, with the goal beside them, never judged.
# The last line is "stereo/mono pass rate on six 1920x1080 screens:
# anaglyph A, side-by-side S".
#
# usage: stereo.sh [--build DIR] [--rounds N] [--passes N] [--warmup N] [--big-triangles N] [--detail D]
#        (as root for Open MPI, no display needed)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

build=$root/build rounds=3 passes=60 warmup=10 big=10000000 detail=1
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(cd "$2" && pwd) ;;
    --rounds) rounds=$2 ;;
    --passes) passes=$2 ;;
    --warmup) warmup=$2 ;;
    --big-triangles) big=$2 ;;
    --detail) detail=$2 ;;
    *) echo "stereo.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
CLUSTER_PROGRAM=$build/tilewall_cluster_bench

work=$(mktemp -d -t tilewall-stereo-bench.XXXXXX)
servers=()
finish() {
    for s in "${servers[@]}"; do kill "$s" 2>/dev/null || true; done
    rm -rf "$work"
}
trap finish EXIT
. "$here/bench_lib.sh"

"$build/tilewall_make_model" "$work/big.ply" "$big" >/dev/null
# The flat wall as a room, the model placed where the flat wall frames it.
"$build/tilewall" --print-room --grid 3x2 --tile-size 1920x1080 |
    sed 's/"model": {[^}]*}/"model": {"centre": [0, 0, -10], "size": 12}/' >"$work/room.json"
grep -q '"model": {"centre": \[0, 0, -10\], "size": 12}' "$work/room.json" ||
    { echo "stereo.sh: the printed room has no model's place to set: $(tail -c 200 "$work/room.json")" >&2; exit 1; }
for r in 1 2 3 4 5 6; do screen tile$r 1920x1080; done

modes=(off anaglyph side-by-side)
for ((round = 1; round <= rounds; round++)); do
    for mode in "${modes[@]}"; do
        cluster_run --size 1920x1080 --passes "$passes" --warmup "$warmup" --detail "$detail" \
            --room "$work/room.json" --stereo "$mode" --model "$work/big.ply" |
            tee -a "$work/lines" | grep '^cluster size=' >"$work/$mode-$round"
    done
done

grep -m 1 '^renderer:' "$work/lines" || true
echo "machine: $(nproc) cores; a model of $big triangles ($(du -m "$work/big.ply" | cut -f 1) MB of binary PLY), --detail $detail; medians of $rounds rounds of $passes passes after $warmup"
echo
echo "| six processes, 1920x1080 screens of a room | passes per second | / off's (goal >= 0.55) | triangles drawn per pass, all tiles / the model's | build, ms | finish | wait | swap |"
echo "|---|---|---|---|---|---|---|---|"
# phase NAME <LINES: the figure after NAME in the line of where the time went.
phase() { grep 'ms per pass' | grep -oE "$1 [0-9.]+" | cut -d ' ' -f 2; }
for mode in "${modes[@]}"; do
    rates=() shares=() drawn=() phases=()
    for ((round = 1; round <= rounds; round++)); do
        l=$(cat "$work/$mode-$round") o=$(cat "$work/off-$round")
        echo "$(grep passes= <<<"$l" | field passes_per_s)" >>"$work/$mode-rates"
        awk -v a="$(grep passes= <<<"$l" | field passes_per_s)" -v b="$(grep passes= <<<"$o" | field passes_per_s)" \
            'BEGIN {printf "%.3f\n", a / b}' >>"$work/$mode-shares"
        grep passes= <<<"$l" | field model_drawn >>"$work/$mode-drawn"
        for p in build finish wait swap; do phase $p <<<"$l" >>"$work/$mode-$p"; done
    done
    echo "| --stereo $mode | $(median <"$work/$mode-rates") | $(median <"$work/$mode-shares") | $(median <"$work/$mode-drawn") | $(median <"$work/$mode-build") | $(median <"$work/$mode-finish") | $(median <"$work/$mode-wait") | $(median <"$work/$mode-swap") |"
done
echo
echo "each round's passes per second, off anaglyph side-by-side: $(for ((round = 1; round <= rounds; round++)); do
    for mode in "${modes[@]}"; do grep passes= "$work/$mode-$round" | field passes_per_s; done | xargs; done | paste -sd ';' | sed 's/;/; /g')"
echo "stereo/mono pass rate on six 1920x1080 screens: anaglyph $(median <"$work/anaglyph-shares"), side-by-side $(median <"$work/side-by-side-shares")"
