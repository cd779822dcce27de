#!/usr/bin/env bash
# The wall showing a large model, made here: a torus knot's tube of about a
# million triangles with a colour per vertex, as binary PLY. At 250x250 and
# 1920x1080 tiles: the load time and the importer's part of it; passes per
# second and the triangles drawn per pass by the six tiles together, as a
# multiple of the model's, with each tile culling the chunks outside its
# frustum and with every tile drawing the whole model; the same for six
# processes; the bytes the model holds per triangle and peak resident memory;
# the turntable's degrees per second, by the clock at either pass rate.
# Prints a table; the last line is "model culled/unculled pass rate at 1920x1080: R".
#
# usage: model.sh [--build DIR] [--rounds N] [--passes N] [--warmup N] [--triangles N]
#        (as root for the six processes, no display needed)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

build=$root/build rounds=3 passes=30 warmup=5 triangles=1000000
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(cd "$2" && pwd) ;;
    --rounds) rounds=$2 ;;
    --passes) passes=$2 ;;
    --warmup) warmup=$2 ;;
    --triangles) triangles=$2 ;;
    *) echo "model.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
CLUSTER_PROGRAM=$build/tilewall_cluster_bench

work=$(mktemp -d -t tilewall-model-bench.XXXXXX)
servers=()
finish() {
    for s in "${servers[@]}"; do kill "$s" 2>/dev/null || true; done
    rm -rf "$work"
}
trap finish EXIT
. "$here/bench_lib.sh"

model=$work/knot.ply
"$build/tilewall_make_model" "$model" "$triangles"
screen big 5760x2160
for r in 1 2 3 4 5 6; do screen tile$r 1920x1080; done

for size in 250x250 1920x1080; do
    DISPLAY=$(cat "$work/big") "$build/tilewall_model_bench" "$model" --size "$size" --rounds "$rounds" \
        --passes "$passes" --warmup "$warmup" | tee -a "$work/lines" | grep '^model' >"$work/single-$size"
    for cull in yes no; do
        flag=()
        [ $cull = no ] && flag=(--no-cull)
        cluster_run --size "$size" --passes "$passes" --warmup "$warmup" "${flag[@]}" --model "$model" |
            tee -a "$work/lines" | grep 'passes=' >"$work/six-$size-$cull"
    done
done

grep -m 1 '^renderer:' "$work/lines"
s=$(cat "$work/single-250x250")
echo "machine: $(nproc) cores; a model of $(echo "$s" | field triangles) triangles ($(du -m "$model" | cut -f 1) MB of binary PLY); medians of $rounds rounds of $passes passes"
echo "load: $(echo "$s" | field load_ms) ms from start to the first complete wall, $(echo "$s" | field import_ms) ms of it the importer; the model holds $(echo "$s" | field bytes_per_triangle) bytes per triangle"
echo
echo "| | passes per second, culled | triangles drawn per pass / the model's | passes per second, every tile draws all | drawn / the model's | peak resident memory |"
echo "|---|---|---|---|---|---|"
for size in 250x250 1920x1080; do
    s=$(cat "$work/single-$size") c=$(cat "$work/six-$size-yes") n=$(cat "$work/six-$size-no")
    echo "| single process, $size tiles | $(echo "$s" | field culled_passes_per_s) | $(echo "$s" | field culled_drawn) | $(echo "$s" | field unculled_passes_per_s) | $(echo "$s" | field unculled_drawn) | $(echo "$s" | field rss_mib) MiB |"
    echo "| six processes, $size tiles | $(echo "$c" | field passes_per_s) | $(echo "$c" | field model_drawn) | $(echo "$n" | field passes_per_s) | $(echo "$n" | field model_drawn) | $(echo "$c" | field rss_max_mib) MiB each at most |"
done
echo
echo "the turntable at --spin 20, as fast as the passes come: $(field spin_deg_per_s <"$work/single-250x250") degrees per second at 250x250, $(field spin_deg_per_s <"$work/single-1920x1080") at 1920x1080"
s=$(cat "$work/single-1920x1080")
echo "model culled/unculled pass rate at 1920x1080: $(awk -v a="$(echo "$s" | field culled_passes_per_s)" -v b="$(echo "$s" | field unculled_passes_per_s)" 'BEGIN {printf "%.2f", a / b}')"
