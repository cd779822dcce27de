#!/usr/bin/env bash
# Screens placed in a room, seen from outside, in both programs. The flat
# wall written as a room (--print-room) draws the flat wall's picture, tile
# for tile, with frames and the wall's shape too. A CAVE of four screens
# (front, left, right and a floor of another size) with a box placed in it
# by the room file: every pixel of the snapshot is covered exactly where a
# ray from the eye through that pixel's centre meets the box, from the
# room's observer and from a head the tracker moved; the screens in one row,
# aligned at the top, black below the floor's. The wall of four processes,
# started by the launcher from the room's count of screens, draws the same
# picture as the single process. Wrong rooms and options: status 2 with the
# field's path, before any window.
#
# usage: room_test.sh TILEWALL TILEWALL_CLUSTER FRAME_LOG   (under scripts/with-xvfb)
set -uo pipefail

single=$1
cluster=$2
frame_log=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
cluster_environment "$cluster" "$frame_log"


# --- the flat wall as a room ------------------------------------------------------
# tile_crop COLUMNS ROWS W H BX BY N: tile N's rectangle in the flat picture.
tile_crop() {
    local columns=$1 rows=$2 w=$3 h=$4 bx=$5 by=$6 n=$7
    local c=$(((n - 1) % columns)) r=$(((n - 1) / columns))
    echo "${w}x$h+$((c * (w + bx)))+$(((rows - 1 - r) * (h + by)))"
}
flat_as_room() {
    local what=$1 columns=$2 rows=$3 w=$4 h=$5 bx=$6 by=$7
    shift 7
    "$single" "$@" --print-room >"$work/flat.json" 2>"$work/err" || {
        fail "$what: --print-room: $(cat "$work/err")"
        return
    }
    "$single" "$@" --snapshot "$work/flat.png" >/dev/null 2>&1 &&
        "$single" --room "$work/flat.json" --snapshot "$work/room.png" >/dev/null 2>"$work/err" || {
        fail "$what: the snapshots: $(cat "$work/err")"
        return
    }
    local n bad=0 tiles=$((columns * rows))
    for ((n = 1; n <= tiles; n++)); do
        convert "$work/flat.png" -crop "$(tile_crop "$columns" "$rows" "$w" "$h" "$bx" "$by" "$n")" +repage "$work/a.png"
        convert "$work/room.png" -crop "${w}x$h+$(((n - 1) * w))+0" +repage "$work/b.png"
        same "$work/a.png" "$work/b.png" || {
            bad=$((bad + 1))
            echo "  tile $n differs in $(differing "$work/a.png" "$work/b.png") pixels"
        }
    done
    [ "$(identify -format '%wx%h' "$work/room.png")" = "$((tiles * w))x$h" ] ||
        fail "$what: the room's picture is $(identify -format '%wx%h' "$work/room.png"), not one row of $tiles screens"
    [ "$bad" -eq 0 ] && pass "$what: the room of --print-room draws each tile as the flat wall does" ||
        fail "$what: $bad tiles differ from the flat wall's"
}
flat_as_room "the default wall" 3 2 250 250 0 0
flat_as_room "4x3 with frames and the wall's shape" 4 3 120 90 14 10 --grid 4x3 --tile-size 120x90 --bezel 14x10 --aspect
# The seed's room in the project is the one --print-room writes.
"$single" --print-room | cmp -s - "$here/../examples/rooms/seed-3x2.json" &&
    pass "examples/rooms/seed-3x2.json is what tilewall --print-room prints" ||
    fail "examples/rooms/seed-3x2.json is not what tilewall --print-room prints"

# --- a CAVE with a box, against rays from the eye -------------------------------
# A cube of side 2 about the origin; the room scales it to a diagonal of
# 1.2 m (a side of 1.2 / sqrt 3) and centres it at (-0.9, -0.8, -0.9), before
# the left wall and above the floor, so that three screens see it.
cat >"$work/cube.ply" <<'EOF'
ply
format ascii 1.0
element vertex 8
property float x
property float y
property float z
element face 12
property list uchar int vertex_indices
end_header
-1 -1 -1
1 -1 -1
1 1 -1
-1 1 -1
-1 -1 1
1 -1 1
1 1 1
-1 1 1
3 0 2 1
3 0 3 2
3 4 5 6
3 4 6 7
3 0 1 5
3 0 5 4
3 3 7 6
3 3 6 2
3 0 4 7
3 0 7 3
3 1 2 6
3 1 6 5
EOF
cat >"$work/cave.json" <<'EOF'
{"screens": [
  {"bottom_left": [-1.5, -1.5, -1.5], "bottom_right": [1.5, -1.5, -1.5], "top_left": [-1.5, 1.5, -1.5], "pixels": [240, 240]},
  {"bottom_left": [-1.5, -1.5, 1.5], "bottom_right": [-1.5, -1.5, -1.5], "top_left": [-1.5, 1.5, 1.5], "pixels": [240, 240]},
  {"bottom_left": [1.5, -1.5, -1.5], "bottom_right": [1.5, -1.5, 1.5], "top_left": [1.5, 1.5, -1.5], "pixels": [240, 240]},
  {"bottom_left": [-1.5, -1.5, 1.5], "bottom_right": [1.5, -1.5, 1.5], "top_left": [-1.5, -1.5, -1.5], "pixels": [200, 160]}
 ],
 "observer": [0, 0, 0.5],
 "model": {"centre": [-0.9, -0.8, -0.9], "size": 1.2}}
EOF
background=123456
# rays PICTURE EYE_X EYE_Y EYE_Z: how many pixels the picture covers where
# no ray meets the box, and leaves where one does, away from the box's
# outline (a pixel whose neighbour's ray differs may go either way); then
# how many pixels the box covers; then whether the floor's missing rows are black.
rays() {
    convert "$1" -alpha off -depth 8 rgb:"$work/rgb" &&
        python3 - "$work/rgb" "$(identify -format '%w %h' "$1")" "$2" "$3" "$4" "$background" <<'EOF'
import math, sys
rgb = open(sys.argv[1], "rb").read()
width, height = map(int, sys.argv[2].split())
eye = [float(v) for v in sys.argv[3:6]]
bg = bytes.fromhex(sys.argv[6])
screens = [((-1.5, -1.5, -1.5), (1.5, -1.5, -1.5), (-1.5, 1.5, -1.5), 240, 240),
           ((-1.5, -1.5, 1.5), (-1.5, -1.5, -1.5), (-1.5, 1.5, 1.5), 240, 240),
           ((1.5, -1.5, -1.5), (1.5, -1.5, 1.5), (1.5, 1.5, -1.5), 240, 240),
           ((-1.5, -1.5, 1.5), (1.5, -1.5, 1.5), (-1.5, -1.5, -1.5), 200, 160)]
half = 1.2 / math.sqrt(3) / 2
centre = (-0.9, -0.8, -0.9)
low = [c - half for c in centre]
high = [c + half for c in centre]

def hits(p):
    # The slab test of the ray from the eye through p against the box.
    d = [p[k] - eye[k] for k in range(3)]
    t0, t1 = 0.0, math.inf
    for k in range(3):
        if d[k] == 0:
            if not low[k] <= eye[k] <= high[k]:
                return False
            continue
        a, b = (low[k] - eye[k]) / d[k], (high[k] - eye[k]) / d[k]
        t0, t1 = max(t0, min(a, b)), min(t1, max(a, b))
    return t0 <= t1

wrong = covered = 0
left = 0
black_ok = True
for bl, br, tl, w, h in screens:
    ray = [[hits([bl[k] + (br[k] - bl[k]) * (x + 0.5) / w + (tl[k] - bl[k]) * (1 - (y + 0.5) / h)
                  for k in range(3)]) for x in range(w)] for y in range(h)]
    for y in range(height):
        for x in range(w):
            at = 3 * (y * width + left + x)
            pixel = rgb[at:at + 3]
            if y >= h:
                black_ok = black_ok and pixel == b"\0\0\0"
                continue
            drawn = pixel != bg
            covered += drawn
            edge = any(0 <= y + dy < h and 0 <= x + dx < w and ray[y + dy][x + dx] != ray[y][x]
                       for dy in (-1, 0, 1) for dx in (-1, 0, 1))
            wrong += drawn != ray[y][x] and not edge
    left += w
print(wrong, covered, "black" if black_ok else "not-black")
EOF
}
cave() {
    local what=$1 eye=$2
    shift 2
    local got
    got=$(rays "$work/cave.png" $eye) || {
        fail "$what: the picture could not be read"
        return
    }
    read -r wrong covered black <<<"$got"
    [ "$wrong" = 0 ] && [ "$covered" -gt 2000 ] &&
        pass "$what: the box covers exactly the pixels whose rays meet it ($covered pixels)" ||
        fail "$what: $wrong pixels away from the outline differ from the rays ($covered covered)"
    [ "$black" = black ] && pass "$what: black below the floor's shorter screen" ||
        fail "$what: the rows below the floor's screen are not black"
}
"$single" --room "$work/cave.json" --model "$work/cube.ply" --spin 0 --background "$background" \
    --snapshot "$work/cave.png" >/dev/null 2>"$work/err" &&
    [ "$(identify -format '%wx%h' "$work/cave.png")" = 920x240 ] &&
    cave "the CAVE from its observer" "0 0 0.5" ||
    fail "the CAVE's snapshot: $(cat "$work/err")"
# The front screen's left edge is the left screen's right edge: the box's
# face that crosses that corner is lit alike on both sides of it, the head
# light coming from the head and not from each screen's axes.
seam() {
    convert "$1" -alpha off -depth 8 rgb:"$work/rgb" &&
        python3 - "$work/rgb" "$background" <<'EOF'
import sys
rgb = open(sys.argv[1], "rb").read()
bg = bytes.fromhex(sys.argv[2])
rows = worst = 0
for y in range(240):
    front, left = rgb[3 * (y * 920):][:3], rgb[3 * (y * 920 + 479):][:3]
    if front != bg and left != bg:
        rows += 1
        worst = max(worst, max(abs(a - b) for a, b in zip(front, left)))
print(rows, worst)
EOF
}
lit_alike() {
    local what=$1 seam_rows seam_worst
    read -r seam_rows seam_worst <<<"$(seam "$work/cave.png")"
    [ "${seam_rows:-0}" -gt 40 ] && [ "${seam_worst:-999}" -le 2 ] &&
        pass "$what: the box's face across the corner of two screens is lit alike on both ($seam_rows rows)" ||
        fail "$what: across the corner of the front and left screens the box differs by ${seam_worst:-?} levels (${seam_rows:-?} rows)"
}
lit_alike "the observer"
# The head turned 45 degrees towards that corner: the face is lit, and its
# highlight seen from the eye itself, the same on both screens.
printf '0,0,0,0.5,0.92387953251128674,0,0.38268343236508978,0\n' >"$work/turned.csv"
"$single" --room "$work/cave.json" --model "$work/cube.ply" --spin 0 --background "$background" \
    --track "$work/turned.csv" --snapshot "$work/cave.png" --snapshot-pass 1 >/dev/null 2>"$work/err" &&
    lit_alike "a head turned to the corner" ||
    fail "the turned head's snapshot: $(cat "$work/err")"
# A head the tracker moves: the pose of the first pass, drawn by the second.
printf '0,0.4,0.3,0.2\n10,0.4,0.3,0.2\n' >"$work/still.csv"
"$single" --room "$work/cave.json" --model "$work/cube.ply" --spin 0 --background "$background" \
    --track "$work/still.csv" --snapshot "$work/cave.png" --snapshot-pass 1 >/dev/null 2>"$work/err" &&
    cave "the CAVE from a tracked head" "0.4 0.3 0.2" ||
    fail "the tracked CAVE's snapshot: $(cat "$work/err")"
cp "$work/cave.png" "$work/tracked-single.png"

# --- the wall of processes: one per screen, the same picture --------------------
"$wall" -- --room "$work/cave.json" --model "$work/cube.ply" --spin 0 --background "$background" \
    --track "$work/still.csv" --snapshot "$work/cave.png" --snapshot-pass 1 >/dev/null 2>"$work/err" &&
    same "$work/cave.png" "$work/tracked-single.png" &&
    pass "four processes, started by the launcher for the room's four screens: the single process's picture" ||
    fail "the wall of processes in the room: $(differing "$work/cave.png" "$work/tracked-single.png") pixels differ; $(tail -n 3 "$work/err")"

# --- a screen given the other way round: accepted, said once ---------------------
python3 - "$work/cave.json" >"$work/backwards.json" <<'EOF'
import json, sys
room = json.load(open(sys.argv[1]))
left = room["screens"][1]
left["top_left"], left["bottom_right"] = left["bottom_right"], left["top_left"]
json.dump(room, sys.stdout)
EOF
for program in "$single" "$wall --"; do
    # shellcheck disable=SC2086 # the launcher and its --
    $program --room "$work/backwards.json" --snapshot "$work/backwards.png" >/dev/null 2>"$work/err"
    status=$?
    [ "$status" = 0 ] && [ "$(grep -c 'screens\[1\] faces away from the observer' "$work/err")" = 1 ] &&
        pass "${program%% *}: a screen that faces away is drawn (background) and said once" ||
        fail "${program%% *}: a screen that faces away: status $status, $(head -c 300 "$work/err")"
done

# --- wrong rooms and options: status 2, the field named ---------------------------
refused() {
    local what=$1 said=$2 status
    shift 2
    timeout 20 "$@" >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" = 2 ] && grep -qF -- "$said" "$work/err" &&
        pass "$what: status 2, \"$said\"" ||
        fail "$what: status $status, $(head -c 300 "$work/err")"
}
printf '{"screens": [{"bottom_left": [0, 0, -1], "bottom_right": [1, 0, -1], "top_left": [0.5, 1, -1], "pixels": [10, 10]}]}' >"$work/skew.json"
refused "a screen that is no rectangle" "screens[0]" "$single" --room "$work/skew.json"
printf '{"screens": []}' >"$work/none.json"
refused "no screens" "screens" "$single" --room "$work/none.json"
refused "no such file" "--room $work/nothing.json" "$single" --room "$work/nothing.json"
refused "--room with --grid" "--grid" "$single" --room "$work/cave.json" --grid 2x2
refused "--room with --monitors" "--monitors" "$single" --room "$work/cave.json" --monitors
refused "--track without --room" "--room" "$single" --track "$work/still.csv"
refused "--print-room with --monitors" "not of --monitors" "$single" --print-room --monitors
refused "--stereo without --room" "--room" "$single" --stereo anaglyph
printf '0,1,2\n' >"$work/short.csv"
refused "a tracker file with too few fields" "line 1" "$single" --room "$work/cave.json" --track "$work/short.csv"
refused "the wall of processes: a screen that is no rectangle" "screens[0]" "$wall" -- --room "$work/skew.json"
# Xvfb has no stereo visual: every process of the wall finds none, and the
# first says so, once.
refused "the wall of processes: quad stereo without a stereo visual" "this display offers no stereo visual" \
    "$wall" -- --room "$work/cave.json" --stereo quad
[ "$(grep -c "no stereo visual" "$work/err")" = 1 ] && pass "the wall of processes says once that it has no stereo visual" ||
    fail "the wall of processes said $(grep -c "no stereo visual" "$work/err") times that it has no stereo visual"

finish
