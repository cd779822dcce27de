#!/usr/bin/env bash
# Levels of detail for what the windows show: a model with levels, held at
# one state, draws more triangles once one window is made full screen with
# Up (its tile magnified five times), in that tile and in the wall's sum;
# the same in every tile while another is full screen too, after Down in the
# first; after Down in both, exactly as many as before. In the single
# process and in the wall of six processes, where only one process has the
# window that changed, and each tile draws what the single process's does.
# Counted from outside by the frame log (tests/frame_log.cpp): the indices
# each window's frame drew.
#
# usage: magnified_test.sh TILEWALL TILEWALL_CLUSTER TILEWALL_MAKE_MODEL FRAME_LOG.so
#        (under scripts/with-xvfb on a screen of 1280x1024; as root for Open MPI)
set -uo pipefail

exe=$1
cluster=$2
make_model=$3
frame_log=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
cluster_environment "$cluster" "$frame_log"

"$make_model" "$work/knot.ply" 300000 >/dev/null || fail "tilewall_make_model knot.ply"
screen=$(xdotool getdisplaygeometry | tr ' ' x)

# The frame log of tile N: the single process's one log, or its process's.
log=
log_of() { if [ "$log" = single ]; then echo "$work/frames/rank-x"; else echo "$work/frames/rank-$(($1 - 1))"; fi; }
# drawn N: the indices of tile N's latest frame that was swapped.
drawn() {
    awk -v w="$(window "$1")" '/^drawn / {d = $2; in_window = $4} /^swap end/ && in_window == w {last = d}
        END {print last + 0}' "$(log_of "$1")"
}
counts() { for ((n = 1; n <= tiles; n++)); do drawn $n; done | xargs; }
# every_tile COUNTS: whether each tile's count now is its own in COUNTS.
every_tile() { [ "$(counts)" = "$1" ]; }
total() { echo $(($(tr ' ' + <<<"$1"))); }
# finer COUNTS: whether the wall draws more now than COUNTS, and so does tile 2.
# (A tile that shows only the model's edge may draw less: finer parts are
# left out where coarser ones reached into it.)
finer() {
    local now
    read -ra now <<<"$(counts)"
    read -ra was <<<"$1"
    [ "$(total "${now[*]}")" -gt "$(total "$1")" ] && [ "${now[1]}" -gt "${was[1]}" ]
}
# settled: every tile has drawn the model, and the same in its last two looks.
settled() {
    local a
    a=$(counts)
    sleep 0.3
    [ "$a" = "$(counts)" ] && ! [[ " $a " == *" 0 "* ]]
}

# magnified WHAT: with the wall running ($log set), Up in tile 2, then in
# tile 6, then Down in tile 2 and in tile 6.
magnified() {
    local what=$1 before up
    held && poll 60 settled || fail "$what: the tiles drew $(counts) indices, not the model held"
    before=$(counts)
    press 2 Up
    poll 30 at_geometry 2 "0,0 $screen" || fail "$what: Up: tile 2 at $(geometry 2)"
    if poll 30 finer "$before" && poll 30 settled && finer "$before"; then
        up=$(counts)
        pass "$what: tile 2 full screen, the wall draws $(total "$up") indices, $(total "$before") before (by tile: $up, $before)"
    else
        fail "$what: tile 2 full screen, the tiles draw $(counts) indices, $before before"
        up=$(counts)
    fi
    # Tile 6 as large: the largest stays what it is, through Down in tile 2.
    press 6 Up
    poll 30 at_geometry 6 "0,0 $screen" || fail "$what: Up: tile 6 at $(geometry 6)"
    press 2 Down
    poll 30 at_geometry 2 "$(tile_geometry 2)" || fail "$what: Down: tile 2 at $(geometry 2)"
    sleep 1
    every_tile "$up" && pass "$what: tile 6 full screen, tile 2 back: as many as with tile 2 ($(counts))" ||
        fail "$what: tile 6 full screen, tile 2 back: $(counts) indices, $up with tile 2"
    press 6 Down
    poll 30 at_geometry 6 "$(tile_geometry 6)" || fail "$what: Down: tile 6 at $(geometry 6)"
    poll 30 every_tile "$before" && pass "$what: both back, as many as before ($(counts))" ||
        fail "$what: both back, $(counts) indices, $before before"
    seen="$before / $up"
}

# --- The single process ---------------------------------------------------------------------
mkdir -p "$work/frames"
log=single
TILEWALL_TEST_HOLD=0 start env FRAME_LOG="$work/frames" LD_PRELOAD="$preload" \
    "$exe" --model "$work/knot.ply" --detail 1
magnified "one process"
single_seen=$seen
quit 1

# --- Six processes ---------------------------------------------------------------------------
rm -rf "$work/frames" && mkdir -p "$work/frames"
log=cluster
start env TILEWALL_TEST_HOLD=0 "$wall" -x TILEWALL_TEST_HOLD -x LD_PRELOAD="$preload" -x FRAME_LOG="$work/frames" \
    -- --model "$work/knot.ply" --detail 1
magnified "six processes"
quit 1
none_left
# Each process chose as the single process did, its own window changed or not.
[ "$seen" = "$single_seen" ] && pass "six processes: every tile drew what the single process's did, before and with Up" ||
    fail "six processes drew $seen indices, the single process $single_seen"

finish
