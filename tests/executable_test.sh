#!/usr/bin/env bash
# The real executable on the X display named by DISPLAY, seen from outside:
# its six windows found by title, their geometry, the picture on the screen,
# keys typed into its windows, and the GL calls it makes, recorded with
# apitrace.
#
# usage: executable_test.sh PATH-TO-TILEWALL PATH-TO-PRINT_FRUSTUMS
set -uo pipefail

exe=$1
print_frustums=$2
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

# press N KEY...: types the keys, as a user would, into tile N's window.
press() {
    local w
    w=$(window "$1")
    shift
    xdotool windowfocus --sync "$w" && xdotool key "$@"
}

lines() { wc -l <"$work/out"; }
has_lines() { [ "$(lines)" -ge "$1" ]; }
geometry() {
    eval "$(xdotool getwindowgeometry --shell "$(window "$1")")"
    echo "$X,$Y ${WIDTH}x$HEIGHT"
}
tile_geometry() { echo "$((250 * (($1 - 1) % 3))),$((100 + 250 * (1 - ($1 - 1) / 3))) 250x250"; }
at_geometry() { [ "$(geometry "$1")" = "$2" ]; }
ended() { ! kill -0 "$pid" 2>/dev/null; }

# quit: Escape in tile N; expects the wall to end with status 0.
quit() {
    press "$1" Escape
    if poll 30 ended; then
        wait "$pid"
        local status=$?
        [ "$status" -eq 0 ] && pass "Escape ends the wall with status 0" || fail "Escape: exit status $status"
    else
        fail "the wall still runs 30 s after Escape"
        kill -KILL "$pid"
    fi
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
    got=$(geometry $n) want=$(tile_geometry $n)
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
[ ! -s "$work/out" ] && pass "nothing printed at start-up" || fail "printed at start-up: $(head -c 200 "$work/out")"

# --- Keys --------------------------------------------------------------------
# Standard output is a file: each line must be there as soon as its key is.
for n in 1 2 3 4 5 6; do
    press $n a
    want="Viewing angle $((90 + 2 * n)).000000"
    if poll 30 has_lines $n && [ "$(tail -n 1 "$work/out")" = "$want" ]; then
        pass "a in tile $n printed '$want' at once"
    else
        fail "a in tile $n: output is now '$(tail -n 1 "$work/out")' ($(lines) lines)"
    fi
done
press 3 x A
poll 30 has_lines 8 && [ "$(tail -n 2 "$work/out" | sort -u)" = "Viewing angle 102.000000" ] &&
    pass "x and A print the unchanged angle" || fail "x, A: $(tail -n 2 "$work/out" | tr '\n' '|')"

screen=$(xdotool getdisplaygeometry | tr ' ' x)
press 2 Up
if poll 30 bash -c "xdotool getwindowgeometry '$(window 2)' | grep -q 'Geometry: $screen'"; then
    pass "Up makes tile 2 as large as the screen ($screen, at $(geometry 2 | cut -d' ' -f1))"
else
    fail "Up: tile 2 is at $(geometry 2), the screen is $screen"
fi
for n in 1 3 4 5 6; do
    at_geometry $n "$(tile_geometry $n)" || fail "Up in tile 2 moved tile $n to $(geometry $n)"
done
press 2 Down
poll 30 at_geometry 2 "$(tile_geometry 2)" && pass "Down puts tile 2 back at $(tile_geometry 2)" ||
    fail "Down: tile 2 is at $(geometry 2)"
press 4 Left Right F1 F12 Home End Page_Up Insert Down
[ "$(lines)" -eq 8 ] && pass "special keys print nothing" || fail "special keys printed: $(tail -n 1 "$work/out")"

quit 5
[ "$(lines)" -eq 8 ] && pass "Escape prints nothing" || fail "$(lines) lines after Escape, expected 8"

# --- GL calls, recorded -----------------------------------------------------
start apitrace trace --output "$work/wall.trace" "$exe"
shot "$work/first.png"
poll 60 differs || fail "the traced wall did not animate"
ids=()
for n in 1 2 3 4 5 6; do
    ids+=("$(window $n)")
    press $n s
done
poll 30 has_lines 6 || fail "the traced wall printed $(lines) lines for 6 keys"
shot "$work/first.png"
poll 60 differs || fail "the traced wall stopped after the keys"
quit 1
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

# The start view's six frustums, as worked out by hand, are what the wall loads.
"$print_frustums" 90 | diff -u "$here/start_frustums.calls" - && pass "start frustums as worked out by hand" ||
    fail "print_frustums 90 differs from start_frustums.calls"
grep -o 'glFrustum(.*' "$work/dump" | sort -u >"$work/frustums"
if diff -u <("$print_frustums" 90 88 86 84 82 80 78 | sort -u) "$work/frustums" >"$work/frustum.diff"; then
    pass "only tile frustums were loaded, $(grep -c ' glFrustum(' "$work/dump") times"
else
    fail "frustums loaded differ from the tiles at 90 to 78 degrees:"
    head -n 20 "$work/frustum.diff"
fi

# After the keys, each window's last projection is its own tile at 78 degrees.
awk '/glXMakeContextCurrent/ {match($0, /draw = [0-9]+/); draw = substr($0, RSTART + 7, RLENGTH - 7)}
     / glFrustum\(/ {sub(/^[0-9]+ /, ""); last[draw] = $0}
     END {for (d in last) print d, last[d]}' "$work/dump" >"$work/last"
mapfile -t want < <("$print_frustums" 78)
for n in 1 2 3 4 5 6; do
    got=$(grep "^${ids[n - 1]} " "$work/last" | cut -d' ' -f2-)
    [ "$got" = "${want[n - 1]}" ] && pass "tile $n ends with its own tile at 78 degrees" ||
        fail "tile $n ends with '$got'"
done

echo "$failures failed"
[ "$failures" -eq 0 ]
