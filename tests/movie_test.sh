#!/usr/bin/env bash
# The movie of a tour (--movie), from outside: a tour of two stops (held
# 0.5 s, a move of 1 s, held 0.5 s) at 10 frames a second is exactly 20
# frames. To an MP4 on a wall of odd width: ffprobe finds H.264, yuv420p, 20
# frames, the width padded by one column, which is black; its first and last
# frames, decoded by ffmpeg, are --snapshot's pictures of the two stops'
# views within the codec's loss (a mean difference per channel), and not
# each other's; its progress, a line every 10 % into a file, a bar redrawn
# on a terminal. As a PNG a frame: 20 files, the first and the last equal to
# those snapshots pixel for pixel, and the six processes under mpirun write
# the same files byte for byte (and the same MP4). While recording a held
# stop, the keys of a person (a, x, Home, PageUp, Up, F12) and a drag change
# nothing: every frame is the first, no F12 picture is saved; Escape ends it
# early with status 0, and an MP4 so ended is a valid movie of the frames it
# says. A full tmpfs and a read-only one: status 1, one message, nothing left
# in the folder. --movie without --tour, with --snapshot, a tour of no time,
# --fps 0 or 121, --movie-quality 52, a name with another %, a wall wider
# than H.264 takes: status 2 before any window, in both programs.
#
# usage: movie_test.sh TILEWALL TILEWALL_CLUSTER
#        (under scripts/with-xvfb, as root for the tmpfs mounts)
set -uo pipefail

single=$(realpath "$1")
cluster=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
cluster_environment "$cluster" ""
compare_png=$here/compare_png.py
mounts=()
unmount() {
    local m
    for m in "${mounts[@]}"; do umount "$m" 2>/dev/null; done
    cleanup
}
trap unmount EXIT

# An odd width (3 x 83), so that the MP4 is padded by a column.
wall_size=(--tile-size 83x61)
width=249 height=122
# The stops' views: the cubes still, so that a stop's picture is its view's
# alone whatever the time.
view1='{"angle": 90, "observer": 0, "paused": true}'
view2='{"angle": 60, "observer": 1, "paused": true}'
cat >"$work/tour.json" <<EOF
{"loop": false, "stops": [{"view": $view1, "hold": 0.5},
                          {"view": $view2, "move": 1, "hold": 0.5}]}
EOF
echo "{\"stops\": [{\"view\": $view1}]}" >"$work/stop1.json"
echo "{\"stops\": [{\"view\": $view2}]}" >"$work/stop2.json"
# Frame 10, at 1 s, is halfway through the move: u = 0.5, e = 0.5.
echo '{"stops": [{"view": {"angle": 75, "observer": 0.5, "paused": true}}]}' >"$work/halfway.json"
echo "{\"stops\": [{\"view\": $view1, \"hold\": 600}]}" >"$work/held.json"
echo "{\"stops\": [{\"view\": $view1, \"hold\": 0}]}" >"$work/none.json"

# run WHAT STATUS COMMAND...: COMMAND ends with STATUS within 60 s; its
# standard error in $work/said.err.
run() {
    local what=$1 status=$2
    shift 2
    timeout 60 "$@" >"$work/said.out" 2>"$work/said.err"
    local got=$?
    [ $got -eq "$status" ] && return 0
    fail "$what: status $got (not $status), '$(head -c 300 "$work/said.err")'"
    return 1
}
# frames MOVIE: how many frames ffprobe decodes.
frames() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
# frame MOVIE N OUT: frame N decoded to the PNG OUT, the padding cut off (or
# kept with "padded").
frame() {
    local crop=",format=rgb24,crop=$width:$height:0:0"
    [ "${4:-}" = padded ] && crop=
    ffmpeg -v error -i "$1" -vf "select=eq(n\,$2)$crop" -frames:v 1 -y "$3"
}
# within WHAT A B MOST: A's mean difference from B is at most MOST in every
# channel; beyond WHAT B' LEAST: at least LEAST in one.
mean_of() { "$compare_png" mean "$1" all "$2" all; }
within() {
    local got
    got=$(mean_of "$2" "$3")
    awk -v most="$4" '{exit !($1 <= most && $2 <= most && $3 <= most)}' <<<"$got" &&
        pass "$1: mean differences $got, at most $4" || fail "$1: mean differences $got, more than $4"
}
beyond() {
    local got
    got=$(mean_of "$2" "$3")
    awk -v least="$4" '{exit !($1 >= least || $2 >= least || $3 >= least)}' <<<"$got" &&
        pass "$1: mean differences $got, at least $4 in one" || fail "$1: mean differences $got, less than $4"
}
equal() {
    local got
    got=$("$compare_png" differ "$2" all "$3" all rgb)
    [ "${got%% *}" = 0 ] && pass "$1: equal pixel for pixel" || fail "$1: $got"
}

# --- the stops' pictures -------------------------------------------------------------
for k in 1 2; do
    run "--snapshot of stop $k" 0 "$single" "${wall_size[@]}" --tour "$work/stop$k.json" \
        --snapshot "$work/stop$k.png"
done
run "--snapshot halfway" 0 "$single" "${wall_size[@]}" --tour "$work/halfway.json" --snapshot "$work/halfway.png"
beyond "the two stops' pictures" "$work/stop1.png" "$work/stop2.png" 6

# --- an MP4 ------------------------------------------------------------------------------
# The tolerance: at --movie-quality 0 (lossless but for yuv420p's colour at
# half the resolution, which shows at the faces' edges) the mean differences
# were 1.41 at most (blue), at the default 18 1.52; the two stops' pictures
# differ by 12.7 in blue, a frame of the wrong view by as much.
tolerance=3
for quality in 0 18; do
    movie=$work/tour-$quality.mp4
    if run "--movie-quality $quality" 0 "$single" "${wall_size[@]}" --tour "$work/tour.json" --fps 10 \
        --movie "$movie" --movie-quality "$quality"; then
        tail -n 1 "$work/said.err" | grep -qE "^tilewall: the movie is in $movie: 20 frames, [0-9.]+ (KiB|bytes|MiB)\$" &&
            pass "the last line says the file, 20 frames and the size" ||
            fail "the last line: '$(tail -n 1 "$work/said.err")'"
    fi
    got=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,pix_fmt,width,height \
        -of csv=p=0 "$movie")
    [ "$got" = "h264,$((width + 1)),$height,yuv420p" ] && pass "CRF $quality: $got" ||
        fail "CRF $quality: codec, size and pixels '$got', not h264,$((width + 1)),$height,yuv420p"
    [ "$(frames "$movie")" = 20 ] && pass "CRF $quality: 20 frames" || fail "CRF $quality: $(frames "$movie") frames"
    frame "$movie" 0 "$work/first.png"
    frame "$movie" 19 "$work/last.png"
    within "CRF $quality: the first frame against stop 1" "$work/first.png" "$work/stop1.png" $tolerance
    within "CRF $quality: the last frame against stop 2" "$work/last.png" "$work/stop2.png" $tolerance
    beyond "CRF $quality: the last frame against stop 1" "$work/last.png" "$work/stop1.png" 6
    frame "$movie" 0 "$work/padded.png" padded
    convert -size 1x$height xc:black "PNG24:$work/black.png"
    convert "$work/padded.png" -crop "1x$height+$width+0" +repage "PNG24:$work/column.png"
    within "CRF $quality: the padding column" "$work/column.png" "$work/black.png" 4
done
# The progress: in a file, a line every 10 %; on a terminal, one line
# redrawn with a bar, cleared before the last line.
got=$(grep -c "^tilewall: $work/tour-18.mp4: [0-9]*0%, frame [0-9]* of 20, [0-9.]* frames/s, [0-9]* s left\$" \
    "$work/said.err")
[ "$got" = 10 ] && grep -q ": 100%, frame 20 of 20" "$work/said.err" && pass "10 lines of progress in a file" ||
    fail "$got lines of progress: '$(head -c 300 "$work/said.err")'"
script -qec "$single ${wall_size[*]} --tour $work/tour.json --fps 10 --movie $work/terminal.mp4" /dev/null \
    >"$work/terminal.out" 2>&1
grep -q $'\r\033\[Ktilewall: '"$work/terminal.mp4"' \[##########          \] 10/20 frames, [0-9.]* frames/s, [0-9]* s left' \
    "$work/terminal.out" && grep -q $'\r\033\[Ktilewall: the movie is in '"$work/terminal.mp4"': 20 frames' "$work/terminal.out" &&
    pass "on a terminal, a bar redrawn, cleared before the last line" ||
    fail "on a terminal: '$(tr '\r\033' '|~' <"$work/terminal.out" | head -c 400)'"
[ -z "$(find "$work" -maxdepth 1 -name 'tour-*.mp4.*')" ] && pass "no temporary file left" ||
    fail "left: $(find "$work" -maxdepth 1 -name 'tour-*.mp4.*')"

# --- a PNG a frame, and the six processes' ------------------------------------------
mkdir "$work/one" "$work/six"
run "a PNG a frame" 0 "$single" "${wall_size[@]}" --tour "$work/tour.json" --fps 10 --movie "$work/one/f%02d.png"
[ "$(ls "$work/one" | wc -l)" = 20 ] && [ -e "$work/one/f00.png" ] && [ -e "$work/one/f19.png" ] &&
    pass "20 PNGs, f00.png to f19.png" || fail "the PNGs: $(ls "$work/one" | tr '\n' ' ')"
equal "the first PNG against stop 1's snapshot" "$work/one/f00.png" "$work/stop1.png"
equal "the last PNG against stop 2's snapshot" "$work/one/f19.png" "$work/stop2.png"
equal "PNG 10 (1 s) against the snapshot of the view halfway" "$work/one/f10.png" "$work/halfway.png"
run "six processes, a PNG a frame" 0 mpirun --oversubscribe -np 6 "$cluster" "${wall_size[@]}" \
    --tour "$work/tour.json" --fps 10 --movie "$work/six/f%02d.png"
if diff -r "$work/one" "$work/six" >/dev/null; then
    pass "the six processes' 20 PNGs are the single process's, byte for byte"
else
    fail "the six processes' PNGs differ: $(diff -rq "$work/one" "$work/six" | head -n 3)"
fi
run "six processes, an MP4" 0 mpirun --oversubscribe -np 6 "$cluster" "${wall_size[@]}" \
    --tour "$work/tour.json" --fps 10 --movie "$work/six.mp4"
cmp -s "$work/six.mp4" "$work/tour-18.mp4" && pass "the six processes' MP4 is the single process's" ||
    fail "the six processes' MP4 differs from the single process's"

# --- a person's input while recording, and Escape ------------------------------------
# held: the tour's one stop held for 600 s, as PNGs; keys and a drag, then
# Escape. Every frame must be the first.
mkdir "$work/held" "$work/cwd"
(cd "$work/cwd" && exec "$single" --tour "$work/held.json" --fps 10 --movie "$work/held/f%04d.png") \
    >"$work/out" 2>"$work/err" &
pid=$!
poll 60 all_windows || { fail "no windows"; seen; }
poll 30 test -e "$work/held/f0005.png" || fail "no sixth frame within 30 s"
press 2 a x Home Prior Up F12
w=$(window 2)
xdotool mousemove --window "$w" 50 50 mousedown 1 mousemove --window "$w" 200 150 mouseup 1
sleep 0.5
before=$(ls "$work/held" | wc -l)
poll 30 test -e "$work/held/$(printf 'f%04d.png' $((before + 5)))" || fail "no frames after the keys"
quit 1
last=$(ls "$work/held" | sort | tail -n 1)
n=$(ls "$work/held" | wc -l)
[ "$n" -lt 6000 ] && [ "$n" -gt 10 ] && pass "Escape ended it after $n frames" || fail "$n frames"
differ=0
for f in "$work/held"/*.png; do
    cmp -s "$f" "$work/held/f0000.png" || differ=$((differ + 1))
done
[ $differ = 0 ] && pass "every one of the $n frames is the first: the keys and the drag changed nothing" ||
    fail "$differ of $n frames differ from the first (the last: $last)"
[ -z "$(ls "$work/cwd")" ] && pass "F12 saved no picture" || fail "in the working folder: $(ls "$work/cwd")"
[ ! -s "$work/out" ] && pass "no line on standard output" || fail "standard output: '$(head -c 200 "$work/out")'"
grep -q "^tilewall: the movie's frames are in $work/held/f%04d.png: $n frames, " "$work/err" &&
    pass "the end says $n frames" || fail "the end: '$(tail -n 1 "$work/err")'"

start "$single" --tour "$work/held.json" --fps 10 --movie "$work/escaped.mp4"
sleep 2
quit 3
said=$(sed -n 's/^tilewall: the movie is in .*: \([0-9]*\) frames, .*/\1/p' "$work/err")
got=$(frames "$work/escaped.mp4" 2>&1)
[ -n "$said" ] && [ "$got" = "$said" ] && [ "$got" -gt 0 ] && [ "$got" -lt 6000 ] &&
    pass "the MP4 ended by Escape is valid: $got frames, as said" || fail "ended by Escape: ffprobe '$got', said '$said'"

# --- what cannot be written ------------------------------------------------------------
for kind in full read-only; do
    d=$work/$kind
    mkdir "$d"
    if [ $kind = full ]; then
        mount -t tmpfs -o size=8k tmpfs "$d"
        message="No space left on device"
    else
        mount -t tmpfs -o ro,size=1m tmpfs "$d"
        message="Read-only file system"
    fi || { fail "cannot mount a tmpfs (not root?)"; continue; }
    mounts+=("$d")
    run "$kind" 1 "$single" --tour "$work/tour.json" --fps 30 --movie-quality 0 --movie "$d/m.mp4" ||
        continue
    [ "$(grep -c . "$work/said.err")" -ge 1 ] &&
        grep -qx "tilewall: cannot write the movie $d/m.mp4: $message" "$work/said.err" &&
        [ "$(grep -c 'cannot' "$work/said.err")" = 1 ] && pass "$kind: status 1 and '$message', once" ||
        fail "$kind: '$(grep -v '%, frame' "$work/said.err" | head -c 300)'"
    [ -z "$(ls -A "$d")" ] && pass "$kind: nothing left" || fail "$kind: left $(ls -A "$d")"
    umount "$d"
done

# --- what the command line cannot ask --------------------------------------------------
while IFS='|' read -r words message <&3; do
    words=${words//DIR/$work}
    message=${message//DIR/$work}
    read -ra words <<<"$words"
    said 2 "tilewall: $message" "$single" "${words[@]}"
    said 2 "tilewall_cluster: $message" mpirun --oversubscribe -np 6 "$cluster" "${words[@]}"
done 3<<'EOF'
--movie DIR/m.mp4|--movie records a tour: give it with --tour FILE
--tour DIR/tour.json --movie DIR/m.mp4 --snapshot DIR/s.png|--movie records the tour and --snapshot one picture: give one of them
--tour DIR/tour.json --movie DIR/m.mp4 --fps 0|--fps takes a whole number of frames a second from 1 to 120 (such as 30), not "0"
--tour DIR/tour.json --movie DIR/m.mp4 --fps 121|--fps takes a whole number of frames a second from 1 to 120 (such as 30), not "121"
--tour DIR/tour.json --movie DIR/m.mp4 --movie-quality 52|--movie-quality takes a whole CRF from 0 (lossless) to 51
--tour DIR/tour.json --fps 10|--fps says how many frames a second --movie FILE records: give it with --movie FILE
--tour DIR/tour.json --movie DIR/m%s.png|--movie DIR/m%s.png: a "%" is taken only as %d or %0Nd
--tour DIR/tour.json --movie DIR/f%d.png --movie-quality 10|--movie-quality sets the H.264 encoder's quality
--tour DIR/none.json --movie DIR/m.mp4|--movie DIR/m.mp4: the tour takes no time: no frame to record
--tour DIR/tour.json --movie DIR/m.mp4 --tile-size 5700x10|--movie DIR/m.mp4: the wall's picture is 17100x20 pixels, and H.264 takes at most 16384 on a side; give a name with %d
EOF
[ -z "$(find "$work" -maxdepth 1 -name 'm*')" ] && pass "nothing written by the refused ones" ||
    fail "written: $(find "$work" -maxdepth 1 -name 'm*')"
none_left

finish
