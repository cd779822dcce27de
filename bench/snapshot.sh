#!/usr/bin/env bash
# The wall's picture, measured from outside the programs:
#   - --snapshot FILE --snapshot-pass N: the time to save and tile 1's extra
#     memory, for the single process and six processes at 250x250 and
#     1920x1080, six hosts with --cores cores of their own at 1920x1080, and
#     --hosts hosts of 64x64 tiles (network namespaces, as in the cluster
#     benchmark). Each run of the wall to pass N that saves the picture is
#     set against the same run whose --snapshot names a file in a folder that
#     does not exist: it ends at the same pass, having saved nothing. Tile 1's
#     process's peak resident memory (and the other processes' largest) by
#     GNU time; the time from the end of the pass before to the swaps of the
#     picture's pass (the one that saves, between its exchange and its swap),
#     against the usual pass and the same pass of the run that saved nothing,
#     by the times of the buffer swaps that the frame log of the tests
#     (tests/frame_log.cpp, built here and preloaded) records; and from the
#     start to that pass's swaps, by the same clock.
#   - F12 in the single process's windows: passes per second and the longest
#     time between two passes with no key, with F12 pressed --presses times
#     --press-gap ms apart, and with F12 held down for --phase seconds; the
#     pictures saved in each.
# Prints tables; medians of --rounds rounds.
#
# usage: snapshot.sh [--build DIR] [--rounds N] [--pass N] [--cores N] [--hosts N]
#                    [--presses N] [--press-gap MS] [--phase S]
#        (as root, for the hosts' network namespaces; no display needed;
#        --hosts 0 leaves the hosts of 64x64 tiles out)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

build=$root/build rounds=3 pass=60 cores=2 hosts=72 presses=20 press_gap=500 phase=5
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(cd "$2" && pwd) ;;
    --rounds) rounds=$2 ;;
    --pass) pass=$2 ;;
    --cores) cores=$2 ;;
    --hosts) hosts=$2 ;;
    --presses) presses=$2 ;;
    --press-gap) press_gap=$2 ;;
    --phase) phase=$2 ;;
    *) echo "snapshot.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
if [ "$(id -u)" -ne 0 ]; then
    echo "snapshot.sh: run it as root: it makes network namespaces for its hosts" >&2
    exit 1
fi
if [ ! -x /usr/bin/time ]; then
    echo "snapshot.sh: needs GNU time as /usr/bin/time (apt-get install time)" >&2
    exit 1
fi
single=$build/tilewall
cluster=$build/tilewall_cluster

work=$(mktemp -d -t tilewall-snapshot-bench.XXXXXX)
servers=()
. "$here/bench_lib.sh"
. "$root/scripts/hosts.sh"
finish() {
    hosts_teardown
    for s in "${servers[@]}"; do kill "$s" 2>/dev/null || true; done
    rm -rf "$work"
}
trap finish EXIT

c++ -O2 -shared -fPIC -o "$work/frame_log.so" "$root/tests/frame_log.cpp" -ldl -lGL
mkdir "$work/pictures"
nowhere=$work/no-such-folder/wall.png

# The clock the frame log reads (CLOCK_MONOTONIC), in nanoseconds.
mono() { sed -n '/^now at /{s/^now at \([0-9]*\) nsecs$/\1/p;q}' /proc/timer_list; }

# pass_gaps LOG W: from a frame log of W windows a pass, the time from the
# end of a pass's last swap to the beginning of the next pass's first one,
# for the last pass (the one that saved, or failed to save, the picture) and
# the median of the 30 passes before it (ms): "last usual".
pass_gaps() {
    awk -v w="$2" '
        /^swap begin/ {b[++n] = $3}
        /^swap end/ {e[n] = $3}
        END {
            p = int(n / w)
            for (k = 1; k < p && k <= 31; k++) {i = n - k * w + 1; g[k] = (b[i] - e[i - 1]) / 1e6}
            m = 0
            for (k = 2; k < p && k <= 31; k++) {
                v = g[k]
                for (j = m; j > 0 && s[j] > v; j--) s[j + 1] = s[j]
                s[j + 1] = v
                m++
            }
            usual = m % 2 ? s[(m + 1) / 2] : (s[m / 2] + s[m / 2 + 1]) / 2
            printf "%.1f %.1f\n", g[1], usual
        }' "$1"
}

# record DIR LOG W T0: a run's figures in DIR, from its frame log DIR/LOG of W
# windows a pass and its start T0: ms (from the start to the end of the last
# pass's swaps, the last pass shown) and gap (pass_gaps).
record() {
    pass_gaps "$1/$2" "$3" >"$1/gap"
    awk -v t0="$4" '/^swap end/ {e = $3} END {printf "%.0f\n", (e - t0) / 1e6}' "$1/$2" >"$1/ms"
}

# A run's figures, in $work/NAME: those of record, rss-R (GNU time's output,
# the peak resident KiB of rank R last), status, err.

# single_run NAME SIZE FILE: tilewall on the big screen to pass $pass, saving FILE.
single_run() {
    local d=$work/$1 t0 status=0
    mkdir -p "$d"
    t0=$(mono)
    DISPLAY=$(cat "$work/big") /usr/bin/time -f %M -o "$d/rss" env LD_PRELOAD="$work/frame_log.so" FRAME_LOG="$d" \
        "$single" --tile-size "$2" --snapshot "$3" --snapshot-pass "$pass" 2>"$d/err" || status=$?
    echo $status >"$d/status"
    cp "$d/rss" "$d/rss-0"
    record "$d" rank-x 6 "$t0"
}

# tile_program DIR [ENV...]: DIR/tile, which starts tilewall_cluster under GNU
# time with the frame log, both into DIR, and the environment given. Its
# status goes to DIR/status-R, and the launcher is told 0: the runtime ends
# every process of a job as soon as one has ended otherwise, GNU time among
# them, before it has said what it measured (the runs that save nothing end
# with status 1).
tile_program() {
    cat >"$1/tile" <<EOF
#!/bin/sh
rank=\${OMPI_COMM_WORLD_RANK:-x}
/usr/bin/time -f %M -o "$1/rss-\$rank" env LD_PRELOAD="$work/frame_log.so" FRAME_LOG="$1" ${*:2} "$cluster" "\$@"
echo \$? >"$1/status-\$rank"
EOF
    chmod +x "$1/tile"
}

# six_run NAME SIZE FILE: six processes, each on a screen of its own.
six_run() {
    local d=$work/$1 t0 status=0
    mkdir -p "$d"
    tile_program "$d"
    t0=$(mono)
    CLUSTER_PROGRAM=$d/tile cluster_run --tile-size "$2" --snapshot "$3" --snapshot-pass "$pass" \
        >"$d/out" 2>"$d/err" || status=$?
    [ "$status" = 0 ] && status=$(cat "$d/status-0" 2>/dev/null || echo lost)
    echo $status >"$d/status"
    record "$d" rank-0 1 "$t0"
}

# hosts_run NAME GRID SIZE FILE [ENV...]: one process a host, on the hosts
# made. A launch that has not ended after $launch_limit s (the runtime still
# waiting for the daemon of some host, as happens now and then with many
# hosts) is ended through its scripts/wall and tried again, up to three times
# in all; each such try is noted in $work/notes. Three: status "none".
launch_limit=240
hosts_run() {
    local d=$work/$1 name=$1 grid=$2 size=$3 file=$4 t0 status launcher try waited wall
    shift 4
    for try in 1 2 3; do
        rm -rf "$d"
        mkdir -p "$d"
        tile_program "$d" "$@"
        t0=$(mono)
        TILEWALL_CLUSTER=$d/tile hosts_launch "$root/scripts/wall" --bind-to none -- --grid "$grid" --tile-size "$size" \
            --snapshot "$file" --snapshot-pass "$pass" >"$d/out" 2>"$d/err" &
        launcher=$!
        waited=0
        while kill -0 "$launcher" 2>/dev/null && [ $waited -lt $launch_limit ]; do
            sleep 1
            waited=$((waited + 1))
        done
        if kill -0 "$launcher" 2>/dev/null; then
            wall=$(descendants "$launcher" | while read -r p; do
                grep -q scripts/wall "/proc/$p/cmdline" 2>/dev/null && echo "$p"; done | head -n 1)
            [ -n "$wall" ] && kill -TERM "$wall"
            wait "$launcher" || true
            echo "$name: try $try had not ended after $launch_limit s ($(ps -eo args | grep -c '^orted --daemonize') of the hosts' daemons running); ended" >>"$work/notes"
            sleep 5
            continue
        fi
        status=0
        wait "$launcher" || status=$?
        [ "$status" = 0 ] && status=$(cat "$d/status-0" 2>/dev/null || echo lost)
        echo $status >"$d/status"
        record "$d" rank-0 1 "$t0"
        return 0
    done
    echo none >"$d/status"
}
# descendants PID: the processes started by PID, and theirs, parents first.
descendants() {
    local c
    for c in $(ps -o pid= --ppid "$1"); do
        echo "$c"
        descendants "$c"
    done
}

# measure WALL RUN ARGS...: $rounds rounds of RUN (single_run, six_run,
# hosts_run: NAME, then ARGS, with FILE last but for hosts_run's environment),
# with the picture and without, alternating; then the wall's line of figures
# in $work/table. A run that ends otherwise than expected stops the benchmark.
measure() {
    local wall=$1 run=$2 k with without
    shift 2
    for ((k = 1; k <= rounds; k++)); do
        rm -f "$work/pictures/wall.png"
        with=$wall-with-$k without=$wall-without-$k
        "$run" "$with" "${@/FILE/$work/pictures/wall.png}"
        if [ "$(cat "$work/$with/status")" = none ]; then
            echo "$wall: left out: the wall did not start" >>"$work/notes"
            return 0
        fi
        if [ "$(cat "$work/$with/status")" != 0 ] || [ ! -s "$work/pictures/wall.png" ]; then
            echo "snapshot.sh: $wall: no picture (status $(cat "$work/$with/status")): $(tail -c 400 "$work/$with/err")" >&2
            exit 1
        fi
        cp "$work/pictures/wall.png" "$work/$wall.png"
        "$run" "$without" "${@/FILE/$nowhere}"
        if [ "$(cat "$work/$without/status")" = none ]; then
            echo "$wall: left out: the wall did not start" >>"$work/notes"
            return 0
        fi
        if ! grep -q "cannot write $nowhere" "$work/$without/err"; then
            echo "snapshot.sh: $wall: the run without a picture did not end as expected: $(tail -c 400 "$work/$without/err")" >&2
            exit 1
        fi
    done
    # figures WHAT with|without: the median of the rounds' figure.
    figures() { for ((k = 1; k <= rounds; k++)); do one "$1" "$work/$wall-$2-$k"; done | median; }
    one() { case $1 in ms) cat "$2/ms" ;; last) cut -d ' ' -f 1 "$2/gap" ;; usual) cut -d ' ' -f 2 "$2/gap" ;;
        rss) tail -n 1 "$2/rss-0" ;;
        others) for f in "$2"/rss-[1-9]*; do [ -e "$f" ] && tail -n 1 "$f"; done | sort -n | tail -n 1 | grep . || echo 0 ;;
        esac; }
    local png=$work/$wall.png width height
    width=$(od -An -j 16 -N 4 -t u1 "$png" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
    height=$(od -An -j 20 -N 4 -t u1 "$png" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
    echo "$wall $width $height $(stat -c %s "$png") $(figures ms with) $(figures ms without)" \
        "$(figures last with) $(figures usual with) $(figures last without) $(figures usual without)" \
        "$(figures rss with) $(figures rss without) $(figures others with) $(figures others without)" \
        >>"$work/table"
}

grid_of() { case $1 in 6) echo 3x2 ;; 12) echo 4x3 ;; 24) echo 6x4 ;; 48) echo 8x6 ;; 72) echo 12x6 ;;
    *) echo "${1}x1" ;; esac; }

: >"$work/table" && : >"$work/notes"
screen big 5760x2160
for r in 1 2 3 4 5 6; do screen tile$r 1920x1080; done
for size in 250x250 1920x1080; do
    measure "single-$size" single_run "$size" FILE
    measure "six-$size" six_run "$size" FILE
done

own=no
if [ "$(nproc)" -ge $((6 * cores)) ]; then
    own=yes
    hosts_make "$work" 1920x1080 6 "$cores"
    # Mesa's rasteriser: as many threads as a host has cores (see cluster.sh).
    measure "hosts-1920x1080" hosts_run 3x2 1920x1080 FILE LP_NUM_THREADS="$cores"
    hosts_teardown
fi
if [ "$hosts" -gt 0 ]; then
    hosts_make "$work" 64x64 "$hosts"
    measure "hosts-64x64" hosts_run "$(grid_of "$hosts")" 64x64 FILE
    hosts_teardown
fi

# --- F12 --------------------------------------------------------------------------
# keys_run SIZE: the single process on the big screen, its working folder
# $work/keys-SIZE/pictures; phases of $phase seconds: no key, F12 pressed
# $presses times, no key again, F12 held. Each phase's start and end on the
# frame log's clock and the pictures saved in it, in $work/keys-SIZE/phases.
keys_run() {
    local d=$work/keys-$1 launcher w
    mkdir -p "$d/pictures"
    (cd "$d/pictures" && DISPLAY=$(cat "$work/big") LD_PRELOAD="$work/frame_log.so" FRAME_LOG="$d" \
        exec "$single" --tile-size "$1" 2>"$d/err") &
    launcher=$!
    local DISPLAY
    DISPLAY=$(cat "$work/big")
    export DISPLAY
    for _ in $(seq 1 600); do
        [ "$(xdotool search --onlyvisible --name '^VEQ - Janela [1-6]$' 2>/dev/null | wc -l)" -eq 6 ] && break
        sleep 0.1
    done
    w=$(xdotool search --name '^VEQ - Janela 1$')
    xdotool windowfocus --sync "$w"
    sleep 2
    # A phase lasts while its keys are sent, and on until its last picture is
    # saved (the wall may still be saving some of them after the last key):
    # until none has come for a second, less that second.
    phase_of() {
        local name=$1 t0 end saved now
        shift
        count() { find "$d/pictures" -name 'tilewall-*.png' | wc -l; }
        saved=$(count)
        local before=$saved
        t0=$(mono)
        "$@"
        end=$(mono)
        local quiet=0
        while [ $quiet -lt 10 ]; do
            sleep 0.1
            now=$(count)
            if [ "$now" != "$saved" ]; then
                saved=$now end=$(mono) quiet=0
            else
                quiet=$((quiet + 1))
            fi
        done
        echo "$name $t0 $end $((saved - before))" >>"$d/phases"
    }
    press() { xdotool key --repeat "$presses" --repeat-delay "$press_gap" F12; }
    hold() { xdotool keydown F12; sleep "$phase"; xdotool keyup F12; }
    : >"$d/phases"
    phase_of none sleep "$phase"
    phase_of pressed press
    phase_of none-again sleep "$phase"
    phase_of held hold
    xdotool key Escape
    wait "$launcher"
}
# phase_figures LOG T0 T1: passes per second between T0 and T1 (ns), and the
# median and longest time from one pass's first swap to the next pass's (ms),
# for a frame log of six windows a pass.
phase_figures() {
    awk -v t0="$2" -v t1="$3" -v w=6 '
        /^swap begin/ {b[++n] = $3}
        END {
            m = 0
            for (i = n - w + 1; i >= 1; i -= w) if (b[i] >= t0 && b[i] <= t1) s[++c] = b[i]
            # s: the passes in the phase, latest first
            for (k = 1; k < c; k++) {
                v = (s[k] - s[k + 1]) / 1e6
                if (v > longest) longest = v
                for (j = m; j > 0 && d[j] > v; j--) d[j + 1] = d[j]
                d[j + 1] = v
                m++
            }
            usual = m % 2 ? d[(m + 1) / 2] : (d[m / 2] + d[m / 2 + 1]) / 2
            printf "%.1f %.1f %.1f\n", c / ((t1 - t0) / 1e9), usual, longest
        }' "$1"
}
for size in 250x250 1920x1080; do keys_run "$size"; done

# --- the tables -------------------------------------------------------------------
title() {
    case $1 in
    single-*) echo "single process, 6 tiles of ${1#single-}" ;;
    six-*) echo "six processes, 6 tiles of ${1#six-}" ;;
    hosts-1920x1080) echo "six hosts, $cores cores each, 6 tiles of 1920x1080" ;;
    hosts-64x64) echo "$hosts hosts, $hosts tiles ($(grid_of "$hosts")) of 64x64" ;;
    esac
}
echo "machine: $(nproc) cores; $(grep -m 1 'model name' /proc/cpuinfo | cut -d : -f 2 | sed 's/^ //'); medians of $rounds rounds; the picture of pass $pass"
[ $own = yes ] || echo "fewer than $((6 * cores)) cores: no six hosts on cores of their own"
sed 's/^/note: /' "$work/notes"
echo
echo "| wall | picture | PNG | from the start to pass $pass shown: with the picture | without | the picture's pass / the usual pass, with | without | time to save: the picture's pass, with - without | tile 1's peak memory: with | without | extra | the picture whole / one band | the other processes' peak: with | without |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
while read -r wall width height bytes ms ms0 last usual last0 usual0 rss rss0 others others0; do
    extra=$(awk -v a="$rss" -v b="$rss0" 'BEGIN {printf "%.1f", (a - b) / 1024}')
    save=$(awk -v a="$last" -v b="$last0" 'BEGIN {printf "%.0f", a - b}')
    whole=$(awk -v w="$width" -v h="$height" 'BEGIN {printf "%.1f MiB / %.2f MiB", 3 * w * h / 1048576, 3 * w * (h < 64 ? h : 64) / 1048576}')
    other=$( [ "$others" = 0 ] && echo "- | -" || awk -v a="$others" -v b="$others0" 'BEGIN {printf "%.1f MiB | %.1f MiB", a / 1024, b / 1024}')
    echo "| $(title "$wall") | ${width}x$height | $(awk -v b="$bytes" 'BEGIN {printf "%.0f KiB", b / 1024}') | $ms ms | $ms0 ms | $last / $usual ms | $last0 / $usual0 ms | $save ms | $(awk -v a="$rss" 'BEGIN {printf "%.1f", a / 1024}') MiB | $(awk -v a="$rss0" 'BEGIN {printf "%.1f", a / 1024}') MiB | $extra MiB | $whole | $other |"
done <"$work/table"
echo
echo "F12 in the single process's windows: F12 pressed $presses times, $press_gap ms apart; held down for $phase s; $phase s with no key before each"
echo
echo "| tiles | phase | seconds | passes per second | pictures saved | the usual time between passes | the longest | one picture's time to save (the first table) |"
echo "|---|---|---|---|---|---|---|---|"
for size in 250x250 1920x1080; do
    d=$work/keys-$size
    one=$(awk -v w="single-$size" '$1 == w {printf "%.0f ms", $7 - $9}' "$work/table")
    while read -r name t0 t1 pictures; do
        read -r rate usual longest < <(phase_figures "$d/rank-x" "$t0" "$t1")
        echo "| 6 of $size | $name | $(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f", (b - a) / 1e9}') | $rate | $pictures | $usual ms | $longest ms | $one |"
    done <"$d/phases"
done
