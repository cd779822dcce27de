# Helpers for the tests that run the real executable on the X display named
# by DISPLAY and drive it from outside. Sourced; defines $work (a temporary
# folder, removed on exit), $pid (the running wall) and $failures, and the
# wall's grid: $tiles windows of $tile_w x $tile_h pixels in $columns columns
# and $rows rows (the default wall; use_grid changes them).
#
# Tests run side by side (scripts/test), each in a session of its own
# (tests/own_session.sh, from tests/CMakeLists.txt): a test counts and ends
# the processes of its own session alone ($session, ours), never another
# test's walls of the same build.

work=$(mktemp -d -t tilewall-exe.XXXXXX)
pid=
wm=
failures=0
session=$(ps -o sid= -p $$ | tr -d ' ')
held_taken=0 # how many of the wall's "held at pass N" the test has waited for
columns=3 rows=2 tiles=6 tile_w=250 tile_h=250 grid_options=()

# build_options, build_jobs: for the tests that make builds of their own,
# ccache as the compiler's launcher where it is installed (a build made
# before costs little), and at most as many compiler jobs as the test counts
# as processes (PROCESSORS in tests/CMakeLists.txt).
build_options=()
command -v ccache >/dev/null && build_options=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
build_jobs=$(($(nproc) < 4 ? $(nproc) : 4))

# use_grid C R W H [OPTIONS...]: the helpers below expect a wall of C x R
# tiles of W x H pixels; OPTIONS are the wall's own, for print_frustums.
use_grid() {
    columns=$1 rows=$2 tiles=$(($1 * $2)) tile_w=$3 tile_h=$4
    shift 4
    grid_options=("$@")
}

cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

pass() { echo "ok: $*"; }
# same A B: whether the two pictures are equal, pixel for pixel; differing A
# B: how many pixels differ (or what compare said).
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
differing() { compare -metric AE "$1" "$2" null: 2>&1; }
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
all_windows() { [ "$(xdotool search --name '^VEQ - Janela [0-9]+$' 2>/dev/null | wc -l)" -eq "$tiles" ]; }

# seen: what is on the display now, for a test that gave up waiting: every
# top-level window's name and map state (frames of a window manager included),
# whether the wall still runs and where it waits, its standard error, and the
# window manager's log ($WINDOW_MANAGER_LOG), if any.
seen() {
    echo "--- named windows on $DISPLAY (and how many without a name):"
    xwininfo -root -tree 2>&1 | awk '/^ +0x/ && !/\(has no name\)/' | while read -r id rest; do
        echo "    $id $rest | $(xwininfo -id "$id" 2>/dev/null | awk -F': *' '/Map State/ {print $2}')"
    done
    echo "    $(xwininfo -root -tree 2>&1 | grep -c '(has no name)') without a name"
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        echo "--- the wall (pid $pid) still runs, waiting in $(cat "/proc/$pid/wchan" 2>/dev/null)"
    else
        echo "--- the wall is not running"
    fi
    echo "--- its standard error:"
    cat "$work/err" 2>/dev/null
    if [ -n "${WINDOW_MANAGER_LOG:-}" ]; then
        echo "--- $WINDOW_MANAGER's log:"
        cat "$WINDOW_MANAGER_LOG"
    fi
}

# start COMMAND...: runs the wall in the background, waits for its windows.
start() {
    held_taken=0
    "$@" >"$work/out" 2>"$work/err" &
    pid=$!
    if ! poll 60 all_windows; then
        fail "$tiles windows titled 'VEQ - Janela 1'..'$tiles' within 60 s"
        seen
        exit 1
    fi
}

# start_window_manager: starts openbox on the display, sets WINDOW_MANAGER and
# returns once it is ready to manage windows; gives up the test if it is not.
#
# openbox claims the screen (_NET_SUPPORTING_WM_CHECK) early in its start-up,
# and what reaches it before its event loop runs can stay in its own event
# queue until some later X event wakes it. A window mapped in that gap is
# never managed, and the toolkit waits in glutCreateWindow for it to be
# mapped: the wall would hang with one window. So the manager counts as ready
# only once it has answered a request from its event loop; every try sends the
# request again, which also wakes a manager that holds an earlier one.
showing_desktop() { xprop -root _NET_SHOWING_DESKTOP 2>/dev/null | grep -q "= $1\$"; }
manager_answers() { wmctrl -k on 2>/dev/null && showing_desktop 1; }
start_window_manager() {
    export WINDOW_MANAGER=openbox WINDOW_MANAGER_LOG=$work/openbox.log
    openbox --sm-disable >"$WINDOW_MANAGER_LOG" 2>&1 &
    wm=$!
    if ! poll 60 manager_answers || ! { wmctrl -k off && poll 30 showing_desktop 0; }; then
        fail "openbox did not answer a request from its event loop within 60 s"
        seen
        exit 1
    fi
}

# cluster_environment TILEWALL_CLUSTER FRAME_LOG.so: what the tests of the
# six-process wall share. Open MPI may run as root (CI runs as root; the
# launcher never allows it for users); scripts/wall ($wall) starts this
# build's executable; $preload is the frame log after whatever the build's
# own tests preload. In the sanitized build, no leak check for the six
# processes: Open MPI unloads its components at MPI_Finalize, so what they
# leak can no longer be told from a leak of ours. (The cluster driver
# allocates nothing itself; the code it shares with the single process is
# leak-checked by the other tests.)
cluster_environment() {
    export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
    export TILEWALL_CLUSTER=$1
    wall=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/scripts/wall
    preload=${LD_PRELOAD:+$LD_PRELOAD:}$2
    if [ -n "${ASAN_OPTIONS:-}" ]; then
        export ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0
    fi
}

# tiles_drawn_at ANGLE: whether every process's latest projection in the frame
# log ($work/frames/rank-R) is its own tile of the view at ANGLE degrees, the
# one $print_frustums gives for that tile.
tiles_drawn_at() {
    "$print_frustums" "${grid_options[@]}" "$1" >"$work/at$1"
    local n
    for ((n = 1; n <= tiles; n++)); do
        [ "$(grep 'glFrustum' "$work/frames/rank-$((n - 1))" | tail -n 1)" = "$(sed -n "${n}p" "$work/at$1")" ] ||
            return 1
    done
}

# focus WINDOW-ID: gives it the keyboard, through the window manager if any.
focus() {
    if [ -n "${WINDOW_MANAGER:-}" ]; then
        xdotool windowactivate --sync "$1"
    else
        xdotool windowfocus --sync "$1"
    fi
}

# press N KEY...: types the keys, as a user would, into tile N's window.
press() {
    local w
    w=$(window "$1")
    shift
    focus "$w" && xdotool key "$@"
}

# last_frustums DUMP: from an apitrace dump, each window's last projection:
# "WINDOW-ID glFrustum(...)", one line per window that loaded one.
last_frustums() {
    awk '/glXMakeContextCurrent/ {match($0, /draw = [0-9]+/); draw = substr($0, RSTART + 7, RLENGTH - 7)}
         / glFrustum\(/ {sub(/^[0-9]+ /, ""); last[draw] = $0}
         END {for (d in last) print d, last[d]}' "$1"
}

lines() { wc -l <"$work/out"; }
has_lines() { [ "$(lines)" -ge "$1" ]; }
geometry() {
    eval "$(xdotool getwindowgeometry --shell "$(window "$1")")"
    echo "$X,$Y ${WIDTH}x$HEIGHT"
}
tile_geometry() {
    echo "$((tile_w * (($1 - 1) % columns))),$((100 + tile_h * (rows - 1 - ($1 - 1) / columns))) ${tile_w}x$tile_h"
}
at_geometry() { [ "$(geometry "$1")" = "$2" ]; }
# topmost_tile: the tile whose window is above the others (xwininfo lists top first).
topmost_tile() { xwininfo -root -children | grep -o '"VEQ - Janela [0-9]*"' | head -n 1 | tr -dc 0-9; }

# said STATUS TEXT COMMAND...: COMMAND ends with STATUS and its standard error
# begins with TEXT.
said() {
    local status=$1 text=$2
    shift 2
    timeout 60 "$@" >"$work/said.out" 2>"$work/said.err"
    local got=$?
    if [ $got -eq "$status" ] && [ "$(head -c ${#text} "$work/said.err")" = "$text" ]; then
        pass "status $got, '$(head -n 1 "$work/said.err")': $*"
    else
        fail "status $got (not $status), stderr '$(head -c 300 "$work/said.err")': $*"
    fi
}
ended() { ! kill -0 "$pid" 2>/dev/null; }
# console_of PROGRAM: once the running wall has said where its console is
# (within 30 s), $url is that line's address and $base and $auth reach it.
console_of() {
    poll 30 grep -q "^$1: console at" "$work/err" || return 1
    url=$(sed -n "s/^$1: console at //p" "$work/err")
    base=${url%%/#*}
    auth=(-H "Authorization: Bearer ${url##*#token=}")
}
# close_wall: the running wall ended by a signal, and waited for.
close_wall() {
    kill "$pid"
    wait "$pid"
    pid=
}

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
    pid= held_taken=0
}

# matching IMAGE CROP FX: how many pixels of the CROP (WxH+X+Y) of IMAGE the
# ImageMagick expression FX holds for.
matching() { convert "$1" -crop "$2" +repage -fx "$3 ? 1 : 0" -format '%[fx:round(mean*w*h)]' info:; }

# coloured IMAGE [OPTIONS]: how many pixels are not the white background.
coloured() { convert "$@" -alpha off -fill black +opaque white -negate -format '%[fx:round(mean*w*h)]' info:; }
# extent IMAGE ROW WIDTH: the first and last coloured column of one pixel row.
extent() {
    convert "$1" -crop "${3}x1+0+$2" +repage -alpha off -fill black +opaque white txt:- |
        awk -F'[,:]' '/#000000/ {if (first == "") first = $1; last = $1} END {print first, last}'
}

# continuous ABOVE BELOW SIZE: whether the cubes run on unbroken from the tile ABOVE into the
# tile BELOW (both SIZE pixels wide and high): each end of the coloured run on the top row below
# lies within 2 pixels of where the bottom two rows above lead (the ends of a straight edge,
# rounded to pixels). Says in $border what it saw.
continuous() {
    local a1 b1 a0 b0 c d
    read -r a1 b1 <<<"$(extent "$1" $(($3 - 2)) "$3")"
    read -r a0 b0 <<<"$(extent "$1" $(($3 - 1)) "$3")"
    read -r c d <<<"$(extent "$2" 0 "$3")"
    border="columns $a1-$b1, $a0-$b0 at the bottom above, $c-$d at the top below"
    [ -n "$a1" ] && [ -n "$a0" ] && [ -n "$c" ] || return 1
    local lead_a=$((2 * a0 - a1)) lead_b=$((2 * b0 - b1))
    [ $((c - lead_a)) -le 2 ] && [ $((lead_a - c)) -le 2 ] && [ $((d - lead_b)) -le 2 ] && [ $((lead_b - d)) -le 2 ]
}

shot() { import -window root -crop "$((columns * tile_w))x$((rows * tile_h))+0+100" +repage "$1"; }

# differs: whether the wall on the screen now differs from $work/first.png.
differs() { shot "$work/later.png" && ! compare -metric AE "$work/first.png" "$work/later.png" null: 2>/dev/null; }
# drawn_since: waits until the wall has drawn something new.
drawn_since() { shot "$work/first.png" && poll 30 differs; }

# The wall's word that it stands still. Under TILEWALL_TEST_HOLD tile 1's
# process says "held at pass N" on standard error ($work/err) once the held
# state is on every screen, and again each time the wall comes to rest after
# a change (a key, a drag). The tests wait for that line, not for two equal
# pictures a moment apart, which a loaded machine takes within one slow pass.
held_lines() { grep -c '^held at pass [0-9]*$' "$work/err" 2>/dev/null || true; }
# wall_err: the wall's standard error but for those lines.
wall_err() { grep -v '^held at pass [0-9]*$' "$work/err"; }
# held_anew [SAID]: the wall has said so more than SAID times (those the test
# has waited for, unless told), and nothing more within half a second: the
# keys of one xdotool command (12 ms apart) can reach the wall in passes of
# their own, with a rest between them.
held_anew() {
    local said before=${1:-$held_taken}
    said=$(held_lines)
    [ "$said" -ge "$held_taken" ] || held_taken=0 # a wall started anew
    [ "$said" -gt "$before" ] || return 1
    sleep 0.5
    [ "$(held_lines)" = "$said" ]
}
# held: waits up to 60 s until the wall has come to rest from what changed
# since the test last waited for it (a key, a drag, the start).
held() { poll 60 held_anew && held_taken=$(held_lines); }

# still FILE: for a wall whose animation is held (TILEWALL_TEST_HOLD), waits
# until it has said that it stands still (once since its start will do: a
# window put back changes no state, and the wall draws every pass), and
# saves the picture then as FILE, which must be drawn (most of it the white
# background).
still() {
    if poll 60 held_anew 0; then
        held_taken=$(held_lines)
        shot "$1"
        [ "$(coloured "$1")" -lt $((columns * tile_w * rows * tile_h / 2)) ] ||
            fail "the held wall is not drawn: $(coloured "$1") pixels of its picture are not the background"
    else
        fail "the held wall did not say that it stood still within 60 s"
        shot "$1"
    fi
}

# ours PROGRAM: the ids of this test's processes running PROGRAM (an
# extended regular expression for the command line's start).
ours() { pgrep -s "$session" -f "^($1)"; }
none_of() { ! ours "$1" >/dev/null; }
# host_walls [N...]: the ids of the wall's processes ($cluster) on the test's
# hosts N (all unless named), the network namespaces of scripts/hosts.sh,
# named for this test alone. Not by the session: Open MPI's daemon on a
# host leaves the session of the launcher that started it.
host_walls() {
    local n p
    for n in ${@:-$(seq 1 "$hosts_count")}; do
        for p in $(ip netns pids "${hosts_net}h$n"); do
            [[ $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null) == "$cluster "* ]] && echo "$p"
        done
    done
}
# none_left [PROGRAM]: no process of PROGRAM ($cluster unless named) is left
# running in this test (within 15 s); any left is killed.
none_left() {
    local program=${1:-$cluster}
    if poll 15 none_of "$program"; then
        pass "no process of the wall left"
    else
        fail "processes of the wall left: $(ps -o pid=,args= -p "$(ours "$program" | paste -sd ,)")"
        ours "$program" | xargs -r kill -KILL
    fi
}

# blue_model_shown WHAT: the wall on the screen shows write_models' blue
# model (binary.ply) in tiles 2 and 5 once it has drawn anew.
blue_model_shown() {
    drawn_since
    shot "$work/model.png"
    local n
    n=$(matching "$work/model.png" 250x500+250+0 'b > r + 0.05 && b > g + 0.05')
    [ "$n" -gt 100 ] && pass "$1: the blue model shown, $n pixels in tiles 2 and 5" ||
        fail "$1: $n blue pixels in tiles 2 and 5; stderr '$(head -c 300 "$work/err")'"
}

# finish: the closing count; the status tells whether anything failed.
finish() {
    echo "$failures failed"
    [ "$failures" -eq 0 ]
}


# frame_locked FRAMES: from the frame log of every process in FRAMES (one line
# per pass and process: the angles drawn, the swap's begin and end), checks
# that every tile swapped as many passes, that pass k shows the angles of
# step k ($print_angles) in every tile, and that every swap of pass k ends
# before any of pass k + 1 begins.
frame_locked() {
    local r
    for ((r = 0; r < tiles; r++)); do
        awk '/^rotate/ {a[n++] = $2} /^swap begin/ {b = $3}
             /^swap end/ {print a[0], a[1], a[2], b, $3; n = 0}' "$1/rank-$r" >"$work/passes-$r"
    done
    local passes same=yes steps=yes
    passes=$(wc -l <"$work/passes-0")
    for ((r = 1; r < tiles; r++)); do
        [ "$(wc -l <"$work/passes-$r")" -eq "$passes" ] || same=no
    done
    [ $same = yes ] && [ "$passes" -gt 10 ] && pass "all $tiles tiles swapped $passes passes" ||
        fail "passes per tile: $(for ((r = 0; r < tiles; r++)); do wc -l <"$work/passes-$r"; done | xargs)"
    "$print_angles" "$passes" >"$work/angles"
    for ((r = 0; r < tiles; r++)); do
        cmp -s <(cut -d ' ' -f 1-3 "$work/passes-$r") "$work/angles" || steps=no
    done
    [ $steps = yes ] && pass "pass k shows the angles of step k in all $tiles tiles" ||
        fail "angles drawn differ from one step per pass: $(diff <(cut -d ' ' -f 1-3 "$work/passes-0") "$work/angles" | head -n 4)"
    local lock overlaps mean_spread worst_spread rate
    lock=$(for ((r = 0; r < tiles; r++)); do echo "$work/passes-$r"; done | xargs paste -d ' ' | awk -v tiles="$tiles" '
        {   first = 0; last = 0
            for (r = 0; r < tiles; r++) {
                b = $(5 * r + 4); e = $(5 * r + 5)
                if (first == 0 || b < first) first = b
                if (e > last) last = e
                if (b > latest) latest = b
                if (r == 0 || b < earliest) earliest = b
            }
            if (NR > 1 && first <= previous_last) bad++
            if (NR == 1) start = first
            spread = latest - earliest; if (spread > worst) worst = spread
            total += spread; previous_last = last; latest = 0
        }
        END { printf "%d %.3f %.3f %.1f", bad, total / NR / 1e6, worst / 1e6, (NR - 1) / ((first - start) / 1e9) }')
    read -r overlaps mean_spread worst_spread rate <<<"$lock"
    [ "$overlaps" = 0 ] && pass "every swap of pass k ends before any of pass k + 1 begins (swap starts spread $mean_spread ms on average, at most $worst_spread ms; $rate passes per second)" ||
        fail "$overlaps passes began a swap before the previous pass's swaps had all ended"
}

# write_cube FILE: a cube with sides of 2 as an ASCII PLY, blue at every corner.
write_cube() {
    {
        printf 'ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\nproperty float z\n'
        printf 'property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 12\n'
        printf 'property list uchar int vertex_indices\nend_header\n'
        for corner in 0 1 2 3 4 5 6 7; do
            echo "$(((corner & 1) * 2 - 1)) $(((corner >> 1 & 1) * 2 - 1)) $(((corner >> 2) * 2 - 1)) 40 60 220"
        done
        # Two triangles a face, each wound outwards.
        printf '3 0 2 3\n3 0 3 1\n3 4 5 7\n3 4 7 6\n3 0 1 5\n3 0 5 4\n3 2 6 7\n3 2 7 3\n3 0 4 6\n3 0 6 2\n3 1 3 7\n3 1 7 5\n'
    } >"$1"
}

# console_cube PROGRAM: on the wall just started with --console 0 --models
# (a folder holding write_cube's cube.ply) --spin 0, by PROGRAM ("tilewall"),
# the cube loaded from the console. Its picture in $work/cube.png, the box of
# what is not background "W H" in $cube_box; then the model turned and
# brought closer, and Home in tile 1: $cube_home says whether the picture
# came back to the first, pixel for pixel.
console_cube() {
    local url base auth n
    url=$(sed -n "s/^$1: console at //p" "$work/err")
    base=${url%%/#*} auth="Authorization: Bearer ${url##*#token=}"
    cube_box="" cube_home=no
    curl -s -m 30 -o /dev/null -H "$auth" --data-binary '{"name": "cube.ply"}' "$base/api/model"
    cube_shown() { curl -s -m 30 -H "$auth" "$base/api/state" | grep -q '"model":"cube.ply"'; }
    poll 60 cube_shown || return 1
    curl -s -m 30 -o "$work/cube.png" -H "$auth" "$base/api/snapshot.png" || return 1
    cube_box=$(convert "$work/cube.png" -format '%@' info: | cut -d+ -f1 | tr x ' ')
    curl -s -m 30 -o /dev/null -H "$auth" --data-binary '{"turn": [120, 40], "closer": 3}' "$base/api/view"
    curl -s -m 30 -o "$work/cube-moved.png" -H "$auth" "$base/api/snapshot.png"
    press 1 Home
    for ((n = 0; n < 50; n++)); do
        curl -s -m 30 -o "$work/cube-home.png" -H "$auth" "$base/api/snapshot.png"
        if ! compare -metric AE "$work/cube.png" "$work/cube-moved.png" null: 2>/dev/null &&
            compare -metric AE "$work/cube.png" "$work/cube-home.png" null: 2>/dev/null; then
            cube_home=yes
            break
        fi
        sleep 0.1
    done
}
