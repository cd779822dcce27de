#!/usr/bin/env bash
# The console of the wall across six hosts made of network namespaces (as in
# cluster_hosts_test.sh): tile 1's process serves it on host 1's address,
# which it warns about, and the test's requests come from the launcher's
# host over the hosts' bridge. A view posted there reaches every tile in one
# pass: in every process's frame log (tests/frame_log.cpp) the new frustum
# is first drawn in the same pass. /api/tiles has the six tiles with their
# six host names and a share of the lock; a model loaded from the console is
# read by tile 1's process alone and first drawn by every tile in one pass;
# the wall's picture and the live picture come whole. Escape on host 6 ends
# everything.
#
# usage: console_hosts_test.sh TILEWALL_CLUSTER FRAME_LOG.so PRINT_FRUSTUMS WRITE_MODELS   (as root)
set -uo pipefail

cluster=$1
frame_log=$2
print_frustums=$3
write_models=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
cluster_environment "$cluster" "$frame_log"
# The wall's processes get what the sanitized build preloads through $preload;
# curl, Python and the X tools start much faster without it.
unset LD_PRELOAD

. "$here/../scripts/hosts.sh"
screen=300 # each host's screen: 300 x 300

trap 'hosts_teardown; cleanup' EXIT
hosts_make "$work" ${screen}x$screen || { fail "cannot make the six hosts"; exit 1; }
on() { host_on "$@"; }
from_launcher() { ip netns exec "${hosts_net}l" "$@"; }
wall_processes() { host_walls | wc -l; }
no_wall_left() { [ "$(wall_processes)" -eq 0 ]; }

mkdir "$work/frames" "$work/models"
"$write_models" "$work/models" >/dev/null || { fail "write_models"; exit 1; }
hosts_launch "$wall" -x LD_PRELOAD="$preload" -x FRAME_LOG="$work/frames" -x MODEL_WATCH=binary.ply -- \
    --fullscreen --console "$(host_address 1):0" --models "$work/models" >"$work/out" 2>"$work/err" &
pid=$!
tiles_up() {
    for n in 1 2 3 4 5 6; do
        [ -n "$(on $n xdotool search --name "^VEQ - Janela $n\$" 2>/dev/null)" ] || return 1
    done
}
if ! poll 60 tiles_up; then
    fail "six tiles on six hosts within 60 s"
    cat "$work/err"
    exit 1
fi

url=$(sed -n 's/^tilewall_cluster: console at //p' "$work/err")
base=${url%%/#*} token=${url##*#token=} port=${base##*:}
warning=$(grep -A 1 '^tilewall_cluster: console at' "$work/err" | tail -n 1)
if [[ $url =~ ^http://${hosts_subnet//./\\.}\.101:[0-9]+/#token=[0-9a-f]{64}$ ]] &&
    [[ $warning == "tilewall_cluster: the console listens on $(host_address 1) beyond this host: "* ]] &&
    [ "$(grep -c 'console at' "$work/err")" = 1 ]; then
    pass "tile 1's process serves the console at $base, once, and warns: '$warning'"
else
    fail "the console's lines: $(head -c 600 "$work/err")"
    exit 1
fi
auth=(-H "Authorization: Bearer $token")
ask() {
    local method=$1 path=$2
    shift 2
    from_launcher curl -s -m 60 -X "$method" -D "$work/h" -o "$work/b" -w '%{http_code}' "$@" "$base$path"
}
header() { tr -d '\r' <"$work/h" | sed -n "s/^$1: //Ip" | head -n 1; }
js() { python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(json.dumps(eval(sys.argv[2])))' "$@"; }
on 1 curl -s -m 10 "http://127.0.0.1:$port/" >/dev/null
status=$?
[ $status = 7 ] && pass "host 1 itself finds nothing on 127.0.0.1:$port: bound to its address alone" ||
    fail "curl on host 1's own 127.0.0.1:$port says $status, not 7"

# --- a view: every tile in one pass ------------------------------------------------
"$print_frustums" 60 >"$work/at60"
# first_drawn RANK: the pass in which rank R first drew its tile at 60 degrees
# (passes counted by the frame log's swaps).
first_drawn() {
    awk -v want="$(sed -n "$(($1 + 1))p" "$work/at60")" '
        /^glFrustum/ {f = $0} /^swap end/ {n++; if (f == want) {print n; exit}}' "$work/frames/rank-$1"
}
all_drawn() {
    for r in 0 1 2 3 4 5; do [ -n "$(first_drawn $r)" ] || return 1; done
}
status=$(ask POST /api/view "${auth[@]}" --data-binary '{"angle": 60}')
angle=$(js "$work/b" 'd["angle"]' 2>/dev/null)
if [ "$status" = 200 ] && [ "$angle" = 60.0 ] && poll 30 all_drawn; then
    passes=$(for r in 0 1 2 3 4 5; do first_drawn $r; done | xargs)
    [ "$(tr ' ' '\n' <<<"$passes" | sort -u | wc -l)" = 1 ] &&
        pass "POST angle 60: 200, and every tile first draws its frustum at 60 degrees in pass ${passes%% *}" ||
        fail "POST angle 60: the tiles first draw it in passes $passes"
else
    fail "POST angle 60: $status, angle $angle; tile 1 draws $(grep glFrustum "$work/frames/rank-0" | tail -n 1)"
fi
poll 30 has_lines 1 && [ "$(cat "$work/out")" = "Viewing angle 60.000000" ] &&
    pass "the launcher's output: '$(cat "$work/out")'" || fail "the launcher's output: '$(cat "$work/out")'"

# --- the tiles' table ---------------------------------------------------------------------
# Each process measures over a second: the figures come after the first.
rated() {
    ask GET /api/tiles "${auth[@]}" >/dev/null &&
        [ "$(js "$work/b" 'all(t["passes_per_second"] > 0 for t in d["tiles"])')" = true ]
}
poll 30 rated
rows=$(js "$work/b" '[[t["tile"], t["host"], t["error"]] for t in d["tiles"]]')
shares=$(js "$work/b" '[t["lock_share"] for t in d["tiles"]]')
[ "$rows" = '[[1, "h1", null], [2, "h2", null], [3, "h3", null], [4, "h4", null], [5, "h5", null], [6, "h6", null]]' ] &&
    [ "$(js "$work/b" 'all(isinstance(t["lock_share"], float) and 0 <= t["lock_share"] <= 1 for t in d["tiles"])')" = true ] &&
    pass "GET /api/tiles: six tiles on hosts h1..h6, no error, lock shares $shares" ||
    fail "GET /api/tiles: $(cat "$work/b")"

# --- a model: read by tile 1's process, first drawn by all in one pass ---------------
# A pass of the model turns it three times; of the cubes, six.
first_model_pass() {
    awk '/^rotate/ {r++} /^swap end/ {n++; if (r == 3) {print n; exit}; r = 0}' "$work/frames/rank-$1"
}
all_model() {
    for r in 0 1 2 3 4 5; do [ -n "$(first_model_pass $r)" ] || return 1; done
}
shown() { ask GET /api/state "${auth[@]}" >/dev/null && [ "$(js "$work/b" 'd["model"]')" = '"binary.ply"' ]; }
status=$(ask POST /api/model "${auth[@]}" --data-binary '{"name": "binary.ply"}')
if [ "$status" = 202 ] && poll 60 shown && poll 30 all_model; then
    passes=$(for r in 0 1 2 3 4 5; do first_model_pass $r; done | xargs)
    [ "$(tr ' ' '\n' <<<"$passes" | sort -u | wc -l)" = 1 ] &&
        pass "POST /api/model binary.ply: 202, and every tile first draws the model in pass ${passes%% *}" ||
        fail "POST /api/model binary.ply: the tiles first draw it in passes $passes"
else
    fail "POST /api/model binary.ply: $status, the state $(cat "$work/b")"
fi
opened=$(cd "$work/frames" && ls opens-rank-* 2>/dev/null | xargs)
[ "$opened" = opens-rank-0 ] && pass "only tile 1's process opened the model" || fail "processes that opened the model: '$opened'"

# --- the pictures ---------------------------------------------------------------------------
status=$(ask GET /api/snapshot.png "${auth[@]}")
cp "$work/b" "$work/wall.png"
size=$(identify -format %wx%h "$work/wall.png" 2>&1)
[ "$status" = 200 ] && [ "$(header Content-Type)" = image/png ] && [ "$size" = 900x600 ] &&
    pass "GET /api/snapshot.png: the six hosts' wall, $size" || fail "GET /api/snapshot.png: $status, $size"
status=$(ask GET /api/live "${auth[@]}")
cp "$work/b" "$work/live.jpg"
size=$(identify -format %wx%h "$work/live.jpg" 2>&1)
[ "$status" = 200 ] && [ "$(header Content-Type)" = image/jpeg ] && [ "$size" = 450x300 ] && [ -n "$(header X-Tilewall-Frame)" ] &&
    pass "GET /api/live: the wall halved, $size, frame $(header X-Tilewall-Frame)" || fail "GET /api/live: $status, $size"

# --- the end ----------------------------------------------------------------------------------
w=$(on 6 xdotool search --name '^VEQ - Janela 6$')
on 6 xdotool windowfocus --sync "$w" key Escape
if poll 30 ended; then
    wait "$pid"
    status=$?
    [ $status -eq 0 ] && pass "Escape on host 6: the launcher exits 0" || fail "Escape on host 6: status $status, $(head -c 300 "$work/err")"
else
    fail "the wall still runs 30 s after Escape on host 6"
fi
pid=
poll 15 no_wall_left && pass "no process of the wall left on any host" || fail "$(wall_processes) processes of the wall left"

finish
