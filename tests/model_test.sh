#!/usr/bin/env bash
# The user's model on the wall, seen from outside: models written in each
# format by write_models, shown by the real executable in place of the cubes,
# in their colours, with progress on a terminal and nothing said otherwise,
# with only OpenGL 1.1 calls and each tile's own frustum;
# and every kind of broken file ending with status 2 and its message, before
# any window opens, with nothing left running.
#
# usage: model_test.sh TILEWALL WRITE_MODELS PRINT_FRUSTUMS   (under scripts/with-xvfb)
set -uo pipefail

exe=$1
write_models=$2
print_frustums=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"

models=$work/models
mkdir -p "$models"
"$write_models" "$models" || { fail "write_models"; exit 1; }

# --- Each format, drawn ------------------------------------------------------------
green='g > r + 0.2 && g > b + 0.2'
blue='b > r + 0.05 && b > g + 0.05' # under the golden light
red='r > g + 0.2 && r > b + 0.2'
yellow='r > b + 0.2 && g > b + 0.2 && abs(r - g) < 0.2'
lit='r < 0.95 || g < 0.95 || b < 0.95'
for model in octahedron.obj:green ascii.ply:blue binary.ply:blue ascii.stl:lit binary.stl:lit \
    octahedron.off:lit nodes.gltf:red nodes.glb:yellow; do
    file=${model%%:*}
    colour=${model#*:}
    start "$exe" --model "$models/$file"
    drawn_since
    shot "$work/$file.png"
    n=$(matching "$work/$file.png" 250x500+250+0 "${!colour}") # tiles 2 and 5
    [ "$n" -gt 100 ] && pass "$file: $n $colour pixels in tiles 2 and 5" ||
        fail "$file: $n $colour pixels in tiles 2 and 5"
    [ -s "$work/err" ] && fail "$file: said '$(head -c 200 "$work/err")' on success"
    quit 2
done
# The glTF's second mesh stands where its node puts it, right of the first, yellow.
n=$(matching "$work/nodes.gltf.png" 375x500+375+0 "$yellow")
m=$(matching "$work/nodes.gltf.png" 375x500+0+0 "$yellow")
[ "$n" -gt 100 ] && [ "$m" -eq 0 ] && pass "nodes.gltf: the yellow mesh on the right ($n pixels), by its node's transform" ||
    fail "nodes.gltf: yellow pixels $m on the left, $n on the right"

# On a terminal, a line shows how far the file has been read.
timeout 5 script -qfec "$exe --model $models/binary.ply" "$work/tty.log" >/dev/null 2>&1
progress=$(tr '\r' '\n' <"$work/tty.log" | grep -a "^reading $models/binary.ply: *[0-9]*%" | tail -n 1)
[ -n "$progress" ] && pass "on a terminal: '$progress'" || fail "on a terminal: no progress in '$(head -c 200 "$work/tty.log")'"

# --- Its GL calls ---------------------------------------------------------------------
start apitrace trace --output "$work/model.trace" "$exe" --model "$models/binary.ply"
drawn_since
quit 1
apitrace dump --color=never "$work/model.trace" >"$work/dump" 2>/dev/null
gl11=$(sed -n '1,/OpenGL 1\.2/p' /usr/include/GL/gl.h | grep -o 'GLAPIENTRY gl[A-Za-z0-9]*' | awk '{print $2}' | sort -u)
used=$(grep -o '^[0-9]* gl[A-Z][A-Za-z0-9]*' "$work/dump" | awk '{print $2}' | grep -v '^glX' | sort -u)
newer=$(comm -23 <(echo "$used") <(echo "$gl11"))
[ -n "$used" ] && [ -z "$newer" ] && pass "only OpenGL 1.1 calls: $(echo "$used" | wc -l) kinds, $(echo "$used" | grep -c 'Pointer\|DrawElements\|ClientState') of them vertex arrays" ||
    fail "calls newer than OpenGL 1.1: $(echo "$newer" | tr '\n' ' ')"
grep -q 'glDrawElements(mode = GL_TRIANGLES' "$work/dump" || fail "no glDrawElements of triangles"
"$print_frustums" 90 | sort -u >"$work/own"
grep -o 'glFrustum(.*)' "$work/dump" | sort -u >"$work/loaded"
diff -q "$work/own" "$work/loaded" >/dev/null && pass "each tile loaded its own frustum, as with the cubes" ||
    fail "frustums loaded: $(diff "$work/own" "$work/loaded" | head -n 4)"

# --- Broken files: status 2, what is wrong, no window ----------------------------------
mkfifo "$models/pipe.ply"
broken() { # broken FILE REASON: the reason is an extended regular expression
    local file=$1 reason=$2 t0 seconds
    t0=$(date +%s.%N)
    timeout 60 "$exe" --model "$file" >"$work/out" 2>"$work/err"
    local status=$?
    seconds=$(awk -v t0="$t0" -v t1="$(date +%s.%N)" 'BEGIN {printf "%.1f", t1 - t0}')
    if [ $status -eq 2 ] && grep -Eq "^tilewall: cannot read $file: ($reason)" "$work/err" &&
        [ "$(wc -l <"$work/err")" -le 2 ] && [ -z "$(window 1)" ]; then
        pass "$(basename "$file"): status 2 in $seconds s, '$(head -n 1 "$work/err")'"
    else
        fail "$(basename "$file"): status $status in $seconds s, stderr '$(head -c 300 "$work/err")'"
    fi
}
broken "$models/none.ply" "no such file"
broken "$models" "it is a directory"
broken "$models/pipe.ply" "it is not a regular file"
broken "$models/empty.ply" "it is empty"
broken "$models/noise.stl" ".+"
broken "$models/text.obj" "the importer found nothing to draw in it"
broken "$models/half.ply" "it is inconsistent or cut short"
broken "$models/cut.stl" ".+"
broken "$models/points.ply" "it has no triangles"
broken "$models/lines.obj" "it has no triangles"
broken "$models/nan.off" "vertex 1 has a coordinate that is not a finite number"
broken "$models/infinity.obj" "vertex 1 has a coordinate that is not a finite number"
broken "$models/index.ply" "it is inconsistent or cut short"
broken "$models/huge.ply" "it is too large|there is not enough memory|the importer failed"
pgrep -f "^$exe" >/dev/null && fail "left running: $(pgrep -af "^$exe")"

finish
