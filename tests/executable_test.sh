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
. "$here/wall_test_lib.sh"
# F12 among the keys saves the wall's picture in the working folder: this
# test's own, not the build's that the tests beside it share.
cd "$work" || exit 1

# Number of pixels of the 250x250 tile N of a wall shot that are not white.
cube_pixels() {
    local n=$1 x=$((250 * (($1 - 1) % 3))) y=$((250 * (1 - ($1 - 1) / 3)))
    convert "$2" -crop "250x250+$x+$y" +repage -fill black +opaque white -fill white -opaque white \
        -negate -format '%[fx:int(mean*w*h+0.5)]' info:
}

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
# No window manager here: the window must still cover the screen from its corner.
if poll 30 at_geometry 2 "0,0 $screen"; then
    pass "Up makes tile 2 fill the screen: $(geometry 2)"
else
    fail "Up: tile 2 is at $(geometry 2), the screen is $screen"
fi
[ "$(topmost_tile)" = 2 ] && pass "Up raises tile 2 above the tiles opened after it" ||
    fail "Up: tile $(topmost_tile) is on top, not tile 2"
press 2 Up # again: stays full screen
drawn_since
at_geometry 2 "0,0 $screen" && pass "a second Up keeps it full screen" || fail "second Up: $(geometry 2)"
for n in 1 3 4 5 6; do
    at_geometry $n "$(tile_geometry $n)" || fail "Up in tile 2 moved tile $n to $(geometry $n)"
done
press 2 Down
poll 30 at_geometry 2 "$(tile_geometry 2)" && pass "Down puts tile 2 back at $(tile_geometry 2)" ||
    fail "Down: tile 2 is at $(geometry 2)"
[ "$(topmost_tile)" = 2 ] && pass "Down leaves the stacking as it is" || fail "Down: tile $(topmost_tile) is on top"
# The keys are handled in order: once the line of the "z" after them is there,
# any line of theirs would be too.
press 4 Left Right F1 F12 Home End Page_Up Insert Down z
poll 30 has_lines 9
[ "$(lines)" -eq 9 ] && pass "special keys print nothing" || fail "$(lines) lines after the special keys and z"

quit 5
[ "$(lines)" -eq 9 ] && pass "Escape prints nothing" || fail "$(lines) lines after Escape, expected 9"

# --- The command line ------------------------------------------------------
# The toolkit's own words are left to it: the wall starts as usual.
start "$exe" -display "$DISPLAY" -sync -direct -gldebug
pass "starts with the toolkit's -display, -sync, -direct and -gldebug"
quit 3

# Words that are none of the wall's options nor the toolkit's: each said
# once, the nearest option named, status 2, and no picture written. The same
# with no display at all says that nothing was opened before.
said_once() { [ "$(grep -cF "$1" "$work/said.err")" -eq 1 ]; }
refused() {
    local lines=$1 text=$2
    shift 2
    rm -f "$work/typo.png"
    said 2 "$text" "$exe" "$@" --snapshot "$work/typo.png"
    [ "$(wc -l <"$work/said.err")" -eq "$lines" ] && [ ! -e "$work/typo.png" ] && [ ! -s "$work/said.out" ] &&
        pass "  $lines line(s), no picture, nothing on standard output" ||
        fail "  $* said '$(cat "$work/said.err")'; picture $(ls "$work/typo.png" 2>&1)"
    said 2 "$text" env -u DISPLAY "$exe" "$@"
}
refused 1 "tilewall: --modle is not an option of tilewall; did you mean --model?" --modle x.ply
refused 1 "tilewall: --zoomed is not an option of tilewall; see tilewall --help" --zoomed 2
refused 1 "tilewall: -grid is not an option of tilewall; did you mean --grid?" -grid 2x2
refused 1 "tilewall: --fullscreen is not an option of tilewall (it is one of tilewall_cluster's); see tilewall --help" \
    --fullscreen
refused 1 "tilewall: --modle is not an option of tilewall; did you mean --model?" --modle x.ply --spin 0 --help
# A bare word that is no toolkit option's value, most likely a model's file
# named without --model. The display's name after -display is the toolkit's.
refused 1 "tilewall: model.ply is not an option; did you mean --model model.ply?" model.ply -display "$DISPLAY" model.ply
refused 3 "tilewall: --fulscreen is not an option of tilewall; see tilewall --help" \
    --fulscreen --fulscreen=1 --fulscreen --tile-sise 9x9
said_once "tilewall: --fulscreen=1 is not an option of tilewall; see tilewall --help" &&
    said_once "tilewall: --tile-sise is not an option of tilewall; did you mean --tile-size?" &&
    pass "three words that are no option, each said once" || fail "three words: '$(cat "$work/said.err")'"

# --snapshot writes a PNG whatever the name says; a name that says otherwise
# is warned of, once. The same name in capitals is a PNG's.
said 0 "tilewall: warning: $work/wall.jpg: the picture is written as PNG" "$exe" --grid 1x1 --snapshot "$work/wall.jpg"
[ "$(grep -c 'warning' "$work/said.err")" -eq 1 ] && [ "$(head -c 8 "$work/wall.jpg" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] &&
    pass "  warned once, and wall.jpg is a PNG" || fail "  wall.jpg: '$(cat "$work/said.err")', $(file "$work/wall.jpg")"
said 0 "tilewall: the wall's picture is in $work/wall.PNG" "$exe" --grid 1x1 --snapshot "$work/wall.PNG"

# Standard output closed: the lines go nowhere, and the wall runs on.
"$exe" >&- 2>"$work/err" &
pid=$!
poll 60 all_windows || fail "with standard output closed: no six windows"
press 2 a
press 5 s a
drawn_since && pass "standard output closed: keys printed nowhere, the wall still draws" ||
    fail "standard output closed: the wall stopped drawing"
quit 4

# Standard output into a pipe whose reader has gone (tilewall | head -c 1):
# the write after the reader's end fails, said once, the lines stop there,
# and the wall goes on: a later key still changes the held picture, and
# Escape ends it with status 0.
mkfifo "$work/pipe"
head -c 1 <"$work/pipe" >"$work/head" &
reader=$!
TILEWALL_TEST_HOLD=1 "$exe" >"$work/pipe" 2>"$work/err" &
pid=$!
poll 60 all_windows || fail "into a pipe: no six windows"
press 2 a
poll 30 bash -c "! kill -0 $reader 2>/dev/null" || fail "head -c 1 did not end after the first line"
still "$work/first.png"
press 2 a
if poll 30 differs; then
    press 5 s
    said=$(wall_err)
    [ "$said" = "tilewall: cannot write to standard output: Broken pipe; the viewing angle lines stop" ] &&
        [ "$(cat "$work/head")" = V ] && pass "into a pipe whose reader has gone: '$said'; the wall goes on, a key still drawn" ||
        fail "into a pipe whose reader has gone: stderr '$said', head took '$(cat "$work/head")'"
else
    fail "into a pipe whose reader has gone: a key changed nothing; the wall $(kill -0 "$pid" 2>/dev/null && echo runs || echo ended); stderr '$(wall_err)'"
fi
quit 5

# --- Wrong command lines -------------------------------------------------------
said 2 "tilewall: --help takes no value" "$exe" --help=yes
said 2 "tilewall: --monitors is given twice" "$exe" --monitors A,B,C,D,E,F --monitors
said 2 "tilewall: monitor name 1 of the six is empty; the screen's monitors are:" "$exe" --monitors ,,,,,
said 1 "tilewall: DISPLAY is not set: start tilewall on an X display" env -u DISPLAY "$exe"
said 1 "tilewall: cannot open X display \":99999\" to find its monitors" "$exe" -display :99999 --monitors
for word in --version --help; do
    said 1 "tilewall: cannot write to standard output: No space left on device" sh -c '"$0" "$1" >/dev/full' "$exe" $word
done

# A display that does not exist: said at once, before anything is read, with a failure status.
said 1 "tilewall: cannot open X display \":99999\"" env DISPLAY=:99999 "$exe"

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
missing=$(grep -vxF -f <(grep -o 'glFrustum(.*' "$work/dump") "$here/start_frustums.calls")
[ -z "$missing" ] && pass "the wall loads the six start frustums worked out by hand" ||
    fail "never loaded: $missing"
grep -o 'glFrustum(.*' "$work/dump" | sort -u >"$work/frustums"
if diff -u <("$print_frustums" 90 88 86 84 82 80 78 | sort -u) "$work/frustums" >"$work/frustum.diff"; then
    pass "only tile frustums were loaded, $(grep -c ' glFrustum(' "$work/dump") times"
else
    fail "frustums loaded differ from the tiles at 90 to 78 degrees:"
    head -n 20 "$work/frustum.diff"
fi

# After the keys, each window's last projection is its own tile at 78 degrees.
last_frustums "$work/dump" >"$work/last"
mapfile -t want < <("$print_frustums" 78)
for n in 1 2 3 4 5 6; do
    got=$(grep "^${ids[n - 1]} " "$work/last" | cut -d' ' -f2-)
    [ "$got" = "${want[n - 1]}" ] && pass "tile $n ends with its own tile at 78 degrees" ||
        fail "tile $n ends with '$got'"
done

finish
