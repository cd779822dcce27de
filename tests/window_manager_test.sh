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

finish
