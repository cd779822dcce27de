#!/usr/bin/env bash
# The six-process wall against the single process, side by side in one run:
#   - pixels: the single process with its six windows made WxH on one virtual
#     screen that holds them, against six processes with one WxH window each,
#     each on a virtual screen of its own (as six hosts have six X servers);
#     at 250x250 and 1920x1080, in alternating rounds, medians;
#   - the swap lock's cost: the six processes with and without it;
#   - the network: six hosts made of network namespaces (as in the cluster
#     tests), every host's link delayed by d ms each way, 250x250 tiles;
#   - a key's latency in passes, six processes on one display;
#   - peak resident memory per process and for the whole wall.
# Prints a table; the last line is "cluster/single pass rate at 1920x1080: R".
#
# usage: cluster.sh [--build DIR] [--rounds N] [--passes N] [--warmup N]
#                   [--delays "0 1 5"] [--keys N]       (as root, no display needed)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

build=$root/build rounds=5 passes=200 warmup=20 delays="0 1 5" keys=100
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(cd "$2" && pwd) ;;
    --rounds) rounds=$2 ;;
    --passes) passes=$2 ;;
    --warmup) warmup=$2 ;;
    --delays) delays=$2 ;;
    --keys) keys=$2 ;;
    *) echo "cluster.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
single=$build/tilewall_size_bench
cluster=$build/tilewall_cluster_bench
CLUSTER_PROGRAM=$cluster
latency=$build/tilewall_key_latency_bench
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
# Built with the sanitizers: no leak check, which Open MPI's unloaded
# components defeat (see tests/cluster_test.sh).
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0
if [ "$(id -u)" -ne 0 ]; then
    echo "cluster.sh: run it as root: it makes network namespaces for its six hosts" >&2
    exit 1
fi

work=$(mktemp -d -t tilewall-cluster-bench.XXXXXX)
. "$here/bench_lib.sh"
servers=()
finish() {
    [ "$(type -t hosts_teardown)" = function ] && hosts_teardown
    for s in "${servers[@]}"; do kill "$s" 2>/dev/null || true; done
    rm -rf "$work"
}
trap finish EXIT


screen big 5760x2160
for r in 1 2 3 4 5 6; do screen tile$r 1920x1080; done

# --- pixels and the lock ---------------------------------------------------------
for size in 250x250 1920x1080; do
    : >"$work/single-$size" && : >"$work/lock-$size" && : >"$work/nolock-$size"
    for _ in $(seq 1 "$rounds"); do
        DISPLAY=$(cat "$work/big") "$single" --size "$size" --rounds 1 --passes "$passes" --warmup "$warmup" |
            tee -a "$work/lines" | field passes_per_s >>"$work/single-$size"
        cluster_run --size "$size" --passes "$passes" --warmup "$warmup" | tee -a "$work/lines" |
            field passes_per_s >>"$work/lock-$size"
        cluster_run --size "$size" --passes "$passes" --warmup "$warmup" --no-lock | tee -a "$work/lines" |
            field passes_per_s >>"$work/nolock-$size"
    done
done
for s in "${servers[@]}"; do kill "$s" 2>/dev/null || true; done
servers=()

# --- the network -------------------------------------------------------------------
. "$root/scripts/hosts.sh"
for d in $delays; do
    hosts_make "$work" 250x250
    for n in 1 2 3 4 5 6; do hosts_delay $n "$d"; done
    : >"$work/net-$d"
    for _ in $(seq 1 "$rounds"); do
        TILEWALL_CLUSTER=$cluster hosts_launch "$root/scripts/wall" --bind-to none -- --passes "$passes" --warmup "$warmup" |
            tee -a "$work/lines" | field passes_per_s >>"$work/net-$d"
    done
    hosts_teardown
done

# --- a key's latency -------------------------------------------------------------
screen keys 1024x768
export DISPLAY
DISPLAY=$(cat "$work/keys")
mpirun -n 6 --oversubscribe --bind-to none "$latency" >"$work/latency" &
launcher=$!
for _ in $(seq 1 600); do
    [ "$(xdotool search --name '^VEQ - Janela [1-6]$' 2>/dev/null | wc -l)" -eq 6 ] && break
    sleep 0.1
done
tile2=$(xdotool search --name '^VEQ - Janela 2$')
xdotool windowfocus --sync "$tile2"
for k in $(seq 1 "$keys"); do
    [ $((k % 2)) = 1 ] && key=a || key=s
    xdotool key "$key"
    sleep 0.05
done
xdotool key Escape
wait "$launcher"

# --- the table ---------------------------------------------------------------------
grep -m 1 '^renderer:' "$work/lines"
echo "machine: $(nproc) cores; $rounds rounds of $passes passes after $warmup, medians"
m() { median <"$work/$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo
echo "| | single process | six processes | six/single | six without the lock | the lock's share of the pass |"
echo "|---|---|---|---|---|---|"
for size in 250x250 1920x1080; do
    s=$(m single-$size) l=$(m lock-$size) n=$(m nolock-$size)
    echo "| passes per second, $size tiles | $s | $l | $(ratio "$l" "$s") | $n | $(awk -v l="$l" -v n="$n" 'BEGIN {printf "%.1f%%", 100 * (1 - l / n)}') |"
done
for lock in yes no; do
    echo "where a pass's time goes at 1920x1080, lock=$lock (ms, mean of the tiles, last round): $(grep "size=1920x1080 lock=$lock ms per pass" "$work/lines" | tail -n 1 | sed 's/.*tiles: //')"
done
echo
echo "| delay each way on every host's link | passes per second, 250x250 | time per pass | network cost per pass, in round trips: (t(d) - t(0)) / 2d |"
echo "|---|---|---|---|"
base=
for d in $delays; do
    rate=$(m net-$d)
    t=$(awk -v r="$rate" 'BEGIN {printf "%.3f", 1000 / r}')
    [ -z "$base" ] && base=$t
    cost=$(awk -v t="$t" -v b="$base" -v d="$d" 'BEGIN {if (d > 0) printf "%.2f", (t - b) / (2 * d); else print "-"}')
    echo "| $d ms | $rate | $t ms | $cost |"
done
echo
grep "^key latency" "$work/latency"
rss=$(grep 'size=1920x1080 lock=yes passes=' "$work/lines" | tail -n 1)
echo "peak resident memory at 1920x1080: single process $(grep 'single size=1920x1080' "$work/lines" | tail -n 1 | field rss_mib) MiB; six processes $(echo "$rss" | field rss_max_mib) MiB each at most, $(echo "$rss" | field rss_total_mib) MiB in all"
echo "cluster/single pass rate at 1920x1080: $(ratio "$(m lock-1920x1080)" "$(m single-1920x1080)")"
