#!/usr/bin/env bash
# The console, measured from outside the programs, for the single process
# (six tiles of 250x250 on one virtual screen) and six processes (six tiles
# of 1920x1080, each on a virtual screen of its own, as six hosts have six X
# servers):
#   - passes per second with the console and no page open, one page and four
#     pages, in phases of --phase seconds, --rounds rounds of alternating
#     order: a page is a client doing what the console's page does
#     (bench/console_client.py: the live picture one after another,
#     /api/state every 0.5 s, /api/tiles every 1 s, /api/models every 2 s);
#     and the console's own page in headless Chromium on this machine
#     (--chromium PROGRAM, the one on the PATH unless none). The live
#     pictures' passes, known by their read-backs (glReadPixels, timed by
#     bench/read_log.cpp, preloaded), against the others; tile 1's process's
#     threads' CPU. Beside, the wall without the console, a run before and
#     one after;
#   - --commands POST /api/view {"angle": N}, with no page open and with one:
#     the time until the answer, and until every tile's screen shows the new
#     angle (the end of the swap of the first pass whose glFrustum is the new
#     one, on every process, from the frame log of the tests,
#     tests/frame_log.cpp, preloaded), in passes and ms;
#   - --requests requests from --clients clients at once (GET /api/state,
#     GET /api/tiles, POST /api/view {"observer": ...}, in turn), --rounds
#     times: their time, requests a second, and the wall's passes per second
#     during them and in the 3 s before.
# Prints tables; medians. Its last line: "the live picture's cost of the pass
# at six tiles of 1920x1080: P %, one page against none; Q % within the
# phase". Fails, after the tables, if a page's request failed, a command was
# not seen on every tile or a request of the loop was not answered 200.
#
# usage: console.sh [--build DIR] [--rounds N] [--phase S] [--commands N]
#                   [--requests N] [--clients N] [--chromium PROGRAM|none] [--quick]
#                   [--figures DIR]
#        (no display needed; --quick: 1 round of 2 s phases, 5 commands,
#        300 requests, to see that it runs; --figures: the figures kept in
#        DIR, for "console_client.py table DIR/single.json DIR/six.json")
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

build=$root/build rounds=3 phase=4 commands=20 requests=2000 clients=16
chromium=$(command -v chromium || echo none) figures=
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(cd "$2" && pwd) ;;
    --rounds) rounds=$2 ;;
    --phase) phase=$2 ;;
    --commands) commands=$2 ;;
    --requests) requests=$2 ;;
    --clients) clients=$2 ;;
    --chromium) chromium=$2 ;;
    --figures) figures=$2 ;;
    --quick) rounds=1 phase=2 commands=5 requests=300; shift; continue ;;
    *) echo "console.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
single=$build/tilewall
cluster=$build/tilewall_cluster
# The clients and the figures, without what the caller preloads for the wall.
client=(env -u LD_PRELOAD python3 "$here/console_client.py")

work=$(mktemp -d -t tilewall-console-bench.XXXXXX)
servers=() walls=()
. "$here/bench_lib.sh"
finish() {
    for w in "${walls[@]}"; do kill $(pgrep -P "$w") "$w" 2>/dev/null || true; done
    for s in "${servers[@]}"; do kill "$s" 2>/dev/null || true; done
    rm -rf "$work"
}
trap finish EXIT

c++ -O2 -shared -fPIC -o "$work/frame_log.so" "$root/tests/frame_log.cpp" -ldl -lGL
c++ -O2 -shared -fPIC -o "$work/read_log.so" "$here/read_log.cpp" -ldl -lGL
# After whatever the caller preloads (the sanitized build's renderer).
preload=${LD_PRELOAD:+$LD_PRELOAD:}$work/frame_log.so:$work/read_log.so

screen big 1024x768
for r in 1 2 3 4 5 6; do screen tile$r 1920x1080; done

# start_wall WALL DIR [OPTIONS...]: the wall WALL (single, six) in the
# background, its frame log and reads in DIR, its standard error DIR/err;
# its pid in $wall.
start_wall() {
    local d=$2 kind=$1
    shift 2
    mkdir -p "$d"
    if [ "$kind" = single ]; then
        DISPLAY=$(cat "$work/big") LD_PRELOAD=$preload FRAME_LOG=$d READ_LOG=$d \
            "$single" "$@" >"$d/out" 2>"$d/err" &
    else
        printf '#!/bin/sh\nLD_PRELOAD=%s FRAME_LOG=%s READ_LOG=%s exec %s "$@"\n' \
            "$preload" "$d" "$d" "$cluster" >"$d/tile"
        chmod +x "$d/tile"
        CLUSTER_PROGRAM=$d/tile cluster_run --tile-size 1920x1080 "$@" >"$d/out" 2>"$d/err" &
    fi
    wall=$!
    walls+=("$wall")
}
# stop_wall DIR: ends the wall started with DIR, and waits until none of its
# processes is left. For six processes $wall is the shell that runs the
# launcher: the launcher, its child, is told, and ends the processes.
stop_wall() {
    local left
    kill -TERM $(pgrep -P "$wall") "$wall" 2>/dev/null || true
    wait "$wall" 2>/dev/null || true
    for _ in $(seq 1 150); do
        left=$(of_wall "$1")
        [ -z "$left" ] && return 0
        sleep 0.1
    done
    echo "console.sh: the wall's processes $left still ran 15 s after it was told to end: killed" >&2
    kill -KILL $left 2>/dev/null || true
}
# of_wall DIR: the processes whose frame log goes to DIR.
of_wall() {
    local p
    for p in $(pgrep -f "^($single|$cluster)( |\$)" || true); do
        # (one that ends meanwhile has no environment to read)
        if tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qx "FRAME_LOG=$1"; then echo "$p"; fi
    done | xargs
}

# idle WALL WHEN: the wall without its console, its passes per second in
# $work/WALL-idle-WHEN.json.
idle() {
    start_wall "$1" "$work/$1-idle-$2"
    "${client[@]}" idle "$work/$1-idle-$2" "$work/$1-idle-$2.json" --rounds "$rounds" --phase "$phase"
    stop_wall "$work/$1-idle-$2"
}

# measure WALL: the wall with its console, between two runs without (the
# machine's load drifts between runs of the wall: those two show how far).
measure() {
    local d=$work/$1 url=
    idle "$1" before
    start_wall "$1" "$d" --console 0
    for _ in $(seq 1 600); do
        url=$(grep -o 'console at http://[^ ]*' "$d/err" | cut -d ' ' -f 3) && [ -n "$url" ] && break
        kill -0 "$wall" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$url" ]; then
        echo "console.sh: $1: no console: $(tail -c 400 "$d/err")" >&2
        exit 1
    fi
    local real=()
    [ "$chromium" != none ] && real=(--chromium "$chromium")
    "${client[@]}" measure "$url" "$d" "$work/$1.json" --rounds "$rounds" --phase "$phase" --tiles 6 \
        --commands "$commands" --requests "$requests" --clients "$clients" "${real[@]}"
    stop_wall "$d"
    idle "$1" after
}

load=$(cut -d ' ' -f 1-3 /proc/loadavg)
measure single
measure six

echo "machine: $(nproc) cores; $(grep -m 1 'model name' /proc/cpuinfo | cut -d : -f 2 | sed 's/^ //'); load average $load at the start, $(cut -d ' ' -f 1-3 /proc/loadavg) at the end"
echo "medians of $rounds rounds of $phase s; $commands commands each way; $requests requests from $clients clients"
echo
[ -n "$figures" ] && mkdir -p "$figures" && cp "$work"/*.json "$figures"
"${client[@]}" table "$work/single.json" "$work/six.json"
