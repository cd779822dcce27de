#!/usr/bin/env bash
# --monitors on a real X server with real RandR monitors: the X.Org server
# with its dummy driver, a 1200x800 screen, six 400x400 monitors in a grid
# (the dummy output's own monitor covers the whole screen and is left out).
# With no window manager and under icewm (which offers
# _NET_WM_FULLSCREEN_MONITORS), with six processes as with one: every tile's
# window covers exactly its monitor, the screen shows the wall, Down after Up
# puts a window back on its monitor. Without names, monitors made in shuffled
# order are taken by position. A wrong set-up: its message, status 2, and not
# one GL call made (the frame log stays empty).
#
# With frames between the screens (--bezel), the picture's shape is the
# monitors' size; monitors of two sizes need --tile-size for it.
#
# usage: monitors_test.sh TILEWALL TILEWALL_CLUSTER FRAME_LOG.so PRINT_FRUSTUMS   (as root)
set -uo pipefail

exe=$1
cluster=$2
frame_log=$3
print_frustums=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
cluster_environment "$cluster" "$frame_log"

Xorg -noreset -nolisten tcp -config "$here/dummy-xorg.conf" -logfile "$work/xorg.log" -displayfd 3 \
    3>"$work/display" >"$work/xorg.out" 2>&1 &
xorg=$!
trap 'kill "$wm" "$xorg" 2>/dev/null; cleanup' EXIT
poll 60 test -s "$work/display" || { fail "the X.Org server did not start: $(tail -n 5 "$work/xorg.log")"; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

# monitors NAME:X,Y ...: the screen's own monitors become these, 400x400 each.
monitors() {
    for m in $(xrandr --listmonitors | awk 'NR > 1 && $2 !~ /^\+/ {print $2}'); do xrandr --delmonitor "$m"; done
    for monitor in "$@"; do
        local corner=${monitor#*:}
        xrandr --setmonitor "${monitor%%:*}" "400/100x400/100+${corner/,/+}" none
    done
}
grid=(A:0,400 B:400,400 C:800,400 D:0,0 E:400,0 F:800,0) # tiles 1 to 6 by position
monitors "${grid[@]}" 2>/dev/null
place() { echo "${grid[$1 - 1]#*:} 400x400"; } # tile N's monitor, as geometry shows it

covered() {
    for n in 1 2 3 4 5 6; do [ "$(geometry $n)" = "$(place $n)" ] || return 1; done
}
check_covered() { # check_covered WHAT
    if poll 30 covered; then
        pass "$1: every tile covers its monitor: $(for n in 1 2 3 4 5 6; do geometry $n; done | tr '\n' ' ')"
    else
        fail "$1: tiles at $(for n in 1 2 3 4 5 6; do geometry $n; done | tr '\n' ' ')"
    fi
}
up_down() { # up_down WHAT: Up makes tile 2 full screen, Down puts it back on its monitor
    press 2 Up
    if [ -z "${WINDOW_MANAGER:-}" ]; then
        poll 30 at_geometry 2 "0,0 1200x800" || fail "$1: Up: tile 2 at $(geometry 2)"
    fi
    press 2 Down
    poll 30 at_geometry 2 "$(place 2)" && pass "$1: Down after Up: tile 2 back on its monitor, $(geometry 2)" ||
        fail "$1: Down after Up: tile 2 at $(geometry 2)"
}

# --- no window manager ------------------------------------------------------------
start "$exe" --monitors A,B,C,D,E,F
check_covered "named, no window manager"
shot() { import -window root "$1"; } # the whole screen
crop() { convert "$work/screen.png" -crop "400x400+$(place $1 | cut -d ' ' -f 1 | tr , +)" +repage "$work/tile-$1.png"; }
# The upper row may show the cubes one animation step later than the lower row
# (the step is taken in tile 3's frame), so the border is looked at in fresh
# screenshots until one catches both rows at the same step.
drawn_since
shot_continuous() {
    shot "$work/screen.png" && crop 2 && crop 5 && continuous "$work/tile-5.png" "$work/tile-2.png" 400
}
if poll 30 shot_continuous; then
    pass "the cubes run on across the border of tiles 5 and 2: $border"
else
    fail "the monitors do not show the wall: $border"
fi
[ -n "${WALL_PICTURE:-}" ] && cp "$work/screen.png" "$WALL_PICTURE"
for n in 1 3 4 6; do
    crop $n
    c=$(coloured "$work/tile-$n.png")
    [ "$c" -eq 0 ] || fail "tile $n shows $c coloured pixels; only tiles 2 and 5 show the cubes"
done
[ "$(coloured "$work/tile-2.png")" -gt 0 ] && [ "$(coloured "$work/tile-5.png")" -gt 0 ] &&
    pass "the six monitors show the wall: cubes only in tiles 2 and 5" || fail "tiles 2 and 5 do not both show the cubes"
up_down "no window manager"
quit 1

# Without names: monitors made in shuffled order, taken by position.
grid=(S4:0,400 S0:400,400 S5:800,400 S2:0,0 S3:400,0 S1:800,0)
monitors S0:400,400 S1:800,0 S2:0,0 S3:400,0 S4:0,400 S5:800,400 2>/dev/null
start "$exe" --monitors
check_covered "shuffled, by position"
quit 3

# Six processes, --fullscreen as well: the monitors decide.
start "$wall" -- --monitors S4,S0,S5,S2,S3,S1 --fullscreen
check_covered "six processes, named"
up_down "six processes"
quit 6

# A room whose screens name monitors: screen n covers the (7 - n)-th in the
# order --monitors takes them, in both programs.
"$exe" --print-room --tile-size 400x400 |
    python3 -c 'import json, sys
room = json.load(sys.stdin)
for n, screen in enumerate(room["screens"], 1):
    screen["monitor"] = 7 - n
    screen["pixels"] = [400, 400]
json.dump(room, sys.stdout)' >"$work/room.json"
in_room() {
    for n in 1 2 3 4 5 6; do [ "$(geometry $n)" = "$(place $((7 - n)))" ] || return 1; done
}
for program in "$exe" "$wall --"; do
    # shellcheck disable=SC2086 # the launcher and its --
    start $program --room "$work/room.json"
    poll 30 in_room && pass "$program --room: screen n covers the (7 - n)-th monitor by position" ||
        fail "$program --room: tiles at $(for n in 1 2 3 4 5 6; do geometry $n; done | tr '\n' ' ')"
    quit 1
done

# Frames between the monitors: every tile's frustum is made from the monitors' 400x400.
mkdir -p "$work/frames"
use_grid 3 2 400 400 --tile-size 400x400 --bezel 20x20
start "$wall" -x LD_PRELOAD="$preload" -x FRAME_LOG="$work/frames" -- --monitors --bezel 20x20
check_covered "six processes, frames of 20 pixels"
poll 30 tiles_drawn_at 90 && pass "--bezel 20x20 on 400x400 monitors: every tile's frustum is made from their size" ||
    fail "--bezel 20x20 on 400x400 monitors: tile 1 draws $(grep glFrustum "$work/frames/rank-0" | tail -n 1)"
quit 1
use_grid 3 2 250 250

# --- wrong set-ups --------------------------------------------------------------
mkdir "$work/frames"
wrong() { # wrong WHAT PATTERN COMMAND...
    local what=$1 pattern=$2
    shift 2
    rm -f "$work"/frames/*
    FRAME_LOG=$work/frames LD_PRELOAD=$preload "$@" >"$work/out" 2>"$work/err"
    local status=$?
    if [ $status -eq 2 ] && grep -Eq "$pattern" "$work/err" && [ -z "$(ls "$work/frames")" ]; then
        pass "$what: status 2, no GL call, '$(head -c 300 "$work/err" | tr '\n' ' ')'"
    else
        fail "$what: status $status, GL logs: $(ls "$work/frames" | tr '\n' ' '), stderr: $(head -c 400 "$work/err")"
    fi
}
wrong "a name that is no monitor" "there is no monitor NOPE; the screen's monitors are:" \
    "$exe" --monitors S0,S1,S2,S3,S4,NOPE
wrong "a name given twice" "monitor S1 is named twice; the screen's monitors are:" "$exe" --monitors S0,S1,S2,S3,S1,S5
wrong "an empty name" "monitor name 3 of the six is empty; the screen's monitors are:" "$exe" --monitors S0,S1,,S3,S4,S5
wrong "five names" "takes six monitor names, one per tile, not 5" "$exe" --monitors S0,S1,S2,S3,S4
monitors S0:400,400 S1:800,0 S2:0,0 S3:400,0 S4:0,400 2>/dev/null
wrong "five monitors" "this screen has 5 that contain no other:" "$exe" --monitors
grep -qx '  S4 400x400+0+400' "$work/err" && pass "the message lists the monitors found" ||
    fail "the message does not list S4: $(cat "$work/err")"
wrong "five monitors, six processes" "tile 1 \\(rank 0\\) on host .*: the wall needs six monitors" \
    "$wall" -- --monitors
[ "$(grep -c 'the wall needs six monitors' "$work/err")" -eq 1 ] && pass "six processes say it once" ||
    fail "six processes said it $(grep -c 'the wall needs six monitors' "$work/err") times"
xrandr --setmonitor S5 300/100x400/100+800+400 none 2>/dev/null
wrong "monitors of two sizes, --aspect" "the tiles' screens differ in size \\(400x400 and 300x400\\): give --tile-size WxH" \
    "$exe" --monitors --aspect
wrong "monitors of two sizes, six processes, --bezel" "the tiles' screens differ in size" "$wall" -- --monitors --bezel 4x4
xrandr --delmonitor S5 2>/dev/null

# --- under icewm ------------------------------------------------------------------
monitors "${grid[@]}" 2>/dev/null
icewm >"$work/icewm.log" 2>&1 &
wm=$!
export WINDOW_MANAGER=icewm WINDOW_MANAGER_LOG=$work/icewm.log
offers() { xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_WM_FULLSCREEN_MONITORS; }
poll 60 offers && poll 60 manager_answers && wmctrl -k off && poll 30 showing_desktop 0 ||
    { fail "icewm did not start and answer within 60 s"; seen; exit 1; }
start "$exe" --monitors S4,S0,S5,S2,S3,S1
check_covered "named, under icewm"
up_down "under icewm"
quit 4
start "$wall" -- --monitors S4,S0,S5,S2,S3,S1
check_covered "six processes under icewm"
quit 5

finish
