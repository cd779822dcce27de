#!/usr/bin/env bash
# Levels of detail seen from outside, in the wall's pictures (--snapshot, and
# F12 after keys) and in the GL calls apitrace records: the six tiles'
# picture one window's as large as the wall, but for the renderer's own
# rounding that is there without levels too, at levels that mix, of closed
# models and of a cloud; no crack in a closed model drawn at mixed levels,
# tilted from near to far; --detail 0 the very calls of
# the program before levels were made, and --detail 1 far fewer triangles
# for a model much finer than the pixels; --detail's wrong values; and the
# wall of six processes against the single one.
#
# usage: detail_test.sh TILEWALL TILEWALL_CLUSTER TILEWALL_MAKE_MODEL
#        (under scripts/with-xvfb on a screen of 1280x1024; as root for Open MPI)
set -uo pipefail

exe=$1
cluster=$2
make_model=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"

# torus_ply COLUMNS ROWS: a torus of COLUMNS x ROWS quads, two triangles
# each, its vertices shared, a colour each, as ASCII PLY.
torus_ply() {
    awk -v columns="$1" -v rows="$2" 'BEGIN {
        pi = atan2(0, -1)
        printf "ply\nformat ascii 1.0\nelement vertex %d\n", columns * rows
        printf "property float x\nproperty float y\nproperty float z\n"
        printf "property uchar red\nproperty uchar green\nproperty uchar blue\n"
        printf "element face %d\nproperty list uchar int vertex_indices\nend_header\n", 2 * columns * rows
        for (j = 0; j < rows; j++) for (i = 0; i < columns; i++) {
            u = 2 * pi * i / columns; v = 2 * pi * j / rows
            r = 0.6 * (1 + 0.1 * sin(5 * u) * cos(3 * v))
            printf "%.6f %.6f %.6f %d %d %d\n", (2 + r * cos(v)) * cos(u), (2 + r * cos(v)) * sin(u), r * sin(v),
                40 + int(200 * i / columns), 60, 40 + int(200 * j / rows)
        }
        for (j = 0; j < rows; j++) for (i = 0; i < columns; i++) {
            a = j * columns + i; b = j * columns + (i + 1) % columns
            c = ((j + 1) % rows) * columns + (i + 1) % columns; d = ((j + 1) % rows) * columns + i
            printf "3 %d %d %d\n3 %d %d %d\n", a, b, c, a, c, d
        }
    }'
}

# sheet_ply N THICKNESS: a closed wavy slab, N x N vertices on each face, its
# top blue and its underside red, THICKNESS apart, its four sides joining
# them; tilted by 60 degrees about x, so that the wall sees its top with one
# edge near and the other far. Through a crack in the top the red underside
# (or the background) shows.
sheet_ply() {
    awk -v n="$1" -v t="$2" 'function out(u, v, z, colour) {
            printf "%.6f %.6f %.6f %s\n", u, v * c - z * s, v * s + z * c, colour
        }
        function h(u, v) {return 0.12 * sin(3 * u) * cos(2 * v) + 0.02 * sin(17 * u + 5 * v)}
        function side(p, q) {printf "3 %d %d %d\n3 %d %d %d\n", p, q, q + n * n, p, q + n * n, p + n * n}
        BEGIN {
            a = 60 * atan2(0, -1) / 180; c = cos(a); s = sin(a)
            printf "ply\nformat ascii 1.0\nelement vertex %d\n", 2 * n * n
            printf "property float x\nproperty float y\nproperty float z\n"
            printf "property uchar red\nproperty uchar green\nproperty uchar blue\n"
            printf "element face %d\nproperty list uchar int vertex_indices\nend_header\n", 4 * (n - 1) * (n - 1) + 8 * (n - 1)
            for (f = 0; f < 2; f++) for (j = 0; j < n; j++) for (i = 0; i < n; i++) {
                u = -2 + 4 * i / (n - 1); v = -2 + 4 * j / (n - 1)
                out(u, v, h(u, v) + (f ? -t / 2 : t / 2), f ? "200 40 40" : "60 70 170")
            }
            for (f = 0; f < 2; f++) for (j = 0; j + 1 < n; j++) for (i = 0; i + 1 < n; i++) {
                p = f * n * n + j * n + i
                if (f) printf "3 %d %d %d\n3 %d %d %d\n", p, p + n + 1, p + 1, p, p + n, p + n + 1
                else printf "3 %d %d %d\n3 %d %d %d\n", p, p + 1, p + n + 1, p, p + n + 1, p + n
            }
            for (k = 0; k + 1 < n; k++) {
                side(k, k + 1); side((n - 1) * n + k + 1, (n - 1) * n + k)
                side((k + 1) * n, k * n); side(k * n + n - 1, (k + 1) * n + n - 1)
            }
        }'
}

models=$work/models
mkdir -p "$models"
"$make_model" "$models/knot.ply" 300000 >/dev/null || fail "tilewall_make_model knot.ply"
"$make_model" --cloud "$models/cloud.ply" 300000 >/dev/null || fail "tilewall_make_model --cloud"
sheet_ply 250 0.1 >"$models/sheet.ply"
torus_ply 100 50 >"$models/torus.ply"

# snapshot PICTURE OPTIONS...: the wall's picture of pass 0, saved by the
# single process; $status, and its standard error in $work/err.
snapshot() {
    local picture=$1
    shift
    timeout 120 "$@" --snapshot "$picture" >"$work/out" 2>"$work/err"
    status=$?
}
quiet() { [ "$(cat "$work/err")" = "tilewall: the wall's picture is in $1" ]; }
whole=(--grid 1x1 --tile-size 750x500) # one window as large as the wall, of its shape
traced() { # traced NAME OPTIONS...: snapshot $work/NAME.png under apitrace, dumped to $work/NAME.dump
    local name=$1
    shift
    snapshot "$work/$name.png" apitrace trace --output "$work/$name.trace" "$exe" "$@"
    apitrace dump --color=never "$work/$name.trace" >"$work/$name.dump" 2>/dev/null
    rm -f "$work/$name.trace"
}
# frames DUMP: a line for each frame drawn (from a glClear to its window's
# swap): its draws' counts of indices (points), each "TYPE:COUNT".
frames() {
    awk '/ glClear\(/ {drawing = 1; line = ""}
         drawing && / glDraw(Elements|Arrays)\(/ {
             match($0, /count = [0-9]+/); count = substr($0, RSTART + 8, RLENGTH - 8)
             type = "POINTS"
             if (match($0, /type = GL_[A-Z_]+/)) type = substr($0, RSTART + 10, RLENGTH - 10)
             line = line " " type ":" count
         }
         drawing && / glXSwapBuffers\(/ {print line; drawing = 0}' "$1"
}
# first_pass DUMP: frames of the first pass, one for each of the six tiles.
first_pass() { frames "$1" | head -n 6; }
# parts FRAMES: the draws, their different counts, and the indices (points) of all.
parts() { tr ' ' '\n' | awk -F: 'NF == 2 {n++; kinds[$0]; sum += $2} END {for (k in kinds) d++; print n + 0, d + 0, sum + 0}'; }

# --- Six tiles, one window ----------------------------------------------------------------
# The renderer rounds a lit model's shading a level apart here and there in
# the six tiles and in one window as large as the wall, and puts a point or
# two of a cloud a pixel apart, with or without levels (and as the program
# before levels did): a choice of levels of its own in a tile would differ
# by far more. beyond A B: the pixels (x,y) where two pictures differ by
# more than one level of a channel. over A B MASK: MASK white where the
# pictures A and B differ so.
over() {
    convert "$1" "$2" -alpha off -compose difference -composite -separate -evaluate-sequence max \
        -threshold 0.6% "$3"
}
count() { convert "$1" -format '%[fx:round(mean*w*h)]' info:; } # white pixels, of a mask
# stitched WHAT REFERENCE: the six tiles' picture $work/WHAT.png against one
# window's, $work/WHAT-whole.png: no pixel apart by more than the rounding
# but one of REFERENCE's pair (--detail 0); says so in $stitching.
stitched() {
    [ -f "$work/$2.over.png" ] || over "$work/$2.png" "$work/$2-whole.png" "$work/$2.over.png"
    over "$work/$1.png" "$work/$1-whole.png" "$work/$1.over.png"
    stitching="$(differing "$work/$1.png" "$work/$1-whole.png") pixels differ, $(count "$work/$1.over.png") by more than a level ($(count "$work/$2.over.png") at --detail 0)"
    [ "$(convert "$work/$1.over.png" \( "$work/$2.over.png" -negate \) -compose Multiply -composite \
        -format '%[fx:round(mean*w*h)]' info:)" = 0 ]
}
# MODEL DETAIL MIXED: the six tiles' picture of pass 0 and one 750x500
# window's; if MIXED, the pass draws more parts than one a tile, of several
# sizes. (Framed, the knot's coarsest levels are within a pixel or two of
# it; a cloud's points lie about a pixel apart, drawn in full up to 1.)
while read -r model detail mixed <&3; do
    name=$model-$detail stitching=
    traced "$name" --model "$models/$model" --detail "$detail"
    read -r draws sizes sum <<<"$(first_pass "$work/$name.dump" | parts)"
    snapshot "$work/$name-whole.png" "$exe" --model "$models/$model" --detail "$detail" "${whole[@]}"
    [ $status = 0 ] && quiet "$work/$name-whole.png" && stitched "$name" "$model-0" &&
        { [ "$mixed" = 0 ] || { [ "$draws" -gt 6 ] && [ "$sizes" -gt 3 ]; }; } &&
        pass "$model --detail $detail: the six tiles' picture is one 750x500 window's: $stitching; $draws parts drawn, of $sizes sizes" ||
        fail "$model --detail $detail: status $status, '$(head -c 300 "$work/err")', against one 750x500 window's $stitching; $draws parts of $sizes sizes"
done 3<<'END'
knot.ply 0 0
knot.ply 1 0
knot.ply 0.5 1
cloud.ply 0 0
cloud.ply 2 1
cloud.ply 8 1
sheet.ply 0 0
sheet.ply 0.25 1
END

# Framed to fill the wall, a model's coarsest levels are within a pixel or
# two of it: at 8 pixels each tile draws its root's coarsest, and only in a
# narrower view parts of their own. The field of view narrowed by 76
# degrees (38 times s), to 14, and the picture saved by F12: WHAT C R W H
# DETAIL, a wall of C x R tiles of W x H.
narrowed() {
    local what=$1 detail=$6
    use_grid "$2" "$3" "$4" "$5"
    local options=(--grid "$2x$3" --tile-size "$4x$5")
    mkdir -p "$work/$what"
    TILEWALL_TEST_HOLD=0 start env -C "$work/$what" apitrace trace --output "$work/$what.trace" "$exe" \
        --model "$models/sheet.ply" --detail "$detail" "${options[@]}"
    local keys=() k
    for ((k = 0; k < 38; k++)); do keys+=(s); done
    press 1 "${keys[@]}"
    poll 60 has_lines 38 && [ "$(tail -n 1 "$work/out")" = "Viewing angle 14.000000" ] ||
        fail "$what: 38 times s said '$(tail -n 1 "$work/out")'"
    press 1 F12
    poll 60 grep -q "^tilewall: the wall's picture is in " "$work/err" || fail "$what: F12 said '$(cat "$work/err")'"
    quit 1
    picture=$work/$what/$(sed -n "s/^tilewall: the wall's picture is in //p" "$work/err")
    apitrace dump --color=never "$work/$what.trace" >"$work/$what.dump" 2>/dev/null
    rm -f "$work/$what.trace"
    cp "$picture" "$work/$what.png"
}
for detail in 0 8; do
    narrowed "narrow-$detail" 3 2 250 250 "$detail"
    narrowed "narrow-$detail-whole" 1 1 750 500 "$detail"
done
use_grid 3 2 250 250
read -r draws sizes sum <<<"$(frames "$work/narrow-8.dump" | tail -n 6 | parts)"
stitching=
stitched narrow-8 narrow-0 && [ "$draws" -gt 6 ] &&
    pass "sheet.ply --detail 8 at 14 degrees: the six tiles' picture (F12) is one 750x500 window's: $stitching; $draws parts drawn, of $sizes sizes" ||
    fail "sheet.ply --detail 8 at 14 degrees: against one 750x500 window's $stitching; $draws parts of $sizes sizes"

# --- No cracks ------------------------------------------------------------------------------
# seen_through REFERENCE PICTURE: pixels inside the model in REFERENCE (all
# within 2 pixels of them covered) that show the background or the red
# underside in PICTURE, but neither in REFERENCE.
inside() { convert "$1" -alpha off -fill black +opaque white -negate -morphology Erode Square:2 -colorspace Gray "$2"; }
# shows PICTURE MASK: MASK white where the background or the underside shows.
shows() {
    convert "$1" -alpha off \( -clone 0 -fill black +opaque white \) \
        \( -clone 0 -separate -delete 1 -compose Minus_Src -composite -threshold 0 \) -delete 0 \
        -compose Lighten -composite -colorspace Gray "$2"
}
seen_through() {
    inside "$1" "$work/inside.png" && shows "$2" "$work/shows.png" && shows "$1" "$work/before.png" &&
        convert "$work/inside.png" "$work/shows.png" -compose Multiply -composite \( "$work/before.png" -negate \) \
            -compose Multiply -composite -format '%[fx:round(mean*w*h)]' info:
}
inside_pixels() { inside "$1" "$work/inside.png" && count "$work/inside.png"; }
# On six tiles of 400 x 400, and in the narrowed view.
big=(--tile-size 400x400)
snapshot "$work/sheet-0.png" "$exe" --model "$models/sheet.ply" --detail 0 "${big[@]}"
[ $status = 0 ] && [ "$(inside_pixels "$work/sheet-0.png")" -gt 100000 ] ||
    fail "sheet.ply --detail 0: status $status, '$(head -c 300 "$work/err")', $(inside_pixels "$work/sheet-0.png") pixels inside it"
for detail in 0.5 1 8; do
    traced "sheet-$detail" --model "$models/sheet.ply" --detail "$detail" "${big[@]}"
    read -r draws sizes sum <<<"$(first_pass "$work/sheet-$detail.dump" | parts)"
    full=$(first_pass "$work/sheet-$detail.dump" | tr ' ' '\n' | grep -c '^UNSIGNED_INT:')
    seen=$(seen_through "$work/sheet-0.png" "$work/sheet-$detail.png")
    [ $status = 0 ] && [ "$seen" = 0 ] && ! same "$work/sheet-0.png" "$work/sheet-$detail.png" &&
        pass "sheet.ply --detail $detail on 400x400 tiles: nothing seen through the top in $(inside_pixels "$work/sheet-0.png") pixels inside it ($draws parts, $full of them chunks in full, $((sum / 3)) triangles)" ||
        fail "sheet.ply --detail $detail: status $status, $seen pixels inside show the background or the underside"
done
seen=$(seen_through "$work/narrow-0.png" "$work/narrow-8.png")
[ "$seen" = 0 ] && ! same "$work/narrow-0.png" "$work/narrow-8.png" &&
    pass "sheet.ply --detail 8 at 14 degrees: nothing seen through the top in $(inside_pixels "$work/narrow-0.png") pixels inside it" ||
    fail "sheet.ply --detail 8 at 14 degrees: $seen pixels inside show the background or the underside"

# --- The calls of a frame ---------------------------------------------------------------------
# pass_calls DUMP: the GL calls of the first pass, from the first tile's
# viewport to the sixth swap, GLX's left out, addresses as ADDR.
pass_calls() {
    awk '!started && /^[0-9]+ glX/ {n = 0; next}
         !started && / glClear\(/ {started = 1; for (k = 0; k < n; k++) print kept[k]}
         !started {kept[n++] = $0; next}
         / glXSwapBuffers\(/ {if (++swaps == 6) exit}
         !/^[0-9]+ glX/ {print}' "$1" | sed -E 's/^[0-9]+ //; s/0x[0-9a-f]+/ADDR/g'
}
# tests/model_frame.calls is the first pass of torus_ply 100 50, traced as
# here from the program as it was before levels of detail (commit cd350a1),
# built in a worktree of its own:
#   apitrace trace --output old.trace tilewall --model torus.ply --snapshot old.png
#   apitrace dump --color=never old.trace | pass_calls /dev/stdin >tests/model_frame.calls
traced torus-0 --model "$models/torus.ply" --detail 0 --light white # the light of the program then
pass_calls "$work/torus-0.dump" >"$work/torus-0.calls"
if [ $status = 0 ] && diff -u "$here/model_frame.calls" "$work/torus-0.calls" >"$work/calls.diff"; then
    pass "--detail 0: the first pass makes the $(wc -l <"$work/torus-0.calls") calls of the program before levels, in order ($(grep -c '^glDrawElements' "$work/torus-0.calls") glDrawElements)"
else
    fail "--detail 0: status $status, the first pass differs from model_frame.calls:"
    head -n 40 "$work/calls.diff"
fi
# A model much finer than the pixels (300,000 triangles): far fewer
# triangles at --detail 1 (the passes traced above).
read -r _ _ at0 <<<"$(first_pass "$work/knot.ply-0.dump" | parts)"
read -r _ _ at1 <<<"$(first_pass "$work/knot.ply-1.dump" | parts)"
[ "$at0" -gt 900000 ] && [ $((4 * at1)) -lt "$at0" ] &&
    pass "knot.ply: the first pass draws $((at1 / 3)) triangles at --detail 1, $((at0 / 3)) at --detail 0" ||
    fail "knot.ply: $((at1 / 3)) triangles at --detail 1, $((at0 / 3)) at --detail 0"

# --- Wrong values: status 2, what is wrong --------------------------------------------------
for value in -1 64.5 65 abc "" 1e3 nan inf 0x10 " 1" 1,5; do
    said 2 "tilewall: --detail takes pixels from 0 to 64 (such as 1, 0.5 or 0 for the full model), not \"$value\"" \
        "$exe" --model "$models/torus.ply" --detail "$value"
done
said 2 "tilewall: --detail sets the detail a model is drawn in: give it with --model FILE (or --models DIR)" \
    "$exe" --detail 1
said 2 "tilewall: --detail needs a value: --detail PIXELS" "$exe" --model "$models/torus.ply" --detail
for value in 0 0.5 64; do
    snapshot "$work/accepted.png" "$exe" --model "$models/torus.ply" --detail "$value"
    [ $status = 0 ] && quiet "$work/accepted.png" && pass "--detail $value: status 0, the picture saved" ||
        fail "--detail $value: status $status, '$(head -c 300 "$work/err")'"
done

# --- Six processes ---------------------------------------------------------------------------
cluster_environment "$cluster" ""
while read -r name options <&3; do
    options=${options//MODELS/$models}
    read -ra options <<<"$options"
    timeout 120 "$wall" -- "${options[@]}" --snapshot "$work/cluster-$name.png" </dev/null >"$work/out" 2>"$work/err"
    status=$?
    [ $status = 0 ] && [ "$(cat "$work/err")" = "tilewall_cluster: the wall's picture is in $work/cluster-$name.png" ] &&
        same "$work/$name.png" "$work/cluster-$name.png" &&
        pass "six processes, ${options[*]##*/}: the single process's picture, pixel for pixel" ||
        fail "six processes, ${options[*]##*/}: status $status, '$(head -c 400 "$work/err")', $(differing "$work/$name.png" "$work/cluster-$name.png") pixels differ"
    none_left
done 3<<'EOF'
knot.ply-1 --model MODELS/knot.ply --detail 1
cloud.ply-2 --model MODELS/cloud.ply --detail 2
sheet.ply-0.25 --model MODELS/sheet.ply --detail 0.25
EOF

finish
