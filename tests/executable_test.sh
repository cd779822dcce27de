#!/usr/bin/env bash
# The real executable on the X display named by DISPLAY, seen from outside:
# its six windows found by title, their geometry, the picture on the screen,
# and the GL calls it makes, recorded with apitrace.
#
# usage: executable_test.sh PATH-TO-TILEWALL
set -uo pipefail

exe=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d -t tilewall-exe.XXXXXX)
pid=
failures=0

cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

pass() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# poll SECONDS COMMAND...: retries COMMAND every 0.1 s until it succeeds.
poll() {
    local limit=$(($1 * 10))
    shift
    for ((i = 0; i < limit; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

window() { xdotool search --name "^VEQ - Janela $1\$" 2>/dev/null | head -n 1; }
six_windows() { [ "$(xdotool search --name '^VEQ - Janela [1-6]$' 2>/dev/null | wc -l)" -eq 6 ]; }

# start COMMAND...: runs the wall in the background, waits for its six windows.
start() {
    "$@" >"$work/out" 2>"$work/err" &
    pid=$!
    if ! poll 60 six_windows; then
        fail "six windows titled 'VEQ - Janela 1'..'6' within 60 s"
        cat "$work/err"
        exit 1
    fi
}

# stop: ends the wall as a user would and waits for it.
stop() {
    kill -TERM "$pid" 2>/dev/null
    poll 30 bash -c "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
}

shot() { import -window root -crop 750x500+0+100 +repage "$1"; }

# Number of pixels of the 250x250 tile N of a wall shot that are not white.
cube_pixels() {
    local n=$1 x=$((250 * (($1 - 1) % 3))) y=$((250 * (1 - ($1 - 1) / 3)))
    convert "$2" -crop "250x250+$x+$y" +repage -fill black +opaque white -fill white -opaque white \
        -negate -format '%[fx:int(mean*w*h+0.5)]' info:
}

differs() { shot "$work/later.png" && ! compare -metric AE "$work/first.png" "$work/later.png" null: 2>/dev/null; }

# --- Windows, picture, output -----------------------------------------------
start "$exe"

for n in 1 2 3 4 5 6; do
    want_x=$((250 * ((n - 1) % 3))) want_y=$((100 + 250 * (1 - (n - 1) / 3)))
    eval "$(xdotool getwindowgeometry --shell "$(window $n)")"
    got="$X,$Y ${WIDTH}x$HEIGHT"
    want="$want_x,$want_y 250x250"
    [ "$got" = "$want" ] && pass "tile $n at $got" || fail "tile $n at $got, expected $want"
done
order=$(for n in 1 2 3 4 5 6; do window $n; done | tr '\n' ' ')
sorted=$(for n in 1 2 3 4 5 6; do window $n; done | sort -n | tr '\n' ' ')
[ "$order" = "$sorted" ] && pass "windows created in tile order" || fail "creation order: $order"

shot "$work/first.png"
for n in 1 3 4 6; do
    c=$(cube_pixels $n "$work/first.png")
    [ "$c" -eq 0 ] && pass "tile $n shows only the white background" || fail "tile $n has $c non-white pixels"
done
for n in 2 5; do
    c=$(cube_pixels $n "$work/first.png")
    [ "$c" -gt 500 ] && pass "tile $n shows the cubes ($c pixels)" || fail "tile $n has only $c cube pixels"
done
poll 30 differs && pass "the picture keeps changing with no input" || fail "the picture did not change in 30 s"

stop
[ ! -s "$work/out" ] && pass "nothing printed on standard output" || fail "printed: $(head -c 200 "$work/out")"

# --- GL calls, recorded -----------------------------------------------------
start apitrace trace --output "$work/wall.trace" "$exe"
shot "$work/first.png"
poll 60 differs || fail "the traced wall did not animate"
stop
apitrace dump --color=never "$work/wall.trace" >"$work/dump" 2>/dev/null
strip() { sed -E 's/^[0-9]+ //; s/0x[0-9a-f]+/ADDR/g'; }

# The first frame drawn, from its clear to its swap, call by call.
awk '/ glClear\(/ {p = 1} p {print} / glXSwapBuffers\(/ {if (p) exit}' "$work/dump" | strip |
    grep -v '^glXSwapBuffers' >"$work/frame"
if diff -u "$here/first_frame.calls" "$work/frame" >"$work/frame.diff"; then
    pass "first frame makes the expected $(wc -l <"$work/frame") calls in order"
else
    fail "first frame differs from first_frame.calls:"
    head -n 40 "$work/frame.diff"
fi

# Every projection loaded while running is one of the six tiles at 90 degrees.
grep -o 'glFrustum(.*' "$work/dump" | sort -u >"$work/frustums"
if diff -u <(sort "$here/start_frustums.calls") "$work/frustums" >"$work/frustum.diff"; then
    pass "only the six tile frustums were loaded, $(grep -c ' glFrustum(' "$work/dump") times"
else
    fail "frustums differ from start_frustums.calls:"
    cat "$work/frustum.diff"
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
