#!/usr/bin/env bash
# The mouse on the wall, driven from outside with xdotool on the real windows.
# The single process with the cubes, traced with apitrace: no user matrix
# while nobody drags; a left drag inside tile 2 and one from tile 1's window
# across into tile 2's place in the picture turn the cubes about (0, 0, -5) one
# step a move, every step the same turn on either side of the border, every
# tile of a pass at one matrix; the drag's start stops the animation, End
# lets it go on and stops it again, Home drops the user's matrix. A sphere,
# held at its first pass: framed to the wall's height; the wheel,
# PageUp/PageDown and a pan move it as far as the geometry of a sphere seen
# in perspective says. A model that does not turn by itself: a pan moves it
# along the drag alone, Home brings back the start's picture exactly, and the
# wall of six processes shows at the start and after every drag, wheel notch
# and key the single process's picture pixel for pixel; with keys typed into
# one tile while the pointer drags in another, every process keeps one state.
#
# usage: mouse_test.sh TILEWALL TILEWALL_CLUSTER MAKE_MODEL   (under scripts/with-xvfb)
set -uo pipefail

single=$1
cluster=$2
make_model=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
cluster_environment "$cluster" ""

# within SECONDS COMMAND...: retries COMMAND until it succeeds, for at most SECONDS.
within() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $end ] || return 1
        sleep 0.1
    done
}
# changed FILE, shows FILE: the wall on the screen is no longer, or is, the picture in FILE.
changed() { shot "$work/now.png" && ! same "$1" "$work/now.png"; }
shows() { shot "$work/now.png" && same "$1" "$work/now.png"; }
# steady: the wall has drawn something and shows the same for 0.3 s.
steady() {
    shot "$work/steady-a.png" && sleep 0.3 && shot "$work/steady-b.png" &&
        same "$work/steady-a.png" "$work/steady-b.png" && [ "$(coloured "$work/steady-b.png")" -gt 1000 ]
}
# settled FILE: for the held wall (TILEWALL_TEST_HOLD), waits until it says
# it has come to rest from the inputs since (tests/wall_test_lib.sh, held),
# and saves that picture, which must have something drawn, as FILE.
settled() {
    if held; then
        shot "$1"
        [ "$(coloured "$1")" -gt 1000 ] || fail "the wall at rest shows nothing but its background (for $(basename "$1"))"
    else
        fail "the wall did not say it came to rest within 60 s (for $(basename "$1"))"
        shot "$1"
        return 1
    fi
}
# box FILE: the bounds of the picture's coloured pixels, as "LEFT TOP RIGHT BOTTOM" (inclusive).
box() {
    convert "$1" -alpha off -fill black +opaque white -format '%@' info: |
        awk -F'[x+]' '{print $3, $4, $3 + $1 - 1, $4 + $2 - 1}'
}

# move BUTTON X0 Y0 X1 Y1: the button pressed at one point of the screen, the
# pointer taken to the other in one motion and released there.
move() { xdotool mousemove "$2" "$3" mousedown "$1" mousemove "$4" "$5" mouseup "$1"; }
# steps BUTTON X0 Y0 DX DY N: the button pressed at (X0, Y0) once the wall is
# at rest, the pointer moved N times by (DX, DY), each move sent only once the
# previous one has been drawn, so each is a pass of its own; then released.
steps() {
    local button=$1 x=$2 y=$3 dx=$4 dy=$5 n=$6 i
    xdotool mousemove "$x" "$y" mousedown "$button"
    within 60 steady || fail "the wall did not come to rest once the button went down at ($x, $y)"
    for ((i = 1; i <= n; i++)); do
        shot "$work/step.png"
        xdotool mousemove $((x + i * dx)) $((y + i * dy))
        if ! within 30 changed "$work/step.png"; then
            fail "move $i of the drag from ($x, $y) by ($dx, $dy) was not drawn within 30 s"
            break
        fi
    done
    xdotool mouseup "$button"
}

# --- the cubes, traced --------------------------------------------------------
# Screen and picture: the picture's (x, y) is the screen's (x, y + 100). Tile 2
# is x 250-499, y 350-599 of the screen; tile 1 is x 0-249 of the same rows.
start apitrace trace --output "$work/cubes.trace" "$single"
drawn_since || fail "the traced cubes do not turn"
xdotool mousemove 300 500 # no button: nothing happens
drawn_since || fail "the cubes stopped when the pointer came in without a button"
# Up the middle of the picture (x = 375) inside tile 2: 20 moves of 10 pixels.
steps 1 375 575 0 -10 20
within 60 steady && pass "after the drag in tile 2 the cubes stand still" ||
    fail "after the drag in tile 2 the cubes still move"
# Along the middle row of the picture (y = 250, tile 1's top row of pixels),
# from tile 1's window across its right edge into tile 2's place: 20 moves.
steps 1 150 350 10 0 20
press 2 End
shot "$work/first.png"
within 30 changed "$work/first.png" && pass "End after the drags: the cubes turn again" ||
    fail "End after the drags: the cubes stand still"
press 2 End
within 60 steady && pass "End once more: the cubes stand still" || fail "End once more: the cubes still move"
press 5 Home
drawn_since || fail "the cubes do not turn after Home"
quit 1
apitrace dump --color=never "$work/cubes.trace" 2>/dev/null >"$work/cubes.dump"

# Each pass as one line: its frames, whether all of them drew one user matrix
# and one first turn about x, that matrix (or "none") and that angle. A pass
# begins with a frame in the first window drawn into (tile 1's); a frame
# swapped at once is an exposure's, drawn between passes, and left out. Each
# frame before the first user matrix also goes to $work/frames, its calls
# without their numbers, addresses and angles: what the cubes draw unmoved.
awk -v frames="$work/frames" '
    function flush() { if (count > 0) print count, odd ? "differ" : "one", matrix, angle; count = 0; odd = 0 }
    function commit(exposed) {
        framing = 0
        if (!moved) signatures[text]++
        if (exposed) return
        if (window == first) flush()
        if (count == 0) { matrix = m; angle = a } else if (m != matrix || a != angle) odd = 1
        count++ }
    / glX/ && framing { commit($0 ~ / glXSwapBuffers\(/) }
    /glXMakeContextCurrent\(/ { match($0, /draw = [0-9]+/); d = substr($0, RSTART + 7, RLENGTH - 7)
                                if (first == "" && d != "0") first = d; current = d }
    / glClear\(/ { framing = 1; window = current; m = "none"; a = "none"; text = "" }
    framing && !/ glFlush\(/ { line = $0; sub(/^[0-9]+ /, "", line); gsub(/angle = [-0-9.e+]+/, "angle = A", line)
                               gsub(/0x[0-9a-f]+/, "ADDR", line); text = text line "\n" }
    framing && / glMultMatrixd\(/ { m = $0; sub(/.*m = \{/, "", m); sub(/\}.*/, "", m); gsub(/ /, "", m); moved = 1 }
    framing && a == "none" && / glRotatef\(angle = .*, x = 1, y = 0, z = 0\)/ {
        match($0, /angle = [-0-9.e+]+/); a = substr($0, RSTART + 8, RLENGTH - 8) }
    END { flush(); for (s in signatures) { printf "%s", s > frames; n++ }; print n + 0 > (frames ".count") }' \
    "$work/cubes.dump" >"$work/passes"

# Without the mouse: every frame the cubes' usual calls, no user matrix.
sed -E 's/angle = [-0-9.e+]+/angle = A/; /^glFlush\(\)$/d' "$here/first_frame.calls" >"$work/unmoved.calls"
first_moved=$(awk '$3 != "none" {print NR; exit}' "$work/passes")
turning=$(awk -v f="${first_moved:-0}" 'NR < f && $4 != last {n++} {last = $4} END {print n + 0}' "$work/passes")
[ -n "$first_moved" ] && [ "$turning" -ge 2 ] && [ "$(cat "$work/frames.count")" = 1 ] &&
    diff -q "$work/unmoved.calls" "$work/frames" >/dev/null &&
    pass "before the drag: $((first_moved - 1)) passes ($turning of them turning the cubes), no glMultMatrixd, every frame the calls of first_frame.calls but for its angles" ||
    fail "before the drag: first user matrix in pass ${first_moved:-none}, $turning passes turning before it, $(cat "$work/frames.count") kinds of frame: $(diff "$work/unmoved.calls" "$work/frames" | head -n 6)"

odd=$(awk '$2 != "one" || $1 != 6' "$work/passes" | wc -l)
[ "$odd" -eq 0 ] && pass "every one of $(wc -l <"$work/passes") passes: six frames, one user matrix and one angle" ||
    fail "$odd passes whose frames differ or are not six: $(awk '$2 != "one" || $1 != 6 {print NR ": " $1, $2}' "$work/passes" | head -n 3 | xargs)"

# The matrices one after another, each with the turn since the one before
# (R_k times the transpose of R_(k-1)): its angle in degrees and unit axis,
# and how far the matrix moves the centre (0, 0, -5).
awk '$3 != "none" && $3 != last {print $3} {last = $3}' "$work/passes" | awk -F, '
    BEGIN { for (i = 0; i < 3; i++) for (j = 0; j < 3; j++) p[i, j] = (i == j) }
    { for (i = 0; i < 3; i++) for (j = 0; j < 3; j++) r[i, j] = $(4 * j + i + 1)
      for (i = 0; i < 3; i++) for (j = 0; j < 3; j++) { d[i, j] = 0; for (l = 0; l < 3; l++) d[i, j] += r[i, l] * p[j, l] }
      x = d[2, 1] - d[1, 2]; y = d[0, 2] - d[2, 0]; z = d[1, 0] - d[0, 1]; s = sqrt(x * x + y * y + z * z)
      degrees = atan2(s / 2, (d[0, 0] + d[1, 1] + d[2, 2] - 1) / 2) * 45 / atan2(1, 1)
      off = 0; for (i = 0; i < 3; i++) { e = -5 * r[i, 2] + $(13 + i) - (i == 2 ? -5 : 0); off += e * e }
      printf "%.9f %.9f %.9f %.9f %.3g\n", degrees, x / s, y / s, z / s, sqrt(off)
      for (i = 0; i < 3; i++) for (j = 0; j < 3; j++) p[i, j] = r[i, j] }' >"$work/turns"
# 20 turns of 3.6 degrees (pi * 10 / 500 radians for 10 of the picture's 500
# pixels of height) about -x (up the middle), then 20 about +y (to the right
# along the middle row), and the centre where it was.
summary() { awk -v from="$1" -v to="$2" -v ax="$3" -v ay="$4" -v az="$5" 'NR >= from && NR <= to {
        e = $1 - 3.6; if (e < 0) e = -e; if (e > worst) worst = e
        a = ($2 - ax) ^ 2 + ($3 - ay) ^ 2 + ($4 - az) ^ 2; if (a > tilt) tilt = a
        if ($1 < least || NR == from) least = $1; if ($1 > most) most = $1 }
    END { printf "%.6f %.6f %.3g %.3g", least, most, worst, sqrt(tilt) }' "$work/turns"; }
read -r least most worst tilt <<<"$(summary 1 20 -1 0 0)"
[ "$(wc -l <"$work/turns")" -eq 40 ] && awk -v w="$worst" -v t="$tilt" 'BEGIN {exit !(w < 1e-6 && t < 1e-6)}' &&
    pass "up through tile 2: 20 turns of $least to $most degrees about -x, one a move" ||
    fail "$(wc -l <"$work/turns") turns in all (not 20 + 20); up through tile 2: $least to $most degrees (off 3.6 by up to $worst), axis off -x by up to $tilt"
read -r least most worst tilt <<<"$(summary 21 40 0 1 0)"
awk -v w="$worst" -v t="$tilt" 'BEGIN {exit !(w < 1e-6 && t < 1e-6)}' &&
    pass "from tile 1 into tile 2: 20 turns of $least to $most degrees about +y, the same on both sides of the border" ||
    fail "from tile 1 into tile 2: turns of $least to $most degrees (off 3.6 by up to $worst), axis off +y by up to $tilt: $(sed -n '21,40p' "$work/turns" | cut -d ' ' -f 1 | xargs)"
moved=$(awk '$5 > m {m = $5} END {print m + 0}' "$work/turns")
awk -v m="$moved" 'BEGIN {exit !(m < 1e-9)}' && pass "every user matrix keeps (0, 0, -5) in place (off by at most $moved)" ||
    fail "a user matrix moves (0, 0, -5) by $moved"

# The drag's start stops the animation: one angle from the first user matrix
# on, then End lets it turn under the last matrix and stops it again; after
# Home no user matrix, and the next pass draws the start itself (angle 0).
read -r held resumed rest after home_angle <<<"$(awk -v f="$first_moved" 'NR >= f && $3 != "none" {
        if (a == "") a = $4
        if (!going && $4 != a) going = 1
        if (!going) held++; else if ($4 != last) { resumed++; rest = 0 } else rest++
        last = $4; n = NR }
    NR > n && n && $3 == "none" { after++; if (h == "") h = $4 }
    END { print held + 0, resumed + 0, rest + 0, after + 0, h }' "$work/passes")"
[ "$held" -ge 40 ] && [ "$resumed" -ge 1 ] && [ "$rest" -ge 1 ] &&
    pass "the drags held the animation for $held passes; End turned it on for $resumed steps, the second End held it for $rest passes" ||
    fail "held for $held passes, $resumed steps after End, $rest passes held after the second End"
[ "$after" -ge 1 ] && [ "$home_angle" = 0 ] && pass "Home: $after passes without a user matrix, the first the start itself" ||
    fail "Home: $after passes without a user matrix after it, the first at angle ${home_angle:-none}"

# --- a sphere, framed ------------------------------------------------------------
# A UV sphere, poles on y, 128 by 64 faces, in one colour.
awk -v lon=128 -v lat=64 'BEGIN {
    pi = atan2(0, -1); print "ply\nformat ascii 1.0\nelement vertex " 2 + (lat - 1) * lon
    print "property float x\nproperty float y\nproperty float z"
    print "property uchar red\nproperty uchar green\nproperty uchar blue"
    print "element face " 2 * lon * (lat - 1) "\nproperty list uchar int vertex_indices\nend_header"
    print "0 1 0 90 140 220"
    for (i = 1; i < lat; i++) for (j = 0; j < lon; j++)
        printf "%.9f %.9f %.9f 90 140 220\n", sin(pi * i / lat) * cos(2 * pi * j / lon), cos(pi * i / lat),
            sin(pi * i / lat) * sin(2 * pi * j / lon)
    print "0 -1 0 90 140 220"
    for (j = 0; j < lon; j++) print 3, 0, 1 + (j + 1) % lon, 1 + j
    for (i = 1; i < lat - 1; i++) for (j = 0; j < lon; j++) {
        a = 1 + (i - 1) * lon; k = (j + 1) % lon
        print 3, a + j, a + k, a + lon + k; print 3, a + j, a + lon + k, a + lon + j }
    for (j = 0; j < lon; j++) print 3, 1 + (lat - 2) * lon + j, 1 + (lat - 2) * lon + (j + 1) % lon, 1 + (lat - 1) * lon }' \
    >"$work/sphere.ply"
# In the square view stretched over the wall, whose sizes the checks reckon with.
TILEWALL_TEST_HOLD=0 start "$single" --model "$work/sphere.ply" --stretch
settled "$work/sphere.png"
read -r left top right bottom <<<"$(box "$work/sphere.png")"
read -r row_a row_b <<<"$(extent "$work/sphere.png" "$top" 750)"
# On the square frustum over the 750 x 500 picture the sphere is an ellipse
# 1.5 times as wide as high, about the picture's middle.
awk -v l="$left" -v t="$top" -v r="$right" -v b="$bottom" 'BEGIN {
        x = (l + r) / 2 - 374.5; y = (t + b) / 2 - 249.5; s = (r - l + 1) / (b - t + 1) - 1.5
        exit !(x * x <= 1 && y * y <= 1 && s * s <= 0.01 * 0.01) }' &&
    pass "the sphere: columns $left-$right, rows $top-$bottom, in the picture's middle, 1.5 times as wide as high" ||
    fail "the sphere: columns $left-$right, rows $top-$bottom: not in the picture's middle, or not 1.5 times as wide as high"
# Framed: its outline touches the top and bottom of the picture, the top row
# coloured only near its middle (a sphere nearer would cross the edge).
[ "$top" -le 3 ] && [ "$bottom" -ge 496 ] && [ $((row_b - row_a)) -le 120 ] &&
    pass "the sphere framed: rows $top to $bottom of 0-499, its top row coloured in columns $row_a-$row_b" ||
    fail "the sphere framed: rows $top to $bottom of the picture's 0-499 (columns $row_a-$row_b of its top row), not touching its top and bottom"

# From the outline's height, the sphere's angular radius a (tan a = the
# half-height over the picture's half-height, for a frustum of 90 degrees);
# at k times the distance sin a is k times smaller.
tall() { read -r _ t _ b <<<"$(box "$1")" && echo $((b - t + 1)); }
expect() { awk -v h0="$1" -v k="$2" 'BEGIN { s = sin(atan2(h0 / 500, 1)) / k; printf "%.1f", 500 * s / sqrt(1 - s * s) }'; }
near() { awk -v a="$1" -v b="$2" 'BEGIN {exit !((a - b) ^ 2 <= 2 * 2)}'; }
h0=$(tall "$work/sphere.png")
wheel() { # WHAT FACTOR: the sphere at FACTOR times the start's distance
    settled "$work/wheel.png"
    local h want
    h=$(tall "$work/wheel.png")
    want=$(expect "$h0" "$2")
    near "$h" "$want" && pass "$1: the sphere $h pixels high, as at $2 times the distance ($want)" ||
        fail "$1: the sphere $h pixels high, not $want as at $2 times the distance (from $h0)"
}
xdotool mousemove 375 350 click 5 click 5
wheel "two notches of the wheel down in tile 2" 1.21
press 5 Page_Down Page_Down
wheel "PageDown twice more, in tile 5" 1.4641
xdotool mousemove 600 200 click 4
press 3 Page_Up
wheel "one notch of the wheel up in tile 6 and PageUp in tile 3" 1.21
# The right button 40 pixels to the right: the sphere's centre moves that far
# (40 of the 375 pixels for tan 45 degrees), in the plane across the view, so
# at the angle c aside it is 1 / cos c as far from the eye; its outline's
# sides are the tangents at its new angle a' either side of it.
read -r l0 _ r0 _ <<<"$(box "$work/wheel.png")"
move 3 300 450 340 450
settled "$work/panned.png"
read -r l1 _ r1 _ <<<"$(box "$work/panned.png")"
read -r dl dr <<<"$(awk -v h="$(tall "$work/wheel.png")" 'BEGIN {
    a = atan2(h / 500, 1); c = atan2(40 / 375, 1); s = sin(a) * cos(c); b = atan2(s, sqrt(1 - s * s))
    printf "%.1f %.1f", 375 * (h / 500 - sin(b - c) / cos(b - c)), 375 * (sin(c + b) / cos(c + b) - h / 500) }')"
near $((l1 - l0)) "$dl" && near $((r1 - r0)) "$dr" &&
    pass "the right button 40 pixels to the right in tile 2: the sphere's sides $((l1 - l0)) and $((r1 - r0)) pixels to the right ($dl and $dr)" ||
    fail "the right button 40 pixels to the right: the sphere's sides moved $((l1 - l0)) and $((r1 - r0)) pixels, not $dl and $dr"
quit 2

# --- a model that does not turn by itself: pan, Home; six processes -------------
"$make_model" "$work/knot.ply" 20000 >/dev/null || fail "tilewall_make_model"
# drive WALL: the same inputs to either wall, its pictures saved as
# $work/WALL-N.png after each. Tile 3 is x 500-749, tile 6 the same above
# (y 100-349), tile 4 x 0-249 above.
drive() {
    local name=$1
    settled "$work/$name-0.png"
    move 3 600 450 640 450 # right button, 40 to the right in tile 3
    settled "$work/$name-1.png"
    move 2 650 200 650 230 # middle button, 30 down in tile 6
    settled "$work/$name-2.png"
    move 1 300 500 420 430 # a turn in tile 2, in one motion
    settled "$work/$name-3.png"
    steps 1 180 250 10 4 10 # from tile 4's window into tile 5's place
    settled "$work/$name-4.png"
    xdotool mousemove 100 500 click 5 click 5 # the wheel in tile 1
    settled "$work/$name-5.png"
    press 6 Page_Up
    settled "$work/$name-6.png"
}
TILEWALL_TEST_HOLD=0 start "$single" --model "$work/knot.ply" --spin 0 --stretch
drive single
read -r l0 t0 r0 b0 <<<"$(box "$work/single-0.png")"
read -r l1 t1 r1 b1 <<<"$(box "$work/single-1.png")"
read -r l2 t2 r2 b2 <<<"$(box "$work/single-2.png")"
# A pan moves the knot along the drag alone: across, its rows stay to the
# pixel; down, its columns.
[ $((l1 - l0)) -ge 20 ] && [ $((r1 - r0)) -ge 20 ] && [ "$t1" = "$t0" ] && [ "$b1" = "$b0" ] &&
    pass "the right button 40 pixels to the right: the knot's ends from $l0-$r0 to $l1-$r1, rows $t0-$b0 kept" ||
    fail "the right button 40 pixels to the right: columns $l0-$r0 to $l1-$r1, rows $t0-$b0 to $t1-$b1"
[ $((t2 - t1)) -ge 15 ] && [ $((b2 - b1)) -ge 15 ] && [ "$l2" = "$l1" ] && [ "$r2" = "$r1" ] &&
    pass "the middle button 30 pixels down: the knot's rows from $t1-$b1 to $t2-$b2, columns kept" ||
    fail "the middle button 30 pixels down: rows $t1-$b1 to $t2-$b2, columns $l1-$r1 to $l2-$r2"
distinct=yes
for n in 1 2 3 4 5 6; do
    same "$work/single-$((n - 1)).png" "$work/single-$n.png" && distinct=no
done
[ $distinct = yes ] && pass "each input changed the knot's picture" || fail "an input left the knot's picture as it was"
press 4 Home
within 30 shows "$work/single-0.png" &&
    pass "Home after pans, turns and the wheel: the start's picture, pixel for pixel" ||
    fail "Home: $(compare -metric AE "$work/single-0.png" "$work/now.png" null: 2>&1) pixels differ from the start's picture"
quit 4

start env TILEWALL_TEST_HOLD=0 "$wall" -x TILEWALL_TEST_HOLD -- --model "$work/knot.ply" --spin 0 --stretch
drive cluster
alike=0
for n in 0 1 2 3 4 5 6; do
    differ=$(compare -metric AE "$work/single-$n.png" "$work/cluster-$n.png" null: 2>&1)
    [ "$differ" = 0 ] && alike=$((alike + 1)) || fail "six processes, picture $n: $differ pixels differ from the single process's"
done
[ $alike = 7 ] && pass "six processes: at the start and after each input in tiles 1 to 6 (each from its own process), the single process's picture"
# Keys in tile 5 while the pointer drags in tile 1's window: events of two
# processes in the passes of one drag. Every process draws the same state
# (else the wall stops with status 1), and Home brings back the start.
focus "$(window 5)"
xdotool mousemove 100 450 mousedown 1
for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((100 + 15 * i)) $((450 - 5 * i)) key Page_Up
done
xdotool mouseup 1
settled "$work/busy.png"
same "$work/cluster-6.png" "$work/busy.png" && fail "the drag with keys changed nothing"
press 4 Home
within 30 shows "$work/single-0.png" &&
    pass "six processes, keys in tile 5 during a drag in tile 1, then Home: the start's picture" ||
    fail "six processes, Home: $(compare -metric AE "$work/single-0.png" "$work/now.png" null: 2>&1) pixels differ from the start's picture"
grep -q 'drew another state' "$work/err" && fail "six processes: $(grep -m 1 'drew another state' "$work/err")"
quit 1
none_left

finish
