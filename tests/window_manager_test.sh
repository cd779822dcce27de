#!/usr/bin/env bash
# The real executable under a window manager (openbox, which speaks the common
# window-manager protocol), on a private virtual X server: Up-arrow goes
# through the manager's own full-screen state, Down-arrow leaves it, and
# closing one window through the manager ends the wall with status 0 and
# every line printed intact.
#
# usage: window_manager_test.sh PATH-TO-TILEWALL   (run under scripts/with-xvfb)
set -uo pipefail

exe=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
export WINDOW_MANAGER=openbox

export WINDOW_MANAGER_LOG=$work/openbox.log
openbox --sm-disable >"$WINDOW_MANAGER_LOG" 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; cleanup' EXIT

# openbox claims the screen (_NET_SUPPORTING_WM_CHECK) early in its start-up,
# and what reaches it before its event loop runs can stay in its own event
# queue until some later X event wakes it. A window mapped in that gap is
# never managed, and the toolkit waits in glutCreateWindow for it to be
# mapped: the wall would hang with one window. So the manager counts as ready
# only once it has answered a request from its event loop; every try sends the
# request again, which also wakes a manager that holds an earlier one.
showing_desktop() { xprop -root _NET_SHOWING_DESKTOP 2>/dev/null | grep -q "= $1\$"; }
manager_answers() { wmctrl -k on 2>/dev/null && showing_desktop 1; }
if ! poll 60 manager_answers || ! { wmctrl -k off && poll 30 showing_desktop 0; }; then
    fail "openbox did not answer a request from its event loop within 60 s"
    seen
    exit 1
fi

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

finish
