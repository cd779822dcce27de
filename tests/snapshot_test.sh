#!/usr/bin/env bash
# The wall's picture, seen from outside. F12 on walls of three shapes (3x2,
# 4x3 with frames, one column with frames): the file's size, every frame
# strip black, each tile's rectangle that tile's window as the X server shows
# it; --snapshot of the same held pass is the same file. Pictures of the wall
# of several processes: --snapshot of a 4x3 wall with frames and a model
# equals the single process's pixel for pixel; F12 in a wall of 24 processes
# goes to tile 1's working folder, equals the single process's picture, and
# tile 1's process grows far less than the picture's raw size. F12's names:
# the local time, -2 and -3 when taken, one picture a press, also for a key
# held down. What cannot be saved (a read-only folder, a full disk, a
# missing folder, /dev/full, a FIFO nobody reads, a window made full
# screen): one line naming the file, status 1 with --snapshot, nothing left
# behind; with F12 the wall goes on. Wrong --snapshot-pass: status 2 before
# the display is looked at.
#
# usage: snapshot_test.sh TILEWALL TILEWALL_CLUSTER MAKE_MODEL
#        (run as root, for its own tmpfs mounts, under scripts/with-xvfb with
#        a screen of at least 1250x1000)
set -uo pipefail

single=$1
cluster=$2
make_model=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
cluster_environment "$cluster" ""

# The folders mounted by the test come off at the end, after the wall that
# may still have its working folder in one of them.
mounts=()
teardown() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        pid=
    fi
    local m
    for m in "${mounts[@]}"; do
        umount -l "$m" 2>/dev/null
    done
    cleanup
}
trap teardown EXIT
# mounted FOLDER OPTIONS: a tmpfs of the test's own at FOLDER.
mounted() {
    mkdir -p "$1"
    if mount -t tmpfs -o "$2" tmpfs "$1"; then
        mounts+=("$1")
    else
        fail "cannot mount a tmpfs ($2) at $1: the test needs root"
        exit 1
    fi
}

err_lines() { wall_err | wc -l; }
has_err_lines() { [ "$(err_lines)" -ge "$1" ]; }
said_since() { wall_err | tail -n +"$(($1 + 1))"; } # the lines after the first N
contents() { ls -A "$1" | xargs; }
stamp_re='tilewall-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.png'

# layout C R W H BX BY: the wall whose picture the checks below expect: C x R
# tiles of W x H pixels, frames of BX and BY pixels between them.
layout() {
    use_grid "$1" "$2" "$3" "$4"
    bx=$5 by=$6
    pic_w=$((columns * tile_w + (columns - 1) * bx))
    pic_h=$((rows * tile_h + (rows - 1) * by))
}
# Tile n's rectangle in the picture: tile 1 bottom-left, the grid's top row first.
tile_crop() {
    echo "${tile_w}x${tile_h}+$((($1 - 1) % columns * (tile_w + bx)))+$(((rows - 1 - ($1 - 1) / columns) * (tile_h + by)))"
}

# laid_out PICTURE WHAT: PICTURE is the wall on the screen now: its size,
# every frame strip black (0, 0, 0), each tile's rectangle the content of
# that tile's window as the X server shows it.
laid_out() {
    local picture=$1 what=$2 size n c r top strips=0 lit=0 wrong=0 drawn=0
    size=$(identify -format '%wx%h' "$picture" 2>&1)
    [ "$size" = "${pic_w}x$pic_h" ] && pass "$what: ${size}, $columns x $rows tiles of ${tile_w}x$tile_h with frames ${bx}x$by" ||
        fail "$what: the picture is $size, not ${pic_w}x$pic_h"
    [ "$size" = "${pic_w}x$pic_h" ] || return
    for ((c = 1; c < columns && bx > 0; c++)); do
        strips=$((strips + 1))
        [ "$(convert "$picture" -crop "${bx}x$pic_h+$((c * (tile_w + bx) - bx))+0" +repage -format '%[max]' info:)" = 0 ] ||
            { lit=$((lit + 1)); fail "$what: the frame right of column $c is not all black"; }
    done
    for ((r = 1; r < rows && by > 0; r++)); do
        strips=$((strips + 1))
        top=$((r * (tile_h + by) - by))
        [ "$(convert "$picture" -crop "${pic_w}x$by+0+$top" +repage -format '%[max]' info:)" = 0 ] ||
            { lit=$((lit + 1)); fail "$what: the frame below row $r from the top is not all black"; }
    done
    [ "$lit" = 0 ] && [ "$strips" -gt 0 ] && pass "$what: all $strips frame strips black"
    for ((n = 1; n <= tiles; n++)); do
        import -window "$(window "$n")" "$work/window.png"
        convert "$picture" -crop "$(tile_crop "$n")" +repage "$work/cut.png"
        if ! same "$work/cut.png" "$work/window.png"; then
            wrong=$((wrong + 1))
            fail "$what: tile $n's rectangle $(tile_crop "$n") differs from its window ($(differing "$work/cut.png" "$work/window.png") pixels, the window $(identify -format '%wx%h' "$work/window.png"))"
        fi
        drawn=$((drawn + $(coloured "$work/window.png")))
    done
    [ "$wrong" = 0 ] && [ "$drawn" -gt 500 ] &&
        pass "$what: each of the $tiles tiles' rectangles is its window's content ($drawn pixels drawn)"
    [ "$drawn" -gt 500 ] || fail "$what: the windows show only $drawn pixels that are not background"
}

# picture_said LINES: the name in the line after the first LINES of the wall's
# standard error, if that line says where the picture is.
picture_said() {
    said_since "$1" | head -n 1 | sed -n -E "s/^tilewall(_cluster)?: the wall's picture is in ($stamp_re)\$/\2/p"
}

"$make_model" "$work/knot.ply" 20000 >/dev/null || fail "tilewall_make_model"

# --- walls of three shapes: F12, and --snapshot of the same pass ---------------
# WHAT C R W H BX BY HOLD TILE OPTIONS: the wall held after HOLD steps, F12 in TILE.
while read -r what c r w h x y hold tile options <&3; do
    layout "$c" "$r" "$w" "$h" "$x" "$y"
    options=${options//KNOT/$work/knot.ply}
    read -ra options <<<"$options"
    mkdir "$work/$what" "$work/$what-snapshot"
    TILEWALL_TEST_HOLD=$hold start env -C "$work/$what" "$single" "${options[@]}"
    still "$work/still.png"
    press "$tile" F12
    if poll 60 has_err_lines 1; then
        name=$(picture_said 0)
        [ -n "$name" ] && [ "$(contents "$work/$what")" = "$name" ] && [ "$(err_lines)" = 1 ] &&
            pass "$what: F12 in tile $tile: '$(wall_err | head -n 1)', that file alone in the working folder" ||
            fail "$what: F12 in tile $tile: said '$(wall_err)', the folder holds '$(contents "$work/$what")'"
        [ -n "$name" ] && laid_out "$work/$what/$name" "$what"
    else
        fail "$what: F12 in tile $tile said nothing within 60 s"
        name=
    fi
    quit 1
    (cd "$work/$what-snapshot" && timeout 60 "$single" "${options[@]}" --snapshot-pass "$hold" --snapshot wall.png \
        >"$work/said.out" 2>"$work/said.err")
    status=$?
    [ $status = 0 ] && [ "$(cat "$work/said.err")" = "tilewall: the wall's picture is in wall.png" ] &&
        [ "$(contents "$work/$what-snapshot")" = wall.png ] && [ -z "$(window 1)" ] &&
        pass "$what: --snapshot-pass $hold --snapshot wall.png: status 0, one line, the file alone, no window left" ||
        fail "$what: --snapshot: status $status, stderr '$(cat "$work/said.err")', folder '$(contents "$work/$what-snapshot")'"
    [ -n "$name" ] && same "$work/$what/$name" "$work/$what-snapshot/wall.png" &&
        pass "$what: --snapshot's picture of pass $hold is F12's of the wall held there" ||
        fail "$what: --snapshot's picture and F12's differ: $(differing "$work/$what/$name" "$work/$what-snapshot/wall.png")"
done 3<<'EOF'
default-3x2 3 2 250 250 0 0 30 4
wall-4x3 4 3 120 100 16 8 0 12 --grid 4x3 --tile-size 120x100 --bezel 16x8 --model KNOT
one-column 1 3 260 180 30 20 0 2 --grid 1x3 --tile-size 260x180 --bezel 30x20 --model KNOT
EOF
# The pass asked for is the one saved.
(cd "$work" && "$single" --snapshot-pass 0 --snapshot pass-0.png 2>/dev/null)
! same "$work/pass-0.png" "$work/default-3x2-snapshot/wall.png" && [ "$(coloured "$work/pass-0.png")" -gt 500 ] &&
    pass "passes 0 and 30 of the cubes: two pictures" || fail "passes 0 and 30 of the cubes: the same picture"

# --- the wall of several processes: --snapshot -----------------------------------
four_by_three=(--grid 4x3 --tile-size 120x100 --bezel 16x8 --model "$work/knot.ply")
"$single" "${four_by_three[@]}" --snapshot-pass 20 --snapshot "$work/single-20.png" 2>/dev/null
"$single" "${four_by_three[@]}" --snapshot "$work/single-0.png" 2>/dev/null
timeout 120 "$wall" -- "${four_by_three[@]}" --snapshot-pass 20 --snapshot "$work/cluster-20.png" \
    </dev/null >"$work/said.out" 2>"$work/said.err"
status=$?
[ $status = 0 ] && [ "$(cat "$work/said.err")" = "tilewall_cluster: the wall's picture is in $work/cluster-20.png" ] &&
    pass "twelve processes, --snapshot-pass 20: status 0, '$(cat "$work/said.err")'" ||
    fail "twelve processes, --snapshot-pass 20: status $status, stderr '$(head -c 600 "$work/said.err")'"
none_left
same "$work/single-20.png" "$work/cluster-20.png" &&
    [ "$(matching "$work/cluster-20.png" 528x316+0+0 'r + g + b > 0.1 && r + g + b < 2.9')" -gt 5000 ] &&
    pass "4x3 with frames and a model, pass 20: twelve processes' picture is the single process's, pixel for pixel" ||
    fail "4x3, pass 20: twelve processes' picture differs from the single process's: $(differing "$work/single-20.png" "$work/cluster-20.png")"
! same "$work/single-0.png" "$work/single-20.png" && pass "the model at passes 0 and 20: two pictures" ||
    fail "the model at passes 0 and 20: the same picture"

# --- F12's names ----------------------------------------------------------------
# In a time zone 5 h 45 min east of UTC: a name of UTC's time is no local one.
zone=NPT-5:45
taken=()
stamps() { # SUFFIX: the names of every second of the next two minutes, taken (but those of pictures)
    local t name
    for ((t = $(date +%s); t < $(date +%s) + 120; t++)); do
        name=$work/names/tilewall-$(TZ=$zone date -d "@$t" +%Y%m%d-%H%M%S)$1.png
        [ -e "$name" ] && continue
        echo taken >"$name"
        taken+=("$name")
    done
}
untouched() {
    local name
    for name in "${taken[@]}"; do
        [ "$(cat "$name")" = taken ] || return 1
    done
}
layout 3 2 250 250 0 0
mkdir "$work/names"
stamps ""
TZ=$zone TILEWALL_TEST_HOLD=0 start env -C "$work/names" "$single"
still "$work/still.png"
press 1 F12
poll 60 has_err_lines 1
first=$(picture_said 0)
[ -n "$first" ] && [[ $first == *-2.png ]] && [ -e "$work/names/${first%-2.png}.png" ] && untouched &&
    [ "$(ls "$work/names" | wc -l)" = $((${#taken[@]} + 1)) ] &&
    pass "F12 with this second's name taken (local time): '$(wall_err | head -n 1)', the taken ones untouched" ||
    fail "F12 with this second's name taken: said '$(wall_err)'"
stamps -2
press 4 F12
poll 60 has_err_lines 2
third=$(picture_said 1)
[ -n "$third" ] && [[ $third == *-3.png ]] && [ -e "$work/names/${third%-3.png}-2.png" ] && untouched &&
    pass "F12 with the name and -2 taken: '$(said_since 1)'" || fail "F12 with the name and -2 taken: said '$(said_since 1)'"
[ -n "$first" ] && [ -n "$third" ] && same "$work/names/$first" "$work/names/$third" &&
    [ "$(identify -format %wx%h "$work/names/$first")" = 750x500 ] &&
    pass "both are the held wall's picture, 750x500" ||
    fail "the two pictures of the held wall differ: $(differing "$work/names/$first" "$work/names/$third")"
[ -n "$first" ] && mv "$work/names/$first" "$work/first.png"
rm -f "$work/names"/tilewall-*.png

# Two presses, the second once the first is saved: two pictures of two names
# (-2 for the second within one second).
press 2 F12
poll 60 has_err_lines 3
press 2 F12
poll 60 has_err_lines 4
mapfile -t two < <(said_since 2 | sed -n -E "s/^tilewall: the wall's picture is in ($stamp_re)\$/\1/p")
if [ ${#two[@]} = 2 ] && [ "${two[0]}" != "${two[1]}" ] && [ "$(contents "$work/names")" = "$(printf '%s\n' "${two[@]}" | sort | xargs)" ] &&
    same "$work/first.png" "$work/names/${two[0]}" && same "$work/first.png" "$work/names/${two[1]}"; then
    if [ "${two[1]}" = "${two[0]%.png}-2.png" ] || [ "${two[0]:9:15}" != "${two[1]:9:15}" ]; then
        pass "F12 twice: two pictures, ${two[*]}"
    else
        fail "F12 twice: ${two[*]}: the second within one second is not the first's name with -2"
    fi
else
    fail "F12 twice: said '$(said_since 2)', the folder holds '$(contents "$work/names")'"
fi
rm -f "$work/names"/tilewall-*.png

# Held down past the key's repeat delay: one picture. Then a key whose line
# shows that the wall has taken every event before it.
xset r on
xset q | grep -q 'auto repeat: *on' || fail "the X server does not repeat keys"
before=$(err_lines)
focus "$(window 5)" && xdotool keydown F12 && sleep 1.5 && xdotool keyup F12
press 5 a
poll 60 has_lines 1 || fail "a after F12 held: no line"
pictures=$(said_since "$before" | grep -c "picture is in")
[ "$pictures" = 1 ] && [ "$(contents "$work/names" | wc -w)" = 1 ] &&
    pass "F12 held down and repeated by the X server: one picture" ||
    fail "F12 held down for 1.5 s: $pictures pictures said, $(contents "$work/names" | wc -w) files in the folder"
[ "$(wall_err | grep -c -v "picture is in")" = 0 ] && pass "F12 said nothing but where the pictures went" ||
    fail "F12 also said: $(wall_err | grep -v "picture is in" | head -n 3)"
quit 3

# --- what cannot be saved: --snapshot --------------------------------------------
big=(--tile-size 400x400 --model "$work/knot.ply") # 1200x800, about 190 kB as PNG
mkdir "$work/ok"
echo "an older picture" >"$work/ok/big.png"
(cd "$work/ok" && "$single" "${big[@]}" --snapshot big.png 2>"$work/said.err")
status=$?
[ $status = 0 ] && [ "$(identify -format %wx%h "$work/ok/big.png" 2>&1)" = 1200x800 ] && [ "$(contents "$work/ok")" = big.png ] &&
    pass "--snapshot over an older file: status 0, replaced, no temporary file left" ||
    fail "--snapshot over an older file: status $status, '$(cat "$work/said.err")', folder '$(contents "$work/ok")'"
[ "$(stat -c %s "$work/ok/big.png")" -gt 150000 ] || fail "the big wall's picture is only $(stat -c %s "$work/ok/big.png") bytes: too small to fill the disk"
mounted "$work/ro" ro,size=1m
mounted "$work/full" size=100k
echo "an older picture" >"$work/full/big.png"
mkfifo "$work/fifo"
mkdir "$work/empty"
# WHAT TARGET REASON: status 1, one line naming the target and why, the
# folder as it was; the special files still what they were.
while read -r what target reason <&3; do
    target=${target//WORK/$work}
    folder=$(dirname "$target")
    before=$(contents "$folder" 2>&1)
    timeout 60 "$single" "${big[@]}" --snapshot "$target" >"$work/said.out" 2>"$work/said.err"
    status=$?
    message=$(cat "$work/said.err")
    [ $status = 1 ] && [ "$(wc -l <"$work/said.err")" = 1 ] && [[ $message == "tilewall: "*"$target"*"$reason"* ]] &&
        [ "$(contents "$folder" 2>&1)" = "$before" ] &&
        pass "--snapshot to $what: status 1, '$message', nothing left behind" ||
        fail "--snapshot to $what: status $status, stderr '$message', folder '$(contents "$folder" 2>&1)' (was '$before')"
done 3<<'EOF'
a-read-only-folder WORK/ro/big.png Read-only file system
a-full-disk WORK/full/big.png No space left on device
a-missing-folder WORK/missing/big.png No such file or directory
/dev/full /dev/full No space left on device
a-FIFO-nobody-reads WORK/fifo nothing reads it
a-folder WORK/empty it is a folder
EOF
[ "$(cat "$work/full/big.png")" = "an older picture" ] && pass "the full disk's older file is as it was" ||
    fail "the full disk's older file was changed"
[ -c /dev/full ] && pass "/dev/full is still a character device" || fail "/dev/full is no longer a character device"
[ -p "$work/fifo" ] || fail "the FIFO is no longer a FIFO"
# A FIFO with a reader gets the picture in place.
cat "$work/fifo" >"$work/from-fifo.png" &
reader=$!
# Once the reader waits in its open, a writer finds it.
opening() {
    grep -q -x wait_for_partner "/proc/$reader/wchan" 2>/dev/null ||
        { [ "$(cat "/proc/$reader/comm" 2>/dev/null)" = cat ] && [ "$(awk '{print $3}' "/proc/$reader/stat")" = S ]; }
}
poll 30 opening || fail "the FIFO's reader did not start"
timeout 60 "$single" "${big[@]}" --snapshot "$work/fifo" 2>"$work/said.err"
status=$?
[ $status = 0 ] || kill $reader 2>/dev/null
wait $reader
[ $status = 0 ] && [ -p "$work/fifo" ] && same "$work/from-fifo.png" "$work/ok/big.png" &&
    pass "--snapshot to a FIFO that is read: status 0, the picture through it, still a FIFO" ||
    fail "--snapshot to a FIFO that is read: status $status, '$(cat "$work/said.err")'"

# The wall of several processes: a folder missing (the file cannot be opened)
# and a full disk (a write fails on the way).
while read -r what target reason <&3; do
    target=${target//WORK/$work}
    before=$(contents "$(dirname "$target")" 2>&1)
    timeout 120 "$wall" -- "${big[@]}" --snapshot "$target" </dev/null >"$work/said.out" 2>"$work/said.err"
    status=$?
    message=$(grep '^tilewall_cluster:' "$work/said.err")
    [ $status = 1 ] && [ "$(grep -c '^tilewall_cluster:' "$work/said.err")" = 1 ] &&
        [[ $message == *"$target"*"$reason"* ]] && [ "$(contents "$(dirname "$target")" 2>&1)" = "$before" ] &&
        pass "six processes, --snapshot to $what: status 1, '$message', nothing left behind" ||
        fail "six processes, --snapshot to $what: status $status, stderr '$(head -c 600 "$work/said.err")'"
    none_left
done 3<<'EOF'
a-missing-folder WORK/missing/big.png No such file or directory
a-full-disk WORK/full/big.png No space left on device
EOF

# --- what cannot be saved: F12 ---------------------------------------------------
# The wall works in the small tmpfs: full, then read-only, then larger.
layout 3 2 400 400 0 0
TILEWALL_TEST_HOLD=0 start env -C "$work/full" "$single" "${big[@]}"
rm -f "$work/full/big.png"
still "$work/still.png"
refused() { # LINES WHAT REASON: the line after the first LINES says why the picture is not saved
    if poll 60 has_err_lines $(($1 + 1)); then
        local line
        line=$(said_since "$1")
        [[ $line =~ ^tilewall:\ .*$stamp_re.*$3 ]] && [ -z "$(contents "$work/full")" ] && ! ended &&
            pass "F12 on $2: '$line', nothing left, the wall goes on" ||
            fail "F12 on $2: said '$line', the folder holds '$(contents "$work/full")'"
    else
        fail "F12 on $2: nothing said within 60 s"
    fi
}
press 2 F12
refused 0 "a full disk" "No space left on device"
mount -o remount,ro "$work/full"
press 6 F12
refused 1 "a read-only folder" "Read-only file system"
mount -o remount,rw,size=8m "$work/full"
press 1 F12
poll 60 has_err_lines 3
name=$(picture_said 2)
[ -n "$name" ] && [ "$(contents "$work/full")" = "$name" ] && same "$work/full/$name" "$work/ok/big.png" &&
    pass "F12 with room again: '$(said_since 2)', the picture --snapshot saves" ||
    fail "F12 with room again: said '$(said_since 2)', the folder holds '$(contents "$work/full")'"
rm -f "$work/full"/tilewall-*.png

# A window made full screen: its column and row no longer line up.
screen=$(xdotool getdisplaygeometry | tr ' ' x)
press 6 Up
if poll 30 at_geometry 6 "0,0 $screen"; then
    press 6 F12
    poll 60 has_err_lines 4
    line=$(said_since 3)
    [[ $line == "tilewall: "*"column 3"*"${screen%x*}"* ]] && [ "$(err_lines)" = 4 ] && [ -z "$(contents "$work/full")" ] &&
        ! ended && pass "F12 with tile 6 full screen: '$line', no file, the wall goes on" ||
        fail "F12 with tile 6 full screen: said '$(said_since 3)', the folder holds '$(contents "$work/full")'"
else
    fail "Up did not make tile 6 full screen: $(geometry 6)"
fi
press 6 Down
poll 30 at_geometry 6 "$(tile_geometry 6)" || fail "Down did not put tile 6 back: $(geometry 6)"
still "$work/still.png"
press 3 F12
poll 60 has_err_lines 5
name=$(picture_said 4)
[ -n "$name" ] && same "$work/full/$name" "$work/ok/big.png" && pass "F12 with tile 6 back on its tile: the picture again" ||
    fail "F12 with tile 6 back: said '$(said_since 4)'"
quit 4

# The working folder removed under the wall.
layout 3 2 250 250 0 0
mkdir "$work/gone"
TILEWALL_TEST_HOLD=0 start env -C "$work/gone" "$single"
rmdir "$work/gone"
press 5 F12
if poll 60 has_err_lines 1; then
    line=$(wall_err)
    [[ $line =~ ^tilewall:\ .*$stamp_re.*No\ such\ file\ or\ directory$ ]] && [ "$(err_lines)" = 1 ] && ! ended &&
        pass "F12 in a working folder removed: '$line', the wall goes on" || fail "F12 in a working folder removed: said '$line'"
else
    fail "F12 in a working folder removed: nothing said within 60 s"
fi
quit 5

# --- --snapshot-pass wrong or alone -----------------------------------------------
# Without DISPLAY: a program that got past its options would say that instead.
mkdir "$work/options"
while read -r what words <&3; do
    read -ra words <<<"${words//NONE/}"
    for program in "$single" mpirun; do
        if [ "$program" = mpirun ]; then
            command=(mpirun --oversubscribe -n 6 "$cluster" "${words[@]}") name=tilewall_cluster
        else
            command=("$program" "${words[@]}") name=tilewall
        fi
        (cd "$work/options" && timeout 120 env -u DISPLAY "${command[@]}" </dev/null >"$work/said.out" 2>"$work/said.err")
        status=$?
        lines=$(grep -c "^$name:" "$work/said.err")
        [ $status = 2 ] && [ "$lines" = 1 ] && grep -q "^$name: .*--snapshot" "$work/said.err" &&
            [ -z "$(contents "$work/options")" ] &&
            pass "$name $what: status 2, '$(grep "^$name:" "$work/said.err")'" ||
            fail "$name $what: status $status, stderr '$(head -c 400 "$work/said.err")'"
    done
done 3<<'EOF'
--snapshot-pass-x --snapshot wall.png --snapshot-pass x
--snapshot-pass-3-alone --snapshot-pass 3
--snapshot-pass--1 --snapshot wall.png --snapshot-pass -1
--snapshot-pass-1.5 --snapshot wall.png --snapshot-pass 1.5
--snapshot-without-a-file --snapshot
EOF
none_left

# --- F12 on a wall of 24 processes, read 8 rows at a time ----------------------
# Tile 1's process works in one folder, the others in another.
layout 6 4 200 196 10 12
grid=(--grid 6x4 --tile-size 200x196 --bezel 10x12)
mkdir "$work/tile-1" "$work/tiles-2-24"
(cd "$work" && "$single" "${grid[@]}" --snapshot single-24.png 2>/dev/null)
TILEWALL_TEST_HOLD=0 TILEWALL_TEST_BAND_ROWS=8 start mpirun --oversubscribe -x TILEWALL_TEST_HOLD -x TILEWALL_TEST_BAND_ROWS \
    -n 1 --wdir "$work/tile-1" "$cluster" "${grid[@]}" : -n 23 --wdir "$work/tiles-2-24" "$cluster" "${grid[@]}"
still "$work/still.png"
first_tile=
for p in $(ours "$cluster"); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -q -x 'OMPI_COMM_WORLD_RANK=0' && first_tile=$p
done
peak() { awk '/^VmHWM:/ {print $2}' "/proc/$first_tile/status"; }
[ -n "$first_tile" ] || fail "tile 1's process not found"
# The peak so far (the start-up's) set back to what the process holds now.
echo 5 >"/proc/$first_tile/clear_refs"
before=$(peak)
press 24 F12
poll 60 has_err_lines 1
after=$(peak)
name=$(picture_said 0)
[ -n "$name" ] && [ "$(contents "$work/tile-1")" = "$name" ] && [ -z "$(contents "$work/tiles-2-24")" ] &&
    pass "24 processes, F12 in tile 24: '$(wall_err)', in tile 1's working folder alone" ||
    fail "24 processes, F12 in tile 24: said '$(wall_err)'; tile 1's folder '$(contents "$work/tile-1")', the others' '$(contents "$work/tiles-2-24")'"
if [ -n "$name" ]; then
    laid_out "$work/tile-1/$name" "24 processes"
    same "$work/tile-1/$name" "$work/single-24.png" &&
        pass "24 processes: the picture is the single process's --snapshot, pixel for pixel" ||
        fail "24 processes: the picture differs from the single process's: $(differing "$work/tile-1/$name" "$work/single-24.png")"
fi
raw=$((pic_w * pic_h * 3 / 1024))
growth=$((after - before))
if ldd "$cluster" 2>/dev/null | grep -q libasan; then
    # AddressSanitizer keeps freed memory in quarantine and adds its own:
    # the peak no longer says what the picture holds.
    echo "skipped: tile 1's memory under AddressSanitizer (grew by $growth kB for a picture of $raw kB raw)"
else
    [ -n "$before" ] && [ "$growth" -lt $((raw / 4)) ] &&
        pass "tile 1's process's peak resident memory grew by $growth kB for a picture of $raw kB raw" ||
        fail "tile 1's process's peak resident memory grew from $before to $after kB, a picture of $raw kB raw"
fi

# Tile 2 made full screen: refused by the wall of processes too.
press 2 Up
if poll 30 at_geometry 2 "0,0 $screen"; then
    press 2 F12
    poll 60 has_err_lines 2
    line=$(said_since 1)
    [[ $line == "tilewall_cluster: "*"full screen"* ]] && [ "$(err_lines)" = 2 ] && [ "$(contents "$work/tile-1")" = "$name" ] &&
        ! ended && pass "24 processes, F12 with tile 2 full screen: '$line'" ||
        fail "24 processes, F12 with tile 2 full screen: said '$(said_since 1)'"
else
    fail "Up did not make tile 2 full screen: $(geometry 2)"
fi
press 2 Down
poll 30 at_geometry 2 "$(tile_geometry 2)" || fail "Down did not put tile 2 back: $(geometry 2)"
press 7 a
poll 60 has_lines 1 && pass "24 processes: the wall goes on after its pictures ('$(cat "$work/out")')" ||
    fail "24 processes: a printed nothing after the pictures"
quit 1
none_left

finish
