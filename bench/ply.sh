#!/usr/bin/env bash
# ply.sh [--build DIR] [--triangles N,...]: a big PLY's first load in the
# single process, read by our own streaming reader against the general
# library (TILEWALL_TEST_GENERAL_PLY=1): the time to the first picture
# (--snapshot of pass 0) and the peak of the memory that the wall and its
# importer hold together, sampled from outside every 20 ms (the sum of both
# processes' resident sets), with each one's own peak (VmHWM) as it ends.
# The models are tilewall_make_model's tube, a colour a vertex, binary PLY.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
sizes=1000000,10000000,20000000
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --triangles) sizes=$2; shift 2 ;;
    *) echo "usage: ply.sh [--build DIR] [--triangles N,...]" >&2; exit 2 ;;
    esac
done
work=$(mktemp -d -t tilewall-ply.XXXXXX)
servers=()
trap 'kill "${servers[@]}" 2>/dev/null; rm -rf "$work"' EXIT
. "$root/bench/bench_lib.sh"
screen wall 800x600

# load ENV PLY: "SECONDS PEAK-MIB WALL-HWM-MIB IMPORTER-HWM-MIB" of one load.
load() {
    local start end peak=0 wall_hwm=0 importer_hwm=0 pid kids sum p rss hwm
    start=$(date +%s.%N)
    env $1 XDG_CACHE_HOME="$work/cache" DISPLAY="$(cat "$work/wall")" "$build/tilewall" --model "$2" \
        --no-cache --tile-size 120x100 --snapshot "$work/shot.png" >/dev/null 2>"$work/err" &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        kids=$(pgrep -P "$pid" || true)
        sum=0
        for p in $pid $kids; do
            rss=$(awk '/^VmRSS/ {print $2}' "/proc/$p/status" 2>/dev/null || true)
            hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$p/status" 2>/dev/null || true)
            sum=$((sum + ${rss:-0}))
            if [ "$p" = "$pid" ]; then
                [ "${hwm:-0}" -gt "$wall_hwm" ] && wall_hwm=$hwm
            else
                [ "${hwm:-0}" -gt "$importer_hwm" ] && importer_hwm=$hwm
            fi
        done
        [ "$sum" -gt "$peak" ] && peak=$sum
        sleep 0.02
    done
    wait "$pid" || { echo "ply.sh: the load failed: $(cat "$work/err")" >&2; exit 1; }
    end=$(date +%s.%N)
    echo "$(awk "BEGIN {print $end - $start}") $((peak / 1024)) $((wall_hwm / 1024)) $((importer_hwm / 1024))"
}

printf '| triangles | reader | first picture | peak, both | the wall | the importer | bytes a triangle |\n|---|---|---|---|---|---|---|\n'
for n in ${sizes//,/ }; do
    "$build/tilewall_make_model" "$work/model.ply" "$n" >/dev/null
    for reader in ours library; do
        envs=TILEWALL_TEST_GENERAL_PLY=
        [ $reader = library ] && envs=TILEWALL_TEST_GENERAL_PLY=1
        read -r seconds peak wall importer <<<"$(load "$envs" "$work/model.ply")"
        printf '| %s | %s | %.1f s | %s MiB | %s MiB | %s MiB | %s |\n' "$n" "$reader" "$seconds" "$peak" "$wall" \
            "$importer" "$((peak * 1048576 / n))"
    done
    rm -f "$work/model.ply"
done
