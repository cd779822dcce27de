#!/usr/bin/env bash
# The user's model on the wall, seen from outside: models written in each
# format by write_models, shown by the real executable in place of the cubes,
# in their colours, with progress on a terminal and nothing said otherwise,
# with only OpenGL 1.1 calls and each tile's own frustum;
# and every kind of broken file ending with status 2 and its message, before
# any window opens, with nothing left running; the importer found beside the
# program or where the package puts it, and ended with the wall when that is
# killed.
#
# usage: model_test.sh TILEWALL WRITE_MODELS PRINT_FRUSTUMS MAKE_MODEL   (under scripts/with-xvfb)
set -uo pipefail

exe=$1
write_models=$2
print_frustums=$3
make_model=$4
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
    # Held at its first pass: what the test samples does not depend on when it looks.
    TILEWALL_TEST_HOLD=0 start "$exe" --model "$models/$file"
    still "$work/$file.png"
    n=$(matching "$work/$file.png" 750x500+0+0 "${!colour}") # the framed model fills the wall
    [ "$n" -gt 100 ] && pass "$file: $n $colour pixels on the wall" ||
        fail "$file: $n $colour pixels on the wall"
    [ -n "$(wall_err)" ] && fail "$file: said '$(wall_err | head -c 200)' on success"
    quit 2
done
# The glTF's second mesh stands where its node puts it, right of the first, yellow.
n=$(matching "$work/nodes.gltf.png" 375x500+375+0 "$yellow")
m=$(matching "$work/nodes.gltf.png" 375x500+0+0 "$yellow")
[ "$n" -gt 100 ] && [ "$m" -eq 0 ] && pass "nodes.gltf: the yellow mesh on the right ($n pixels), by its node's transform" ||
    fail "nodes.gltf: yellow pixels $m on the left, $n on the right"

# On a terminal, a line shows how far the model has been loaded: the reading,
# then the levels of detail (preparing), once from 0 to 100 %, never back
# (the levels' part may show again where the reading's ended, once the
# reading's line is cleared for what the wall says between); then the
# writing of the cache. Each load a first one, in a cache folder of its own.
progress() { # progress FILE [OPTIONS...]: the percentages the line showed, in order
    local file=$1
    shift
    rm -rf "$work/tty-cache"
    timeout 20 script -qfec "$exe --model $file --snapshot $work/tty.png --cache $work/tty-cache $*" \
        "$work/tty.log" >/dev/null 2>&1
    tr '\r' '\n' <"$work/tty.log" | grep -aE "^(reading|preparing) $file: *[0-9]*%" | grep -o '[0-9]*%' |
        tr -d % | xargs
}
"$make_model" "$models/knot.ply" 200000 || fail "tilewall_make_model"
for load in "knot.ply" "knot.ply --detail 0" "binary.ply"; do
    # shellcheck disable=SC2086
    shown=$(progress "$models/${load%% *}" $([ "$load" = "${load#* }" ] || echo "${load#* }"))
    # shellcheck disable=SC2086
    if [ "$(echo $shown | awk '{print $1}')" = 0 ] && [ "$(echo $shown | awk '{print $NF}')" = 100 ] &&
        [ "$(echo $shown | tr ' ' '\n' | sort -n | xargs)" = "$shown" ]; then
        pass "on a terminal, $load: once from 0 to 100 %: $shown"
        tr '\r' '\n' <"$work/tty.log" | grep -aq "^writing the cache of $models/${load%% *}: 100%" &&
            pass "on a terminal, $load: then the writing of the cache" ||
            fail "on a terminal, $load: no writing of the cache in '$(head -c 300 "$work/tty.log" | cat -v)'"
    else
        fail "on a terminal, $load: '$shown' in '$(head -c 300 "$work/tty.log" | cat -v)'"
    fi
done

# --- Files under other names: each read as what it is ------------------------------
# Each format under another's extension: the warning, and the model as it is
# drawn under its own name; with no extension, nothing said.
for model in ascii.ply:obj:PLY:blue binary.ply:stl:PLY:blue octahedron.off:ply:OFF:lit \
    ascii.stl:off:STL:lit binary.stl:obj:STL:lit nodes.gltf:glb:glTF:red nodes.glb:ply:GLB:yellow \
    octahedron.obj:stl:OBJ:green; do
    IFS=: read -r file other kind colour <<<"$model"
    a=$([ "$kind" = OBJ ] || [ "$kind" = OFF ] || [ "$kind" = STL ] && echo an || echo a)
    for name in "${file%.*}-$kind.$other" "${file%.*}-$kind"; do
        cp "$models/$file" "$models/$name"
        timeout 60 "$exe" --model "$models/$name" --spin 0 --snapshot "$work/named.png" >"$work/out" 2>"$work/err"
        status=$?
        warning="tilewall: warning: $models/$name is $a $kind file; read as $kind"
        said=$(grep -c 'warning' "$work/err")
        n=$(matching "$work/named.png" 750x500+0+0 "${!colour}" 2>/dev/null || echo 0)
        if [ "$name" = "${name%.*}" ]; then
            [ "$said" -eq 0 ] && expected="nothing said" || expected=
        else
            [ "$said" -eq 1 ] && [ "$(grep warning "$work/err")" = "$warning" ] && expected="'$warning'" || expected=
        fi
        [ $status -eq 0 ] && [ -n "$expected" ] && [ "$n" -gt 100 ] &&
            pass "$name: read as $kind, $n $colour pixels, $expected" ||
            fail "$name: status $status, $n $colour pixels, stderr '$(head -c 300 "$work/err")'"
    done
done

# Random bytes, under a model's name and under none: what the file is not,
# once, and none of its bytes.
cannot="not a model file we can read (no mark of PLY, OFF, STL, glTF, GLB or OBJ, and no extension the library reads)"
for name in noise.ply noise.glb noise.obj noise.gltf noise; do
    cp "$models/noise.stl" "$models/$name"
    timeout 60 "$exe" --model "$models/$name" >"$work/out" 2>"$work/err"
    status=$?
    [ $status -eq 2 ] && [ "$(cat "$work/err")" = "tilewall: cannot read $models/$name: $cannot" ] &&
        [ ! -s "$work/out" ] && ! tr -d '\n' <"$work/err" | LC_ALL=C grep -q '[^ -~]' &&
        pass "$name (random bytes): status 2, that message alone" ||
        fail "$name (random bytes): status $status, stderr '$(head -c 300 "$work/err" | cat -v)'"
done

# --- Names with control characters: escaped wherever they are printed -------------
odd=$'odd\n\033[2J\033]0;x\a'
cp "$models/ascii.ply" "$models/$odd.obj"
timeout 60 "$exe" --model "$models/$odd.obj" --snapshot "$work/$odd.png" >"$work/out" 2>"$work/err"
status=$?
shown='odd\n\x1b[2J\x1b]0;x\x07'
[ $status -eq 0 ] && [ "$(wc -l <"$work/err")" -eq 2 ] && ! LC_ALL=C grep -q $'[\001-\011\013-\037\177]' "$work/err" &&
    grep -qxF "tilewall: warning: $models/$shown.obj is a PLY file; read as PLY" "$work/err" &&
    grep -qF "$work/$shown.png" "$work/err" && [ -s "$work/$odd.png" ] &&
    pass "a name with a newline and escapes: printed escaped, '$(tail -n 1 "$work/err")'" ||
    fail "a name with a newline and escapes: status $status, stderr '$(cat -v "$work/err" | head -c 400)'"
timeout 60 "$exe" --model "$models/no-$odd.ply" >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 2 ] && [ "$(cat "$work/err")" = "tilewall: cannot read $models/no-$shown.ply: no such file" ] &&
    pass "a missing file of such a name: '$(cat "$work/err")'" ||
    fail "a missing file of such a name: status $status, stderr '$(cat -v "$work/err" | head -c 400)'"

# --- An OBJ whose material library is missing: said once, drawn grey ----------------
sed 's/^mtllib .*/mtllib gone.mtl\nmtllib gone.mtl/' "$models/octahedron.obj" >"$models/no-mtl.obj"
# (A file of the name the library falls back on is not the model's.)
cp "$models/octahedron.mtl" "$models/model.mtl"
timeout 60 "$exe" --model "$models/no-mtl.obj" --spin 0 --snapshot "$work/no-mtl.png" >"$work/out" 2>"$work/err"
status=$?
n=$(matching "$work/no-mtl.png" 750x500+0+0 "$green" 2>/dev/null || echo 0)
[ $status -eq 0 ] && [ "$(grep -c warning "$work/err")" -eq 1 ] && [ "$n" -eq 0 ] &&
    grep -qxF "tilewall: warning: $models/no-mtl.obj: its material library gone.mtl is missing: drawn without its materials" "$work/err" &&
    pass "a missing mtllib: '$(grep warning "$work/err")', no green" ||
    fail "a missing mtllib: status $status, $n green pixels, stderr '$(head -c 300 "$work/err")'"
rm -f "$models/model.mtl"

# --- Its GL calls ---------------------------------------------------------------------
# (In the square view that the cubes have, so that the frustums are theirs.)
start apitrace trace --output "$work/model.trace" "$exe" --model "$models/binary.ply" --stretch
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
broken "$models/half.ply" "it is cut short"
broken "$models/cut.stl" ".+"
# (Of eight binary STL triangles, one is less than half the file the header says.)
for kind in ply off stl; do
    broken "$models/first-face.$kind" "it is (cut short|too large for its contents): its header claims 8 (faces|triangles)"
done
broken "$models/first-face-binary.ply" "it is cut short: its header claims 8 faces, and the file holds 1$"
broken "$models/lines.obj" "it has no triangles"
broken "$models/nan.off" "vertex 1 has a coordinate that is not a finite number"
broken "$models/infinity.obj" "vertex 1 has a coordinate that is not a finite number"
broken "$models/index.ply" "it is inconsistent or cut short"
broken "$models/huge.ply" "it is too large for its contents"
# Not a number in every triangle, or beside a good one; no triangle with an area.
broken "$models/nan-only.obj" "vertex 2 has a coordinate that is not a finite number"
broken "$models/nan-beside-good.obj" "vertex 2 has a coordinate that is not a finite number"
broken "$models/nan-only.stl" "vertex 2 has a coordinate that is not a finite number"
broken "$models/nan-beside-good.stl" "vertex 2 has a coordinate that is not a finite number"
broken "$models/flat.off" "nothing to show: every triangle has zero area"

# --- The importer: beside the program, or in ../libexec/tilewall -------------------------
# Only the importer says the file's text is no model; without it, the wall says so.
importer=$(dirname "$exe")/tilewall-import
mkdir -p "$work/alone" "$work/usr/bin" "$work/usr/libexec/tilewall"
cp "$exe" "$work/alone/tilewall"
cp "$exe" "$work/usr/bin/tilewall"
cp "$importer" "$work/usr/libexec/tilewall/"
exe=$work/usr/bin/tilewall broken "$models/text.obj" "the importer found nothing to draw in it"
exe=$work/alone/tilewall broken "$models/text.obj" \
    "the importer tilewall-import is not installed next to $work/alone nor in $work/alone/../libexec/tilewall"
# Started by a process other than the one it is told of (which has ended, say),
# it ends at once and writes nothing; by that one, it writes the mesh.
# (The file is open at 4, its folder at 5.)
"$importer" 1 "$models/octahedron.obj" 3>"$work/orphan.mesh" 4<"$models/octahedron.obj" 5<"$models"
status=$?
"$importer" $$ "$models/octahedron.obj" 3>"$work/own.mesh" 4<"$models/octahedron.obj" 5<"$models"
[ $status -eq 1 ] && [ ! -s "$work/orphan.mesh" ] && [ "$(head -c 7 "$work/own.mesh")" = TWMESH4 ] &&
    pass "the importer writes the mesh for its own parent only" ||
    fail "the importer told of another parent: status $status, $(wc -c <"$work/orphan.mesh") bytes; for its own: '$(head -c 7 "$work/own.mesh")'"

# An importer that lies: a header of the largest mesh and textures, then
# nothing. The wall takes the arrays as their bytes come, so it refuses the
# model within a small address space instead of taking gigabytes first.
mkdir -p "$work/lying"
cp "$exe" "$work/lying/tilewall"
cat >"$work/lying/tilewall-import" <<'LIAR'
#!/usr/bin/python3
import os, struct
# magic; vertices, normals, texcoords, indices, parts, textures; error and warnings' lengths
header = b"TWMESH2\0" + struct.pack("<8Q", 10**8, 10**8, 10**8, 3 * 10**8, 10**8, 2, 0, 0)
os.write(3, header + struct.pack("<4I", 16384, 16384, 16384, 16384))
LIAR
chmod +x "$work/lying/tilewall-import"
if [ -n "${ASAN_OPTIONS:-}" ]; then
    echo "skipped: the lying importer (no address-space limit under the sanitizer)"
else
    (ulimit -v 2000000 && timeout 60 "$work/lying/tilewall" --model "$models/octahedron.obj") >"$work/out" 2>"$work/err"
    status=$?
    [ $status -eq 2 ] && grep -q "^tilewall: cannot read $models/octahedron.obj: " "$work/err" &&
        pass "a lying importer's header: status 2 within 2 GB of address space, '$(head -n 1 "$work/err")'" ||
        fail "a lying importer's header: status $status, '$(head -c 300 "$work/err")'"
fi

# --- The importer ends with the wall --------------------------------------------------
# Killed while it reads a large model, the wall leaves no importer behind: once
# as soon as the wall has started it, once it runs as tilewall-import with its
# limits.
"$make_model" "$models/big.ply" 5000000 || fail "tilewall_make_model"
children() { importers=$(pgrep -P "$pid" "$@" | xargs); [ -n "$importers" ]; }
# Running, that is: neither gone nor ended and waiting to be reaped.
running() { [ -n "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | grep -v '^Z')" ]; }
left() {
    local c
    for c in $importers; do
        running "$c" && return 0
    done
    return 1
}
no_importer_left() { ! left; }
end_wall() {
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
}
# killed_while_reading WHEN: kills the wall, and the importers should end with it.
killed_while_reading() {
    end_wall
    if poll 2 no_importer_left; then
        pass "the wall killed $1: its importer ($importers) ended with it"
    else
        fail "the wall killed $1: its importer runs on: $(for c in $importers; do
            running "$c" && ps -o pid=,ppid=,rss=,args= -p "$c"; done)"
        for c in $importers; do
            running "$c" && kill -KILL "$c"
        done
    fi
}
"$exe" --model "$models/big.ply" >"$work/out" 2>"$work/err" &
pid=$!
if poll 60 children; then
    killed_while_reading "as soon as it started the importer"
else
    fail "no importer seen while the wall reads big.ply; stderr '$(head -c 300 "$work/err")'"
    end_wall
fi
"$exe" --model "$models/big.ply" >"$work/out" 2>"$work/err" &
pid=$!
# As much processor time as the reading is given: 5 s, and 1 s a MiB; the
# hard limit leaves 20 s for images that a model names, and a second more.
seconds=$((5 + $(stat -c %s "$models/big.ply") / 1048576))
cpu() { for c in $importers; do awk '/^Max cpu time/ {print $4, $5}' "/proc/$c/limits"; done | xargs; }
limited() { [ "$(cpu)" = "$seconds $((seconds + 21))" ]; }
names() { for c in $importers; do cat "/proc/$c/comm" 2>/dev/null; done | xargs; }
named() { [ "$(names)" = tilewall-import ]; } # once it has started that program
if poll 60 children; then
    first=$(names)
    if poll 30 named; then
        pass "the wall reads the model in a program of its own, tilewall-import"
        poll 30 limited && pass "the importer's processor time: $seconds s (and 20 s for images), then killed a second on" ||
            fail "the importer's processor time limit: '$(cpu)', not $seconds s"
        killed_while_reading "while tilewall-import reads"
    else
        fail "the wall reads the model in '$first', not tilewall-import"
        end_wall
        for c in $importers; do
            running "$c" && kill -KILL "$c"
        done
    fi
else
    fail "no importer seen while the wall reads big.ply; stderr '$(head -c 300 "$work/err")'"
    end_wall
fi
ours "$exe" >/dev/null && fail "left running: $(ours "$exe" | xargs ps -o args= -p)"

finish
