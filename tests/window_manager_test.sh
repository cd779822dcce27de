#!/usr/bin/env bash
# The real executable under a window manager (openbox, which speaks the common
# window-manager protocol), on a private virtual X server: Up-arrow goes
# through the manager's own full-screen state, Down-arrow leaves it, and
# closing one window through the manager ends the wall with status 0 and
# every line printed intact. Closed so with a model shown, the console open
# and an importer at work (stopped in the middle of its import), the wall
# tears down as after Escape: status 0, the importer ended, the console's
# port closed, and in the sanitized build nothing reported.
#
# usage: window_manager_test.sh PATH-TO-TILEWALL MAKE_MODEL   (run under scripts/with-xvfb)
set -uo pipefail

exe=$1
make_model=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"

start_window_manager

start "$exe"
managed() { [ "$(wmctrl -l | grep -c 'VEQ - Janela')" -eq 6 ]; }
poll 30 managed || { fail "openbox manages $(wmctrl -l | grep -c "VEQ - Janela") of the six windows after 30 s"; seen; }
for n in 1 2 3 4 5 6; do before[n]=$(geometry $n); done
echo "under openbox the tiles are at: ${before[*]:1}"

press 2 a x
poll 30 has_lines 2 || fail "keys under the manager printed $(lines) lines"

state() { xprop -id "$(window 2)" _NET_WM_STATE; }
full_screen() { state | grep -q _NET_WM_STATE_FULLSCREEN; }
screen=$(xdotool getdisplaygeometry | tr ' ' x)
press 2 Up
if poll 30 full_screen && poll 30 at_geometry 2 "0,0 $screen"; then
    pass "Up: the manager holds tile 2 full screen at $(geometry 2)"
else
    fail "Up: tile 2 at $(geometry 2), $(state)"
fi
for n in 1 3 4 5 6; do
    [ "$(geometry $n)" = "${before[n]}" ] || fail "Up in tile 2 moved tile $n to $(geometry $n)"
done

press 2 Down
if poll 30 bash -c "! xprop -id $(window 2) _NET_WM_STATE | grep -q FULLSCREEN" &&
    poll 30 at_geometry 2 "${before[2]}"; then
    pass "Down: tile 2 leaves full screen, back at ${before[2]}"
else
    fail "Down: tile 2 at $(geometry 2), $(state)"
fi

wmctrl -c "VEQ - Janela 4"
if poll 30 ended; then
    wait "$pid"
    status=$?
    [ "$status" -eq 0 ] && pass "closing tile 4 through the manager ends the wall with status 0" ||
        fail "closing tile 4: exit status $status"
else
    fail "the wall still runs 30 s after its window was closed"
fi
pid=
printf 'Viewing angle 92.000000\nViewing angle 92.000000\n' | diff - "$work/out" >/dev/null &&
    pass "every line printed is intact" || fail "output: $(tr '\n' '|' <"$work/out")"

# A model shown, the console open, and a model being read by an importer
# that hangs.
mkdir "$work/models"
"$make_model" "$work/models/big.ply" 1000000 >/dev/null
"$make_model" "$work/small.ply" 2000 >/dev/null
start "$exe" --model "$work/small.ply" --console 0 --models "$work/models"
poll 30 managed || fail "with the console: openbox manages $(wmctrl -l | grep -c "VEQ - Janela") of the six windows"
url=$(sed -n 's/^tilewall: console at //p' "$work/err")
base=${url%%/#*} token=${url##*#token=}
status=$(curl -s -m 30 -o /dev/null -w '%{http_code}' -X POST -H "Authorization: Bearer $token" \
    --data-binary '{"name": "big.ply"}' "$base/api/model")
importing() { importer=$(pgrep -P "$pid" -f tilewall-import); }
if [ "$status" = 202 ] && poll 30 importing; then
    kill -STOP "$importer"
    wmctrl -c "VEQ - Janela 2"
    if poll 30 ended; then
        wait "$pid"
        status=$?
        curl -s -m 5 -o /dev/null "$base/"
        listening=$?
        [ $status = 0 ] && ! kill -0 "$importer" 2>/dev/null && [ $listening = 7 ] &&
            pass "tile 2 closed while an importer hangs: status 0, the importer gone, the console's port closed" ||
            fail "tile 2 closed while an importer hangs: status $status, the importer $(ps -o stat= -p "$importer"), curl on the console $listening"
    else
        fail "the wall still runs 30 s after tile 2 was closed while an importer hangs"
        kill -KILL "$pid" "$importer"
    fi
    pid=
else
    fail "the load of big.ply answered $status, its importer not seen"
fi
grep -E "ERROR: (Address|Leak)Sanitizer|runtime error:" "$work/err" && fail "the sanitizers found faults (above)"

finish
