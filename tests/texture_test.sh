#!/usr/bin/env bash
# Models as their files have them, seen from outside in the wall's pictures
# (--snapshot, pass 0) and in the GL calls apitrace records: the white light
# that shows cyan and blue as cyan and blue (the scene's gold does not), a
# sphere round on the wall and 1.5 times as wide with --stretch; textures
# from PNG, JPEG, a GLB's own chunk and two materials' two images, each
# square of the checkerboard where it belongs, made once for the six
# windows and bound at most once a tile's frame, with OpenGL 1.1 calls only,
# the six tiles together the picture of one window as large as the wall;
# point clouds in the file's own colours, lit only with normals, and points
# of 8 pixels on the tile borders drawn whole on both sides; images that
# cannot be shown, each said once, the model in its material's colour; the
# options' wrong values; the wall of six processes against the single one;
# images longer than --texture-limit scaled, with a warning; and, through the
# console, a model whose textures are made a band a pass: the picture of
# those made at once, and an image of 16384 pixels a side loaded with no
# pass 100 ms longer than those before, the wall's memory after it the
# scaled image's.
#
# usage: texture_test.sh TILEWALL TILEWALL_CLUSTER WRITE_TEXTURED PRINT_FRUSTUMS FRAME_LOG
#        (under scripts/with-xvfb; as root for Open MPI)
set -uo pipefail

exe=$1
cluster=$2
write_textured=$3
print_frustums=$4
frame_log=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"

models=$work/models
mkdir -p "$models"
"$write_textured" "$models" || { fail "write_textured"; exit 1; }

# snapshot PICTURE OPTIONS...: the wall's picture of pass 0, saved by the
# single process; $status, and its standard error in $work/err.
snapshot() {
    local picture=$1
    shift
    timeout 120 "$@" --snapshot "$picture" >"$work/out" 2>"$work/err"
    status=$?
}
# quiet PICTURE: the run said nothing but where its picture is.
quiet() { [ "$(cat "$work/err")" = "tilewall: the wall's picture is in $1" ]; }
# box PICTURE: the width, height, x and y of what is not the background.
box() { convert "$1" -format '%@' info: | tr 'x+' '  '; }
whole=(--grid 1x1 --tile-size 750x500) # one window as large as the wall, of its shape

# The colour that light made of a pixel "r g b" (0 to 255), told by its hue
# (white light scales a colour): one letter, R red, B blue, Y yellow, C cyan,
# M magenta, G green, W white or grey, ? none of these or too dark to tell.
hue_awk='function hue(r, g, b,   m, k, d, best, letter) {
        split("R B Y C M G W", name, " ")
        split("1 .18 .18  .18 .18 1  1 1 .17  .18 1 1  1 .18 1  .18 1 .18  1 1 1", at, " ")
        m = r > g ? r : g; m = m > b ? m : b
        letter = "?"; best = 0.35
        for (k = 1; k <= 7 && m >= 30; k++) {
            d = sqrt((r / m - at[3 * k - 2]) ^ 2 + (g / m - at[3 * k - 1]) ^ 2 + (b / m - at[3 * k]) ^ 2)
            if (d < best) { best = d; letter = name[k] }
        }
        return letter
    }'
# pixels PICTURE [CROP]: its pixels (of CROP, WxH+X+Y), "r g b" from 0 to
# 255, a line each, rows from the top.
pixels() { convert "$1" ${2:+-crop "$2" +repage} -depth 8 rgb:- | od -An -v -tu1 -w3; }
# counting PICTURE CROP CONDITION...: how many pixels of the CROP each awk
# CONDITION (of r, g and b from 0 to 1) holds for, one count each.
counting() {
    local picture=$1 crop=$2 tests= c i=0
    shift 2
    for c in "$@"; do
        tests+="if ($c) n[$i]++; "
        i=$((i + 1))
    done
    pixels "$picture" "$crop" | awk -v k=$# 'function abs(x) {return x < 0 ? -x : x}
        function max(x, y) {return x > y ? x : y}
        {r = $1 / 255; g = $2 / 255; b = $3 / 255; '"$tests"'}
        END {for (i = 0; i < k; i++) printf "%d%s", n[i], i < k - 1 ? " " : "\n"}'
}
# squares PICTURE CROP CELLS: the colours of CELLS x CELLS squares of the
# CROP (WxH+X+Y) of PICTURE, each taken at its square's middle, rows from
# the top separated by /.
squares() {
    convert "$1" -crop "$2" +repage -sample "$3x$3!" -depth 8 rgb:- | od -An -v -tu1 -w3 |
        awk -v cells="$3" "$hue_awk"'{printf "%s%s", hue($1, $2, $3), NR % cells == 0 ? "/" : ""}' | sed 's|/$||'
}
# hues PICTURE: how many of its pixels that are not the background have each hue.
hues() {
    pixels "$1" | awk "$hue_awk"'$1 + $2 + $3 < 765 {n[hue($1, $2, $3)]++} END {for (h in n) print h ":" n[h]}' |
        sort | xargs
}
# checkerboard CELLS MARK A B: the squares of write_textured's images: MARK
# at the top left, then A and B by turns.
checkerboard() {
    local i j s=
    for ((j = 0; j < $1; j++)); do
        for ((i = 0; i < $1; i++)); do
            if ((i == 0 && j == 0)); then s+=$2; elif (((i + j) % 2 == 0)); then s+=$3; else s+=$4; fi
        done
        s+=/
    done
    echo "${s%/}"
}
checker=$(checkerboard 8 Y R B)
other=$(checkerboard 4 W C M)

gl11=$(sed -n '1,/OpenGL 1\.2/p' /usr/include/GL/gl.h | grep -o 'GLAPIENTRY gl[A-Za-z0-9]*' | awk '{print $2}' | sort -u)
# only_gl11 WHAT DUMP: every call of the dump (but GLX's) is one of OpenGL 1.1's.
only_gl11() {
    local used newer
    used=$(grep -o '^[0-9]* gl[A-Z][A-Za-z0-9]*' "$2" | awk '{print $2}' | grep -v '^glX' | sort -u)
    newer=$(comm -23 <(echo "$used") <(echo "$gl11"))
    [ -n "$used" ] && [ -z "$newer" ] && pass "$1: only OpenGL 1.1 calls, $(echo "$used" | wc -l) kinds, in all six windows" ||
        fail "$1: calls newer than OpenGL 1.1: $(echo "$newer" | xargs)"
}
traced() { # traced NAME OPTIONS...: snapshot $work/NAME.png under apitrace, dumped to $work/NAME.dump
    local name=$1
    shift
    snapshot "$work/$name.png" apitrace trace --output "$work/$name.trace" "$exe" "$@"
    apitrace dump --color=never "$work/$name.trace" >"$work/$name.dump" 2>/dev/null
}

# --- The light and the shape ---------------------------------------------------------
cyan='g > r + 0.2 && b > r + 0.2 && abs(g - b) < 0.1'
blue='b > r + 0.2 && b > g + 0.2'
greenish='g > r + 0.1 && g > b + 0.1'
bright_blue='b > 0.3 && r + g + b < 2.9'
dark='max(r, max(g, b)) < 0.3'
# White light of either kind shows the colours as they are: today's white
# (--light white) and the light from the eye, the default.
while read -r light options <&3; do
    snapshot "$work/$light.png" "$exe" --model "$models/cyan-blue.ply" $options
    quiet "$work/$light.png" && [ $status = 0 ] || fail "cyan-blue.ply, $light light: status $status, '$(cat "$work/err")'"
    read -r lc lb <<<"$(counting "$work/$light.png" 375x500+0+0 "$cyan" "$blue")"
    read -r rc rb <<<"$(counting "$work/$light.png" 375x500+375+0 "$cyan" "$blue")"
    [ "$lc" -gt 5000 ] && [ "$rb" -gt 5000 ] && [ "$lb" = 0 ] && [ "$rc" = 0 ] &&
        pass "$light light: the cyan vertices cyan ($lc pixels), the blue ones blue ($rb), the edge between them sharp" ||
        fail "$light light: $lc cyan and $lb blue pixels on the left, $rb blue and $rc cyan on the right"
done 3<<'EOF'
white --light white
head
EOF
snapshot "$work/scene.png" "$exe" --model "$models/cyan-blue.ply" --light scene
read -r lc sg <<<"$(counting "$work/scene.png" 375x500+0+0 "$cyan" "$greenish")"
read -r rc sb sd <<<"$(counting "$work/scene.png" 375x500+375+0 "$cyan" "$bright_blue" "$dark")"
[ $status = 0 ] && [ "$lc" = 0 ] && [ "$rc" = 0 ] && [ "$sg" -gt 5000 ] && [ "$sb" = 0 ] && [ "$sd" -gt 5000 ] &&
    pass "--light scene: no cyan, the cyan side greenish ($sg pixels), the blue side dark ($sd)" ||
    fail "--light scene: status $status, $((lc + rc)) cyan, $sg greenish; on the blue side $sb bright blue, $sd dark"
snapshot "$work/head-again.png" "$exe" --model "$models/cyan-blue.ply" --light head
[ $status = 0 ] && same "$work/head.png" "$work/head-again.png" && pass "--light head: the default's picture" ||
    fail "--light head: status $status, $(differing "$work/head.png" "$work/head-again.png") pixels from the default's"

# A sphere: as wide as high, and an ellipse in its box (pi / 4 of it).
while read -r what ratio options <&3; do
    snapshot "$work/sphere.png" "$exe" --model "$models/sphere.ply" $options
    read -r w h x y <<<"$(box "$work/sphere.png")"
    n=$(coloured "$work/sphere.png")
    shape=$(awk -v w="$w" -v h="$h" -v n="$n" -v want="$ratio" 'BEGIN {
        r = w / h; f = n / (w * h); ok = (r - want) ^ 2 < 0.0004 && f > 0.76 && f < 0.81 ? "yes" : "no"
        printf "%s %.3f %.3f\n", ok, r, f }')
    read -r ok r f <<<"$shape"
    [ $status = 0 ] && [ "$ok" = yes ] && pass "a sphere, $what: ${w}x$h pixels, $r times as wide as high, $f of its box" ||
        fail "a sphere, $what: status $status, ${w}x$h at $x,$y, $r times as wide as high (not $ratio), $f of its box"
done 3<<'EOF'
on-the-wall's-shape 1.0
--stretch 1.5 --stretch
EOF

# --- Textures ------------------------------------------------------------------------
# texture_calls WHAT DUMP IMAGES: the images made into textures once for the
# six windows (one glGenTextures, one level-0 image each), each bound at most
# once in a tile's frame (from one glClear to the next; not counting its
# making), and drawn in the six windows' contexts.
texture_calls() {
    local gens names level0 frames worst used contexts
    gens=$(grep -c '^[0-9]* glGenTextures(' "$2")
    names=$(grep -o '^[0-9]* glGenTextures(n = [0-9]*' "$2" | awk '{print $NF}' | xargs)
    level0=$(grep -c '^[0-9]* glTexImage2D(target = GL_TEXTURE_2D, level = 0,' "$2")
    [ "$gens" = 1 ] && [ "$names" = "$3" ] && [ "$level0" = "$3" ] &&
        pass "$1: $3 texture(s) made once for the six windows: one glGenTextures(n = $names), $level0 level-0 image(s)" ||
        fail "$1: $gens glGenTextures (n = $names), $level0 level-0 glTexImage2D, for $3 image(s)"
    read -r frames worst used contexts <<<"$(awk '
        !/^[0-9]+ gl/ {next}
        {call = $2; sub(/\(.*/, "", call)}
        bound != "" {
            if (call != "glTexParameteri") { # not the bind that makes it
                if (++times[frame, bound] > worst) worst = times[frame, bound]
                if (!(bound in used)) {used[bound]; names++}
                if (!(ctx in seen)) {seen[ctx]; contexts++}
            }
            bound = ""
        }
        call == "glXMakeContextCurrent" {match($0, /ctx = [0-9a-fx]+/); ctx = substr($0, RSTART + 6, RLENGTH - 6)}
        call == "glClear" {frame++}
        call == "glBindTexture" {match($0, /texture = [0-9]+/); t = substr($0, RSTART + 10, RLENGTH - 10); if (t != 0) bound = t}
        END {print frame + 0, worst + 0, names + 0, contexts + 0}' "$2")"
    [ "$worst" = 1 ] && [ "$used" = "$3" ] && [ "$contexts" -ge 6 ] &&
        pass "$1: in $frames frames each texture bound at most once a frame, all $used drawn, in $contexts contexts" ||
        fail "$1: in $frames frames a texture bound up to $worst times in one, $used of $3 drawn, in $contexts contexts"
}
"$print_frustums" --aspect 90 | sort -u >"$work/aspect-frustums"

# FILE IMAGES: the checkerboard on the quad, or (two.obj) the checkerboard
# on the left and the other image on the right.
while read -r file images <&3; do
    traced "$file" --model "$models/$file"
    [ $status = 0 ] && ! grep -q '^tilewall: warning' "$work/err" || fail "$file: status $status, '$(head -c 300 "$work/err")'"
    read -r w h x y <<<"$(box "$work/$file.png")"
    if [ "$images" = 1 ]; then
        seen=$(squares "$work/$file.png" "${w}x$h+$x+$y" 8)
        [ "$seen" = "$checker" ] && pass "$file: the checkerboard's 64 squares where the image has them, on ${w}x$h pixels" ||
            fail "$file: squares $seen, not $checker"
    else
        left=$(squares "$work/$file.png" "$((w / 2))x$h+$x+$y" 8)
        right=$(squares "$work/$file.png" "$((w / 2))x$h+$((x + w / 2))+$y" 4)
        [ "$left" = "$checker" ] && [ "$right" = "$other" ] &&
            pass "$file: each material's image on its quad (8 x 8 squares on the left, 4 x 4 on the right)" ||
            fail "$file: squares $left on the left (not $checker), $right on the right (not $other)"
    fi
    only_gl11 "$file" "$work/$file.dump"
    texture_calls "$file" "$work/$file.dump" "$images"
    grep -o 'glFrustum(.*)' "$work/$file.dump" | sort -u | cmp -s - "$work/aspect-frustums" &&
        pass "$file: each tile's frustum of the wall's shape (--aspect)" ||
        fail "$file: frustums $(grep -o 'glFrustum(.*)' "$work/$file.dump" | sort -u | head -n 3)"
    snapshot "$work/$file-whole.png" "$exe" --model "$models/$file" "${whole[@]}"
    [ $status = 0 ] && quiet "$work/$file-whole.png" && same "$work/$file.png" "$work/$file-whole.png" &&
        pass "$file: the six tiles' picture is one 750x500 window's, pixel for pixel" ||
        fail "$file: status $status, '$(cat "$work/err")', $(differing "$work/$file.png" "$work/$file-whole.png") pixels differ from one 750x500 window's"
done 3<<'EOF'
png.obj 1
jpeg.obj 1
embedded.glb 1
two.obj 2
EOF

# --- Point clouds ----------------------------------------------------------------------
# histogram: "#RRGGBB count" of what is not the background, sorted.
histogram() {
    pixels "$1" | awk '$1 + $2 + $3 < 765 {n[sprintf("#%02X%02X%02X", $1, $2, $3)]++} END {for (c in n) print c, n[c]}' |
        sort
}
# The file's own: its vertices' colours, the last three words of each.
awk 'body {n[sprintf("#%02X%02X%02X", $(NF - 2), $(NF - 1), $NF)]++} /^end_header/ {body = 1}
     END {for (c in n) print c, n[c]}' "$models/cloud.ply" | sort >"$work/file-colours"
points=$(awk '{s += $2} END {print s}' "$work/file-colours")
snapshot "$work/cloud.png" "$exe" --model "$models/cloud.ply"
histogram "$work/cloud.png" >"$work/drawn-colours"
[ $status = 0 ] && cmp -s "$work/file-colours" "$work/drawn-colours" &&
    pass "cloud.ply: its $points points one pixel each, in the file's colours exactly: $(xargs <"$work/drawn-colours")" ||
    fail "cloud.ply: status $status, drawn $(xargs <"$work/drawn-colours"), the file's $(xargs <"$work/file-colours")"
# With normals: lit, so no pixel is the file's colour, but each keeps its hue.
snapshot "$work/lit.png" "$exe" --model "$models/cloud-normals.ply"
histogram "$work/lit.png" >"$work/lit-colours"
lit_points=$(awk '{s += $2} END {print s + 0}' "$work/lit-colours")
exact=$(join "$work/file-colours" "$work/lit-colours" | wc -l)
hues=$(hues "$work/lit.png") want=$(hues "$work/cloud.png")
[ $status = 0 ] && [ "$lit_points" = "$points" ] && [ "$exact" = 0 ] && [ "$hues" = "$want" ] &&
    pass "cloud-normals.ply: lit, $lit_points points, none in the file's exact colour, each of its hue ($hues)" ||
    fail "cloud-normals.ply: status $status, $lit_points points ($points in the file), $exact exact colours, hues '$hues' (not '$want')"
# Bare vertices of an OBJ: one grey.
snapshot "$work/bare.png" "$exe" --model "$models/cloud.obj"
read -r grey count <<<"$(histogram "$work/bare.png" | xargs)"
[ $status = 0 ] && [ "$count" = "$points" ] && [ "${grey:1:2}" = "${grey:3:2}" ] && [ "${grey:1:2}" = "${grey:5:2}" ] &&
    pass "cloud.obj (only v lines): $count points, all $grey" ||
    fail "cloud.obj: status $status, drawn $(histogram "$work/bare.png" | head -n 4 | xargs)"
# The same points as a PLY of bare vertices (whose material the library makes
# white, unseen on white) and as an OBJ's "p" element: the same grey points.
awk '/^v / {n++; v = v $2 " " $3 " " $4 "\n"} END {
    printf "ply\nformat ascii 1.0\nelement vertex %d\nproperty float x\nproperty float y\nproperty float z\nend_header\n%s", n, v}' \
    "$models/cloud.obj" >"$work/bare.ply"
{ grep '^v ' "$models/cloud.obj"; awk '/^v / {n++} END {printf "p"; for (i = 1; i <= n; i++) printf " %d", i; print ""}' "$models/cloud.obj"; } \
    >"$work/elements.obj"
for cloud in bare.ply elements.obj; do
    snapshot "$work/$cloud.png" "$exe" --model "$work/$cloud"
    [ $status = 0 ] && same "$work/$cloud.png" "$work/bare.png" && pass "$cloud: the same $count grey points" ||
        fail "$cloud: status $status, $(differing "$work/$cloud.png" "$work/bare.png") pixels unlike cloud.obj's, '$(head -c 200 "$work/err")'"
done

# Points of 8 pixels: the six tiles draw the picture of one window as large
# as the wall, though points lie on and beside the tiles' borders.
traced points --model "$models/cloud.ply" --point-size 8
snapshot "$work/points-whole.png" "$exe" --model "$models/cloud.ply" --point-size 8 "${whole[@]}"
[ $status = 0 ] && same "$work/points.png" "$work/points-whole.png" &&
    pass "--point-size 8: the six tiles' picture is one 750x500 window's, pixel for pixel" ||
    fail "--point-size 8: status $status, $(differing "$work/points.png" "$work/points-whole.png") pixels differ from one 750x500 window's"
# Which of that would be missing if a tile dropped the points whose middle
# lies beyond it (as a viewport and frustum of its own size do): along each
# border, a point's square that crosses it off its middle loses the pixels
# on its smaller side.
pixels "$work/points-whole.png" | awk '$1 + $2 + $3 < 765 {p[(NR - 1) % 750, int((NR - 1) / 750)]}
    function across(x, y, vertical,   l, r) { # from the pair of pixels either side of the border at x, y
        l = 0; r = 0
        while (vertical ? ((x - 1 - l, y) in p) : ((x, y - 1 - l) in p)) l++
        while (vertical ? ((x + r, y) in p) : ((x, y + r) in p)) r++
        if (l != r) {lost += l < r ? l : r; if (!continued) squares++}
    }
    END {
        for (x = 250; x <= 500; x += 250) for (y = 0; y < 500; y++) {
            on = (x - 1, y) in p && (x, y) in p
            continued = ((x - 1, y - 1) in p) && ((x, y - 1) in p)
            if (on) across(x, y, 1)
        }
        for (x = 0; x < 750; x++) {
            on = (x, 249) in p && (x, 250) in p
            continued = ((x - 1, 249) in p) && ((x - 1, 250) in p)
            if (on) across(x, 250, 0)
        }
        print squares + 0, lost + 0
    }' >"$work/lost"
read -r crossing lost <"$work/lost"
[ "$crossing" -gt 10 ] && [ "$lost" -gt 100 ] &&
    pass "--point-size 8: $crossing points cross a tile border off their middle; a tile that dropped them would lose $lost pixels at least" ||
    fail "--point-size 8: only $crossing points cross a tile border off their middle ($lost pixels): the fixture does not test the borders"
# Drawn as points, each tile's viewport and frustum widened by 4 pixels a side.
only_gl11 "--point-size 8" "$work/points.dump"
draws=$(grep -c '^[0-9]* glDrawArrays(mode = GL_POINTS' "$work/points.dump")
frames=$(grep -c '^[0-9]* glClear(' "$work/points.dump")
widened=$(grep -c '^[0-9]* glViewport(x = -4, y = -4, width = 258, height = 258)' "$work/points.dump")
sized=$(grep -c '^[0-9]* glPointSize(size = 8)' "$work/points.dump")
unlit=$(grep -c '^[0-9]* glDisable(cap = GL_LIGHTING)' "$work/points.dump")
[ "$draws" -ge 6 ] && [ "$frames" -ge 6 ] && [ "$widened" = "$frames" ] && [ "$sized" = "$frames" ] && [ "$unlit" = "$frames" ] &&
    ! grep -q '^[0-9]* glDrawElements' "$work/points.dump" &&
    pass "--point-size 8: $draws glDrawArrays of GL_POINTS, no triangles; in each of $frames frames points of 8, unlit, the viewport widened to -4,-4 258x258" ||
    fail "--point-size 8: $draws point draws, $frames frames, $widened widened viewports, $sized point sizes of 8, $unlit unlit"
# The widened frustums: each tile's own, 4/250 of its width and height wider a side.
"$print_frustums" --aspect 90 | sed 's/[a-zA-Z(),=]/ /g' >"$work/own"
grep -o 'glFrustum(.*)' "$work/points.dump" | sort -u | sed 's/[a-zA-Z(),=]/ /g' >"$work/loaded"
found=$(awk 'NR == FNR {l[NR] = $1; r[NR] = $2; b[NR] = $3; t[NR] = $4; tiles = NR; next}
    {   for (n = 1; n <= tiles; n++) {
            x = (r[n] - l[n]) * 4 / 250; y = (t[n] - b[n]) * 4 / 250
            if ((($1 - l[n] + x) ^ 2 + ($2 - r[n] - x) ^ 2 + ($3 - b[n] + y) ^ 2 + ($4 - t[n] - y) ^ 2) < 1e-18) hit[n]
        }
    }
    END {for (n in hit) k++; print k + 0}' "$work/own" "$work/loaded")
[ "$found" = 6 ] && pass "--point-size 8: all six tiles drew in their frustum widened by 4 pixels a side" ||
    fail "--point-size 8: $found of six tiles' widened frustums loaded: $(head -n 8 "$work/loaded")"

# --- Images that cannot be shown ---------------------------------------------------------
# A pipe where an image should be: refused, never waited for.
mkfifo "$models/textures/pipe.png"
sed 's/missing\.mtl/fifo.mtl/' "$models/missing.obj" >"$models/fifo.obj"
sed 's|textures/none\.png|textures/pipe.png|' "$models/missing.mtl" >"$models/fifo.mtl"
# MODEL IMAGE REASON: status 0, one warning naming the image, the quad in
# its material's green, none of the image's colours.
green='g > r + 0.2 && g > b + 0.2'
while read -r model image reason <&3; do
    image=${image//MODELS/$models}
    snapshot "$work/broken.png" "$exe" --model "$models/$model"
    warning="tilewall: warning: $models/$model: texture $image not shown: $reason"
    said=$(grep -c '^tilewall: warning:' "$work/err")
    line=$(grep '^tilewall: warning:' "$work/err")
    read -r g tinted <<<"$(counting "$work/broken.png" 750x500+0+0 "$green" 'r > g + 0.05 || b > g + 0.05')"
    [ $status = 0 ] && [ "$said" = 1 ] && [[ $line == "$warning"* ]] && [ "$(wc -l <"$work/err")" = 2 ] &&
        [ "$g" -gt 10000 ] && [ "$tinted" = 0 ] && pass "$model: status 0, '$line'; the quad green ($g pixels)" ||
        fail "$model: status $status, $said warnings in '$(head -c 400 "$work/err")', $g green pixels, $tinted of other colours"
done 3<<'EOF'
fifo.obj textures/pipe.png it is not a regular file in the model's folder or below it
missing.obj textures/none.png there is no such file
corrupt.obj textures/corrupt.png it is damaged
half.obj textures/half.jpg it is cut short
huge.obj textures/huge.png it claims 100000x100000 pixels
escape/escape.obj ../textures/checker.png it is not a regular file in the model's folder or below it
absolute.obj MODELS/textures/checker.png it is not a regular file in the model's folder or below it
EOF

# --- Wrong options: status 2, what is wrong ------------------------------------------------
while read -r text <&3 && read -ra options <&3; do
    options=("${options[@]//MODELS/$models}")
    said 2 "$text" "$exe" "${options[@]}"
done 3<<'EOF'
tilewall: --point-size takes a whole number of pixels from 1 to 16 (such as 1 or 3), not "0"
--model MODELS/cloud.ply --point-size 0
tilewall: --point-size takes a whole number of pixels from 1 to 16 (such as 1 or 3), not "17"
--model MODELS/cloud.ply --point-size 17
tilewall: --point-size takes a whole number of pixels from 1 to 16 (such as 1 or 3), not "2.5"
--model MODELS/cloud.ply --point-size 2.5
tilewall: --point-size takes a whole number of pixels from 1 to 16 (such as 1 or 3), not "x"
--model MODELS/cloud.ply --point-size x
tilewall: --stretch and --aspect ask for opposite shapes of the view
--model MODELS/png.obj --stretch --aspect
tilewall: --stretch stretches a model's view: give it with --model FILE
--stretch
tilewall: --light takes head, white or scene, not "blue"
--model MODELS/png.obj --light blue
tilewall: --light lights a model: give it with --model FILE
--light scene
tilewall: --point-size sizes a point cloud's points: give it with --model FILE
--point-size 3
tilewall: --texture-limit takes a whole number of pixels from 64 to 16384 (such as 8192 or 2048), not "63"
--model MODELS/png.obj --texture-limit 63
tilewall: --texture-limit takes a whole number of pixels from 64 to 16384 (such as 8192 or 2048), not "16385"
--model MODELS/png.obj --texture-limit 16385
tilewall: --texture-limit takes a whole number of pixels from 64 to 16384 (such as 8192 or 2048), not "1e3"
--model MODELS/png.obj --texture-limit 1e3
tilewall: --texture-limit sizes a model's images: give it with --model FILE
--texture-limit 1024
EOF

# --- Images scaled to --texture-limit ------------------------------------------------------
# The checkerboard of 128 pixels a side at 64: said, and its squares where they were.
snapshot "$work/limit.png" "$exe" --model "$models/png.obj" --texture-limit 64
warning="tilewall: warning: $models/png.obj: texture textures/checker.png scaled from 128x128 to 64x64 pixels"
read -r w h x y <<<"$(box "$work/limit.png")"
seen=$(squares "$work/limit.png" "${w}x$h+$x+$y" 8)
[ $status = 0 ] && [ "$(head -n 1 "$work/err")" = "$warning" ] && [ "$(wc -l <"$work/err")" = 2 ] &&
    [ "$seen" = "$checker" ] && pass "--texture-limit 64: '$warning'; the checkerboard's 64 squares where they were" ||
    fail "--texture-limit 64: status $status, '$(head -c 300 "$work/err")', squares $seen"
# Within the limit: nothing said, the picture of the default's.
snapshot "$work/limit-128.png" "$exe" --model "$models/png.obj" --texture-limit 128
[ $status = 0 ] && quiet "$work/limit-128.png" && same "$work/limit-128.png" "$work/png.obj.png" &&
    pass "--texture-limit 128: the image as it is, the default's picture" ||
    fail "--texture-limit 128: status $status, '$(head -c 300 "$work/err")', $(differing "$work/limit-128.png" "$work/png.obj.png") pixels differ"

# --- Six processes ---------------------------------------------------------------------------
cluster_environment "$cluster" ""
# NAME OPTIONS: the six processes' picture against the single process's.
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
png.obj --model MODELS/png.obj
points --model MODELS/cloud.ply --point-size 8
EOF
timeout 120 "$wall" -- --model "$models/missing.obj" --snapshot "$work/cluster-missing.png" </dev/null >"$work/out" 2>"$work/err"
status=$?
warning="tilewall_cluster: warning: $models/missing.obj: texture textures/none.png not shown: there is no such file"
[ $status = 0 ] && [ "$(grep -c warning "$work/err")" = 1 ] && grep -qxF "$warning" "$work/err" &&
    [ "$(counting "$work/cluster-missing.png" 750x500+0+0 "$green")" -gt 10000 ] &&
    pass "six processes, a missing image: status 0, said once: '$warning'; the quad green" ||
    fail "six processes, a missing image: status $status, '$(head -c 600 "$work/err")'"
none_left

# --- Textures made a band a pass, through the console ---------------------------------------
# big.obj: the checkerboard on 16384 x 16384 pixels (squares of 2048), a file of under 1 MB.
"$write_textured" "$models" --big || fail "write_textured --big"
cp "$models/png.obj" "$models/png-again.obj"
mkdir -p "$work/frames"
TILEWALL_TEST_HOLD=0 start env FRAME_LOG="$work/frames" LD_PRELOAD="$frame_log${LD_PRELOAD:+:$LD_PRELOAD}" \
    "$exe" --model "$models/png.obj" --console 0 --models "$models"
url=$(sed -n 's/^tilewall: console at //p' "$work/err")
base=${url%%/#*}
auth=(-H "Authorization: Bearer ${url##*#token=}")
# ask METHOD PATH [CURL-ARGS...]: the answer's status; its body in $work/b.
ask() {
    local method=$1 path=$2
    shift 2
    curl -s -m 60 -X "$method" -o "$work/b" -w '%{http_code}' "${auth[@]}" "$@" "$base$path"
}
js() { python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' "$@"; }
shown() { ask GET /api/state >/dev/null && [ "$(js "$work/b" 'd["model"]')" = "$1" ]; }
swaps() { grep -c '^swap begin' "$work/frames/$1"; }
# pass_times LOG BEFORE AFTER SWAPS: from the frame log's swaps, SWAPS to a
# pass (six windows' in the single process; one in a process of the
# cluster), the passes' middle time in the 120 swaps before swap BEFORE and
# the longest after it, up to swap AFTER, in ms; how many of each.
pass_times() {
    awk -v before="$2" -v after="$3" -v k="$4" '/^swap begin/ {t[++n] = $3}
    END {
        # From any swap on, the k-th next one is a pass later.
        for (i = 1; i + k <= after; i++) {
            ms = (t[i + k] - t[i]) / 1e6
            if (i + k <= before) { if (i + k > before - 120) b[++nb] = ms }
            else if (i >= before) { if (ms > worst) worst = ms; nw++ }
        }
        for (i = 1; i <= nb; i++) for (j = i + 1; j <= nb; j++) if (b[j] < b[i]) { x = b[i]; b[i] = b[j]; b[j] = x }
        printf "%.1f %.1f %d %d\n", b[int((nb + 1) / 2)], worst, nb, nw / k
    }' "$work/frames/$1"
}
# The wall's resident memory, in KiB.
rss() { awk '/^VmRSS/ {print $2}' "/proc/$pid/status"; }

# The command line's textures, made at once by the first frame; then the
# same model read through the console, made in bands: the same picture.
poll 30 shown png.obj && [ "$(ask GET /api/snapshot.png)" = 200 ] && cp "$work/b" "$work/at-once.png"
ask POST /api/model --data-binary '{"name": "png-again.obj"}' >/dev/null
poll 30 shown png-again.obj && sleep 0.5 && [ "$(ask GET /api/snapshot.png)" = 200 ] && cp "$work/b" "$work/in-bands.png"
[ -s "$work/at-once.png" ] && same "$work/at-once.png" "$work/in-bands.png" &&
    pass "a model read through the console, its textures made in bands: the picture of those made at once, pixel for pixel" ||
    fail "the console's load: $(differing "$work/at-once.png" "$work/in-bands.png") pixels differ from the textures made at once; '$(head -c 300 "$work/err")'"

# The passes of the second before the load, then those of the load until
# big.obj is shown and a second more.
sleep 1
before=$(swaps rank-x)
rss_before=$(rss)
ask POST /api/model --data-binary '{"name": "big.obj"}' >/dev/null
poll 120 shown big.obj
sleep 1
after=$(swaps rank-x)
rss_after=$(rss)
ask GET /api/models >/dev/null
warned=$(js "$work/b" '"\n".join(d["warnings"])')
scaled="texture textures/big.png scaled from 16384x16384 to 8192x8192 pixels"
[[ $warned == *": $scaled" ]] && [ "$(echo "$warned" | wc -l)" = 1 ] && shown big.obj &&
    pass "big.obj through the console: shown, one warning: '$warned'" ||
    fail "big.obj through the console: warnings '$warned', $(head -c 300 "$work/b")"
read -r usual worst counted during <<<"$(pass_times rank-x "$before" "$after" "$tiles")"
scaled_room=$((8192 * 8192 * 4 * 4 / 3 / 1024)) # KiB: the renderer's 4 bytes a pixel, and the smaller levels
if [ -n "${ASAN_OPTIONS:-}" ]; then
    echo "skipped: the passes' times and the memory (the sanitizer's allocator keeps what is freed; passes ${usual} ms, at most $worst ms during the load; RSS $rss_before to $rss_after KiB)"
else
    awk -v u="$usual" -v w="$worst" -v n="$counted" 'BEGIN {exit !(n >= 30 && w <= u + 100)}' &&
        pass "big.obj's load: its $during passes at most $worst ms, those of the second before ${usual} ms (the middle of $counted)" ||
        fail "big.obj's load: a pass of $worst ms, those before ${usual} ms (the middle of $counted)"
    rise=$((rss_after - rss_before))
    [ "$rise" -lt $((scaled_room + 65536)) ] &&
        pass "big.obj's load: the wall's memory up $((rise / 1024)) MiB, under the scaled image's room in the renderer ($((scaled_room / 1024)) MiB) and 64 more; the original's pixels are 768 MiB" ||
        fail "big.obj's load: the wall's memory up $((rise / 1024)) MiB ($rss_before to $rss_after KiB), over $(((scaled_room + 65536) / 1024)) MiB"
fi
shot "$work/big.png"
read -r w h x y <<<"$(box "$work/big.png")"
seen=$(squares "$work/big.png" "${w}x$h+$x+$y" 8)
[ "$seen" = "$checker" ] && pass "big.obj: the checkerboard's 64 squares on the screen" ||
    fail "big.obj: squares $seen on the screen, not $checker"
kill "$pid"
wait "$pid"
none_left "$exe"

# The same in six processes: tile 1's reads the model, and hands its pixels
# on a band a pass while every process makes its textures. (Scaled to 2048,
# still three bands: six copies of the full 8192 would take the test's
# machine minutes, under the sanitizer most of all.)
scaled="texture textures/big.png scaled from 16384x16384 to 2048x2048 pixels"
rm -f "$work/frames"/*
start env TILEWALL_TEST_HOLD=0 "$wall" -x TILEWALL_TEST_HOLD -x FRAME_LOG="$work/frames" \
    -x LD_PRELOAD="${preload:+$preload:}$frame_log" -- \
    --console 0 --models "$models" --texture-limit 2048
poll 30 grep -q 'console at' "$work/err"
url=$(sed -n 's/^tilewall_cluster: console at //p' "$work/err")
base=${url%%/#*}
auth=(-H "Authorization: Bearer ${url##*#token=}")
poll 30 shown None # (no model yet: null)
sleep 1
before=$(swaps rank-0)
ask POST /api/model --data-binary '{"name": "big.obj"}' >/dev/null
poll 120 shown big.obj
sleep 1
after=$(swaps rank-0)
ask GET /api/models >/dev/null
warned=$(js "$work/b" '"\n".join(d["warnings"])')
read -r usual worst counted during <<<"$(pass_times rank-0 "$before" "$after" 1)"
[[ $warned == *": $scaled" ]] && shown big.obj && pass "six processes, big.obj through the console: shown, '$warned'" ||
    fail "six processes, big.obj through the console: warnings '$warned', $(head -c 300 "$work/b"), '$(head -c 300 "$work/err")'"
if [ -n "${ASAN_OPTIONS:-}" ]; then
    echo "skipped: six processes, the passes' times (passes ${usual} ms, at most $worst ms during the load)"
else
    awk -v u="$usual" -v w="$worst" -v n="$counted" 'BEGIN {exit !(n >= 30 && w <= u + 100)}' &&
        pass "six processes, big.obj's load: its $during passes at most $worst ms, those of the second before ${usual} ms (the middle of $counted)" ||
        fail "six processes, big.obj's load: a pass of $worst ms, those before ${usual} ms (the middle of $counted)"
fi
[ "$(ask GET /api/snapshot.png)" = 200 ] && cp "$work/b" "$work/cluster-big.png"
read -r w h x y <<<"$(box "$work/cluster-big.png")"
seen=$(squares "$work/cluster-big.png" "${w}x$h+$x+$y" 8)
[ "$seen" = "$checker" ] && pass "six processes, big.obj: the checkerboard's 64 squares in the wall's picture" ||
    fail "six processes, big.obj: squares $seen in the wall's picture, not $checker"
kill "$pid"
wait "$pid"
none_left

finish
