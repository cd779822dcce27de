#!/usr/bin/env bash
# The wall of six MPI processes on one display, started by scripts/wall with
# real Open MPI: the six windows of the single-process wall; keys in tiles 2
# and 6 printed in order once, and drawn by every tile; Escape in tile 4 ends
# all six with status 0. Every process's frames are recorded from outside by
# the frame log (an LD_PRELOAD library): pass k shows the same angles in all
# six tiles, one animation step after pass k - 1, and every swap of pass k
# ends before any swap of pass k + 1 begins. A frame's GL calls, recorded with
# apitrace, are the single-process wall's plus the glFinish of the swap lock.
# A wall of four by two: eight processes from the launcher, one moment on all.
# Then the set-up errors: the wrong number of processes, a tile with no usable
# display; a cube loaded from the console, square; and a window closed
# through a window manager.
#
# usage: cluster_test.sh TILEWALL_CLUSTER FRAME_LOG.so PRINT_FRUSTUMS PRINT_ANGLES WRITE_MODELS
#        (run under scripts/with-xvfb)
set -uo pipefail

cluster=$1
frame_log=$2
print_frustums=$3
print_angles=$4
write_models=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
cluster_environment "$cluster" "$frame_log"

# --- six tiles, keys, Escape --------------------------------------------------
mkdir "$work/frames"
start "$wall" -x LD_PRELOAD="$preload" -x FRAME_LOG="$work/frames"
for n in 1 2 3 4 5 6; do
    g=$(geometry $n)
    [ "$g" = "$(tile_geometry $n)" ] || fail "tile $n at $g, not $(tile_geometry $n)"
done
pass "six windows 'VEQ - Janela 1'..'6', each at its tile: $(for n in 1 2 3 4 5 6; do geometry $n; done | tr '\n' ' ')"

press 2 a a x
poll 30 has_lines 3 || fail "three keys in tile 2 printed $(lines) lines"
press 6 s
poll 30 has_lines 4 || fail "four keys printed $(lines) lines"
expected=$'Viewing angle 92.000000\nViewing angle 94.000000\nViewing angle 94.000000\nViewing angle 92.000000'
[ "$(cat "$work/out")" = "$expected" ] && pass "keys in tiles 2 and 6: their four lines, in order, once" ||
    fail "keys in tiles 2 and 6 printed: $(cat "$work/out")"

# Each tile's latest projection is its own tile of the view at 92 degrees.
poll 30 tiles_drawn_at 92 && pass "every tile draws its own tile of the view at 92 degrees" ||
    fail "not every tile draws at 92 degrees"
quit 4
none_left

frame_locked "$work/frames"

# --- a wall of four by two: eight processes, started by the launcher from --grid
use_grid 4 2 200 150 --grid 4x2 --tile-size 200x150
rm -rf "$work/frames" && mkdir "$work/frames"
start "$wall" -x LD_PRELOAD="$preload" -x FRAME_LOG="$work/frames" -- "${grid_options[@]}"
placed=yes
for ((n = 1; n <= tiles; n++)); do
    [ "$(geometry $n)" = "$(tile_geometry $n)" ] || { placed=no; fail "4x2: tile $n at $(geometry $n), not $(tile_geometry $n)"; }
done
[ $placed = yes ] && pass "4x2: eight windows, each at its tile: $(for ((n = 1; n <= tiles; n++)); do geometry $n; done | xargs)"
[ "$(ours "$cluster" | wc -l)" -eq 8 ] && pass "4x2: eight processes" || fail "4x2: $(ours "$cluster" | wc -l) processes"
press 8 a
press 1 a s
poll 30 has_lines 3 && [ "$(cat "$work/out" | xargs)" = "Viewing angle 92.000000 Viewing angle 94.000000 Viewing angle 92.000000" ] &&
    pass "4x2: keys in tiles 8 and 1 printed once, in order" || fail "4x2: keys printed '$(cat "$work/out" | xargs)'"
poll 30 tiles_drawn_at 92 && pass "4x2: every tile draws its own tile of the view at 92 degrees" ||
    fail "4x2: not every tile draws at 92 degrees"
quit 6
none_left
frame_locked "$work/frames"
use_grid 3 2 250 250

# --- Up and Down in the window that got them; SIGTERM to the launcher ---------
start "$wall"
screen=$(xdotool getdisplaygeometry | tr ' ' x)
press 3 Up
poll 30 at_geometry 3 "0,0 $screen" && pass "Up: tile 3 covers the screen" || fail "Up: tile 3 at $(geometry 3)"
[ "$(topmost_tile)" = 3 ] && pass "Up raises tile 3 above the other processes' tiles" ||
    fail "Up: tile $(topmost_tile) is on top, not tile 3"
press 3 Down
poll 30 at_geometry 3 "$(tile_geometry 3)" && pass "Down: tile 3 back at $(tile_geometry 3)" ||
    fail "Down: tile 3 at $(geometry 3)"
for n in 1 2 4 5 6; do
    [ "$(geometry $n)" = "$(tile_geometry $n)" ] || fail "Up and Down in tile 3 moved tile $n to $(geometry $n)"
done
kill -TERM "$pid"
poll 30 ended && pass "SIGTERM to the launcher ends it" || fail "the launcher runs 30 s after SIGTERM"
pid=
none_left

# --- a frozen tile: the others stop by themselves -------------------------------
start "$wall"
frozen=$(ours "$cluster" | head -n 1)
t0=$(date +%s.%N)
kill -STOP "$frozen"
if poll 40 ended; then
    after=$(awk -v t0="$t0" -v t1="$(date +%s.%N)" 'BEGIN {printf "%.1f", t1 - t0}')
    wait "$pid"
    status=$?
    stopped=$(grep -c 'no pass completed for 10 s, stopping' "$work/err")
    [ $status -ne 0 ] && [ "$stopped" -ge 1 ] &&
        pass "one tile stopped: the wall ends after $after s, status $status; '$(grep -m 1 'no pass completed' "$work/err")'" ||
        fail "one tile stopped: status $status after $after s, stderr: $(head -c 400 "$work/err")"
else
    fail "the wall still runs 40 s after one tile was stopped"
fi
pid=
kill -CONT "$frozen" 2>/dev/null
none_left

# --- one frame's GL calls -----------------------------------------------------
cat >"$work/traced" <<EOF
#!/bin/sh
exec apitrace trace --output "$work/rank-\$OMPI_COMM_WORLD_RANK.trace" "$cluster" "\$@"
EOF
chmod +x "$work/traced"
TILEWALL_CLUSTER=$work/traced start "$wall"
shot "$work/first.png"
poll 60 differs || fail "the traced wall did not animate"
quit 1
sed '$i glFinish()' "$here/first_frame.calls" >"$work/expected.calls"
for r in 0 5; do
    apitrace dump --color=never "$work/rank-$r.trace" 2>/dev/null |
        awk '/ glClear\(/ {p = 1} p {print} / glXSwapBuffers\(/ {if (p) exit}' |
        sed -E 's/^[0-9]+ //; s/0x[0-9a-f]+/ADDR/g' | grep -v '^glXSwapBuffers' >"$work/frame-$r"
    if diff -u "$work/expected.calls" "$work/frame-$r" >"$work/frame.diff"; then
        pass "tile $((r + 1))'s first frame: the single-process wall's $(wc -l <"$here/first_frame.calls") calls, glFinish before the swap"
    else
        fail "tile $((r + 1))'s first frame differs:"
        head -n 30 "$work/frame.diff"
    fi
done

# --- standard output closed -------------------------------------------------------
"$wall" >&- 2>"$work/err" &
pid=$!
poll 60 all_windows || fail "with standard output closed: no six windows"
press 2 a
drawn_since && pass "standard output closed: six processes still draw after a key" ||
    fail "standard output closed: the wall stopped drawing"
quit 6
none_left

# --- words that are no option; a snapshot not named .png -----------------------------
# Every process reads the same command line: said once for the six, status 2,
# no window and no picture.
for words in "--fulscreen|tilewall_cluster: --fulscreen is not an option of tilewall_cluster; did you mean --fullscreen?" \
    "statue.obj|tilewall_cluster: statue.obj is not an option; did you mean --model statue.obj?"; do
    rm -f "$work/typo.png"
    said 2 "${words#*|}" "$wall" -- "${words%%|*}" --snapshot "$work/typo.png"
    [ "$(grep -c 'not an option' "$work/said.err")" -eq 1 ] && [ ! -e "$work/typo.png" ] && [ -z "$(window 1)" ] &&
        pass "  said once, no window, no picture" || fail "  ${words%%|*}: stderr '$(head -c 400 "$work/said.err")'"
done
said 0 "tilewall_cluster: warning: $work/wall.jpg: the picture is written as PNG" "$wall" -- --snapshot "$work/wall.jpg"
[ "$(grep -c 'warning' "$work/said.err")" -eq 1 ] && [ "$(head -c 8 "$work/wall.jpg" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] &&
    pass "  warned once for the six processes, and wall.jpg is a PNG" || fail "  wall.jpg: '$(cat "$work/said.err")'"
none_left

# --- a model: read by tile 1's process alone, shown by all six ---------------------
"$write_models" "$work" >/dev/null
rm -f "$work"/frames/*
export MODEL_WATCH=binary.ply
# (In the square view, whose frustums print_frustums gives.)
start "$wall" -x LD_PRELOAD="$preload" -x FRAME_LOG="$work/frames" -x MODEL_WATCH -- --model "$work/binary.ply" --stretch
blue_model_shown "six processes"
press 5 a
poll 30 tiles_drawn_at 92 && pass "a in tile 5: every tile draws the model at 92 degrees" ||
    fail "a in tile 5: not every tile at 92 degrees"
quit 3
opened=$(cd "$work/frames" && ls opens-rank-* 2>/dev/null | tr '\n' ' ')
[ "$opened" = "opens-rank-0 " ] && pass "only tile 1's process opened the model ($(sort -u "$work/frames/opens-rank-0" | wc -l) paths)" ||
    fail "processes that opened the model: '$opened'"
unset MODEL_WATCH
said 2 "tilewall_cluster: cannot read $work/empty.ply: it is empty" "$wall" -- --model "$work/empty.ply"
[ "$(grep -c 'cannot read' "$work/said.err")" -eq 1 ] && [ -z "$(window 1)" ] &&
    pass "a broken model: said once, no window" || fail "a broken model: $(head -c 300 "$work/said.err")"
# A file read as what it is, whatever its name: said once, by tile 1; random
# bytes, the one message.
cp "$work/binary.ply" "$work/ply-named.obj"
said 0 "tilewall_cluster: warning: $work/ply-named.obj is a PLY file; read as PLY" \
    "$wall" -- --model "$work/ply-named.obj" --snapshot "$work/named.png"
[ "$(grep -c 'warning' "$work/said.err")" -eq 1 ] && [ -s "$work/named.png" ] &&
    pass "a PLY named .obj: said once, its picture saved" || fail "a PLY named .obj: $(head -c 300 "$work/said.err")"
cp "$work/noise.stl" "$work/noise.glb"
said 2 "tilewall_cluster: cannot read $work/noise.glb: not a model file we can read (no mark of PLY, OFF, STL, glTF, GLB or OBJ, and no extension the library reads)" \
    "$wall" -- --model "$work/noise.glb"
none_left

# --- set-up errors --------------------------------------------------------------
said 2 "wall: --fullscreen is an option of tilewall_cluster: put it after --, as in wall -- --fullscreen" \
    "$wall" --fullscreen
said 2 "wall: as root, Open MPI starts only with OMPI_ALLOW_RUN_AS_ROOT=1 and OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 set" \
    env -u OMPI_ALLOW_RUN_AS_ROOT "$wall"
said 2 "tilewall_cluster: --monitors is given twice" "$wall" -- --monitors --monitors
[ "$(grep -c 'is given twice' "$work/said.err")" -eq 1 ] || fail "--monitors twice: said $(grep -c 'is given twice' "$work/said.err") times"
said 1 "tilewall_cluster: cannot write to standard output: No space left on device" \
    sh -c '"$0" --version >/dev/full' "$cluster"
said 2 "tilewall_cluster: start it with eight processes, one per tile (mpirun -n 8 tilewall_cluster --grid 4x2), not 6" \
    "$wall" -n 6 -- --grid 4x2
said 2 "tilewall_cluster: --grid takes CxR, columns and rows from 1 to 16 each (such as 4x3), not \"17x2\"" \
    "$wall" -- --grid 17x2
[ "$(grep -c -- '--grid takes' "$work/said.err")" -eq 1 ] || fail "--grid 17x2: said $(grep -c -- '--grid takes' "$work/said.err") times"
said 1 "tilewall_cluster: tile " mpirun -n 6 --oversubscribe env -u DISPLAY "$cluster"
[ "$(grep -c "on host $(hostname): DISPLAY is not set there; pass one with -x DISPLAY=:0" "$work/said.err")" -eq 6 ] &&
    pass "no DISPLAY: each of the six says so" || fail "no DISPLAY: $(head -c 400 "$work/said.err")"
none_left

for n in 1 5 7; do
    "$wall" -n $n >"$work/out" 2>"$work/err"
    status=$?
    if [ $status -ne 0 ] && [ "$(grep -c 'start it with six processes' "$work/err")" -eq 1 ]; then
        pass "$n processes: status $status, '$(grep 'six processes' "$work/err")'"
    else
        fail "$n processes: status $status, $(head -c 300 "$work/err")"
    fi
done
"$cluster" >"$work/out" 2>"$work/err"
status=$?
[ $status -ne 0 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q 'start it with six processes' "$work/err" &&
    pass "without mpirun: status $status, one line" || fail "without mpirun: status $status, $(cat "$work/err")"

# Tile 3 (rank 2) is given a display that does not exist.
timeout 60 mpirun --oversubscribe -n 2 "$cluster" : -n 1 "$cluster" -display :987 : -n 3 "$cluster" \
    >"$work/out" 2>"$work/err"
status=$?
message="tile 3 (rank 2) on host $(hostname) cannot open X display \":987\""
[ $status -ne 0 ] && [ $status -ne 124 ] && grep -qF "$message" "$work/err" &&
    pass "no display for tile 3: status $status, '$message'" ||
    fail "no display for tile 3: status $status, $(head -c 400 "$work/err")"
none_left

# --- a model from the console in the wall's shape ------------------------------------
# On the cubes' wall (the square view): every process takes the wall's shape
# from the pass that shows the model, so a cube is square; Home brings it back.
mkdir "$work/shapes"
write_cube "$work/shapes/cube.ply"
start "$wall" -- --console 0 --models "$work/shapes" --spin 0
console_cube tilewall_cluster
read -r w h <<<"$cube_box"
[ -n "$w" ] && [ $((w - h)) -ge -1 ] && [ $((w - h)) -le 1 ] && [ "$cube_home" = yes ] &&
    pass "six processes: a cube from the console ${w}x$h pixels; turned, brought closer, then Home: its first picture again" ||
    fail "six processes: the cube from the console ${w}x$h pixels, Home's picture the first: $cube_home"
quit 1
none_left

# --- a window closed through the window manager -----------------------------------
# With tile 1's console open: it is stopped with the wall.
start_window_manager
start "$wall" -- --console 0
managed() { [ "$(wmctrl -l | grep -c 'VEQ - Janela')" -eq 6 ]; }
poll 30 managed || fail "openbox manages $(wmctrl -l | grep -c "VEQ - Janela") of the six windows"
url=$(sed -n 's/^tilewall_cluster: console at //p' "$work/err")
wmctrl -c "VEQ - Janela 5"
if poll 30 ended; then
    wait "$pid"
    status=$?
    curl -s -m 5 -o /dev/null "${url%%/#*}/"
    listening=$?
    [ "$status" -eq 0 ] && [ -n "$url" ] && [ $listening = 7 ] &&
        pass "closing tile 5 through the manager ends all six with status 0, the console's port closed" ||
        fail "closing tile 5: status $status, curl on the console ($url) $listening, $(head -c 300 "$work/err")"
else
    fail "the wall still runs 30 s after tile 5 was closed"
fi
pid=
none_left

finish
