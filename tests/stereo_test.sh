#!/usr/bin/env bash
# Stereo in a room, seen from outside in the pictures of --snapshot, every
# one against the mono picture that an eye alone must give: a room whose
# observer stands where that eye does, under --stereo off. Anaglyph's red is
# the left eye's, its green and blue the right eye's, also with a model at
# its levels of detail before a turned screen, where each eye chooses its
# own levels; side-by-side's left
# floor(W/2) columns and top-bottom's top floor(H/2) rows are the left eye's
# picture of the screen with those pixels (the same frustum, odd sizes so
# that the halves differ), the rest the right eye's; wide points on the
# border between the two parts stay in their own eye's part. The wall of
# several processes under mpirun saves the single process's file, byte for
# byte, in each mode. quad's refusal on a display without a stereo visual
# (Xvfb has none, so quad's drawing cannot be run here), before any window
# is made; --stereo and --eye-separation without a room, and separations out
# of range: status 2.
#
# usage: stereo_test.sh TILEWALL TILEWALL_CLUSTER MAKE_MODEL
#        (under scripts/with-xvfb)
set -uo pipefail

single=$1
cluster=$2
make_model=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
cluster_environment "$cluster" ""
compare_png=$here/compare_png.py

# room FILE W H OBSERVER_X [MORE]: a room of one screen 2 m wide and 1.5 m
# high, straight ahead at z = -2, of W x H pixels, the observer at
# (OBSERVER_X, 0, 0); MORE is the rest of the file's fields, after a comma.
room() {
    cat >"$1" <<EOF
{"screens": [{"bottom_left": [-1, -0.75, -2], "bottom_right": [1, -0.75, -2], "top_left": [-1, 0.75, -2],
              "pixels": [$2, $3]}],
 "observer": [$4, 0, 0]${5:+, $5}}
EOF
}
# snap PICTURE OPTIONS...: the single process's --snapshot (of pass 0 unless
# OPTIONS say).
snap() {
    local picture=$1
    shift
    timeout 60 "$single" "$@" --snapshot "$picture" >"$work/said.out" 2>"$work/said.err" ||
        fail "--snapshot $picture $*: status $?, '$(head -c 300 "$work/said.err")'"
}
# alike WHAT A CROP B CROP CHANNELS: A's crop equals B's in those channels.
alike() {
    local got
    got=$("$compare_png" differ "$2" "$3" "$4" "$5" "$6")
    [ "${got%% *}" = 0 ] && pass "$1: equal in $6 (${got#* } pixels)" ||
        fail "$1: pixels differing in $6: ${got%% *} of ${got#* }"
}
# apart WHAT A B LEAST [CROP]: the two pictures (B's CROP) differ in at
# least LEAST pixels.
apart() {
    local got
    got=$("$compare_png" differ "$2" all "$3" "${5:-all}" rgb)
    [ "${got%% *}" -ge "$4" ] && pass "$1: ${got%% *} pixels differ" ||
        fail "$1: only ${got%% *} pixels differ (want $4 or more)"
}
lit() { "$compare_png" lit "$@"; }

# --- anaglyph: the cubes at (-1, 0, -10) and (1, 0, -10), edges 2 --------------
# The default separation, 0.064: the eyes at x = -0.032 and 0.032.
room "$work/ahead.json" 320 240 0
room "$work/left.json" 320 240 -0.032
room "$work/right.json" 320 240 0.032
snap "$work/anaglyph.png" --room "$work/ahead.json" --stereo anaglyph
snap "$work/left.png" --room "$work/left.json"
snap "$work/right.png" --room "$work/right.json"
snap "$work/mono.png" --room "$work/ahead.json"
[ "$(lit "$work/left.png" all)" -gt 5000 ] && [ "$(lit "$work/right.png" all)" -gt 5000 ] &&
    pass "the cubes fill $(lit "$work/left.png" all) pixels of the left eye's picture" ||
    fail "the eyes' pictures show $(lit "$work/left.png" all) and $(lit "$work/right.png" all) pixels of cube"
apart "the two eyes' pictures" "$work/left.png" "$work/right.png" 200
alike "anaglyph's red against the left eye's" "$work/anaglyph.png" all "$work/left.png" all r
alike "anaglyph's green and blue against the right eye's" "$work/anaglyph.png" all "$work/right.png" all gb
apart "anaglyph against mono" "$work/anaglyph.png" "$work/mono.png" 200

# The same with a model of 300,000 triangles at its levels of detail, on a
# screen straight ahead and one turned 45 degrees toward the observer, of
# fewer pixels (so that the front one's pixel scale is the pass's from
# either eye or the head): before the turned one the eyes, 0.8 apart, stand
# at depths of their own, and each must choose its own levels, as its mono
# picture does (a build whose eyes share the walk there differs in 631
# pixels). Before the front one they share it.
"$make_model" "$work/big-knot.ply" 300000 >/dev/null || fail "tilewall_make_model"
turned() {
    cat >"$1" <<EOF
{"screens": [{"bottom_left": [-1, -0.75, -2], "bottom_right": [1, -0.75, -2], "top_left": [-1, 0.75, -2],
              "pixels": [320, 240]},
             {"bottom_left": [1, -0.75, -2], "bottom_right": [2.4142135623730951, -0.75, -0.58578643762690485],
              "top_left": [1, 0.75, -2], "pixels": [160, 120]}],
 "observer": [$2, 0, 0], "model": {"centre": [1, 0, -1.6], "size": 1.6}}
EOF
}
turned "$work/turned.json" 0
turned "$work/turned-left.json" -0.4
turned "$work/turned-right.json" 0.4
knot=(--model "$work/big-knot.ply" --spin 0)
snap "$work/turned.png" --room "$work/turned.json" --stereo anaglyph --eye-separation 0.8 "${knot[@]}"
snap "$work/turned-left.png" --room "$work/turned-left.json" "${knot[@]}"
snap "$work/turned-right.png" --room "$work/turned-right.json" "${knot[@]}"
[ "$(lit "$work/turned-left.png" 320x240+0+0)" -gt 2000 ] && [ "$(lit "$work/turned-left.png" 160x120+320+0)" -gt 2000 ] ||
    fail "the knot covers $(lit "$work/turned-left.png" 320x240+0+0) and $(lit "$work/turned-left.png" 160x120+320+0) pixels of the two screens"
apart "the knot: the two eyes' pictures" "$work/turned-left.png" "$work/turned-right.png" 500
alike "the knot, anaglyph's red against the left eye's" "$work/turned.png" all "$work/turned-left.png" all r
alike "the knot, anaglyph's green and blue against the right eye's" "$work/turned.png" all "$work/turned-right.png" all gb

# --- side-by-side and top-bottom, odd sizes: parts of 160 and 161 -------------
# A separation of 0.3: the eyes at -0.15 and 0.15.
room "$work/odd.json" 321 241 0
while read -r mode left_crop left_size right_crop right_size <&3; do
    room "$work/$mode-left.json" "${left_size%x*}" "${left_size#*x}" -0.15
    room "$work/$mode-right.json" "${right_size%x*}" "${right_size#*x}" 0.15
    snap "$work/$mode.png" --room "$work/odd.json" --stereo "$mode" --eye-separation 0.3
    snap "$work/$mode-left.png" --room "$work/$mode-left.json"
    snap "$work/$mode-right.png" --room "$work/$mode-right.json"
    [ "$("$compare_png" size "$work/$mode.png")" = 321x241 ] || fail "$mode: the picture is $("$compare_png" size "$work/$mode.png"), not 321x241"
    apart "$mode: the two eyes' pictures" "$work/$mode-left.png" "$work/$mode-right.png" 200 "$left_size+0+0"
    alike "$mode: the left eye's part $left_crop against the left eye's screen of $left_size" \
        "$work/$mode.png" "$left_crop" "$work/$mode-left.png" all rgb
    alike "$mode: the right eye's part $right_crop against the right eye's screen of $right_size" \
        "$work/$mode.png" "$right_crop" "$work/$mode-right.png" all rgb
done 3<<'EOF'
side-by-side 160x241+0+0 160x241 161x241+160+0 161x241
top-bottom 321x120+0+0 321x120 321x121+0+120 321x121
EOF

# --- wide points on the border between the eyes' parts -------------------------
# A cloud in the screen's plane along its four edges, on them and 2 px of a
# half's pixels either side: the left and right edges' points at heights of
# their own, as the top and bottom edges' at their own columns, so that a
# point spilled from one eye's part into the other's would land where that
# eye draws nothing. Its box, 2.05 by 1.55 m, placed at the screen's centre
# at its own size.
python3 - "$work/edges.ply" <<'EOF'
import sys
points = []
for k in range(15):
    y = -0.7 + 0.1 * k
    for x in (-1.025, -1.0, -0.975) if k % 2 == 0 else (0.975, 1.0, 1.025):
        points.append((x, y, 200, 30, 30) if k % 2 == 0 else (x, y, 30, 30, 200))
for k in range(19):
    x = -0.9 + 0.1 * k
    for y in (0.725, 0.75, 0.775) if k % 2 == 0 else (-0.775, -0.75, -0.725):
        points.append((x, y, 30, 160, 30) if k % 2 == 0 else (x, y, 160, 30, 160))
points += [(-1.025, -0.775, 0, 0, 0), (1.025, 0.775, 0, 0, 0)]
with open(sys.argv[1], "w") as f:
    f.write(f"ply\nformat ascii 1.0\nelement vertex {len(points)}\nproperty float x\nproperty float y\n"
            "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n")
    for x, y, r, g, b in points:
        f.write(f"{x} {y} 0 {r} {g} {b}\n")
EOF
edges_model='"model": {"centre": [0, 0, -2], "size": 2.5700194551792794}'
room "$work/edges.json" 320 240 0 "$edges_model"
points=(--model "$work/edges.ply" --point-size 9 --spin 0)
while read -r mode left_crop left_size left_border right_crop right_size right_border <&3; do
    room "$work/p-$mode-left.json" "${left_size%x*}" "${left_size#*x}" -0.032 "$edges_model"
    room "$work/p-$mode-right.json" "${right_size%x*}" "${right_size#*x}" 0.032 "$edges_model"
    snap "$work/p-$mode.png" --room "$work/edges.json" --stereo "$mode" "${points[@]}"
    snap "$work/p-$mode-left.png" --room "$work/p-$mode-left.json" "${points[@]}"
    snap "$work/p-$mode-right.png" --room "$work/p-$mode-right.json" "${points[@]}"
    # Each eye draws points up to its part's border, so that a spill would show.
    near_left=$(lit "$work/p-$mode-left.png" "$left_border") near_right=$(lit "$work/p-$mode-right.png" "$right_border")
    [ "$near_left" -gt 50 ] && [ "$near_right" -gt 50 ] &&
        pass "$mode, --point-size 9: the eyes' points cover $near_left and $near_right pixels by the border" ||
        fail "$mode, --point-size 9: the eyes' points cover only $near_left and $near_right pixels by the border"
    alike "$mode, --point-size 9: the left eye's part against its screen alone" \
        "$work/p-$mode.png" "$left_crop" "$work/p-$mode-left.png" all rgb
    alike "$mode, --point-size 9: the right eye's part against its screen alone" \
        "$work/p-$mode.png" "$right_crop" "$work/p-$mode-right.png" all rgb
done 3<<'EOF'
side-by-side 160x240+0+0 160x240 5x240+155+0 160x240+160+0 160x240 5x240+0+0
top-bottom 320x120+0+0 320x120 320x5+0+115 320x120+0+120 320x120 320x5+0+0
EOF

# --- the wall of several processes: the single process's file ------------------
# Two screens, the second turned 45 degrees toward the observer, of another
# size; the knot across both, and the cloud of wide points.
"$make_model" "$work/knot.ply" 20000 >/dev/null || fail "tilewall_make_model"
cat >"$work/two.json" <<'EOF'
{"screens": [{"bottom_left": [-1, -0.75, -2], "bottom_right": [1, -0.75, -2], "top_left": [-1, 0.75, -2],
              "pixels": [320, 240]},
             {"bottom_left": [1, -0.75, -2], "bottom_right": [2.4142135623730951, -0.75, -0.58578643762690485],
              "top_left": [1, 0.75, -2], "pixels": [211, 227]}],
 "observer": [0.1, 0.05, 0], "model": {"centre": [0.9, 0, -2.6], "size": 2.2}}
EOF
while read -r mode options <&3; do
    options=${options//KNOT/$work/knot.ply}
    options=${options//EDGES/$work/edges.ply}
    read -ra options <<<"$options"
    snap "$work/one-$mode.png" --room "$work/two.json" --stereo "$mode" "${options[@]}"
    timeout 120 mpirun -n 2 --oversubscribe "$cluster" --room "$work/two.json" --stereo "$mode" "${options[@]}" \
        --snapshot "$work/two-$mode.png" </dev/null >"$work/said.out" 2>"$work/said.err"
    status=$?
    [ $status = 0 ] || fail "two processes, --stereo $mode: status $status, '$(head -c 600 "$work/said.err")'"
    none_left
    first=$(lit "$work/one-$mode.png" 320x240+0+0) second=$(lit "$work/one-$mode.png" 211x227+320+0)
    [ "$first" -gt 500 ] && [ "$second" -gt 500 ] || fail "--stereo $mode ${options[*]}: only $first and $second pixels drawn on the two screens"
    cmp -s "$work/one-$mode.png" "$work/two-$mode.png" &&
        pass "two processes, --stereo $mode ${options[*]##*/}: the single process's picture, byte for byte ($first and $second pixels drawn)" ||
        fail "two processes, --stereo $mode: the picture differs from the single process's: $("$compare_png" differ "$work/one-$mode.png" all "$work/two-$mode.png" all rgb)"
done 3<<'EOF'
anaglyph --model KNOT --spin 0 --eye-separation 0.2
side-by-side --model KNOT --spin 30 --snapshot-pass 20
top-bottom --model EDGES --point-size 9 --spin 0
EOF

# --- what is refused: status 2 ---------------------------------------------------
# quad: the display is asked before any window opens, watched on the root
# window. A property set by the test marks where the watch starts and ends:
# the X server sends every event in order.
xev -root -event substructure -event property >"$work/xev.log" 2>&1 &
xev=$!
marks() { grep -c "(TILEWALL_STEREO_TEST)" "$work/xev.log"; }
# marked N: sets the property, which xev has seen more than N times.
marked() {
    xprop -root -f TILEWALL_STEREO_TEST 8s -set TILEWALL_STEREO_TEST "$1"
    [ "$(marks)" -gt "$1" ]
}
made() { grep -c "^CreateNotify" "$work/xev.log"; }
poll 30 marked 0 || fail "xev saw no property change on the root window"
# The watch sees the window of a room that opens.
snap "$work/watched.png" --room "$work/ahead.json"
poll 30 marked "$(marks)" || fail "xev saw no property change after the wall"
[ "$(made)" = 1 ] && pass "the root window's watch saw the window of a wall in mono" ||
    fail "the root window's watch saw $(made) windows made by a wall of one screen"
said 2 "tilewall: this display offers no stereo visual (use --stereo anaglyph or side-by-side)" \
    "$single" --room "$work/ahead.json" --stereo quad
poll 30 marked "$(marks)" || fail "xev saw no property change after the wall"
kill "$xev"
[ "$(made)" = 1 ] && pass "--stereo quad: no window made" || fail "--stereo quad: $(($(made) - 1)) windows made before the refusal"
# (Said once, by the first tile whose display has none: the display is its host's.)
said 2 "tilewall_cluster: tile 1 (rank 0) on host $(hostname): this display offers no stereo visual (use --stereo anaglyph or side-by-side)" \
    "$wall" -- --room "$work/two.json" --stereo quad
[ "$(grep -c 'no stereo visual' "$work/said.err")" = 1 ] && pass "--stereo quad: said once by the wall of processes" ||
    fail "--stereo quad: said $(grep -c 'no stereo visual' "$work/said.err") times by the wall of processes"
none_left

# WORDS|MESSAGE: the options (ROOM for a room's file) and the start of what
# the single process says; the cluster's the same after its own name.
while IFS='|' read -r words message <&3; do
    words=${words//ROOM/$work/ahead.json}
    read -ra words <<<"$words"
    said 2 "tilewall: $message" "$single" "${words[@]}"
    said 2 "tilewall_cluster: $message" "$wall" -- "${words[@]}"
done 3<<'EOF'
--stereo anaglyph|--stereo shows a room's screens to two eyes: give it with --room FILE
--eye-separation 0.1|--eye-separation places a room's two eyes: give it with --room FILE
--stereo off|--stereo shows a room's screens to two eyes: give it with --room FILE
--eye-separation 0|--eye-separation places a room's two eyes: give it with --room FILE
--room ROOM --eye-separation -1|--eye-separation takes metres from 0 to 1 (such as 0.064), not "-1"
--room ROOM --eye-separation 1.5|--eye-separation takes metres from 0 to 1 (such as 0.064), not "1.5"
--room ROOM --eye-separation abc|--eye-separation takes metres from 0 to 1 (such as 0.064), not "abc"
--room ROOM --stereo sideways|--stereo takes off, anaglyph, side-by-side, top-bottom or quad, not "sideways"
EOF
none_left

finish
