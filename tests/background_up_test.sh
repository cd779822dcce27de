#!/usr/bin/env bash
# The background and a model's up, seen from outside, in both programs.
# --background's values: each the corner of the wall's picture, the frames
# between the screens black; wrong values of --background and --up (and
# --up without a model): status 2, the message, no picture. A pyramid
# standing along +z, made here: with each --up its picture's box of model
# pixels (wide for y and -y, tall for the others, the apex up for z and down
# for -z, the framed model inside the picture), and on its turntable it turns
# about the wall's vertical, standing. The six processes' pictures are the
# single process's, pixel for pixel. Through the console: "background" in
# /api/view and /api/state, "up" in /api/model (the command line's without
# it), wrong ones 400; each window
# sets its clear colour at start and again only when it changes (the frame
# log), in both programs, whose console pictures are the same.
#
# usage: background_up_test.sh TILEWALL TILEWALL_CLUSTER FRAME_LOG   (under scripts/with-xvfb)
set -uo pipefail

single=$1
cluster=$2
frame_log=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
cluster_environment "$cluster" "$frame_log"

# pixel IMAGE X Y: its colour there, as rrggbb.
pixel() { convert "$1" -alpha off -format "%[hex:p{$2,$3}]" info: | tr 'A-F' 'a-f' | cut -c 1-6; }
# box IMAGE BACKGROUND: "W H X Y", the box of the pixels that are neither
# the background nor black (a frame between the screens).
box() { convert "$1" -alpha off -fill black -opaque "#$2" -format '%@' info: | tr 'x+' '  '; }
# row_width IMAGE BACKGROUND Y: how wide the model is in row Y.
row_width() {
    convert "$1" -alpha off -crop "750x1+0+$3" +repage -fill black -opaque "#$2" txt:- |
        awk -F'[,:]' '/^[0-9]/ && !/#000000/ {if (first == "") first = $1; last = $1} END {print last - first + 1}'
}

# A pyramid along +z: its base 2 across x and 1 across y at z = 0, its apex
# at (0, 0, 4). Lying as the file has it, the wall sees it from its apex.
cat >"$work/pyramid.obj" <<'EOF'
v -1 -0.5 0
v 1 -0.5 0
v 1 0.5 0
v -1 0.5 0
v 0 0 4
f 1 3 2
f 1 4 3
f 1 2 5
f 2 3 5
f 3 4 5
f 4 1 5
EOF
pyramid=$work/pyramid.obj

# --- --background's values, the frames black ---------------------------------
for value in black:000000 white:ffffff grey:808080 204060:204060 '#A0b0C0:a0b0c0'; do
    colour=${value##*:} given=${value%:*}
    "$single" --background "$given" --bezel 10x10 --snapshot "$work/cubes.png" 2>"$work/err"
    status=$?
    # The picture is 770x510: tile 4's top-left corner, the frame right of it.
    corner=$(pixel "$work/cubes.png" 0 0) frame=$(pixel "$work/cubes.png" 255 100)
    [ $status = 0 ] && [ "$corner" = "$colour" ] && [ "$frame" = 000000 ] &&
        pass "--background $given: the corner $corner, the frames between the screens $frame" ||
        fail "--background $given: status $status, the corner $corner, a frame $frame; '$(head -c 300 "$work/err")'"
done

# --- wrong values: status 2 before any window, no picture ------------------
while IFS='|' read -r said words; do
    [ -z "$said" ] && continue
    read -ra words <<<"${words//PYRAMID/$pyramid}"
    for program in tilewall tilewall_cluster; do
        rm -f "$work/never.png"
        if [ $program = tilewall ]; then
            timeout 60 "$single" "${words[@]}" --snapshot "$work/never.png" >/dev/null 2>"$work/said.err"
        else
            timeout 120 "$wall" -- "${words[@]}" --snapshot "$work/never.png" </dev/null >/dev/null 2>"$work/said.err"
        fi
        status=$?
        [ $status = 2 ] && [ "$(head -n 1 "$work/said.err")" = "$program: $said" ] && [ ! -e "$work/never.png" ] &&
            pass "$program ${words[*]}: status 2, '$(head -n 1 "$work/said.err")', no picture" ||
            fail "$program ${words[*]}: status $status, '$(head -c 300 "$work/said.err")'"
    done
done <<'EOF'
--background takes a colour: RRGGBB or #RRGGBB in hexadecimal (such as 202020), black, white or grey, not "gray"|--background gray
--background takes a colour: RRGGBB or #RRGGBB in hexadecimal (such as 202020), black, white or grey, not "12345"|--background 12345
--background takes a colour: RRGGBB or #RRGGBB in hexadecimal (such as 202020), black, white or grey, not "0x123456"|--background 0x123456 --model PYRAMID
--up takes the model's axis that points up: y, -y, z, -z, x or -x, not "Z"|--model PYRAMID --up Z
--up takes the model's axis that points up: y, -y, z, -z, x or -x, not "+z"|--up +z --model PYRAMID
--up stands a model up: give it with --model FILE (or --models DIR)|--up z
EOF
none_left

# --- each --up: the picture's box of model pixels ------------------------------
# tall: higher than 1.5 times its width; wide: the other way.
declare -A width height top
for row in y:wide -y:wide z:tall -z:tall x:tall -x:tall; do
    up=${row%%:*} shape=${row#*:}
    "$single" --model "$pyramid" --up "$up" --spin 0 --background 204060 --snapshot "$work/up$up.png" 2>"$work/err"
    status=$?
    read -r w h x y <<<"$(box "$work/up$up.png" 204060)"
    width[$up]=$w height[$up]=$h top[$up]=$y
    inside=$([ "$x" -gt 0 ] && [ "$y" -gt 0 ] && [ $((x + w)) -lt 750 ] && [ $((y + h)) -lt 500 ] && echo yes)
    if [ $shape = tall ]; then
        awk -v w="$w" -v h="$h" 'BEGIN {exit !(h > 1.5 * w)}'
    else
        awk -v w="$w" -v h="$h" 'BEGIN {exit !(w > 1.5 * h)}'
    fi && [ $status = 0 ] && [ "$inside" = yes ] &&
        pass "--up $up: the model ${w}x$h at $x,$y, $shape, inside the picture" ||
        fail "--up $up: status $status, the model ${w}x$h at $x,$y, not $shape inside 750x500; '$(head -c 300 "$work/err")'"
done
# Standing on +x, the base's 1 across y is what the wall sees across: half
# of what it sees standing on +z.
awk -v x="${width[x]}" -v z="${width[z]}" 'BEGIN {exit !(x < 0.75 * z)}' &&
    pass "--up x: ${width[x]} pixels wide, --up z: ${width[z]}: each its own axis up" ||
    fail "--up x: ${width[x]} pixels wide, --up z: ${width[z]}"
# The apex up with z, down with -z: the rows a tenth of the way in from the top and from the bottom.
for up in z -z; do
    upper=$(row_width "$work/up$up.png" 204060 $((top[$up] + height[$up] / 10)))
    lower=$(row_width "$work/up$up.png" 204060 $((top[$up] + height[$up] * 9 / 10)))
    if [ $up = z ]; then
        [ "$upper" -lt "$lower" ]
    else
        [ "$upper" -gt "$lower" ]
    fi && pass "--up $up: $upper pixels wide near the top, $lower near the bottom" ||
        fail "--up $up: $upper pixels wide near the top, $lower near the bottom: the apex the wrong way"
done

# The turntable, a quarter turn on (90 degrees a second, pass 60): about
# the wall's vertical, so the pyramid stands and shows its narrow side.
"$single" --model "$pyramid" --up z --spin 90 --snapshot-pass 60 --background 204060 \
    --snapshot "$work/turned.png" 2>"$work/err"
read -r w h x y <<<"$(box "$work/turned.png" 204060)"
awk -v w="$w" -v h="$h" -v w0="${width[z]}" 'BEGIN {exit !(h > 1.5 * w && w < 0.75 * w0)}' &&
    pass "--up z on its turntable, a quarter turn on: ${w}x$h, standing, narrower than at the start (${width[z]})" ||
    fail "--up z on its turntable, a quarter turn on: ${w}x$h (at the start ${width[z]}x${height[z]}); '$(head -c 300 "$work/err")'"

# --- the six processes: the single process's picture ---------------------------
options=(--model "$pyramid" --up z --spin 30 --snapshot-pass 20 --background 204060 --bezel 10x10)
"$single" "${options[@]}" --snapshot "$work/single.png" 2>/dev/null
timeout 120 "$wall" -- "${options[@]}" --snapshot "$work/cluster.png" </dev/null >/dev/null 2>"$work/err"
status=$?
read -r w h x y <<<"$(box "$work/cluster.png" 204060)"
[ $status = 0 ] && same "$work/single.png" "$work/cluster.png" && [ "$(pixel "$work/cluster.png" 0 0)" = 204060 ] &&
    [ "$(pixel "$work/cluster.png" 255 100)" = 000000 ] && [ "$h" -gt "$((3 * w / 2))" ] &&
    pass "six processes, --up z --background 204060 --bezel 10x10: the single process's picture, pixel for pixel (the model ${w}x$h)" ||
    fail "six processes: status $status, $(differing "$work/single.png" "$work/cluster.png") pixels differ; '$(head -c 300 "$work/err")'"
none_left

# --- the console -------------------------------------------------------------
models=$work/models
mkdir -p "$models" "$work/frames"
cp "$pyramid" "$models/pyramid.obj"
cp "$pyramid" "$models/again.obj"
# ask METHOD PATH [CURL-ARGS...]: the answer's status; its body in $work/b.
ask() {
    local method=$1 path=$2
    shift 2
    curl -s -m 60 -X "$method" -o "$work/b" -w '%{http_code}' "${auth[@]}" "$@" "$base$path"
}
js() { python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' "$@"; }
state_is() { ask GET /api/state >/dev/null && [ "$(js "$work/b" "$1")" = "$2" ]; }
# clears LOG: the clear colours the frame log saw set, one a line.
clears() { grep '^clear colour' "$1" | cut -d ' ' -f 3-; }
swapped() { [ "$(grep -c '^swap end' "$1")" -ge "$2" ]; }
after=(-x FRAME_LOG="$work/frames" -x LD_PRELOAD="$preload")

# console PROGRAM LOGS...: the wall started with its console and --up x,
# from a grey background to 101010, a pyramid loaded with z up, then one
# with the command line's; LOGS are its processes' frame logs. The first
# picture left in $work/PROGRAM.png.
console() {
    local program=$1
    shift
    local logs=("$@")
    base=${url%%/#*}
    auth=(-H "Authorization: Bearer ${url##*#token=}")
    poll 30 state_is 'd["background"]' '#808080' && pass "$program: /api/state: background #808080, as --background grey" ||
        fail "$program: /api/state '$(head -c 300 "$work/b")'"
    local wrong
    for wrong in '"gray"' '"#1010"' 1052688 '"10101010"'; do
        status=$(ask POST /api/view --data-binary "{\"background\": $wrong}")
        [ "$status" = 400 ] && [[ $(js "$work/b" 'd["error"]') == "background: "* ]] && state_is 'd["background"]' '#808080' ||
            fail "$program: background $wrong: $status '$(head -c 200 "$work/b")'"
    done
    pass "$program: four wrong backgrounds, each 400 'background: ...', the state untouched"
    for wrong in '"Z"' '"up"' 1; do
        status=$(ask POST /api/model --data-binary "{\"name\": \"pyramid.obj\", \"up\": $wrong}")
        [ "$status" = 400 ] && [[ $(js "$work/b" 'd["error"]') == "up: "* ]] ||
            fail "$program: up $wrong: $status '$(head -c 200 "$work/b")'"
    done
    state_is 'd["model"]' None && pass "$program: three wrong ups, each 400 'up: ...', no model loaded" ||
        fail "$program: a model after wrong ups: $(head -c 200 "$work/b")"
    # A few passes at the start's colour, then 101010 once in every window.
    local log
    for log in "${logs[@]}"; do poll 30 swapped "$log" 20; done
    status=$(ask POST /api/view --data-binary '{"background": "#101010"}')
    [ "$status" = 200 ] && [ "$(js "$work/b" 'd["background"]')" = '#101010' ] &&
        pass "$program: POST /api/view background #101010: 200, the state says #101010" ||
        fail "$program: POST /api/view background: $status '$(head -c 200 "$work/b")'"
    status=$(ask POST /api/model --data-binary '{"name": "pyramid.obj", "up": "z"}')
    [ "$status" = 202 ] && poll 60 state_is 'd["model"]' pyramid.obj || fail "$program: the pyramid's load: $status"
    sleep 0.5
    [ "$(ask GET /api/snapshot.png)" = 200 ] && cp "$work/b" "$work/$program.png"
    # (Taller than wide: lying, the pyramid is twice as wide as high.)
    read -r w h x y <<<"$(box "$work/$program.png" 101010)"
    [ "$(pixel "$work/$program.png" 0 0)" = 101010 ] && [ "$h" -gt "$w" ] &&
        pass "$program: the console's picture: the corner 101010, the pyramid loaded with up z standing, ${w}x$h" ||
        fail "$program: the console's picture: corner $(pixel "$work/$program.png" 0 0), the model ${w}x$h"
    # A load that names no up takes the command line's, --up x: half as wide.
    local z_width=$w
    status=$(ask POST /api/model --data-binary '{"name": "again.obj"}')
    [ "$status" = 202 ] && poll 60 state_is 'd["model"]' again.obj || fail "$program: again.obj's load: $status"
    sleep 0.5
    [ "$(ask GET /api/snapshot.png)" = 200 ] && cp "$work/b" "$work/$program-x.png"
    read -r w h x y <<<"$(box "$work/$program-x.png" 101010)"
    [ "$h" -gt "$w" ] && [ $((4 * w)) -lt $((3 * z_width)) ] &&
        pass "$program: a load without up: the command line's --up x, ${w}x$h (with z: ${z_width} wide)" ||
        fail "$program: a load without up: the model ${w}x$h, with z ${z_width} wide"
    local counts=() right=yes n
    for log in "${logs[@]}"; do
        n=$(grep -c '^swap end' "$log")
        poll 30 swapped "$log" $((n + 20))
        counts+=("$(clears "$log" | sort | uniq -c | xargs)")
    done
    local windows=$((tiles / ${#logs[@]}))
    # (0x10 / 255 and 0x80 / 255 in single precision.)
    local want="$windows 0.0627451017 0.0627451017 0.0627451017 0 $windows 0.501960814 0.501960814 0.501960814 0"
    for n in "${counts[@]}"; do [ "$n" = "$want" ] || right=no; done
    [ $right = yes ] && [ "$(clears "${logs[0]}" | tail -n 1)" = "0.0627451017 0.0627451017 0.0627451017 0" ] &&
        pass "$program: every window set its clear colour once at start and once when it changed, in $(grep -c '^swap end' "${logs[0]}") swaps" ||
        fail "$program: the clear colours set: ${counts[*]}"
}

start env FRAME_LOG="$work/frames" LD_PRELOAD="$preload" \
    "$single" --console 0 --models "$models" --spin 0 --background grey --up x
url=$(sed -n 's/^tilewall: console at //p' "$work/err")
console tilewall "$work/frames/rank-x"
kill "$pid"
wait "$pid"
pid=
rm -f "$work/frames"/*
start "$wall" "${after[@]}" -- --console 0 --models "$models" --spin 0 --background grey --up x
poll 30 grep -q 'console at' "$work/err"
url=$(sed -n 's/^tilewall_cluster: console at //p' "$work/err")
console tilewall_cluster "$work"/frames/rank-{0..5}
kill "$pid"
wait "$pid"
pid=
none_left
same "$work/tilewall.png" "$work/tilewall_cluster.png" &&
    pass "the console's pictures of both programs are the same, pixel for pixel" ||
    fail "the console's pictures differ in $(differing "$work/tilewall.png" "$work/tilewall_cluster.png") pixels"

finish
