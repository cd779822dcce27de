#!/usr/bin/env bash
# The six-process wall against the single process, side by side in one run:
#   - pixels: the single process with its six windows made WxH on one virtual
#     screen that holds them, against six processes with one WxH window each,
#     each on a virtual screen of its own (as six hosts have six X servers);
#     at 250x250 and 1920x1080, in alternating rounds, medians;
#   - the swap lock's cost: the six processes with and without it;
#   - the network: six hosts made of network namespaces (as in the cluster
#     tests), every host's link delayed by d ms each way, 250x250 tiles;
#   - a key's latency in passes, six processes on one display, and a drag's:
#     the left button held in tile 2's window, --steps steps of the pointer;
#   - peak resident memory per process and for the whole wall;
#   - hosts with cores of their own: six hosts, each X server and tile
#     process on --cores cores of its own (taskset), against the single
#     process with its X server on as many, at 1920x1080 and 250x250, with
#     and without the lock; then the model of the model benchmark
#     (--triangles) the same way, culled;
#   - with --walls "6 12 24 48 72": walls of that many hosts on this machine,
#     64x64 tiles: passes per second with the reports exchanged straight to
#     every tile and through MPI's allgather, without the lock, its share,
#     messages per pass per process, a key's and a drag step's time to every
#     tile, memory per process; 24 hosts with 1 ms on every link; a killed
#     tile, an X server gone and a host cut off at 24 hosts (--big N: at N
#     hosts instead).
# Prints tables; the last line is "cluster/single pass rate at 1920x1080: R".
# With --only latency: only the keys and the drag, on the six processes and on
# the walls of --walls, and their lines.
#
# usage: cluster.sh [--build DIR] [--rounds N] [--passes N] [--warmup N]
#                   [--delays "0 1 5"] [--keys N] [--steps N] [--cores N] [--triangles N]
#                   [--walls "6 12 24 48 72"] [--big N] [--only latency]  (as root, no display needed)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

build=$root/build rounds=5 passes=200 warmup=20 delays="0 1 5" keys=100 steps=100 cores=2 triangles=1000000 walls= big=24
only=
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(cd "$2" && pwd) ;;
    --rounds) rounds=$2 ;;
    --passes) passes=$2 ;;
    --warmup) warmup=$2 ;;
    --delays) delays=$2 ;;
    --keys) keys=$2 ;;
    --steps) steps=$2 ;;
    --cores) cores=$2 ;;
    --triangles) triangles=$2 ;;
    --walls) walls=$2 ;;
    --big) big=$2 ;;
    --only) [ "$2" = latency ] || { echo "cluster.sh: --only latency, not $2" >&2; exit 2; }
        only=$2 ;;
    *) echo "cluster.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
single=$build/tilewall_size_bench
cluster=$build/tilewall_cluster_bench
CLUSTER_PROGRAM=$cluster
latency=$build/tilewall_key_latency_bench
size_model=$build/tilewall_model_bench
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


# With --only latency whatever measures passes per second is left out
# (each between "if [ -z "$only" ]" and its "fi").
if [ -z "$only" ]; then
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
fi

# --- the network -------------------------------------------------------------------
. "$root/scripts/hosts.sh"
# on_hosts PROGRAM [MPIRUN-OPTIONS] -- ARGS...: PROGRAM as the wall's tiles on
# the hosts made, left unbound (see cluster_run).
on_hosts() {
    local program=$1
    shift
    TILEWALL_CLUSTER=$program hosts_launch "$root/scripts/wall" --bind-to none "$@"
}
if [ -z "$only" ]; then
for d in $delays; do
    hosts_make "$work" 250x250
    for n in 1 2 3 4 5 6; do hosts_delay $n "$d"; done
    : >"$work/net-$d"
    for _ in $(seq 1 "$rounds"); do
        on_hosts "$cluster" -- --passes "$passes" --warmup "$warmup" |
            tee -a "$work/lines" | field passes_per_s >>"$work/net-$d"
    done
    hosts_teardown
done
fi

# --- a key's latency, and a drag step's ------------------------------------------
# drag WINDOW LEFT RIGHT Y [PREFIX...]: the left button held down in WINDOW at
# (LEFT, Y), then --steps steps of the pointer, 4 pixels each, back and forth
# between LEFT and RIGHT, 20 ms apart, and let go; one xdotool (run under
# PREFIX, as host_on 1) for the whole drag.
drag() {
    local w=$1 left=$2 right=$3 y=$4 x=$2 dx=4 k
    shift 4
    local moves=(mousemove --sync --window "$w" "$left" "$y" mousedown 1 sleep 0.05)
    for ((k = 1; k <= steps; k++)); do
        if [ $((x + dx)) -gt "$right" ] || [ $((x + dx)) -lt "$left" ]; then dx=$((-dx)); fi
        x=$((x + dx))
        moves+=(mousemove --window "$w" "$x" "$y" sleep 0.02)
    done
    "$@" xdotool "${moves[@]}" mouseup 1
}
# latency_lines OUT ERR: the benchmark's lines for keys and for motion, from
# its output OUT (or, if it measured none, why, from ERR).
latency_lines() {
    local what
    for what in key motion; do
        grep "^$what latency" "$1" || echo "$what latency in passes: none measured ($(head -c 200 "$2"))"
    done
}
screen keys 1024x768
export DISPLAY
DISPLAY=$(cat "$work/keys")
mpirun -n 6 --oversubscribe --bind-to none "$latency" >"$work/latency" 2>"$work/latency.err" &
launcher=$!
for _ in $(seq 1 600); do
    [ "$(xdotool search --onlyvisible --name '^VEQ - Janela [1-6]$' 2>/dev/null | wc -l)" -eq 6 ] && break
    sleep 0.1
done
tile2=$(xdotool search --name '^VEQ - Janela 2$')
xdotool windowfocus --sync "$tile2"
for k in $(seq 1 "$keys"); do
    [ $((k % 2)) = 1 ] && key=a || key=s
    xdotool key "$key"
    sleep 0.05
done
drag "$tile2" 60 190 125
xdotool key Escape
wait "$launcher"

# --- hosts with cores of their own ------------------------------------------------
if [ -z "$only" ]; then
# Hosts 1 to 6 on cores 0 to 6 cores - 1; the single process and its X server
# on the next cores.
own=yes
[ "$(nproc)" -ge $((7 * cores)) ] || own=no
single_cpus=$(for ((c = 6 * cores; c < 7 * cores; c++)); do echo $((c % $(nproc))); done | paste -sd ,)
screen own-big 5760x2160 "$single_cpus"
"$build/tilewall_make_model" "$work/knot.ply" "$triangles" >/dev/null
hosts_make "$work" 1920x1080 6 "$cores"
# Mesa's rasteriser starts a thread per core of the machine, not of the
# processor set: as many as a host has cores here, for every process alike.
export LP_NUM_THREADS=$cores
own_cores() { on_hosts "$cluster" -x LP_NUM_THREADS -- "$@"; }
# One host alone on its cores (the others idle): what a tile costs with the
# machine's memory and caches to itself.
for size in 250x250 1920x1080; do
    on_hosts "$cluster" -x LP_NUM_THREADS -n 1 -- --grid 1x1 \
        --size "$size" --passes "$passes" --warmup "$warmup" | field passes_per_s >"$work/own-alone-$size"
done
for size in 250x250 1920x1080; do
    : >"$work/own-single-$size" && : >"$work/own-lock-$size" && : >"$work/own-nolock-$size"
    for _ in $(seq 1 "$rounds"); do
        DISPLAY=$(cat "$work/own-big") taskset -c "$single_cpus" "$single" --size "$size" --rounds 1 \
            --passes "$passes" --warmup "$warmup" | tee -a "$work/lines" | field passes_per_s >>"$work/own-single-$size"
        own_cores --size "$size" --passes "$passes" --warmup "$warmup" | tee -a "$work/own-lines" |
            field passes_per_s >>"$work/own-lock-$size"
        own_cores --size "$size" --passes "$passes" --warmup "$warmup" --no-lock | tee -a "$work/own-lines" |
            field passes_per_s >>"$work/own-nolock-$size"
    done
done
model_passes=$(((passes + 4) / 5)) model_warmup=$(((warmup + 4) / 5))
DISPLAY=$(cat "$work/own-big") taskset -c "$single_cpus" "$size_model" "$work/knot.ply" --size 1920x1080 \
    --rounds "$rounds" --passes "$model_passes" --warmup "$model_warmup" | grep '^model' >"$work/own-model-single"
own_cores --size 1920x1080 --passes "$model_passes" --warmup "$model_warmup" --model "$work/knot.ply" |
    grep 'passes=' >"$work/own-model-hosts"
hosts_teardown
unset LP_NUM_THREADS
fi

# --- walls of many hosts ------------------------------------------------------------
grid_of() { case $1 in 6) echo 3x2 ;; 12) echo 4x3 ;; 24) echo 6x4 ;; 48) echo 8x6 ;; 72) echo 12x6 ;;
    *) echo "${1}x1" ;; esac; }
log2up() { awk -v p="$1" 'BEGIN {n = 0; while (2 ^ n < p) n++; print n}'; }
# wall_latency TILES: keys typed into host 1's window of a running wall of
# the key latency benchmark, then a drag in it; its lines, keys and motion.
wall_latency() {
    on_hosts "$latency" -- --grid "$(grid_of "$1")" \
        --tile-size 64x64 >"$work/latency-$1" 2>"$work/latency-$1.err" &
    local launcher=$! w=
    # Until the last tile's window and host 1's are mapped (one that is not
    # yet takes no focus).
    for _ in $(seq 1 600); do
        w=$(host_on "$1" xdotool search --onlyvisible --name "^VEQ - Janela $1\$" 2>/dev/null) && [ -n "$w" ] &&
            w=$(host_on 1 xdotool search --onlyvisible --name '^VEQ - Janela 1$' 2>/dev/null) && [ -n "$w" ] && break
        sleep 0.1
    done
    host_on 1 xdotool windowfocus --sync "$w"
    local k
    for ((k = 1; k <= keys; k++)); do
        [ $((k % 2)) = 1 ] && host_on 1 xdotool key a || host_on 1 xdotool key s
        sleep 0.05
    done
    # The window stands at its tile's place on the wall, beyond its host's
    # screen, where no pointer goes: moved onto the screen for the drag, its
    # size (and so what it draws) the same.
    host_on 1 xdotool windowmove --sync "$w" 0 0
    drag "$w" 12 52 32 host_on 1
    host_on 1 xdotool key Escape
    wait "$launcher" || true
    latency_lines "$work/latency-$1" "$work/latency-$1.err"
}
# fault NAME LIMIT PATTERN COMMAND...: a wall on the hosts, then COMMAND; how
# long until the launcher and every process of the wall have ended, and
# whether the launcher's messages match PATTERN.
fault() {
    local name=$1 limit=$2 pattern=$3
    shift 3
    on_hosts "$build/tilewall_cluster" -- \
        --grid "$(grid_of "$hosts_count")" --tile-size 64x64 >"$work/fault.out" 2>"$work/fault.err" &
    local launcher=$! n up
    for _ in $(seq 1 600); do
        up=0
        for ((n = 1; n <= hosts_count; n++)); do
            [ -n "$(host_on $n xdotool search --name "^VEQ - Janela $n\$" 2>/dev/null)" ] && up=$((up + 1))
        done
        [ $up -eq "$hosts_count" ] && break
        sleep 0.2
    done
    local t0 ended=never gone=never status=none
    t0=$(date +%s.%N)
    "$@"
    for _ in $(seq 1 $(((limit + 10) * 10))); do
        kill -0 "$launcher" 2>/dev/null || break
        sleep 0.1
    done
    if ! kill -0 "$launcher" 2>/dev/null; then
        ended=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}')
        wait "$launcher" && status=0 || status=$?
    fi
    for _ in $(seq 1 $(((limit + 10) * 10))); do
        [ -z "$(wall_left)" ] && { gone=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}'); break; }
        sleep 0.1
    done
    local said=no
    grep -Eq "$pattern" "$work/fault.err" && said=yes
    echo "| $name | $ended s | $gone s | $status | $said: $(grep -Eo "$pattern" "$work/fault.err" | head -n 1) |" >>"$work/faults"
    kill -KILL "$launcher" 2>/dev/null || true
}
in_host() { ip netns pids "${hosts_net}h$1" 2>/dev/null | while read -r p; do grep -q "$2" "/proc/$p/cmdline" 2>/dev/null && echo "$p"; done; }
wall_left() {
    local n
    for ((n = 1; n <= hosts_count; n++)); do in_host $n tilewall_cluster; done
}
kill_tile_4() { kill -KILL $(in_host 4 tilewall_cluster); }
end_x_of_5() { kill -KILL $(in_host 5 Xvfb); }
cut_host_3() { ip -n "${hosts_net}h3" link set eth0 down; }

: >"$work/walls"
for t in $walls; do
    g=$(grid_of "$t")
    hosts_make "$work" 64x64 "$t"
    if [ -z "$only" ]; then
    on_wall() { on_hosts "$cluster" -- --grid "$g" --size 64x64 \
        --passes "$passes" --warmup "$warmup" "$@" | tee -a "$work/wall-lines"; }
    for exchange in direct gathered; do
        : >"$work/wall-$t-$exchange" && : >"$work/wall-$t-$exchange-wait"
    done
    : >"$work/wall-$t-nolock"
    for _ in $(seq 1 "$rounds"); do
        for exchange in direct gathered; do
            on_wall --exchange "$exchange" >"$work/run"
            field passes_per_s <"$work/run" >>"$work/wall-$t-$exchange"
            grep -o 'wait [0-9.]*' "$work/run" | cut -d ' ' -f 2 >>"$work/wall-$t-$exchange-wait"
            grep -m 1 'passes=' "$work/run" | field rss_max_mib >"$work/wall-$t-rss"
        done
        on_wall --no-lock | field passes_per_s >>"$work/wall-$t-nolock"
    done
    echo "$t $g $(median <"$work/wall-$t-direct") $(median <"$work/wall-$t-direct-wait") $(median <"$work/wall-$t-gathered") $(median <"$work/wall-$t-gathered-wait") $(median <"$work/wall-$t-nolock") $(cat "$work/wall-$t-rss")" >>"$work/walls"
    fi
    wall_latency "$t" >"$work/wall-$t-latency"
    hosts_teardown
done
# delayed MS: $big hosts, every link through the delay emulator set to MS ms
# each way: passes per second with either exchange, and the round trip that
# ping measures between hosts 1 and 2 while the wall runs.
delayed() {
    hosts_make "$work" 64x64 "$big"
    for ((n = 1; n <= big; n++)); do hosts_delay $n "$1"; done
    for exchange in direct gathered; do
        : >"$work/delay-$1-$exchange"
        for _ in $(seq 1 "$rounds"); do
            on_hosts "$cluster" -- --grid "$(grid_of "$big")" \
                --size 64x64 --passes "$passes" --warmup "$warmup" --exchange "$exchange" | field passes_per_s >>"$work/delay-$1-$exchange"
        done
    done
    on_hosts "$cluster" -- --grid "$(grid_of "$big")" \
        --size 64x64 --passes $((passes * 5)) --warmup "$warmup" >/dev/null &
    local running=$!
    sleep 3
    host_on 1 ping -q -c 20 -i 0.05 "$(host_address 2)" | awk -F / '/^rtt/ {print $5}' >"$work/delay-$1-rtt"
    wait "$running" || true
    hosts_teardown
}
if [ -n "$walls" ] && [ -z "$only" ]; then
    delayed 0
    delayed 1
    : >"$work/faults"
    hosts_make "$work" 64x64 "$big"
    fault "tile 4's process killed" 10 "rank 3 .*on node $(host_address 4)" kill_tile_4
    hosts_teardown
    hosts_make "$work" 64x64 "$big"
    fault "host 5's X server ended" 10 "tile 5 \(rank 4\) on host h5 lost its X display" end_x_of_5
    hosts_teardown
    hosts_make "$work" 64x64 "$big"
    fault "host 3's link down" 15 "Remote daemon.*on node $(host_address 3)" cut_host_3
    hosts_teardown
fi

# --- the table ---------------------------------------------------------------------
# latency_cell TILES WHAT: the figures of that wall's line for keys or motion.
latency_cell() { grep "^$2 latency" "$work/wall-$1-latency" | sed "s/^$2 latency in passes: //"; }
if [ -n "$only" ]; then
    echo "machine: $(nproc) cores; $keys keys typed and a drag of $steps steps"
    echo
    latency_lines "$work/latency" "$work/latency.err"
    if [ -n "$walls" ]; then
        echo
        echo "| tiles (grid), one host each, 64x64 | a key to every tile | a drag step to every tile |"
        echo "|---|---|---|"
        for t in $walls; do
            echo "| $t ($(grid_of "$t")) | $(latency_cell "$t" key) | $(latency_cell "$t" motion) |"
        done
    fi
    exit 0
fi
grep -m 1 '^renderer:' "$work/lines"
echo "machine: $(nproc) cores; $rounds rounds of $passes passes after $warmup, medians"
m() { median <"$work/$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo
echo "| all on the machine's shared cores | single process | six processes | six/single | six without the lock | the lock's share of the pass |"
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
latency_lines "$work/latency" "$work/latency.err"
rss=$(grep 'size=1920x1080 lock=yes exchange=direct' "$work/lines" | tail -n 1)
echo "peak resident memory at 1920x1080: single process $(grep 'single size=1920x1080' "$work/lines" | tail -n 1 | field rss_mib) MiB; six processes $(echo "$rss" | field rss_max_mib) MiB each at most, $(echo "$rss" | field rss_total_mib) MiB in all"

echo
[ $own = yes ] && echo "hosts with cores of their own: six hosts on $cores cores each (cores 0-$((6 * cores - 1))), the single process and its X server on $single_cpus" ||
    echo "hosts with cores of their own: this machine has $(nproc) cores, fewer than $((7 * cores)): the hosts share cores, so these are no own-core figures"
echo
echo "| hosts with their own cores | single process | six hosts | six/single | six without the lock | the lock's share of the pass |"
echo "|---|---|---|---|---|---|"
for size in 250x250 1920x1080; do
    s=$(m own-single-$size) l=$(m own-lock-$size) n=$(m own-nolock-$size)
    echo "| passes per second, $size tiles | $s | $l | $(ratio "$l" "$s") | $n | $(awk -v l="$l" -v n="$n" 'BEGIN {printf "%.1f%%", 100 * (1 - l / n)}') |"
done
echo "one host alone on its $cores cores (the five others idle): $(cat "$work/own-alone-250x250") passes per second at 250x250, $(cat "$work/own-alone-1920x1080") at 1920x1080"
echo "where a pass's time goes on the six hosts at 1920x1080 (ms, mean of the tiles, last round): $(grep "size=1920x1080 lock=yes ms per pass" "$work/own-lines" | tail -n 1 | sed 's/.*tiles: //')"
s=$(cat "$work/own-model-single") h=$(cat "$work/own-model-hosts")
tris=$(echo "$s" | field triangles)
echo "| the model ($tris triangles), culled, 1920x1080 | $(echo "$s" | field culled_passes_per_s) | $(echo "$h" | field passes_per_s) | $(ratio "$(echo "$h" | field passes_per_s)" "$(echo "$s" | field culled_passes_per_s)") | | |"
echo "triangles drawn per tile per pass: $(awk -v d="$(echo "$h" | field model_drawn)" -v t="$tris" 'BEGIN {printf "%.0f", d * t / 6}') on average, $(awk -v d="$(echo "$h" | field model_drawn_busiest)" -v t="$tris" 'BEGIN {printf "%.0f", d * t}') by the busiest tile, whose pass the wall waits for ($(echo "$h" | field model_drawn_busiest) of the model; all six tiles in the single process: $(echo "$s" | field culled_drawn))"
if [ -n "$walls" ]; then
    echo
    echo "| tiles (grid), one host each, 64x64 | passes per second, direct | wait ms | passes per second, allgather | wait ms | without the lock | the lock's share (direct) | messages per pass per process: direct; allgather | a key to every tile | a drag step to every tile | peak memory per process |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|"
    while read -r t g d dw a aw n rss; do
        echo "| $t ($g) | $d | $dw | $a | $aw | $n | $(awk -v l="$d" -v n="$n" 'BEGIN {printf "%.1f%%", 100 * (1 - l / n)}') | $((t - 1)); $(log2up "$t") | $(latency_cell "$t" key) | $(latency_cell "$t" motion) | $rss MiB |"
    done <"$work/walls"
    echo
    echo "| $big tiles ($(grid_of "$big")), every link through the delay emulator | passes per second, direct | allgather | round trip between two hosts meanwhile (ping) |"
    echo "|---|---|---|---|"
    for d in 0 1; do
        echo "| $d ms each way | $(m delay-$d-direct) | $(m delay-$d-gathered) | $(cat "$work/delay-$d-rtt") ms |"
    done
    echo
    echo "| a fault at $big hosts | the launcher ended after | every process gone after | its status | it said |"
    echo "|---|---|---|---|---|"
    cat "$work/faults"
fi
echo "cluster/single pass rate at 1920x1080: $(ratio "$(m lock-1920x1080)" "$(m single-1920x1080)")"
