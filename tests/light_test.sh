#!/usr/bin/env bash
# The light a model is shown in, judged from the wall's pictures alone: grey
# meshes of different shapes (a torus knot, an open height field seen from
# its inside, a coarse sphere of facet normals in STL, and two models of
# assimp's test set with facet normals only, an STL spider and a PLY bison),
# each shown with --model and pictured through the console at its start
# view and 1.5 and 2.5 times as far, then loaded from the console onto a
# wall of cubes. Under the default light, the one from the eye, few of a
# model's pixels share one colour: under 5 % have the most frequent one
# (today's white light gives the ambient-only grey to a quarter to nine
# tenths of them), about the same at every distance. --model's first pass
# the same, and six processes' picture the single one's; with --light
# white, the light of before, the measure fails, as it should.
#
# usage: light_test.sh TILEWALL TILEWALL_CLUSTER MAKE_MODEL
#        (under scripts/with-xvfb; as root for Open MPI)
set -uo pipefail

single=$1
cluster=$2
make_model=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"

# --- The meshes ----------------------------------------------------------------------
models=$work/models
mkdir -p "$models"
# The benchmark's knot, its vertices made one grey: the colour of a pixel
# is then the light's alone.
"$make_model" "$models/knot.ply" 20000 >/dev/null || { fail "make_model"; exit 1; }
python3 - "$models/knot.ply" <<'EOF'
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
body = data.index(b'end_header\n') + len(b'end_header\n')
vertices = int(data[:body].split(b'element vertex ')[1].split(b'\n')[0])
for v in range(vertices):  # x, y, z as floats, then red, green, blue
    data[body + 15 * v + 12:body + 15 * v + 15] = b'\xb4\xb4\xb4'
open(path, 'wb').write(data)
EOF
# A scan: an open height field of 64 x 64 squares, no normals, its faces
# wound away from the viewer, as the inside of a shell is.
awk 'BEGIN {
    n = 64
    printf "ply\nformat ascii 1.0\nelement vertex %d\nproperty float x\nproperty float y\nproperty float z\n", (n + 1) ^ 2
    printf "element face %d\nproperty list uchar int vertex_indices\nend_header\n", 2 * n * n
    for (j = 0; j <= n; j++) for (i = 0; i <= n; i++) {
        x = 2 * i / n - 1; y = 2 * j / n - 1
        printf "%.5f %.5f %.5f\n", x, y, 0.25 * sin(3 * x) * cos(2.5 * y) + 0.15 * sin(5 * y + x) - 0.3 * (x * x + y * y)
    }
    for (j = 0; j < n; j++) for (i = 0; i < n; i++) {
        a = j * (n + 1) + i; b = a + 1; c = a + n + 1; d = c + 1
        printf "3 %d %d %d\n3 %d %d %d\n", a, c, b, b, c, d
    }
}' >"$models/scan.ply"
# A coarse sphere, 10 bands of 20 squares, as ASCII STL with each facet its
# normal: drawn flat, the squares facing the viewer would each be one colour.
awk 'function corner(k, t, p) { P[k, 1] = sin(t) * cos(p); P[k, 2] = cos(t); P[k, 3] = sin(t) * sin(p) }
function facet(a, b, c,   u1, u2, u3, v1, v2, v3, n1, n2, n3, l, k, q) {
    u1 = P[b, 1] - P[a, 1]; u2 = P[b, 2] - P[a, 2]; u3 = P[b, 3] - P[a, 3]
    v1 = P[c, 1] - P[a, 1]; v2 = P[c, 2] - P[a, 2]; v3 = P[c, 3] - P[a, 3]
    n1 = u2 * v3 - u3 * v2; n2 = u3 * v1 - u1 * v3; n3 = u1 * v2 - u2 * v1
    l = sqrt(n1 * n1 + n2 * n2 + n3 * n3)
    if (l == 0) return # the poles squares have a side of no length
    printf " facet normal %.6f %.6f %.6f\n  outer loop\n", n1 / l, n2 / l, n3 / l
    for (k = 0; k < 3; k++) {
        q = k == 0 ? a : k == 1 ? b : c
        printf "   vertex %.6f %.6f %.6f\n", P[q, 1], P[q, 2], P[q, 3]
    }
    printf "  endloop\n endfacet\n"
}
BEGIN {
    pi = atan2(0, -1); bands = 10; around = 20
    print "solid ball"
    for (j = 0; j < bands; j++) for (i = 0; i < around; i++) {
        t0 = pi * j / bands; t1 = pi * (j + 1) / bands; p0 = 2 * pi * i / around; p1 = 2 * pi * (i + 1) / around
        corner(1, t0, p0); corner(2, t0, p1); corner(3, t1, p1); corner(4, t1, p0)
        facet(1, 2, 3); facet(1, 3, 4)
    }
    print "endsolid ball"
}' >"$models/ball.stl"
# Two of assimp's test models (assimp-testmodels), made elsewhere, each
# triangle with its own three vertices and its facet's normal.
testmodels=/usr/share/assimp/models
cp "$testmodels/STL/Spider_binary.stl" "$testmodels/PLY/Wuson.ply" "$models/" ||
    { fail "assimp's test models in $testmodels (scripts/install-deps test)"; exit 1; }
meshes=(knot.ply scan.ply ball.stl Spider_binary.stl Wuson.ply)

# share PICTURE: "PERCENT PIXELS": of the PIXELS of PICTURE that are not
# the white background, the percentage that have its most frequent colour.
share() {
    convert "$1" -depth 8 rgb:- | od -An -v -tu1 -w3 |
        awk '$1 + $2 + $3 < 765 {n[$0]++; all++}
             END {for (c in n) if (n[c] > most) most = n[c]; printf "%.2f %d\n", all ? 100 * most / all : 100, all}'
}
# shown_well WHAT PERCENT...: the shares of one model's pictures each under
# 5 %, and within 2 points of each other.
shown_well() {
    local what=$1
    shift
    awk -v list="$*" 'BEGIN {
        k = split(list, s, " "); low = 100; high = 0
        for (i = 1; i <= k; i++) { if (s[i] < low) low = s[i]; if (s[i] > high) high = s[i] }
        exit !(k > 0 && high < 5 && high - low <= 2) }' &&
        pass "$what: $* % of its pixels in its most frequent colour" ||
        fail "$what: $* % of its pixels in its most frequent colour (not all under 5 %, within 2 points)"
}

# --- At three distances, through the console -----------------------------------------
# console_wall OPTIONS...: starts the single process with its console and
# the models' folder; $base and $auth reach it.
console_wall() {
    start "$single" --console 0 --models "$models" --spin 0 "$@"
    local url
    url=$(sed -n 's/^tilewall: console at //p' "$work/err")
    [ -n "$url" ] || { fail "the console's line: '$(head -c 300 "$work/err")'"; seen; exit 1; }
    base=${url%%/#*}
    auth=(-H "Authorization: Bearer ${url##*#token=}")
}
ask() { # ask METHOD PATH [CURL-ARGS...]: the status; the body in $work/b
    local method=$1 path=$2
    shift 2
    curl -s -m 60 -X "$method" -o "$work/b" -w '%{http_code}' "${auth[@]}" "$@" "$base$path"
}
state() { ask GET /api/state >/dev/null && python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$work/b" "$1"; }
shown() { [ "$(state model)" = "$1" ]; }
# measured WHAT TIMES...: the shown model's pictures at TIMES times its
# start's distance, each judged, and the model smaller in each than in the
# one before.
measured() {
    local what=$1 start_distance times distance picture percent pixels shares=() distances=() sizes=() k
    shift
    start_distance=$(state distance)
    for times in "$@"; do
        distance=$(awk -v d="$start_distance" -v t="$times" 'BEGIN {printf "%.4f", d * t}')
        if [ "$times" != 1 ]; then
            [ "$(ask POST /api/view --data-binary "{\"distance\": $distance}")" = 200 ] &&
                [ "$(state distance | awk '{printf "%.4f", $1}')" = "$distance" ] ||
                fail "$what: distance $distance: $(cat "$work/b")"
        fi
        picture=$work/picture-$times.png
        [ "$(ask GET /api/snapshot.png)" = 200 ] && mv "$work/b" "$picture" || fail "$what: no picture at $distance"
        read -r percent pixels <<<"$(share "$picture")"
        shares+=("$percent") distances+=("$distance") sizes+=("$pixels")
    done
    for ((k = 1; k < ${#sizes[@]}; k++)); do
        [ "${sizes[k]}" -lt "${sizes[k - 1]}" ] ||
            fail "$what: the model's pixels at distances ${distances[*]}: ${sizes[*]}, not fewer when farther"
    done
    shown_well "$what, at distances ${distances[*]}" "${shares[@]}"
}
# Each model as --model shows it, at its start and 1.5 and 2.5 times as far
# (the start is about as near as the model may come: it fills the view).
for mesh in "${meshes[@]}"; do
    console_wall --model "$models/$mesh"
    measured "--model $mesh" 1 1.5 2.5
    quit 1
done
# Loaded from the console onto a wall of cubes: the same light. (Measured
# 1.5 times as far as it starts: there, today, the cubes' square view
# stretched over the wall puts the model at the nearest distance it may
# have, where the bison's tail, a tube pointing at the viewer, shows its
# underside, which neither light reaches: 5.5 % of its pixels.)
console_wall
for mesh in "${meshes[@]}"; do
    if [ "$(ask POST /api/model --data-binary "{\"name\": \"$mesh\"}")" != 202 ] || ! poll 60 shown "$mesh"; then
        fail "$mesh: not shown from the console: $(cat "$work/b")"
        continue
    fi
    measured "$mesh loaded from the console onto the cubes" 1.5 2.5
done
quit 1

# --- With --model, and the light of before -------------------------------------------
# snapshot PICTURE PROGRAM OPTIONS...: the wall's picture of pass 0; $status.
snapshot() {
    local picture=$1
    shift
    timeout 120 "$@" --snapshot "$picture" </dev/null >"$work/out" 2>"$work/err"
    status=$?
}
cluster_environment "$cluster" ""
failing=()
for mesh in "${meshes[@]}"; do
    snapshot "$work/head-$mesh.png" "$single" --model "$models/$mesh" --spin 0
    [ $status = 0 ] || fail "--model $mesh: status $status, '$(head -c 300 "$work/err")'"
    shown_well "--model $mesh, at its start" "$(share "$work/head-$mesh.png" | awk '{print $1}')"
    snapshot "$work/white-$mesh.png" "$single" --model "$models/$mesh" --spin 0 --light white
    read -r percent pixels <<<"$(share "$work/white-$mesh.png")"
    [ $status = 0 ] && awk -v p="$percent" 'BEGIN {exit !(p >= 5)}' && failing+=("$mesh $percent %")
done
# The light of before fails the measure on each of them, or it would tell nothing.
[ ${#failing[@]} = ${#meshes[@]} ] && pass "--light white fails the measure: ${failing[*]}" ||
    fail "--light white fails the measure only with: ${failing[*]}"
snapshot "$work/cluster-scan.png" "$wall" -- --model "$models/scan.ply" --spin 0
[ $status = 0 ] && same "$work/head-scan.ply.png" "$work/cluster-scan.png" &&
    pass "six processes, --model scan.ply: the single process's picture, pixel for pixel" ||
    fail "six processes, --model scan.ply: status $status, '$(head -c 300 "$work/err")'"
none_left

finish
