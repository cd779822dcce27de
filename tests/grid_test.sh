#!/usr/bin/env bash
# Walls of other grids, the real executable seen from outside: each window
# found by title at its tile's place and size, created in tile order; keys in
# the last and the first tile; every frustum the wall loads (recorded with
# apitrace) is a tile's of the views it showed, and each window's last one its
# own tile's; Up and Down put a window back on its tile. Then the wrong values
# of the grid's options, each said before any window opens.
#
# usage: grid_test.sh PATH-TO-TILEWALL PATH-TO-PRINT_FRUSTUMS
#        (under scripts/with-xvfb, with a screen of at least 1000x850)
set -uo pipefail

exe=$1
print_frustums=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"

# check_wall C R W H OPTIONS...: the wall that OPTIONS make, C x R tiles of W x H.
check_wall() {
    use_grid "$@"
    local what="${grid_options[*]}" n got want
    rm -f "$work/wall.trace"
    start apitrace trace --output "$work/wall.trace" "$exe" "${grid_options[@]}"
    local ids=() placed=yes
    for ((n = 1; n <= tiles; n++)); do
        ids+=("$(window $n)")
        got=$(geometry $n) want=$(tile_geometry $n)
        [ "$got" = "$want" ] || { placed=no; fail "$what: tile $n at $got, expected $want"; }
    done
    [ $placed = yes ] && pass "$what: $tiles windows, each at its tile: $(geometry 1) ... $(geometry $tiles)"
    [ "${ids[*]}" = "$(printf '%s\n' "${ids[@]}" | sort -n | xargs)" ] && pass "$what: windows created in tile order" ||
        fail "$what: creation order ${ids[*]}"

    press $tiles a
    poll 30 has_lines 1 && [ "$(tail -n 1 "$work/out")" = "Viewing angle 92.000000" ] &&
        pass "$what: a in tile $tiles printed the angle" || fail "$what: a in tile $tiles printed '$(cat "$work/out")'"
    press 1 a
    poll 30 has_lines 2 || fail "$what: a in tile 1 printed nothing"
    drawn_since || fail "$what: the wall stopped drawing"
    press $tiles Up
    poll 30 at_geometry $tiles "0,0 $(xdotool getdisplaygeometry | tr ' ' x)" || fail "$what: Up: $(geometry $tiles)"
    press $tiles Down
    poll 30 at_geometry $tiles "$(tile_geometry $tiles)" && pass "$what: Up, then Down puts tile $tiles back at $(tile_geometry $tiles)" ||
        fail "$what: Down: tile $tiles at $(geometry $tiles)"
    quit 1

    apitrace dump --color=never "$work/wall.trace" >"$work/dump" 2>/dev/null
    if diff -u <("$print_frustums" "${grid_options[@]}" 90 92 94 | sort -u) \
        <(grep -o 'glFrustum(.*' "$work/dump" | sort -u) >"$work/frustum.diff"; then
        pass "$what: every frustum loaded is a tile's at 90, 92 or 94 degrees, $(grep -c ' glFrustum(' "$work/dump") loads"
    else
        fail "$what: frustums loaded differ from the tiles':"
        head -n 20 "$work/frustum.diff"
    fi
    last_frustums "$work/dump" >"$work/last"
    mapfile -t want < <("$print_frustums" "${grid_options[@]}" 94)
    local own=yes
    for ((n = 1; n <= tiles; n++)); do
        got=$(grep "^${ids[n - 1]} " "$work/last" | cut -d' ' -f2-)
        [ "$got" = "${want[n - 1]}" ] || { own=no; fail "$what: tile $n ends with '$got', not '${want[n - 1]}'"; }
    done
    [ $own = yes ] && pass "$what: each of the $tiles tiles ends with its own tile at 94 degrees"
}

check_wall 4 3 250 250 --grid 4x3
check_wall 2 2 200 150 --grid 2x2 --tile-size 200x150 --bezel 20x10 --aspect
check_wall 1 1 300 200 --grid=1x1 --tile-size=300x200 --aspect

# --- Wrong values: status 2 and what is allowed, before any window --------------
grid="tilewall: --grid takes CxR, columns and rows from 1 to 16 each (such as 4x3), not"
size="tilewall: --tile-size takes WxH, a width and a height in pixels from 1 to 8192 each"
bezel="tilewall: --bezel takes BXxBY, the pixels between two screens across and down, from 0 to 8192 each"
for value in 0x2 17x2 3 3x2x1 axb 4294967297x1; do
    said 2 "$grid \"$value\"" "$exe" --grid "$value"
done
said 2 "tilewall: --grid needs a value: --grid CxR" "$exe" --grid
said 2 "$size (such as 1920x1080), not \"0x250\"" "$exe" --tile-size 0x250
said 2 "$size (such as 1920x1080), not \"-250x250\"" "$exe" --tile-size=-250x250
said 2 "$bezel (such as 40x30), not \"-1x0\"" "$exe" --bezel -1x0
said 2 "tilewall: --grid is given twice" "$exe" --grid 2x2 --grid 3x3
[ -z "$(window 1)" ] && pass "no window opened for a wrong value" || fail "a window is left: $(window 1)"

finish
