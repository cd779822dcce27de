#!/usr/bin/env bash
# The head's tracker (--track) end to end, in both programs, on the flat wall
# written as a room (--print-room). A path file under the fixed clock: the
# console's state after each pass holds the path interpolated at that pass's
# clock (positions along lines, orientations by slerp, the first line held
# before, the last after), within 1e-9. OSC datagrams sent to loopback, built
# here by hand: every tile draws each pose in the pass after the one that
# read it, its frustums those of the eye at the pose (the frame log, against
# a projection computed here); the state shows it; datagrams that are no pose
# are counted in "tracker_dropped" and change nothing. POST /api/observer
# moves the head on every tile; wrong bodies 400, no room 409. The six
# processes' picture after a tracked pose is the single process's. Bound to
# 0.0.0.0 it warns; a port that is taken ends it with status 1. Prints the
# pose's latency in passes.
#
# usage: track_test.sh TILEWALL TILEWALL_CLUSTER FRAME_LOG   (under scripts/with-xvfb)
set -uo pipefail

single=$1
cluster=$2
frame_log=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
cluster_environment "$cluster" "$frame_log"
# Python and curl without what the sanitized build preloads for the wall.
unset LD_PRELOAD
tool() { python3 "$here/track_tool.py" "$@"; }

"$single" --print-room >"$work/room.json" || { fail "--print-room"; exit 1; }
room=$work/room.json
mkdir "$work/frames"

# open_wall PROGRAM OPTIONS...: the wall (tilewall or tilewall_cluster) in a
# room with its console, the animation held, every process's frame log in
# $work/frames; $url is its console's line.
open_wall() {
    local program=$1
    shift
    rm -f "$work"/frames/*
    if [ "$program" = tilewall ]; then
        start env FRAME_LOG="$work/frames" LD_PRELOAD="$preload" TILEWALL_TEST_HOLD=0 \
            "$single" --room "$room" --console 0 "$@"
    else
        start "$wall" -x FRAME_LOG="$work/frames" -x LD_PRELOAD="$preload" -x TILEWALL_TEST_HOLD=0 -- \
            --room "$room" --console 0 "$@"
    fi
    console_of "$program"
}
# ask METHOD PATH [CURL-ARGS...]: the answer's status; its body in $work/b.
ask() {
    local method=$1 path=$2
    shift 2
    curl -s -m 60 -X "$method" -o "$work/b" -w '%{http_code}' "${auth[@]}" "$@" "$base$path"
}
js() { python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(json.dumps(eval(sys.argv[2])))' "$@"; }
head_now() { ask GET /api/state >/dev/null && js "$work/b" 'd["head"]["position"] + d["head"]["orientation"]'; }
dropped_now() { ask GET /api/state >/dev/null && js "$work/b" 'd["head"]["tracker_dropped"]'; }
# head_is POSE: the state's head is POSE ("x y z qw qx qy qz"), within 1e-9.
head_is() {
    head_now >"$work/head" &&
        python3 -c 'import json, sys; got = json.load(open(sys.argv[1])); want = [float(v) for v in sys.argv[2].split()]
sys.exit(not all(abs(a - b) <= 1e-9 for a, b in zip(got, want)))' "$work/head" "$1"
}
dropped_is() { [ "$(dropped_now)" = "$1" ]; }
# logs: the frame logs of the wall's processes, and the windows each draws.
logs() { if [ "$1" = tilewall ]; then echo "6 $work/frames/rank-x"; else echo "1 $(echo "$work"/frames/rank-{0..5})"; fi; }
# drawn_in_every PROGRAM POSES: for each process, each pass's pose (an
# index of POSES) in $log.poses; whether the latest pass of every process
# drew the last pose of POSES.
drawn_in_every() {
    local windows files f last
    read -r windows files <<<"$(logs "$1")"
    tool passes "$room" "$windows" "$2" $files || return 1
    last=$(($(wc -l <"$2") - 1))
    for f in $files; do
        [ "$(tail -n 1 "$f.poses" | cut -d ' ' -f 1)" = "$last" ] || return 1
    done
}

# --- a path under the fixed clock ----------------------------------------------
# Pass n's clock is n / 60 s, and its pose is stepped in pass n: the state the
# console shows after pass n (its "pass" n + 1, the pass that draws it) holds
# the path at n / 60 s. Between lines 12 and 14.5 the turn is a half turn about
# an axis, from 14.5 the next line's quaternion is on the far side (the
# shorter arc is its negation), the third orientation is no unit one.
cat >"$work/path.csv" <<'EOF'
# t, x, y, z, qw, qx, qy, qz: a walk past the wall, turning
10,0,0,0,1,0,0,0
12,0.3,-0.2,0.4,0.7071067811865476,0,0.7071067811865476,0

14.5,-0.25,0.1,0.2,0,0,0,2
17,0.1,0.25,-0.3,-0.5,0.5,-0.5,-0.5
20,0.5,0,0.1,0.8,0.6,0,0
EOF
for program in tilewall tilewall_cluster; do
    open_wall $program --track "$work/path.csv"
    read -r before between after wrong first <<<"$(tool path "$url" "$work/path.csv" 1300)"
    [ "${wrong:-x}" = 0 ] && [ "$before" -gt 0 ] && [ "$between" -gt 100 ] && [ "$after" -gt 0 ] &&
        pass "$program: the head after pass n is the path at n / 60 s, within 1e-9, in $before states before the first line, $between between lines, $after after the last" ||
        fail "$program: of the states before, between and after the path's lines ($before, $between, $after), $wrong wrong: $first"
    close_wall
done
none_left

# --- OSC on loopback -------------------------------------------------------------
# Poses sent 10 ms apart, the tracker's floats: positions alone and with
# orientations (not unit ones: the tracker makes them so).
python3 - "$work/poses" <<'EOF'
import math, sys
with open(sys.argv[1], "w") as out:
    for k in range(1, 31):
        a = 0.1 * k
        pose = [0.3 * math.sin(a), 0.2 * math.cos(2 * a) - 0.2, 0.4 * math.sin(0.5 * a)]
        if k % 3 == 0:
            pose += [2 * math.cos(a / 2), 0, 2 * math.sin(a / 2), 0]
        out.write(" ".join("%.9g" % v for v in pose) + "\n")
EOF
latencies=()
for program in tilewall tilewall_cluster; do
    port=$(tool port)
    open_wall $program --track "osc.udp://127.0.0.1:$port"
    [ "$(wall_err | grep -vc 'console at')" = 0 ] &&
        pass "$program: --track osc.udp://127.0.0.1:$port: no warning" ||
        fail "$program: on loopback it said: $(wall_err | grep -v 'console at' | head -c 300)"
    [ "$(ask GET /api/snapshot.png)" = 200 ] && cp "$work/b" "$work/untracked-$program.png"
    sleep 0.5 # a few passes at the room's observer
    TRACK_GAP=0.01 tool send "$port" "$work/poses" >"$work/sent"
    # The poses the passes may show: the observer's, then those sent.
    { echo "0 0 0"; cat "$work/sent"; } >"$work/seen"
    last=$(tail -n 1 "$work/sent" | cut -d ' ' -f 2-)
    # (A pose of positions alone keeps the orientation before it.)
    turn=$(grep -E '^[0-9]+( [^ ]+){7}$' "$work/sent" | tail -n 1 | cut -d ' ' -f 5-)
    [ "$(wc -w <<<"$last")" = 3 ] && last="$last $turn"
    if poll 30 head_is "$last" && poll 30 drawn_in_every $program "$work/seen"; then
        pass "$program: 30 datagrams sent: /api/state's head is the last, its orientation the last one sent, made a unit"
    else
        fail "$program: the head is $(cat "$work/head"), not $last"
    fi
    read -r windows files <<<"$(logs $program)"
    # Each pose's pass: the first after the one under way when it was sent
    # (by tile 1's process, which reads the tracker) to draw it or a later one.
    tool latency "$work/sent" $files >"$work/latency"
    read -r same known ordered shown passes <"$work/latency"
    latencies+=("$program: $(tail -n 1 "$work/latency")")
    [ "$same" = yes ] && [ "$known" = yes ] && [ "$ordered" = yes ] && [ "$shown" -gt 10 ] &&
        pass "$program: every pass drew one of the poses, the same in every tile, in the order sent ($shown of 31 shown)" ||
        fail "$program: the passes' poses: the same in every tile: $same, each a pose sent: $known, in order: $ordered, $shown shown"
    python3 -c 'import sys; sys.exit(not all(p in ("1", "2") for p in sys.argv[1:]))' $passes &&
        pass "$program: each pose was on every tile in the pass after the one that read it: 1 or 2 passes after the one under way when sent" ||
        fail "$program: passes from the one under way to the one that drew each pose: $passes"
    [ "$(ask GET /api/snapshot.png)" = 200 ] && cp "$work/b" "$work/tracked-$program.png"

    # Datagrams that are no pose: counted, nothing changed.
    junk=$(tool junk "$port")
    if poll 30 dropped_is "$junk"; then
        drawn=$(wc -l <"${files%% *}.poses")
        sleep 0.3
        head_is "$last" && drawn_in_every $program "$work/seen" &&
            [ "$(wc -l <"${files%% *}.poses")" -gt "$drawn" ] &&
            pass "$program: another address, \",ffi\", a message cut short, random bytes: tracker_dropped $junk, the head and every tile's frustum as they were" ||
            fail "$program: after the datagrams that are no pose the head is $(cat "$work/head")"
    else
        fail "$program: tracker_dropped is $(dropped_now), not $junk"
    fi
    # A pose after them is taken.
    echo "0.125 0.25 0.5" >"$work/one"
    tool send "$port" "$work/one" >>"$work/sent"
    poll 30 head_is "0.125 0.25 0.5 $turn" && pass "$program: a pose after them is taken" ||
        fail "$program: a pose after the others: the head is $(cat "$work/head")"

    # The console's pose, on every tile.
    status=$(ask POST /api/observer --data-binary '{"position": [-0.2, 0.1, 0.3], "orientation": [0, 0, 1, 0]}')
    [ "$status" = 200 ] && [ "$(js "$work/b" 'd["head"]["position"] + d["head"]["orientation"]')" = "[-0.2, 0.1, 0.3, 0.0, 0.0, 1.0, 0.0]" ] &&
        { cut -d ' ' -f 2- "$work/sent"; echo "-0.2 0.1 0.3"; } | sed '1i 0 0 0' >"$work/seen" &&
        poll 30 drawn_in_every $program "$work/seen" &&
        pass "$program: POST /api/observer: 200, the answer's head the pose posted, drawn in every tile" ||
        fail "$program: POST /api/observer: $status '$(head -c 300 "$work/b")'"
    if [ $program = tilewall ]; then
        bad=()
        while read -r body; do
            status=$(ask POST /api/observer --data-binary "$body")
            [ "$status" = 400 ] && [ -n "$(js "$work/b" 'd["error"]')" ] && head_is "-0.2 0.1 0.3 0 0 1 0" ||
                bad+=("$body: $status")
        done <<'EOF'
not json
[0.1, 0.2, 0.3]
{}
{"position": [0.1, 0.2]}
{"position": [0.1, 0.2, 0.3, 0.4]}
{"position": ["0.1", 0.2, 0.3]}
{"position": [1e7, 0, 0]}
{"orientation": [1, 1, 0, 0]}
{"orientation": [0, 0, 0, 0]}
{"orientation": [1, 0, 0]}
{"position": [0, 0, 0], "head": 1}
{"position": [0, 0, 0], "orientation": [2, 0, 0, 0]}
EOF
        [ ${#bad[@]} = 0 ] && pass "$program: 12 wrong bodies for /api/observer: 400 with an error, the head as it was" ||
            fail "$program: wrong bodies not refused: ${bad[*]}"
    fi
    close_wall
done
for program in tilewall tilewall_cluster; do
    ! same "$work/untracked-$program.png" "$work/tracked-$program.png" || fail "$program: the tracked pose changed nothing in the picture"
done
same "$work/tracked-tilewall.png" "$work/tracked-tilewall_cluster.png" &&
    pass "after the tracked pose the six processes' picture is the single process's, pixel for pixel" ||
    fail "the tracked pictures differ in $(differing "$work/tracked-tilewall.png" "$work/tracked-tilewall_cluster.png") pixels"
echo "a pose to every tile's screen, passes from the one under way when sent:"
printf '  %s\n' "${latencies[@]}"
none_left

# --- refused --------------------------------------------------------------------
# Without a room the console has no head to move.
start "$single" --console 0
url=$(sed -n 's/^tilewall: console at //p' "$work/err")
base=${url%%/#*} auth=(-H "Authorization: Bearer ${url##*#token=}")
status=$(ask POST /api/observer --data-binary '{"position": [0, 0, 0]}')
[ "$status" = 409 ] && [ "$(ask GET /api/state)" = 200 ] && [ "$(js "$work/b" '"head" in d')" = false ] &&
    pass "without --room: POST /api/observer 409, /api/state has no head" ||
    fail "without --room: POST /api/observer $status, state $(head -c 200 "$work/b")"
close_wall
for program in tilewall tilewall_cluster; do
    if [ $program = tilewall ]; then run=("$single"); else run=("$wall" --); fi
    timeout 120 "${run[@]}" --room "$room" --track osc.udp://0.0.0.0:0 --snapshot "$work/any.png" >/dev/null 2>"$work/said.err"
    status=$?
    [ $status = 0 ] && [ "$(grep -c "^$program: warning: the tracker listens on 0\.0\.0\.0:[0-9]* beyond this host" "$work/said.err")" = 1 ] &&
        pass "$program: --track osc.udp://0.0.0.0:0 warns once: $(head -n 1 "$work/said.err")" ||
        fail "$program: bound to 0.0.0.0: status $status, '$(head -c 300 "$work/said.err")'"
    port=$(tool port)
    coproc holder { exec python3 "$here/track_tool.py" hold "$port" 60; }
    read -r _ <&"${holder[0]}"
    rm -f "$work/any.png"
    timeout 120 "${run[@]}" --room "$room" --track "osc.udp://127.0.0.1:$port" --snapshot "$work/any.png" >/dev/null 2>"$work/said.err"
    status=$?
    kill "$holder_PID"
    wait "$holder_PID" 2>/dev/null
    said="$program: --track: osc.udp://127.0.0.1:$port: cannot listen on 127.0.0.1:$port: Address already in use"
    [ $status = 1 ] && grep -qxF "$said" "$work/said.err" && [ ! -e "$work/any.png" ] &&
        pass "$program: a port that is taken: status 1, '$said'" ||
        fail "$program: a port that is taken: status $status, '$(head -c 300 "$work/said.err")'"
done
none_left

finish
