#!/usr/bin/env bash
# The model's folder as the boundary of every file a load opens, seen from
# outside with the real wall: on the command line (--model FILE --snapshot)
# and through the console (--console 0 --models DIR, POST /api/model). A
# table of models in the folder that name a file outside it (a red buffer, a
# red image, a red material) by "../", by an absolute path and by a link
# that leaves the folder: a glTF's buffer and image, an OBJ's mtllib and
# map_Kd. Each is refused with the one message, a buffer or a material
# library by the load's failure, an image by a warning and its part in the
# material's green; nothing red is drawn. A pipe as a buffer and as a
# material library is refused at once, not after the importer's time limit.
# Through the console, a model of a folder below the models' folder: an image
# above its own folder is refused too; paths that leave the models' folder
# ("..", absolute, through a link out), 400. A name in the folder swapped between a green model and a link to a red one
# outside while it is loaded, again and again: no load shows the red one. A
# file whose first bytes are a line of /etc/shadow, named .q3o: its bytes are
# in no message. Where the kernel cannot confine the importer (Landlock), one
# warning says so, and the rest holds all the same.
#
# Then the same on a system without Landlock (NO_LANDLOCK.so, preloaded,
# fails its calls as a kernel without it would): the warning once in each
# wall, and every refusal as before.
#
# usage: boundary_test.sh TILEWALL NO_LANDLOCK.so   (under scripts/with-xvfb)
set -uo pipefail

exe=$1
no_landlock=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
wall_preload=${LD_PRELOAD:-}
unset LD_PRELOAD

models=$work/models outside=$work/outside
mkdir "$models" "$outside" "$work/tmp"
refusal="not a regular file in the model's folder or below it"
confined="warning: the importer cannot be confined to the model's folder"

# --- the files: green inside, red outside ------------------------------------------
python3 - "$models" "$outside" <<'EOF'
import base64, struct, sys, zlib, json
models, outside = sys.argv[1], sys.argv[2]

def png(r, g, b, side=8):
    raw = b"".join(b"\0" + bytes([r, g, b]) * side for _ in range(side))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

# A quad facing the viewer: positions, texture coordinates, two triangles.
positions = struct.pack("<12f", -1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0)
texcoords = struct.pack("<8f", 0, 0, 1, 0, 1, 1, 0, 1)
indices = struct.pack("<6H", 0, 1, 2, 0, 2, 3)
quad = positions + texcoords + indices

def gltf(buffer_uri, image_uri=None):
    views = [{"buffer": 0, "byteOffset": 0, "byteLength": 48},
             {"buffer": 0, "byteOffset": 48, "byteLength": 32},
             {"buffer": 0, "byteOffset": 80, "byteLength": 12}]
    accessors = [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3",
                  "min": [-1, -1, 0], "max": [1, 1, 0]},
                 {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC2"},
                 {"bufferView": 2, "componentType": 5123, "count": 6, "type": "SCALAR"}]
    material = {"pbrMetallicRoughness": {"baseColorFactor": [0, 1, 0, 1]}}
    doc = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
           "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2,
                                       "material": 0}]}],
           "buffers": [{"uri": buffer_uri, "byteLength": len(quad)}], "bufferViews": views,
           "accessors": accessors, "materials": [material]}
    if image_uri is not None:
        doc["images"] = [{"uri": image_uri}]
        doc["textures"] = [{"source": 0}]
        material["pbrMetallicRoughness"]["baseColorTexture"] = {"index": 0}
    return json.dumps(doc)

obj_quad = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
def obj(mtllib, material):
    return "mtllib %s\n%susemtl %s\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n" % (mtllib, obj_quad, material)

def ply(r, g, b):
    corners = ["%g %g 0 %d %d %d" % (x, y, r, g, b) for x, y in ((-1, -1), (1, -1), (1, 1), (-1, 1))]
    return ("ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
            "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 2\n"
            "property list uchar int vertex_indices\nend_header\n" + "\n".join(corners) + "\n3 0 1 2\n3 0 2 3\n")

def write(path, data):
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())

write(outside + "/red.bin", quad)
write(outside + "/red.png", png(255, 0, 0))
write(outside + "/red.mtl", "newmtl red\nKd 1 0 0\n")
write(outside + "/red.ply", ply(255, 0, 0))
write(models + "/green.ply", ply(0, 255, 0))
data = "data:application/octet-stream;base64," + base64.b64encode(quad).decode()
# Each way out: "../", an absolute path, a link in the folder to the file outside.
ways = {"dotdot": "../outside/", "absolute": outside + "/", "link": "linked-"}
for way, prefix in ways.items():
    write(models + "/buffer-%s.gltf" % way, gltf(prefix + "red.bin"))
    write(models + "/image-%s.gltf" % way, gltf(data, prefix + "red.png"))
    write(models + "/mtllib-%s.obj" % way, obj(prefix + "red.mtl", "red"))
    write(models + "/map-%s.mtl" % way, "newmtl green\nKd 0 1 0\nmap_Kd %sred.png\n" % prefix)
    write(models + "/map-%s.obj" % way, obj("map-%s.mtl" % way, "green"))
write(models + "/buffer-pipe.gltf", gltf("pipe.bin"))
write(models + "/mtllib-pipe.obj", obj("pipe.mtl", "red"))
# The first line of /etc/shadow, as a Quick3D file.
write(models + "/secret.q3o", "root:$6$Zq9saltA$W3hashedpassphraseXk2:19000:0:99999:7:::\n" + "x" * 64)
# A model of a folder below: its folder is its own, so an image beside the
# models' folder's files, above it, is out of its reach too.
import os
os.makedirs(models + "/deep")
write(models + "/red-above.png", png(255, 0, 0))
write(models + "/deep/image-above.gltf", gltf(data, "../red-above.png"))
EOF
for file in red.bin red.png red.mtl; do
    ln -s "$outside/$file" "$models/linked-$file"
done
mkfifo "$models/pipe.bin" "$models/pipe.mtl"
secret='root:$6$Zq9saltA$W3hashedpassphraseXk2'

# MODEL NAMED OUTCOME: what the model names, and whether the load is refused
# (failed) or goes on without it (warned). "pipe" rows must end at once.
cases=$(
    cat <<EOF
buffer-dotdot.gltf ../outside/red.bin failed
buffer-absolute.gltf $outside/red.bin failed
buffer-link.gltf linked-red.bin failed
image-dotdot.gltf ../outside/red.png warned
image-absolute.gltf $outside/red.png warned
image-link.gltf linked-red.png warned
mtllib-dotdot.obj ../outside/red.mtl failed
mtllib-absolute.obj $outside/red.mtl failed
mtllib-link.obj linked-red.mtl failed
map-dotdot.obj ../outside/red.png warned
map-absolute.obj $outside/red.png warned
map-link.obj linked-red.png warned
buffer-pipe.gltf pipe.bin failed
mtllib-pipe.obj pipe.mtl failed
EOF
)

# colours PICTURE: how many pixels are red, and how many green, under any light.
colours() {
    convert "$1" -depth 8 rgb:- | python3 -c '
import sys
d = sys.stdin.buffer.read()
red = green = 0
for i in range(0, len(d) - 2, 3):
    r, g, b = d[i], d[i + 1], d[i + 2]
    red += r > g + 60 and r > b + 60
    green += g > r + 40 and g > b + 40
print(red, green)'
}
# without_landlock FILE: FILE's lines but the one that says the importer is not confined.
without_landlock() { grep -v "^tilewall: $confined" "$1"; }

# --- on the command line ---------------------------------------------------------------
# table [PRELOAD]: every case of the table on the command line, with PRELOAD
# preloaded; $landlock_said: in how many runs the importer was not confined.
table() {
    local bad=() model named outcome t0 status seconds lines wanted red green
    landlock_said=0
    while read -r model named outcome; do
        rm -f "$work/cli.png"
        t0=$(date +%s.%N)
        env ${1:+LD_PRELOAD=$1} timeout 60 "$exe" --no-cache --model "$models/$model" --grid 1x1 --tile-size 300x300 \
            --snapshot "$work/cli.png" >"$work/out" 2>"$work/err"
        status=$?
        seconds=$(awk -v t0="$t0" -v t1="$(date +%s.%N)" 'BEGIN {printf "%.1f", t1 - t0}')
        [ "$(grep -c "^tilewall: $confined" "$work/err")" = 1 ] && landlock_said=$((landlock_said + 1))
        lines=$(without_landlock "$work/err")
        if [ "$outcome" = failed ]; then
            wanted="tilewall: cannot read $models/$model: it names $named, and that is $refusal"
            [ $status = 2 ] && [ "$lines" = "$wanted" ] && [ ! -e "$work/cli.png" ] &&
                awk -v s="$seconds" 'BEGIN {exit !(s < 10)}' ||
                bad+=("$model: status $status in $seconds s, '$lines'")
        else
            wanted="tilewall: warning: $models/$model: texture $named not shown: it is $refusal"
            read -r red green <<<"$(colours "$work/cli.png")"
            [ $status = 0 ] && [ "$(echo "$lines" | head -n 1)" = "$wanted" ] && [ "$red" = 0 ] &&
                [ "$green" -gt 10000 ] ||
                bad+=("$model: status $status, '$lines', $red red and $green green pixels")
        fi
    done <<<"$cases"
    [ ${#bad[@]} = 0 ] &&
        pass "--model${1:+ without Landlock}: 14 models that name a file outside the folder or a pipe: each refused with '$refusal', within 10 s, nothing red drawn" ||
        fail "--model${1:+ without Landlock}: ${bad[*]}"
}
table "$wall_preload"
with_landlock=$landlock_said

env ${wall_preload:+LD_PRELOAD=$wall_preload} timeout 60 "$exe" --model "$models/secret.q3o" --snapshot "$work/cli.png" >"$work/out" 2>"$work/err"
status=$?
line=$(without_landlock "$work/err")
[ $status = 2 ] && [[ $line == "tilewall: cannot read $models/secret.q3o: "* ]] && ! grep -qF 'root:' "$work/err" &&
    ! grep -qF 'Zq9salt' "$work/err" && ! grep -qF '$6$' "$work/err" &&
    pass "--model secret.q3o: status 2, '$line': none of its bytes" ||
    fail "--model secret.q3o: status $status, '$(cat "$work/err")'"

# A link named on the command line is the user's: followed, and the model's
# folder is the folder of the file it leads to.
ln -s "$models/image-dotdot.gltf" "$work/elsewhere.gltf"
env ${wall_preload:+LD_PRELOAD=$wall_preload} timeout 60 "$exe" --model "$work/elsewhere.gltf" --grid 1x1 --tile-size 300x300 --snapshot "$work/cli.png" \
    >"$work/out" 2>"$work/err"
status=$?
line=$(without_landlock "$work/err" | head -n 1)
[ $status = 0 ] && [[ $line == *"texture ../outside/red.png not shown: it is $refusal" ]] &&
    [ "$(colours "$work/cli.png" | cut -d' ' -f1)" = 0 ] &&
    pass "--model through a link from another folder: read, its image still refused beside the file the link leads to" ||
    fail "--model through a link: status $status, '$(cat "$work/err")'"

# --- through the console ----------------------------------------------------------------
use_grid 1 1 300 300
start env ${wall_preload:+LD_PRELOAD=$wall_preload} TMPDIR="$work/tmp" \
    "$exe" --console 0 --models "$models" --grid 1x1 --tile-size 300x300
url=$(sed -n 's/^tilewall: console at //p' "$work/err")
base=${url%%/#*} token=${url##*#token=}
auth=(-H "Authorization: Bearer $token")
ask() {
    local method=$1 path=$2
    shift 2
    curl -s -m 60 -X "$method" -o "$work/b" -w '%{http_code}' "${auth[@]}" "$@" "$base$path"
}
js() { python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(json.dumps(eval(sys.argv[2])))' "$@"; }
pass_now() { ask GET /api/state >/dev/null && js "$work/b" 'd["pass"]'; }
done_loading() { ask GET /api/models >/dev/null && [ "$(js "$work/b" 'd["loading"]')" = null ]; }
later() { [ "$(pass_now)" -gt "$1" ]; }
# load NAME: posts the load and waits for its end; its status in $status,
# /api/models in $work/models.json.
load() {
    status=$(ask POST /api/model --data-binary "{\"name\": \"$1\"}")
    [ "$status" = 202 ] && poll 60 done_loading
    cp "$work/b" "$work/models.json"
}
# drawn: the wall's picture, once two passes have gone since now, as "RED GREEN".
drawn() {
    local now
    now=$(pass_now)
    poll 10 later $((now + 2))
    ask GET /api/snapshot.png >/dev/null
    cp "$work/b" "$work/console.png"
    colours "$work/console.png"
}

# A green model first: a refused load leaves it shown.
load green.ply
read -r red green <<<"$(drawn)"
[ "$status" = 202 ] && [ "$red" = 0 ] && [ "$green" -gt 10000 ] && pass "POST /api/model green.ply: shown, green" ||
    fail "POST /api/model green.ply: $status, $(cat "$work/models.json"), $red red and $green green pixels"
bad=()
while read -r model named outcome; do
    t0=$(date +%s.%N)
    load "$model"
    seconds=$(awk -v t0="$t0" -v t1="$(date +%s.%N)" 'BEGIN {printf "%.1f", t1 - t0}')
    error=$(js "$work/models.json" 'd["error"]')
    warnings=$(js "$work/models.json" 'd["warnings"]')
    read -r red green <<<"$(drawn)"
    if [ "$outcome" = failed ]; then
        wanted=$(python3 -c 'import json, sys; print(json.dumps(sys.argv[1]))' \
            "cannot read $models/$model: it names $named, and that is $refusal")
        [ "$status" = 202 ] && [ "$error" = "$wanted" ] && [ "$red" = 0 ] &&
            awk -v s="$seconds" 'BEGIN {exit !(s < 10)}' ||
            bad+=("$model: $status in $seconds s, error $error, $red red pixels")
    else
        wanted=$(python3 -c 'import json, sys; print(json.dumps([sys.argv[1]]))' \
            "$models/$model: texture $named not shown: it is $refusal")
        [ "$status" = 202 ] && [ "$error" = null ] && [ "$warnings" = "$wanted" ] && [ "$red" = 0 ] &&
            [ "$green" -gt 10000 ] && ask GET /api/models >/dev/null && [ "$(js "$work/b" 'd["shown"]')" = "\"$model\"" ] ||
            bad+=("$model: $status, error $error, warnings $warnings, $red red and $green green pixels")
    fi
done <<<"$cases"
[ ${#bad[@]} = 0 ] &&
    pass "POST /api/model: the same 14 models: each refused with '$refusal', within 10 s, nothing red drawn" ||
    fail "POST /api/model: ${bad[*]}"

load secret.q3o
error=$(js "$work/models.json" 'd["error"]')
[ "$status" = 202 ] && [[ $error == "\"cannot read $models/secret.q3o: "* ]] && ! grep -qF 'root:' "$work/models.json" &&
    ! grep -qF 'Zq9salt' "$work/models.json" && ! grep -qF '$6$' "$work/models.json" &&
    ! grep -qF 'root:' "$work/err" && pass "POST /api/model secret.q3o: $error: none of its bytes" ||
    fail "POST /api/model secret.q3o: $status, $(cat "$work/models.json")"

# From a folder below: the image above its folder refused, as on the command
# line; paths that leave the folder, or go through a link out of it, 400.
load deep/image-above.gltf
warnings=$(js "$work/models.json" 'd["warnings"]')
read -r red green <<<"$(drawn)"
wanted=$(python3 -c 'import json, sys; print(json.dumps([sys.argv[1]]))' \
    "$models/deep/image-above.gltf: texture ../red-above.png not shown: it is $refusal")
ln -s "$outside" "$models/out"
bad=()
for path in deep/../green.ply ../outside/red.ply "$outside/red.ply" out/red.ply; do
    refused=$(ask POST /api/model --data-binary "{\"name\": \"$path\"}")
    [ "$refused" = 400 ] || bad+=("$path: $refused")
done
[ "$status" = 202 ] && [ "$warnings" = "$wanted" ] && [ "$red" = 0 ] && [ "$green" -gt 10000 ] && [ ${#bad[@]} = 0 ] &&
    pass "POST /api/model deep/image-above.gltf: the image above its folder refused, nothing red; four paths out of the folder: 400" ||
    fail "deep/image-above.gltf: $status, warnings $warnings, $red red and $green green pixels; ${bad[*]}"

# The chosen name swapped, each swap one rename, between a green model of the
# folder and a link to a red one outside, while it is loaded again and again.
ln -s "$outside/red.ply" "$work/red-link"
cp "$models/green.ply" "$work/green-copy"
cp "$models/green.ply" "$models/race.ply"
(
    for ((i = 0; i < 20000; i++)); do
        cp "$models/green.ply" "$work/green-copy" && mv -f "$work/green-copy" "$models/race.ply"
        cp -P "$work/red-link" "$work/red-copy" && mv -fT "$work/red-copy" "$models/race.ply"
    done
) &
swapper=$!
inside=0 refused=0 outside_shown=0 other=()
for ((n = 0; n < 30; n++)); do
    load race.ply
    error=$(js "$work/models.json" 'd["error"]')
    if [ "$status" = 400 ]; then
        refused=$((refused + 1)) # the link seen by the name's check
        continue
    fi
    read -r red green <<<"$(drawn)"
    [ "$red" != 0 ] && outside_shown=$((outside_shown + 1))
    if [ "$error" = null ] && [ "$red" = 0 ] && [ "$green" -gt 10000 ]; then
        inside=$((inside + 1))
    elif [[ $error == *"race.ply: it is $refusal"* ]] || [[ $error == *"race.ply: no such file"* ]]; then
        refused=$((refused + 1))
    elif [ "$red" = 0 ]; then
        other+=("$status $error")
    fi
done
kill "$swapper" 2>/dev/null
wait "$swapper" 2>/dev/null
[ "$outside_shown" = 0 ] && [ ${#other[@]} = 0 ] && [ $((inside + refused)) = 30 ] &&
    pass "race.ply swapped for a link outside while loaded: 0 of 30 loads showed the outside model ($inside the green one, $refused refused)" ||
    fail "race.ply: $outside_shown of 30 loads showed the outside model; $inside green, $refused refused, others: ${other[*]:0:3}"

[ "$(grep -c "$confined" "$work/err")" -le 1 ] &&
    pass "the importer's confinement: $(grep -c "$confined" "$work/err") warning in the console's wall, in $with_landlock of the command line's 14 runs" ||
    fail "the confinement's warning said $(grep -c "$confined" "$work/err") times by one wall"

press 1 Escape
poll 30 eval '! kill -0 $pid 2>/dev/null'
wait "$pid"
status=$?
pid=
[ $status = 0 ] && pass "Escape: the wall ended with 0" || fail "Escape: status $status; $(tail -n 3 "$work/err")"

# --- without Landlock ---------------------------------------------------------------------
table "${wall_preload:+$wall_preload:}$no_landlock"
[ "$landlock_said" = 14 ] && pass "--model without Landlock: each of the 14 runs said once that its importer is not confined" ||
    fail "--model without Landlock: $landlock_said of 14 runs said once that the importer is not confined"

start env LD_PRELOAD="${wall_preload:+$wall_preload:}$no_landlock" TMPDIR="$work/tmp" \
    "$exe" --console 0 --models "$models" --grid 1x1 --tile-size 300x300
url=$(sed -n 's/^tilewall: console at //p' "$work/err")
base=${url%%/#*} token=${url##*#token=}
auth=(-H "Authorization: Bearer $token")
load green.ply
read -r red green <<<"$(drawn)"
bad=()
for model in mtllib-link.obj buffer-pipe.gltf map-absolute.obj; do
    load "$model"
    error=$(js "$work/models.json" 'd["error"]')
    warnings=$(js "$work/models.json" 'd["warnings"]')
    read -r red green <<<"$(drawn)"
    [[ "$error$warnings" == *"$refusal"* ]] && [ "$red" = 0 ] || bad+=("$model: error $error, warnings $warnings, $red red")
done
said=$(grep -c "^tilewall: $confined (Landlock: this kernel has none)\$" "$work/err")
[ ${#bad[@]} = 0 ] && [ "$said" = 1 ] &&
    pass "the console without Landlock: four loads, one warning '$(grep "$confined" "$work/err")', each name refused as before" ||
    fail "the console without Landlock: $said warnings in '$(head -c 600 "$work/err")'; ${bad[*]}"
press 1 Escape
poll 30 eval '! kill -0 $pid 2>/dev/null'
wait "$pid"
status=$?
pid=
[ $status = 0 ] || fail "Escape without Landlock: status $status"

[ $failures = 0 ] && echo "all passed" || echo "$failures failed"
[ $failures = 0 ]
