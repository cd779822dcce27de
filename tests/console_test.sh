#!/usr/bin/env bash
# The console's HTTP side, from outside, against the real wall (one process,
# six windows) started with --console 0 --models DIR, DIR holding models made
# by the build's tools and traps: a link to a model outside, a folder, a
# link into that folder, a FIFO, a name with spaces. Every route without
# the token, or with one almost right: 401 with an empty body and the token
# nowhere; the page without it. POST /api/view: a table of wrong values,
# each 400 with the state untouched; good ones applied, the angle's line on
# standard output, a saved orientation, position and distance posted back
# exactly. POST /api/model: names that leave the folder or are no regular
# file in it, 400; the listing of what may be loaded; a model shown; a
# second load while one is read, 409; broken files with their messages while
# the wall goes on. The picture and the live picture; a foreign Origin
# (WebSocket upgrades too), bodies over 64 KiB, requests that are no HTTP;
# chunked requests whose size line or trailer never ends, from six clients
# with and without the token, the wall's memory flat; requests answered
# before their body is sent, in the order of the refusals;
# 16 connections and a 17th; 16 requests that never finish; 2,000 requests
# from 16 clients with the wall's memory flat; clients that ask for pictures
# and stop reading. Escape ends it all, the console's port closed, nothing
# left behind.
#
# Kept views, in both programs: one kept from the console under a name, in
# the list and the file; a Go to it after Home, the kept view after the move.
#
# usage: console_test.sh TILEWALL MAKE_MODEL WRITE_MODELS [TILEWALL_CLUSTER]   (under scripts/with-xvfb)
set -uo pipefail

single=$1
make_model=$2
write_models=$3
cluster=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
# What the sanitized build preloads (scripts/test) is for the wall alone:
# curl, Python and the X tools start much faster without Mesa's renderer.
wall_preload=${LD_PRELOAD:-}
unset LD_PRELOAD

# --- the models' folder, with its traps ---------------------------------------
models=$work/models
mkdir "$models" "$work/tmp"
"$write_models" "$models" >/dev/null || { fail "write_models"; exit 1; }
# Large enough that its importer can be caught at work and stopped.
"$make_model" "$models/big.ply" 1000000 >/dev/null
cp "$models/binary.ply" "$models/with spaces.ply"
cp "$models/binary.ply" "$work/outside.ply"
ln -s "$work/outside.ply" "$models/outside.ply"
mkdir "$models/sub"
cp "$models/binary.ply" "$models/sub/inner.ply"
ln -s sub/inner.ply "$models/deep.ply"
ln -s binary.ply "$models/alias.ply" # a link to a model of the folder: allowed
ln -s missing.ply "$models/dangling.ply"
mkfifo "$models/pipe.ply"
# A glTF in a folder of its own with its buffer and image beside it, and one
# that names a buffer above its own folder (in the models' folder).
mkdir "$models/truck"
python3 - "$models" <<'EOF'
import json, struct, sys, zlib
models = sys.argv[1]
side = 8
raw = b"".join(b"\0" + bytes([230, 40, 200]) * side for _ in range(side))
chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
quad = (struct.pack("<12f", -1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0) + struct.pack("<8f", 0, 0, 1, 0, 1, 1, 0, 1) +
        struct.pack("<6H", 0, 1, 2, 0, 2, 3))
def gltf(buffer, image=None):
    doc = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
           "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2, "material": 0}]}],
           "buffers": [{"uri": buffer, "byteLength": len(quad)}],
           "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48}, {"buffer": 0, "byteOffset": 48, "byteLength": 32},
                           {"buffer": 0, "byteOffset": 80, "byteLength": 12}],
           "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3", "min": [-1, -1, 0], "max": [1, 1, 0]},
                         {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC2"},
                         {"bufferView": 2, "componentType": 5123, "count": 6, "type": "SCALAR"}],
           "materials": [{"pbrMetallicRoughness": {}}]}
    if image:
        doc["images"] = [{"uri": image}]
        doc["textures"] = [{"source": 0}]
        doc["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"] = {"index": 0}
    return json.dumps(doc)
for name, data in (("truck/truck.bin", quad), ("truck/paint.png", png), ("truck/truck.gltf", gltf("truck.bin", "paint.png")),
                   ("top.bin", quad), ("sub/escape.gltf", gltf("../top.bin"))):
    with open(models + "/" + name, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
EOF

# A fixed mmap threshold, as in the soak test: the heap's growth is then the
# wall's own, not glibc's moving threshold. The desk's pictures go to a
# folder of the test's.
start env ${wall_preload:+LD_PRELOAD=$wall_preload} GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072 TMPDIR="$work/tmp" \
    "$single" --console 0 --models "$models"
url=$(sed -n 's/^tilewall: console at //p' "$work/err")
base=${url%%/#*} token=${url##*#token=} port=${base##*:}
if [[ $url =~ ^http://127\.0\.0\.1:[0-9]+/#token=[0-9a-f]{64}$ ]] && [ "$(wc -l <"$work/err")" = 1 ] &&
    [ "$(ss -Hltn "sport = :$port" | awk '{print $4}')" = "127.0.0.1:$port" ]; then
    pass "the console at $base, a token of 64 hex digits, on loopback alone and said in one line"
else
    fail "the console's line: '$(head -c 300 "$work/err")'; listening: $(ss -Hltn "sport = :$port")"
    seen
    exit 1
fi
auth=(-H "Authorization: Bearer $token")

# ask METHOD PATH [CURL-ARGS...]: prints the answer's status; its headers
# in $work/h, its body in $work/b.
ask() {
    local method=$1 path=$2
    shift 2
    curl -s -m 60 -X "$method" -D "$work/h" -o "$work/b" -w '%{http_code}' "$@" "$base$path"
}
header() { tr -d '\r' <"$work/h" | sed -n "s/^$1: //Ip" | head -n 1; }
# js FILE EXPRESSION: a Python expression of the JSON in FILE (as d), as JSON.
js() { python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(json.dumps(eval(sys.argv[2])))' "$@"; }
# view: the state without its pass number, which goes on by itself.
view() { ask GET /api/state "${auth[@]}" >/dev/null && js "$work/b" '{k: v for k, v in d.items() if k != "pass"}'; }
pass_now() { ask GET /api/state "${auth[@]}" >/dev/null && js "$work/b" 'd["pass"]'; }
client() { python3 "$here/console_client.py" "$url" "$@"; }
# checked NAME COMMAND...: the client's verdict as a pass or a failure.
checked() {
    local name=$1 line
    shift
    line=$("$@" 2>&1) && pass "$name: $line" || fail "$name: $line"
}

# --- the token --------------------------------------------------------------------
start_view=$(view)
last=${token: -1}
near=${token%?}$([ "$last" = 0 ] && echo 1 || echo 0)
# What comes close to the token, none of it it: no header, others, its scheme in
# lower case, its last digit changed, one digit more or less, the token in the query.
wrongs=("" "Bearer wrong" "Bearer $near" "Bearer" "Bearer " "bearer $token" "Basic $token"
    "Bearer ${token}0" "Bearer ${token%?}" "Bearer  $token" "QUERY")
asked=0 bad=()
while read -r method path body <&3; do
    for wrong in "${wrongs[@]}"; do
        given=(-H "Authorization: $wrong") target=$path
        [ -z "$wrong" ] && given=()
        [ "$wrong" = QUERY ] && given=() target="$path?token=$token"
        [ "$method" = POST ] && given+=(--data-binary "$body")
        status=$(ask "$method" "$target" "${given[@]}")
        asked=$((asked + 1))
        if [ "$status" != 401 ] || [ -s "$work/b" ] || grep -q "$token" "$work/h"; then
            bad+=("$method $target with '${wrong:0:20}': $status, $(wc -c <"$work/b") bytes")
        fi
    done
done 3<<'EOF'
GET /api/state
POST /api/view {"angle": 61}
GET /api/models
POST /api/model {"name": "binary.ply"}
GET /api/snapshot.png
GET /api/tiles
GET /api/live
GET /api/nothing
EOF
[ ${#bad[@]} = 0 ] && pass "$asked requests of every route without the right token: 401, an empty body, the token nowhere" ||
    fail "without the right token: ${bad[*]:0:5}"
now_view=$(view)
ask GET /api/models "${auth[@]}" >/dev/null
[ "$now_view" = "$start_view" ] && [ "$(js "$work/b" '[d["loading"], d["error"], d["shown"]]')" = "[null, null, null]" ] &&
    pass "nothing of what they asked was done: the view and the model as they were" ||
    fail "after the refused requests: the view $now_view (was $start_view), the models $(cat "$work/b")"
status=$(ask GET /)
[ "$status" = 200 ] && [[ $(header Content-Type) == text/html* ]] && grep -q 'id="live"' "$work/b" &&
    ! grep -q "$token" "$work/b" && pass "GET / without the token: the page, $(wc -c <"$work/b") bytes of HTML, without the token" ||
    fail "GET / without the token: $status, $(header Content-Type)"

# --- POST /api/view: wrong values change nothing ---------------------------------
before=$(view) lines=$(lines) bad=()
while IFS= read -r body <&3; do
    status=$(ask POST /api/view "${auth[@]}" --data-binary "$body")
    error=$(js "$work/b" 'd["error"]' 2>/dev/null)
    [ "$status" = 400 ] && [[ $error == '"'?*'"' ]] || bad+=("$body: $status $(head -c 100 "$work/b")")
done 3<<'EOF'
{"angle": NaN}
{"angle": 1e308}
{"angle": 2.5}
{"angle": "90"}
{"angle": true}
{"angle": null}
{"angle": 2}
{"angle": 179}
{"observer": 0.3}
{"observer": 1000.5}
{"turn": [1]}
{"turn": ["a", 1]}
{"pan": [1, 2, 3]}
{"closer": 51}
{"closer": 1.5}
{"paused": "yes"}
{"reset": false}
{"orientation": [1, 0, 0, 0.1]}
{"orientation": [0, 0, 0, 0]}
{"position": [1000001, 0]}
{"distance": 0}
{"zoom": 2}
{"angle": 60, "closer": 51}
{"angle": 60, "zoom": 2}
[{"angle": 60}]
"angle"
{}
{"angle": 60
EOF
after=$(view)
[ ${#bad[@]} = 0 ] && [ "$after" = "$before" ] && [ "$(lines)" = "$lines" ] &&
    pass "28 wrong views (NaN, out of range, wrong types, unknown fields, one wrong beside a good one): 400 with an error, the state as it was" ||
    fail "wrong views: ${bad[*]:0:5}; the state now $after, was $before; $(($(lines) - lines)) lines printed"

# --- good ones --------------------------------------------------------------------
# BODY | what the answer's state (d) must then hold
bad=()
while IFS='|' read -r body holds <&3; do
    lines=$(lines)
    status=$(ask POST /api/view "${auth[@]}" --data-binary "$body")
    [ "$status" = 200 ] && [ "$(js "$work/b" "$holds")" = true ] || bad+=("$body: $status $(head -c 200 "$work/b")")
    case $body in *angle* | *observer*) [ "$(lines)" = $((lines + 1)) ] || bad+=("$body: $(($(lines) - lines)) lines") ;; esac
done 3<<'EOF'
{"angle": 3}                   | d["angle"] == 3
{"angle": 178}                 | d["angle"] == 178
{"angle": 60}                  | d["angle"] == 60
{"observer": 1.5}              | d["observer"] == 1.5 and d["angle"] == 60
{"observer": -1000}            | d["observer"] == -1000
{"observer": 0}                | d["observer"] == 0
{"paused": true}               | d["paused"]
{"paused": false}              | not d["paused"]
{"turn": [40, 25]}             | d["paused"] and d["orientation"] != [1, 0, 0, 0]
{"closer": 3}                  | d["distance"] < 10
{"pan": [15, -10]}             | d["position"][0] > 0 and d["position"][1] > 0
{"pan": [100000, 100000]}      | d["position"][0] > 1000 and d["position"][1] < -1000
{"position": [2664.5441133743884, -3996.8161582946777]} | d["position"] == [2664.5441133743884, -3996.8161582946777]
EOF
[ ${#bad[@]} = 0 ] && [ "$(tail -n 1 "$work/out")" = "Viewing angle 60.000000" ] &&
    pass "good views applied in the answer's state; angle 60 printed 'Viewing angle 60.000000'" ||
    fail "good views: ${bad[*]:0:5}; the last line '$(tail -n 1 "$work/out")'"
# The user's hold on the model saved, changed, and posted back as it was.
ask GET /api/state "${auth[@]}" >/dev/null
saved=$(js "$work/b" '{k: d[k] for k in ("orientation", "position", "distance")}')
ask POST /api/view "${auth[@]}" --data-binary '{"turn": [-70, 33], "closer": -5, "pan": [-30, 20]}' >/dev/null
moved=$(js "$work/b" '{k: d[k] for k in ("orientation", "position", "distance")}')
status=$(ask POST /api/view "${auth[@]}" --data-binary "$saved")
back=$(js "$work/b" '{k: d[k] for k in ("orientation", "position", "distance")}')
ask GET /api/state "${auth[@]}" >/dev/null
now=$(js "$work/b" '{k: d[k] for k in ("orientation", "position", "distance")}')
[ "$moved" != "$saved" ] && [ "$status" = 200 ] && [ "$back" = "$saved" ] && [ "$now" = "$saved" ] &&
    pass "a saved view posted back is the state again, bit for bit: $saved" ||
    fail "saved $saved, moved to $moved, posted back: $status, then $now"
status=$(ask POST /api/view "${auth[@]}" --data-binary '{"reset": true}')
[ "$status" = 200 ] && [ "$(js "$work/b" '[d[k] for k in ("angle", "observer", "paused", "orientation", "position", "distance")]')" = \
    "[90.0, 0.0, false, [1.0, 0.0, 0.0, 0.0], [0.0, 0.0], 10.0]" ] && pass "reset: the start's view" ||
    fail "reset: $status $(cat "$work/b")"

# --- origins, sizes, what is no HTTP ----------------------------------------------
before=$(view) bad=()
for origin in http://evil.example null "https://127.0.0.1:$port" "http://127.0.0.1:$port.evil.example" "http://localhost:$port"; do
    status=$(ask POST /api/view "${auth[@]}" -H "Origin: $origin" --data-binary '{"angle": 64}')
    [ "$status" = 403 ] || bad+=("$origin: $status")
done
status=$(ask GET /api/live "${auth[@]}" -H "Origin: http://evil.example" -H "Connection: Upgrade" -H "Upgrade: websocket" \
    -H "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==" -H "Sec-WebSocket-Version: 13")
[ "$status" = 403 ] || bad+=("a WebSocket upgrade from http://evil.example: $status")
[ ${#bad[@]} = 0 ] && [ "$(view)" = "$before" ] &&
    pass "a POST from five foreign origins and a WebSocket upgrade from one: 403, the state as it was" ||
    fail "foreign origins: ${bad[*]}; the state $(view), was $before"
status=$(ask POST /api/view "${auth[@]}" -H "Origin: http://127.0.0.1:$port" --data-binary '{"angle": 64}')
[ "$status" = 200 ] && [ "$(js "$work/b" 'd["angle"]')" = 64.0 ] && pass "a POST from the console's own origin: 200" ||
    fail "a POST from the console's own origin: $status $(cat "$work/b")"
over=$(client size 65537) limit=$(client size 65536)
[ "$over" = 413 ] && [ "$limit" = 200 ] && pass "a body of 64 KiB + 1: 413; of 64 KiB: 200" ||
    fail "a body of 64 KiB + 1: $over; of 64 KiB: $limit"
bad=()
while IFS='|' read -r want text <&3; do
    got=$(printf "$text" | client raw)
    [ "$got" = "$want" ] || bad+=("'$text': $got, not $want")
done 3<<'EOF'
400|GARBAGE\r\n\r\n
400|GET /api/state HTTP/1.1\r\nHost: HOST\r\nAuthorization: Bearer TOKEN\r\nContent-Length: -1\r\n\r\n
400|GET /api/state HTTP/1.1\r\nHost: HOST\r\nContent-Length: 1\r\nContent-Length: 2\r\nAuthorization: Bearer TOKEN\r\n\r\nab
413|POST /api/view HTTP/1.1\r\nHost: HOST\r\nAuthorization: Bearer TOKEN\r\nContent-Length: 10000000000\r\n\r\n{}
200|GET /api/state HTTP/1.0\r\nAuthorization: Bearer TOKEN\r\n\r\n
EOF
[ ${#bad[@]} = 0 ] && pass "no HTTP, a negative or doubled length: 400; a length of 10 GB: 413; HTTP/1.0: 200" ||
    fail "malformed requests: ${bad[*]}"

# --- what a client can make the server hold ----------------------------------------
# The header is judged before any body is read, and what is not body (a
# chunk's size line with its extensions, a trailer) may take 16 KiB: six
# clients sending such a line of many MiB, as fast as the server takes it,
# one connection after another for 3 s, without the token (401) and with it
# (400), leave the wall's memory as it was and its pass going on.
# AddressSanitizer keeps freed memory in quarantine: the rise said, not judged.
ldd "$single" | grep -q libasan && unjudged=unjudged || unjudged=
for kind in extension extension-token trailer-token; do
    checked "six floods of a chunked request ($kind)" client flood "$pid" "$kind" 3 $unjudged
done
# Answers that come before the body, in the order of the refusals: a foreign
# origin, the page, the token, the route, the method, the declared length.
checked "answers before the body" client early

# --- POST /api/model ------------------------------------------------------------------
bad=()
while IFS= read -r body <&3; do
    status=$(ask POST /api/model "${auth[@]}" --data-binary "$body")
    [ "$status" = 400 ] && js "$work/b" 'd["error"]' >/dev/null 2>&1 || bad+=("$body: $status $(head -c 100 "$work/b")")
done 3<<'EOF'
{"name": "../x"}
{"name": "/etc/passwd"}
{"name": "a/b"}
{"name": "."}
{"name": ".."}
{"name": ""}
{"name": "outside.ply"}
{"name": "../outside.ply"}
{"name": "sub"}
{"name": "sub/"}
{"name": "sub/../binary.ply"}
{"name": "sub//inner.ply"}
{"name": "./binary.ply"}
{"name": "deep.ply"}
{"name": "dangling.ply"}
{"name": "pipe.ply"}
{"name": "missing.ply"}
{"name": "binary.ply\u0000"}
{"name": 5}
{"name": ["binary.ply"]}
{"name": "binary.ply", "extra": 1}
{}
"binary.ply"
EOF
ask GET /api/models "${auth[@]}" >/dev/null
[ ${#bad[@]} = 0 ] && [ "$(js "$work/b" '[d["loading"], d["error"], d["shown"]]')" = "[null, null, null]" ] &&
    pass "23 names out of the folder, or no regular file in it, or no name: 400, nothing read" ||
    fail "names out of the folder: ${bad[*]:0:5}; models: $(head -c 300 "$work/b")"
# The listing: the model files beneath the folder by their paths (not the
# material library, the buffers or the image), and the link to one beside
# it; not the link that leads into sub/.
listed=$(js "$work/b" '[[m["name"], m["bytes"]] for m in d["models"]]')
wanted=$(cd "$models" && find . -type f ! -name '*.mtl' ! -name '*.bin' ! -name '*.png' -printf '%P\n' | { cat; echo alias.ply; } | LC_ALL=C sort |
    python3 -c 'import json, os, sys; print(json.dumps([[n, os.stat(n).st_size] for n in sys.stdin.read().split("\n") if n]))')
[ "$listed" = "$wanted" ] && [ "$(js "$work/b" 'd["folder"]')" = "\"$models\"" ] && [ "$(js "$work/b" 'd["cut"]')" = false ] &&
    pass "GET /api/models lists the $(js "$work/b" 'len(d["models"])') model files beneath the folder and the link beside one, by path, with their sizes, not cut" ||
    fail "GET /api/models lists $listed, not $wanted"

status=$(ask POST /api/model "${auth[@]}" --data-binary '{"name": "binary.ply"}')
answer=$(cat "$work/b")
shown() { [ "$(view | python3 -c 'import json, sys; print(json.load(sys.stdin)["model"])')" = "$1" ]; }
[ "$status" = 202 ] && [ "$answer" = '{"loading":"binary.ply"}' ] && poll 60 shown binary.ply &&
    pass "POST /api/model binary.ply: 202 $answer, then the state's model" ||
    fail "POST /api/model binary.ply: $status $answer; the state $(view)"
blue_model_shown "loaded from the console"

# A second load while one is read: the importer stopped at work.
status=$(ask POST /api/model "${auth[@]}" --data-binary '{"name": "big.ply"}')
importing() { importer=$(pgrep -P "$pid" -f tilewall-import); }
failed() { ask GET /api/models "${auth[@]}" >/dev/null && [ "$(js "$work/b" 'd["loading"]')" = null ]; }
if [ "$status" = 202 ] && poll 30 importing; then
    kill -STOP "$importer"
    second=$(ask POST /api/model "${auth[@]}" --data-binary '{"name": "with spaces.ply"}')
    ask GET /api/models "${auth[@]}" >/dev/null
    loading=$(js "$work/b" 'd["loading"]')
    first=$(pass_now)
    kill -KILL "$importer"
    poll 60 failed
    error=$(js "$work/b" 'd["error"]')
    [ "$second" = 409 ] && [ "$loading" = '"big.ply"' ] && [[ $error == *big.ply*importer* ]] && [ "$(pass_now)" -gt "$first" ] &&
        shown binary.ply && pass "another load while big.ply is read: 409; its importer killed: $error; the wall goes on with binary.ply" ||
        fail "while big.ply was read: $second, loading $loading; its importer killed: $error; the state $(view)"
else
    fail "big.ply: $status, its importer not seen: $(cat "$work/b")"
fi
# Broken files: each one's message, the wall going on with the model it has.
bad=()
for file in empty.ply noise.stl nan-only.obj huge.ply; do
    first=$(pass_now)
    status=$(ask POST /api/model "${auth[@]}" --data-binary "{\"name\": \"$file\"}")
    poll 60 failed
    error=$(js "$work/b" 'd["error"]')
    [ "$status" = 202 ] && [[ $error == "\"cannot read $models/$file: "* ]] && [ "$(pass_now)" -gt "$first" ] && shown binary.ply ||
        bad+=("$file: $status, error $error, the state $(view)")
    echo "    $file: $error"
done
[ ${#bad[@]} = 0 ] && pass "four broken files: each its message in /api/models, the wall goes on with binary.ply" ||
    fail "broken files: ${bad[*]}"
status=$(ask POST /api/model "${auth[@]}" --data-binary '{"name": "with spaces.ply"}')
poll 60 shown "with spaces.ply" && ask GET /api/models "${auth[@]}" >/dev/null &&
    [ "$(js "$work/b" '[d["shown"], d["error"]]')" = '["with spaces.ply", null]' ] &&
    pass "a name with spaces: $status, shown, the last error cleared" ||
    fail "a name with spaces: $status; models $(head -c 300 "$work/b"); the state $(view)"
# A model of a folder below, its buffer and image read beside it; one that
# names a buffer above its own folder is refused, as on the command line.
status=$(ask POST /api/model "${auth[@]}" --data-binary '{"name": "truck/truck.gltf"}')
poll 60 shown truck/truck.gltf && ask GET /api/models "${auth[@]}" >/dev/null
answer=$(js "$work/b" '[d["shown"], d["error"], d["warnings"]]')
drawn_since
shot "$work/truck.png"
painted=$(matching "$work/truck.png" 750x500+0+0 'r > 2 * g + 0.03 && b > 2 * g + 0.03')
[ "$status" = 202 ] && [ "$answer" = '["truck/truck.gltf", null, []]' ] && [ "$painted" -gt 20000 ] &&
    pass "truck/truck.gltf: shown, its buffer and image from truck/, $painted pixels of the image's colour" ||
    fail "truck/truck.gltf: $status, $answer, $painted pixels of the image's colour"
status=$(ask POST /api/model "${auth[@]}" --data-binary '{"name": "sub/escape.gltf"}')
poll 60 failed
error=$(js "$work/b" 'd["error"]')
[ "$status" = 202 ] && [ "$error" = "\"cannot read $models/sub/escape.gltf: it names ../top.bin, and that is not a regular file in the model's folder or below it\"" ] &&
    shown truck/truck.gltf && pass "sub/escape.gltf: $error; the wall goes on with truck/truck.gltf" ||
    fail "sub/escape.gltf: $status, $error; the state $(view)"

# --- the pictures -------------------------------------------------------------------
# Held, the wall's picture is what the screen shows. Paused from the console,
# not by the test hold, the wall does not say when it stands still: the
# screen the same twice, half a second apart, will do for cubes that stand.
paused_and_still() {
    shot "$work/still-a.png" && sleep 0.5 && shot "$work/screen.png" &&
        compare -metric AE "$work/still-a.png" "$work/screen.png" null: 2>/dev/null &&
        [ "$(coloured "$work/screen.png")" -lt $((750 * 500 / 2)) ]
}
ask POST /api/view "${auth[@]}" --data-binary '{"paused": true}' >/dev/null
poll 60 paused_and_still || fail "the paused wall did not stand still within 60 s"
status=$(ask GET /api/snapshot.png "${auth[@]}")
cp "$work/b" "$work/console.png"
differ=$(compare -metric AE "$work/screen.png" "$work/console.png" null: 2>&1)
[ "$status" = 200 ] && [ "$(header Content-Type)" = image/png ] &&
    [[ $(header Content-Disposition) =~ ^attachment\;\ filename=\"tilewall-[0-9]{8}-[0-9]{6}\.png\"$ ]] && [ "$differ" = 0 ] &&
    pass "GET /api/snapshot.png: $(identify -format %wx%h "$work/console.png") PNG, '$(header Content-Disposition)', the screen's pixels" ||
    fail "GET /api/snapshot.png: $status $(header Content-Type) '$(header Content-Disposition)', $differ pixels differ from the screen"
ask POST /api/view "${auth[@]}" --data-binary '{"paused": false}' >/dev/null
status=$(ask GET /api/live "${auth[@]}")
frame=$(header X-Tilewall-Frame)
cp "$work/b" "$work/live.jpg"
status2=$(ask GET "/api/live?after=$frame" "${auth[@]}")
[ "$status" = 200 ] && [ "$(header Content-Type)" = image/jpeg ] && [ "$(identify -format %wx%h "$work/live.jpg")" = 750x500 ] &&
    [ "$status2" = 200 ] && [ "$(header X-Tilewall-Frame)" -gt "$frame" ] &&
    pass "GET /api/live: a 750x500 JPEG, frame $frame; after=$frame: frame $(header X-Tilewall-Frame)" ||
    fail "GET /api/live: $status, frame '$frame'; after it: $status2, frame '$(header X-Tilewall-Frame)'"
# A window made full screen: no picture of the wall, said, and the wall goes on.
press 6 Up
if poll 30 at_geometry 6 "0,0 $(xdotool getdisplaygeometry | tr ' ' x)"; then
    status=$(ask GET /api/snapshot.png "${auth[@]}")
    [ "$status" = 500 ] && [[ $(js "$work/b" 'd["error"]') == *"full screen"* ]] &&
        pass "GET /api/snapshot.png with tile 6 full screen: 500 $(cat "$work/b")" ||
        fail "GET /api/snapshot.png with tile 6 full screen: $status $(head -c 200 "$work/b")"
    # No live picture of such a wall either: whoever waits for the next one
    # hears so at that pass, not at the end of the wait (3 s).
    ask GET /api/live "${auth[@]}" >/dev/null
    newest=$(header X-Tilewall-Frame)
    t0=$(date +%s%N)
    status=$(ask GET "/api/live?after=${newest:-0}" "${auth[@]}")
    ms=$((($(date +%s%N) - t0) / 1000000))
    [ "$status" = 503 ] && [ "$ms" -lt 2000 ] &&
        pass "GET /api/live with tile 6 full screen: 503 after $ms ms, $(cat "$work/b")" ||
        fail "GET /api/live with tile 6 full screen: $status after $ms ms, $(head -c 200 "$work/b")"
else
    fail "Up did not make tile 6 full screen: $(geometry 6)"
fi
press 6 Down
poll 30 at_geometry 6 "$(tile_geometry 6)" || fail "Down did not put tile 6 back: $(geometry 6)"
status=$(ask GET /api/snapshot.png "${auth[@]}")
[ "$status" = 200 ] || fail "GET /api/snapshot.png with tile 6 back: $status"

# --- connections ------------------------------------------------------------------------
checked "16 connections and a 17th" client crowd
checked "requests that never finish" client slow

# --- load: 2,000 requests of every route from 16 clients ------------------------------
rss() { awk '/^VmRSS/ {print $2}' "/proc/$pid/status"; }
checked "warm-up" client warm 500 16
warm=$(rss)
checked "load" client load 2000 16
loaded=$(rss)
first=$(pass_now)
pass_grew() { [ "$(pass_now)" -gt "$first" ]; }
poll 30 pass_grew &&
    pass "after the load the pass goes on from $first" || fail "after the load the pass stays at $first"
if ldd "$single" | grep -q libasan; then
    # AddressSanitizer keeps freed memory in quarantine: no measure of growth.
    echo "skipped: the wall's memory under AddressSanitizer ($warm kB after the warm-up, $loaded kB after the load)"
else
    [ $((loaded - warm)) -lt 20480 ] && pass "the wall's resident memory after the load: $loaded kB, $warm kB after the warm-up" ||
        fail "the wall's resident memory grew from $warm kB to $loaded kB in the load"
fi

# --- clients that stop reading ------------------------------------------------------------
checked "clients that stop reading" client stuck

# --- the end -----------------------------------------------------------------------------
# Escape while a model is read by an importer that hangs (stopped): the wall
# ends without waiting for the import's limit (25 s for big.ply), its
# importer with it.
status=$(ask POST /api/model "${auth[@]}" --data-binary '{"name": "big.ply"}')
if [ "$status" = 202 ] && poll 30 importing; then
    kill -STOP "$importer"
    press 1 Escape
    if poll 15 ended; then
        wait "$pid"
        status=$?
        [ $status = 0 ] && ! kill -0 "$importer" 2>/dev/null &&
            pass "Escape while an importer hangs: status 0 at once, the importer gone" ||
            fail "Escape while an importer hangs: status $status, the importer $(ps -o stat= -p "$importer")"
    else
        fail "the wall still runs 15 s after Escape, while its importer hangs"
        kill -KILL "$pid"
    fi
    pid=
else
    fail "big.ply again: $status, its importer not seen"
    quit 1
fi
none_left "$single"
curl -s -m 10 "$base/" >/dev/null
status=$?
[ $status = 7 ] && pass "the console's port is closed with the wall" || fail "after the wall: curl on its console says $status, not 7"
[ -z "$(ls -A "$work/tmp")" ] && pass "the desk's folder for pictures is gone" || fail "left in TMPDIR: $(ls -A "$work/tmp")"
ours ".*$(dirname "$single")/tilewall-import" >/dev/null && fail "an importer is left: $(ours ".*$(dirname "$single")/tilewall-import" | xargs ps -o args= -p)"
grep -E "ERROR: (Address|Leak)Sanitizer|runtime error:" "$work/err" && fail "the sanitizers found faults (above)"
# What the requests did is said in the answers alone.
[ "$(wc -l <"$work/err")" = 1 ] && [ "$(grep -cv '^Viewing angle [0-9]*\.[0-9]*$' "$work/out")" = 0 ] &&
    pass "the wall said nothing but its console's address and $(lines) angle lines" ||
    fail "the wall said on standard error: '$(tail -n +2 "$work/err" | head -c 300)'; on standard output: '$(grep -v '^Viewing angle' "$work/out" | head -c 300)'"


# --- a model's true shape ------------------------------------------------------------------
# A cube loaded from the console onto the cubes' wall (which has the square
# view) is square, as with --model, pixel for pixel; Home brings it back
# there. With --stretch, 1.5 times as wide, as the cubes' view has it.
shapes=$work/shapes
mkdir "$shapes"
write_cube "$shapes/cube.ply"
# More files than the list holds, beside it.
mkdir "$shapes/many"
(cd "$shapes/many" && seq -f '%05g.ply' 0 10000 | xargs touch)
timeout 60 env ${wall_preload:+LD_PRELOAD=$wall_preload} "$single" --model "$shapes/cube.ply" --spin 0 \
    --snapshot "$work/cube-model.png" >/dev/null 2>"$work/err" || fail "--model cube.ply --snapshot: status $?, '$(head -c 300 "$work/err")'"
for stretch in "" --stretch; do
    start env ${wall_preload:+LD_PRELOAD=$wall_preload} "$single" --console 0 --models "$shapes" --spin 0 $stretch
    console_cube tilewall
    read -r w h <<<"$cube_box"
    if [ -z "$stretch" ]; then
        url=$(sed -n 's/^tilewall: console at //p' "$work/err")
        base=${url%%/#*} auth=(-H "Authorization: Bearer ${url##*#token=}")
        ask GET /api/models "${auth[@]}" >/dev/null
        got=$(js "$work/b" '[len(d["models"]), d["models"][0]["name"], d["models"][-1]["name"], d["cut"]]')
        [ "$got" = '[10000, "cube.ply", "many/09998.ply", true]' ] &&
            pass "10,002 models: the first 10,000 listed, $got, the list cut" || fail "10,002 models: $got"
    fi
    if [ -z "$stretch" ]; then
        [ -n "$w" ] && [ $((w - h)) -ge -1 ] && [ $((w - h)) -le 1 ] &&
            compare -metric AE "$work/cube-model.png" "$work/cube.png" null: 2>/dev/null &&
            pass "a cube from the console on the cubes' wall: ${w}x$h pixels, the picture of --model cube.ply" ||
            fail "a cube from the console: ${w}x$h pixels, $(compare -metric AE "$work/cube-model.png" "$work/cube.png" null: 2>&1) pixels from --model's"
    else
        ratio=$(awk -v w="$w" -v h="$h" 'BEGIN {printf "%.3f", h ? w / h : 0}')
        awk -v r="$ratio" 'BEGIN {exit !((r - 1.5) ^ 2 < 0.0004)}' &&
            pass "--stretch --models: the cube from the console ${w}x$h pixels, $ratio times as wide as high" ||
            fail "--stretch --models: the cube ${w}x$h pixels, $ratio times as wide as high, not 1.5"
    fi
    what=${stretch:-"the wall's shape"}
    [ "$cube_home" = yes ] && pass "$what: turned and brought closer, then Home: the cube's first picture again" ||
        fail "$what: after Home the picture is not the cube's first"
    quit 1
done

# --- kept views ----------------------------------------------------------------------------
# The held wall under the fixed clock (pass n at n / 60 s), with --views in a
# folder of the test's, by each program: a view made from the console and
# kept in slot 3 under a name of letters beyond ASCII, in the answer, the
# list and the file at once; kept again without a name, the name stays; a
# Go to an empty slot, 409 and nothing changes; Home, then a Go to slot 3:
# a move, and after its second the state is the kept view to the bit. The
# single process restarted with the file lists the same views.
# open_views PROGRAM OPTIONS...: the held wall with its console, reached
# through $base and $auth.
open_views() {
    local program=$1
    shift
    if [ "$program" = tilewall ]; then
        start env ${wall_preload:+LD_PRELOAD=$wall_preload} TILEWALL_TEST_HOLD=0 "$single" --console 0 "$@"
    else
        start "$wall" -x TILEWALL_TEST_HOLD=0 -- --console 0 "$@"
    fi
    console_of "$program" || fail "$program: no console line within 30 s: $(head -c 300 "$work/err")"
}
# kept_of EXPRESSION: of the answer in $work/b; state_view and listed_view
# take the fields of a view that the state shows too, of the state and of
# the first view listed.
kept_of() { js "$work/b" "$1"; }
state_view='[d[k] for k in ("angle", "observer", "orientation", "position", "distance", "paused", "background")]'
listed_view='[d["views"][0]["view"][k] for k in ("angle", "observer", "orientation", "position", "distance", "paused", "background")]'
views_of() {
    local program=$1 views=$work/kept/$1-views.json
    open_views "$program" --views "$views"
    held
    ask GET /api/views "${auth[@]}" >/dev/null
    [ "$(cat "$work/b")" = '{"views":[]}' ] || fail "$program: the views at start: $(cat "$work/b")"
    ask POST /api/view "${auth[@]}" --data-binary '{"angle": 61, "observer": 1.5, "turn": [40, 25], "closer": 2, "background": "#102030"}' >/dev/null
    kept=$(kept_of "$state_view")
    status=$(ask POST /api/views "${auth[@]}" --data-binary '{"slot": 3, "name": "Vorderansicht — ä"}')
    answer=$(cat "$work/b")
    ask GET /api/views "${auth[@]}" >/dev/null
    listed=$(cat "$work/b")
    [ "$status" = 200 ] && [ "$answer" = "$listed" ] &&
        [ "$(kept_of '[[v["slot"], v["name"]] for v in d["views"]]')" = '[[3, "Vorderansicht \u2014 \u00e4"]]' ] &&
        [ "$(kept_of "$listed_view")" = "$kept" ] &&
        python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])) != json.loads(sys.argv[2]))' "$views" "$listed" &&
        pass "$program: POST /api/views keeps the view in slot 3 with its name: the answer, GET /api/views and the file hold it" ||
        fail "$program: POST /api/views: $status $answer; GET: $listed; the state's view $kept; the file $(cat "$views")"
    ask POST /api/views "${auth[@]}" --data-binary '{"slot": 3}' >/dev/null
    [ "$(kept_of '[[v["slot"], v["name"]] for v in d["views"]]')" = '[[3, "Vorderansicht \u2014 \u00e4"]]' ] &&
        grep -q 'Vorderansicht — ä' "$views" && pass "$program: kept again without a name, the slot keeps its name" ||
        fail "$program: kept again without a name: $(cat "$work/b"); the file $(cat "$views")"
    before=$(view)
    bad=()
    status=$(ask POST /api/view "${auth[@]}" --data-binary '{"go": 2}')
    [ "$status" = 409 ] && [ "$(cat "$work/b")" = '{"error":"no view is kept in slot 2"}' ] || bad+=("go 2: $status $(cat "$work/b")")
    for body in '{"slot": 9}' '{"slot": 1, "name": "a\u001bb"}' '{"slot": 1, "view": {}}'; do
        status=$(ask POST /api/views "${auth[@]}" --data-binary "$body")
        [ "$status" = 400 ] && [[ $(js "$work/b" 'd["error"]') == '"'?*'"' ]] || bad+=("$body: $status $(cat "$work/b")")
    done
    status=$(ask GET /api/view "${auth[@]}")
    [ "$status" = 405 ] || bad+=("GET /api/view: $status")
    ask GET /api/views "${auth[@]}" >/dev/null
    still_listed=$(cat "$work/b")
    [ ${#bad[@]} = 0 ] && [ "$(view)" = "$before" ] && [ "$still_listed" = "$listed" ] &&
        pass "$program: a Go to an empty slot: 409; wrong views to keep: 400; the state and the views as they were" ||
        fail "$program: ${bad[*]}; the state $(view), was $before; the views $still_listed"
    ask POST /api/view "${auth[@]}" --data-binary '{"reset": true}' >/dev/null
    home=$(kept_of "$state_view")
    held
    status=$(ask POST /api/view "${auth[@]}" --data-binary '{"go": 3}')
    moving=$(js "$work/b" 'd["moving"]')
    went=$(js "$work/b" 'd["pass"]')
    held
    ask GET /api/state "${auth[@]}" >/dev/null
    [ "$home" != "$kept" ] && [ "$status" = 200 ] && [ "$moving" = true ] && [ "$(kept_of "$state_view")" = "$kept" ] &&
        [ "$(js "$work/b" 'd["moving"]')" = false ] && [ $(($(js "$work/b" 'd["pass"]') - went)) -ge 60 ] &&
        pass "$program: Home, then {\"go\": 3}: moving, and after the move's second ($(($(js "$work/b" 'd["pass"]') - went)) passes) the kept view" ||
        fail "$program: from $home, go 3: $status, moving $moving at pass $went; then $(cat "$work/b"), not $kept"
    [ -z "$(wall_err | grep -v 'console at')" ] || fail "$program said: $(wall_err | grep -v 'console at' | head -c 300)"
    quit 1
    if [ "$program" = tilewall ]; then
        open_views tilewall --views "$views"
        ask GET /api/views "${auth[@]}" >/dev/null
        [ "$(cat "$work/b")" = "$listed" ] && pass "restarted with the file: the same views and names" ||
            fail "restarted with the file: $(cat "$work/b"), not $listed"
        quit 1
    fi
}
mkdir "$work/kept"
views_of tilewall
if [ -n "$cluster" ]; then
    cluster_environment "$cluster" ""
    views_of tilewall_cluster
    none_left "$cluster"
fi

finish
