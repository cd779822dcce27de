#!/usr/bin/env bash
# The wall across six hosts, made on this machine: one network namespace per
# host, each with its own virtual X server (its screen) and host name, joined
# by a bridge in a namespace of its own, on a subnet that exists only inside
# them; scripts/wall runs in a further namespace and reaches the hosts through
# an rsh agent that enters a host's namespace. With --fullscreen each screen
# shows its tile and the six screens of one moment make the wall; keys on
# host 2 reach every tile; Escape on host 6 ends all with status 0. In a room
# of the six screens, a head tracked by OSC datagrams sent on host 1's
# loopback is drawn one pose a pass, the same on every host, in the pass
# after the one that read it. Then the
# faults, each on a fresh wall: a tile's process killed, a host's X server
# ended, a host's link set down; each ends every process on every host in
# time, with a message that names the tile's rank and host.
#
# usage: cluster_hosts_test.sh TILEWALL_CLUSTER FRAME_LOG.so PRINT_FRUSTUMS TILEWALL   (as root)
set -uo pipefail

cluster=$1
frame_log=$2
print_frustums=$3
single=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
cluster_environment "$cluster" "$frame_log"

. "$here/../scripts/hosts.sh"
screen=300 # each host's screen: 300 x 300

# Everything made here lives in the hosts' namespaces: ending their processes
# and deleting them leaves nothing behind, also when the test fails.
trap 'hosts_teardown; cleanup' EXIT
hosts_make "$work" ${screen}x$screen || { fail "cannot make the six hosts"; exit 1; }
on() { host_on "$@"; }
address() { host_address "$@"; }

# launch ARGS...: scripts/wall as the launcher over the six hosts.
launch() {
    hosts_launch "$wall" "$@" >"$work/out" 2>"$work/err" &
    pid=$!
    tiles_up() {
        for n in 1 2 3 4 5 6; do
            [ -n "$(on $n xdotool search --name "^VEQ - Janela $n\$" 2>/dev/null)" ] || return 1
        done
    }
    if ! poll 60 tiles_up; then
        fail "six tiles on six hosts within 60 s"
        hosts_seen
        exit 1
    fi
}
# hosts_seen: what each host shows and runs, and the launcher's messages, for
# a test that gave up waiting.
hosts_seen() {
    for n in 1 2 3 4 5 6; do
        echo "--- host $n: windows: $(on $n xdotool search --name 'VEQ' getwindowname %@ 2>&1 | tr '\n' ' ')"
        echo "    processes: $(ip netns pids "${hosts_net}h$n" | xargs -r ps -o comm= -p | tr '\n' ' ')"
        echo "    X server log: $(tail -n 3 "$work/xvfb-$n.log" | tr '\n' ' ')"
    done
    echo "--- the launcher's standard error:"
    cat "$work/err"
}
tile_process() { host_walls "$1"; } # the process of the wall on host N
wall_processes() { host_walls | wc -l; }
no_wall_left() { [ "$(wall_processes)" -eq 0 ]; }
since() { awk -v t0="$1" -v t1="$(date +%s.%N)" 'BEGIN {printf "%.1f", t1 - t0}'; }

# --- full screen on six hosts -------------------------------------------------
mkdir "$work/frames"
launch -x LD_PRELOAD="$preload" -x FRAME_LOG="$work/frames" -- --fullscreen
full() { [ "$(on $1 xdotool search --name "^VEQ - Janela $1\$" getwindowgeometry %@ | awk '/Position|Geometry/ {printf "%s ", $2}')" = "0,0 ${screen}x$screen " ]; }
covered=0
for n in 1 2 3 4 5 6; do poll 30 full $n && covered=$((covered + 1)); done
[ $covered -eq 6 ] && pass "each of the six hosts' screens is covered by its tile's window" ||
    fail "$covered of six tiles cover their screens"

# One moment: the six processes stopped once every tile has swapped as many
# passes as the others and none is inside a swap.
swaps() { grep -c '^swap end' "$work/frames/rank-$1"; }
swapped_all() { for r in 0 1 2 3 4 5; do [ "$(swaps $r 2>/dev/null)" -ge "$1" ] || return 1; done; }
one_moment() {
    local pids
    pids=$(host_walls | tr '\n' ' ')
    kill -STOP $pids
    local first
    first=$(swaps 0)
    for r in 0 1 2 3 4 5; do
        if [ "$(swaps $r)" != "$first" ] || [ "$(tail -n 1 "$work/frames/rank-$r" | cut -d ' ' -f 1-2)" != "swap end" ]; then
            kill -CONT $pids
            return 1
        fi
    done
    for n in 1 2 3 4 5 6; do on $n import -window root "$work/screen-$n.png"; done
    kill -CONT $pids
    echo "$first" >"$work/moment"
}
# A silhouette edge that meets the border at a corner of the cubes can make even
# one moment's border look broken, so a few moments are tried.
moment=no
for _ in $(seq 1 50); do
    if one_moment; then
        moment=yes
        continuous "$work/screen-5.png" "$work/screen-2.png" "$screen" && break
    fi
    sleep 0.2
done
if [ $moment = yes ]; then
    convert \( "$work/screen-4.png" "$work/screen-5.png" "$work/screen-6.png" +append \) \
        \( "$work/screen-1.png" "$work/screen-2.png" "$work/screen-3.png" +append \) -append "$work/wall.png"
    [ -n "${WALL_PICTURE:-}" ] && cp "$work/wall.png" "$WALL_PICTURE"
    for n in 1 3 4 6; do
        c=$(coloured "$work/screen-$n.png")
        [ "$c" -eq 0 ] || fail "tile $n shows $c coloured pixels; only tiles 2 and 5 show the cubes"
    done
    c2=$(coloured "$work/screen-2.png")
    c5=$(coloured "$work/screen-5.png")
    if [ "$c2" -gt 0 ] && [ "$c5" -gt 0 ] && continuous "$work/screen-5.png" "$work/screen-2.png" "$screen"; then
        pass "the six screens of pass $(cat "$work/moment") make the wall: cubes only in tiles 2 and 5, running on across their border: $border"
    else
        fail "the six screens do not make the wall: coloured pixels $c2 in tile 2, $c5 in tile 5; border: $border"
    fi
else
    fail "could not stop the six processes at one moment in 50 tries"
fi

# Keys on host 2 reach every tile.
w=$(on 2 xdotool search --name '^VEQ - Janela 2$')
on 2 xdotool windowfocus --sync "$w" key a
poll 30 has_lines 1 && [ "$(cat "$work/out")" = "Viewing angle 92.000000" ] &&
    pass "a key on host 2: '$(cat "$work/out")' on the launcher's output" ||
    fail "a key on host 2 printed '$(cat "$work/out")'"
poll 30 tiles_drawn_at 92 && pass "every host draws its own tile of the view at 92 degrees" ||
    fail "not every host draws at 92 degrees"

# The pass rate, from the median time between tile 1's swaps (the stops for
# the screenshots fall out).
grep '^swap begin' "$work/frames/rank-0" | awk 'NR > 1 {print $3 - previous} {previous = $3}' | sort -n |
    awk '{t[NR] = $1} END {if (NR) printf "passes per second across the six hosts: %.1f (median of %d passes)\n", 1e9 / t[int((NR + 1) / 2)], NR}'

# Escape on host 6 ends every process on every host with status 0.
w=$(on 6 xdotool search --name '^VEQ - Janela 6$')
t0=$(date +%s.%N)
on 6 xdotool windowfocus --sync "$w" key Escape
if poll 30 ended; then
    wait "$pid"
    status=$?
    [ $status -eq 0 ] && pass "Escape on host 6: the launcher exits 0 after $(since "$t0") s" ||
        fail "Escape on host 6: status $status, $(head -c 300 "$work/err")"
else
    fail "the wall still runs 30 s after Escape on host 6"
fi
pid=
poll 15 no_wall_left && pass "no process of the wall left on any host" ||
    fail "$(wall_processes) processes of the wall left"

# Frames between the screens: every tile's frustum is made from the hosts' own
# screen size, which all six agree on.
rm -f "$work"/frames/*
use_grid 3 2 "$screen" "$screen" --tile-size "${screen}x$screen" --bezel 12x12 --aspect
launch -x LD_PRELOAD="$preload" -x FRAME_LOG="$work/frames" -- --fullscreen --bezel 12x12 --aspect
poll 30 tiles_drawn_at 90 && pass "--bezel 12x12 --aspect on six ${screen}x$screen screens: each tile's frustum is made from their size" ||
    fail "--bezel 12x12 --aspect: tile 1 draws $(grep glFrustum "$work/frames/rank-0" | tail -n 1)"
on 1 xdotool windowfocus --sync "$(on 1 xdotool search --name '^VEQ - Janela 1$')" key Escape
poll 30 ended || fail "the wall still runs 30 s after Escape on host 1"
pid=
poll 15 no_wall_left || fail "$(wall_processes) processes of the wall left"
use_grid 3 2 250 250

# --- a tracked head: one pose a pass on every host --------------------------------
# The six screens as a room (tilewall --print-room), each window at the corner
# of its host's screen. Tile 1's process, on host 1, reads the tracker on host
# 1's loopback: the datagrams are sent from inside host 1. The frame log gives
# each pass's frustum in every tile, which track_tool.py matches against those
# of the poses sent.
"$single" --print-room --tile-size ${screen}x$screen |
    python3 -c 'import json, sys; room = json.load(sys.stdin)
for s in room["screens"]: s["place"] = [0, 0]
json.dump(room, sys.stdout)' >"$work/room.json"
port=$(on 1 python3 "$here/track_tool.py" port)
python3 - "$work/poses" <<'POSES'
import math, sys
with open(sys.argv[1], "w") as out:
    for k in range(1, 61):
        pose = [0.3 * math.sin(0.1 * k), -0.2 + 0.003 * k, 0.4 * math.cos(0.05 * k)]
        if k % 4 == 0:
            pose += [math.cos(0.05 * k), 0, math.sin(0.05 * k), 0]
        out.write(" ".join("%.9g" % v for v in pose) + "\n")
POSES
rm -f "$work"/frames/*
launch -x LD_PRELOAD="$preload" -x FRAME_LOG="$work/frames" -- --room "$work/room.json" --track "osc.udp://127.0.0.1:$port"
poll 30 swapped_all 20
on 1 env TRACK_GAP=0.004 python3 "$here/track_tool.py" send "$port" "$work/poses" >"$work/sent"
{ echo "0 0 0"; cat "$work/sent"; } >"$work/seen"
logs=$(echo "$work"/frames/rank-{0..5})
drew_last() {
    python3 "$here/track_tool.py" passes "$work/room.json" 1 "$work/seen" $logs || return 1
    for f in $logs; do [ "$(tail -n 1 "$f.poses" | cut -d ' ' -f 1)" = 60 ] || return 1; done
}
if poll 30 drew_last; then
    python3 "$here/track_tool.py" latency "$work/sent" $logs >"$work/latency"
    read -r same known ordered shown passes <"$work/latency"
    [ "$same" = yes ] && [ "$known" = yes ] && [ "$ordered" = yes ] && [ "$shown" -gt 10 ] &&
        pass "60 poses sent on host 1, 4 ms apart: every pass drew one pose, the same on all six hosts, in the order sent ($shown of 61 drawn in $(wc -l <"$work/frames/rank-0.poses") passes)" ||
        fail "the passes' poses: the same on every host: $same, each a pose sent: $known, in order: $ordered, $shown drawn"
    python3 -c 'import sys; sys.exit(not all(p in ("1", "2") for p in sys.argv[1:]))' $passes &&
        pass "each pose on every host in the pass after the one that read it: 1 or 2 passes after the one under way when sent ($(tail -n 1 "$work/latency"))" ||
        fail "passes from the one under way to the one that drew each pose: $passes"
else
    fail "the last pose sent is not drawn on every host: $(for f in $logs; do tail -n 1 "$f.poses" | cut -d ' ' -f 1; done | xargs)"
fi
on 1 xdotool windowfocus --sync "$(on 1 xdotool search --name '^VEQ - Janela 1$')" key Escape
poll 30 ended || fail "the wall still runs 30 s after Escape on host 1"
pid=
poll 15 no_wall_left || fail "$(wall_processes) processes of the wall left"

# --- faults ---------------------------------------------------------------------
# fault NAME LIMIT MESSAGE-PATTERN COMMAND...: a fresh wall, then COMMAND; the
# launcher must exit non-zero and every process of the wall on every host end
# within LIMIT seconds, the launcher's standard error matching the pattern.
fault() {
    local name=$1 limit=$2 pattern=$3
    shift 3
    launch
    local t0
    t0=$(date +%s.%N)
    "$@"
    local ended_after=never gone_after=never status=
    if poll $((limit + 10)) ended; then
        ended_after=$(since "$t0")
        wait "$pid"
        status=$?
    fi
    poll $((limit + 10)) no_wall_left && gone_after=$(since "$t0")
    pid=
    if [ "$status" != "" ] && [ "$status" -ne 0 ] && [ "$gone_after" != never ] &&
        awk -v a="$ended_after" -v b="$gone_after" -v l="$limit" 'BEGIN {exit !(a <= l && b <= l)}' &&
        grep -Eq "$pattern" "$work/err"; then
        pass "$name: the launcher exits $status after $ended_after s, no process of the wall on any host after $gone_after s; '$(grep -Eo "$pattern" "$work/err" | head -n 1)'"
    else
        fail "$name: launcher status ${status:-none} after $ended_after s, processes gone after $gone_after s (limit $limit s); stderr: $(head -c 600 "$work/err")"
        host_walls | xargs -r kill -KILL
    fi
}

kill_tile_4() { kill -KILL "$(tile_process 4)"; }
end_screen_5() {
    for p in $(ip netns pids "${hosts_net}h5"); do
        [ "$(cat "/proc/$p/comm" 2>/dev/null)" = Xvfb ] && kill -TERM "$p"
    done
}
cut_host_3() { ip -n "${hosts_net}h3" link set eth0 down; }
fault "tile 4's process killed" 10 "rank 3 .*on node $(address 4)" kill_tile_4
fault "host 5's X server ended" 10 "tile 5 \\(rank 4\\) on host h5 lost its X display" end_screen_5
host_screen 5
fault "host 3's link down" 15 "Remote daemon.*on node $(address 3)" cut_host_3

finish
