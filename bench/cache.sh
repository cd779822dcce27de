#!/usr/bin/env bash
# The cache of prepared models: for torus knots of each size (binary PLY,
# made here), the first load and the reopen to the first picture (tilewall
# --snapshot, the default wall of six 250x250 tiles, levels of detail at 1
# pixel), single process and six processes, each the median of --rounds
# runs; the first load with an empty cache folder (and so with the cache's
# writing), the reopen from the cache; peak resident memory of the single
# process's both; the cache file's bytes per triangle. Figures, never judged.
#
# usage: cache.sh [--build DIR] [--rounds N] [--triangles N,N...]
#        (as root for the six processes; needs Xvfb)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

build=$root/build rounds=3 sizes=1000000,10000000
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(cd "$2" && pwd) ;;
    --rounds) rounds=$2 ;;
    --triangles) sizes=$2 ;;
    *) echo "cache.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
work=$(mktemp -d -t tilewall-cache-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 TILEWALL_CLUSTER=$build/tilewall_cluster

# timed PROGRAM CACHE-DIR FILE: the run's seconds and peak resident KiB (of
# the single process; of mpirun's for six, which is not the wall's).
timed() {
    local program=$1 cache=$2 file=$3 command
    if [ "$program" = single ]; then
        command=("$build/tilewall" --model "$file")
    else
        command=("$root/scripts/wall" -- --model "$file")
    fi
    /usr/bin/time -f "%e %M" -o "$work/time" "$root/scripts/with-xvfb" "${command[@]}" --cache "$cache" \
        --snapshot "$work/s.png" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    cat "$work/time"
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

printf '| Triangles | Program | First load | Reopen | Reopen / first | Peak, first | Peak, reopen | Cache file | Bytes per triangle |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
for n in ${sizes//,/ }; do
    "$build/tilewall_make_model" "$work/knot.ply" "$n" >/dev/null
    for program in single six; do
        : >"$work/first" && : >"$work/again"
        for ((r = 0; r < rounds; r++)); do
            rm -rf "$work/cache"
            timed $program "$work/cache" "$work/knot.ply" >>"$work/first"
            timed $program "$work/cache" "$work/knot.ply" >>"$work/again"
        done
        first=$(cut -d' ' -f1 "$work/first" | median) again=$(cut -d' ' -f1 "$work/again" | median)
        size=$(stat -c %s "$work"/cache/*.twcache)
        peak() { [ $program = single ] && echo "$(($(cut -d' ' -f2 "$1" | median) / 1024)) MiB" || echo "-"; }
        printf '| %s | %s | %.2f s | %.2f s | %.2f | %s | %s | %s MiB | %.0f |\n' "$n" \
            "$([ $program = single ] && echo "single" || echo "six processes")" "$first" "$again" \
            "$(echo "$again / $first" | bc -l)" "$(peak "$work/first")" "$(peak "$work/again")" \
            "$((size >> 20))" "$(echo "$size / $n" | bc -l)"
    done
done
