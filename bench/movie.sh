#!/usr/bin/env bash
# The movie (--movie), measured from outside the program, in the single
# process on a private Xvfb large enough for six 1920x1080 tiles: for the
# wall of 6 x 250x250 and of 6 x 1920x1080, with the cubes and with a model
# of --triangles triangles (tilewall_make_model, as bench/model.sh makes it),
# a tour of one move of --seconds s at --fps frames a second recorded
#   - to an MP4 (the encoder: x264 through FFmpeg's libraries),
#   - to a PNG a frame on a tmpfs (/dev/shm): the same passes, read back and
#     gathered the same way, without the encoder,
#   - not at all: the same tour played for as many passes under the fixed
#     clock, --snapshot of its last pass,
#   - and --snapshot of pass 0 alone: the start (the model read, the windows
#     opened) and one picture.
# Each run's time is the whole run's (GNU time); the start's is taken off
# the others, so that what is left is the passes: frames per second of the
# movie; the share of its time that recording takes (MP4 less played: read
# back, gathered, converted to yuv420p and encoded) and that the PNGs take
# (PNG less played); peak resident memory of the movie against the single
# snapshot's. Prints a table; medians of --rounds rounds.
#
# usage: movie.sh [--build DIR] [--rounds N] [--seconds S] [--fps N] [--triangles N]
#        (no display needed)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

build=$root/build rounds=1 seconds=2 fps=30 triangles=10000000
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(cd "$2" && pwd) ;;
    --rounds) rounds=$2 ;;
    --seconds) seconds=$2 ;;
    --fps) fps=$2 ;;
    --triangles) triangles=$2 ;;
    *) echo "movie.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
if [ ! -x /usr/bin/time ]; then
    echo "movie.sh: needs GNU time as /usr/bin/time (apt-get install time)" >&2
    exit 1
fi
single=$build/tilewall
work=$(mktemp -d -t tilewall-movie-bench.XXXXXX)
shm=$(mktemp -d /dev/shm/tilewall-movie-bench.XXXXXX)
servers=()
. "$here/bench_lib.sh"
finish() {
    for s in "${servers[@]}"; do kill "$s" 2>/dev/null || true; done
    rm -rf "$work" "$shm"
}
trap finish EXIT

"$build/tilewall_make_model" "$work/big.ply" "$triangles" >/dev/null
# One move of the angle, from the start's 90 degrees to 60: played once,
# $seconds s.
cat >"$work/tour.json" <<EOF
{"loop": false, "stops": [{"view": {"angle": 90}, "hold": 0}, {"view": {"angle": 60}, "move": $seconds, "hold": 0}]}
EOF
frames=$((seconds * fps))
screen big 5760x2160
export DISPLAY
DISPLAY=$(cat "$work/big")

# run NAME ARGS...: the wall with ARGS, its time (s) and peak memory (KiB)
# in $work/NAME.time; a run that fails stops the benchmark.
run() {
    local name=$1
    shift
    if ! /usr/bin/time -f "%e %M" -o "$work/$name.time" "$single" "$@" >/dev/null 2>"$work/$name.err"; then
        echo "movie.sh: $name failed: $(tail -c 400 "$work/$name.err")" >&2
        exit 1
    fi
}

: >"$work/table"
for size in 250x250 1920x1080; do
    for model in cubes model; do
        wall=(--tile-size "$size")
        [ $model = model ] && wall+=(--model "$work/big.ply" --spin 0)
        for ((k = 1; k <= rounds; k++)); do
            rm -rf "$shm/frames" && mkdir "$shm/frames"
            run "start-$k" "${wall[@]}" --tour "$work/tour.json" --snapshot "$work/start.png"
            run "played-$k" "${wall[@]}" --tour "$work/tour.json" --snapshot "$work/played.png" \
                --snapshot-pass $((frames - 1))
            run "mp4-$k" "${wall[@]}" --tour "$work/tour.json" --movie "$work/tour.mp4" --fps "$fps"
            run "png-$k" "${wall[@]}" --tour "$work/tour.json" --movie "$shm/frames/f%05d.png" --fps "$fps"
            [ "$(find "$shm/frames" -name 'f*.png' | wc -l)" = "$frames" ] || {
                echo "movie.sh: $size $model: not $frames PNGs" >&2
                exit 1
            }
        done
        figure() { for ((k = 1; k <= rounds; k++)); do cut -d ' ' -f "$2" "$work/$1-$k.time"; done | median; }
        echo "$size $model $(figure start 1) $(figure played 1) $(figure mp4 1) $(figure png 1)" \
            "$(figure start 2) $(figure mp4 2) $(figure png 2) $(stat -c %s "$work/tour.mp4")" >>"$work/table"
    done
done

echo "machine: $(nproc) cores; $(grep -m 1 'model name' /proc/cpuinfo | cut -d : -f 2 | sed 's/^ //');" \
    "medians of $rounds rounds; a tour of $seconds s at $fps frames a second: $frames frames;" \
    "the model: $triangles triangles"
echo
echo "| wall | shown | start and one picture | passes played | MP4: passes | frames per second | recording's share | PNG a frame: passes | its share | MP4 | peak memory: snapshot | MP4 | PNGs | one frame of yuv420p |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
while read -r size model start played mp4 png rss rss4 rssp bytes; do
    w=$((3 * ${size%x*})) h=$((2 * ${size#*x}))
    awk -v size="$size" -v model="$model" -v start="$start" -v played="$played" -v mp4="$mp4" -v png="$png" \
        -v rss="$rss" -v rss4="$rss4" -v rssp="$rssp" -v bytes="$bytes" -v frames="$frames" -v w="$w" -v h="$h" \
        -v triangles="$triangles" 'BEGIN {
            shown = model == "cubes" ? "the cubes" : sprintf("%.0fM triangles", triangles / 1e6)
            p = played - start; m = mp4 - start; g = png - start
            printf "| 6 of %s | %s | %.1f s | %.1f s | %.1f s | %.1f | %.0f %% | %.1f s | %.0f %% | %.0f KiB | %.0f MiB | %.0f MiB | %.0f MiB | %.1f MiB |\n",
                size, shown, start, p, m, (m > 0 ? frames / m : 0), (m > 0 ? 100 * (m - p) / m : 0), g,
                (g > 0 ? 100 * (g - p) / g : 0), bytes / 1024, rss / 1024, rss4 / 1024, rssp / 1024,
                1.5 * w * h / 1048576
        }'
done <"$work/table"
