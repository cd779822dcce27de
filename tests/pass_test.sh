#!/usr/bin/env bash
# One pass for both programs, seen from outside. The single process, traced
# with apitrace: in every pass all six tiles draw the same rotation. The
# animation held at a known pass (TILEWALL_TEST_HOLD): the single process's
# picture equals the wall of six processes' pixel for pixel. The wall of
# several processes: a process that steps differently once
# (TILEWALL_TEST_DRIFT) stops the wall, naming its tile; processes of two
# builds refuse to start, naming the hosts; an import held back longer than
# the start-up limit (TILEWALL_TEST_START_LIMIT) still shows the model; the
# importer ends with its parent, killed in the middle of an import; and the
# single process checks its display before it reads a model.
#
# usage: pass_test.sh TILEWALL TILEWALL_CLUSTER FRAME_LOG.so MAKE_MODEL WRITE_MODELS
#        (run under scripts/with-xvfb)
set -uo pipefail

single=$1
cluster=$2
frame_log=$3
make_model=$4
write_models=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
cluster_environment "$cluster" "$frame_log"

# --- every tile of a pass draws one state -------------------------------------
start apitrace trace --output "$work/wall.trace" "$single"
drawn_since || fail "the traced wall did not animate"
quit 1
apitrace dump --color=never "$work/wall.trace" 2>/dev/null >"$work/dump"
# A pass runs from a frame of tile 1's window (the first one drawn into) to
# the next; each frame's first turn about x is the angle it drew.
read -r passes frames odd < <(awk '
    /glXMakeContextCurrent\(/ { match($0, /draw = [0-9]+/); d = substr($0, RSTART + 7, RLENGTH - 7)
                                if (first == "" && d != "0") first = d; current = d }
    / glClear\(/ { framed = 1; seen = 0 }
    / glRotatef\(angle = .*, x = 1, y = 0, z = 0\)/ {
        if (!framed || seen) next
        match($0, /angle = [-0-9.e+]+/); a = substr($0, RSTART + 8, RLENGTH - 8); seen = 1; frames++
        if (current == first) { pass++; angle = a } else if (pass > 0 && a != angle) odd++ }
    END { print pass + 0, frames + 0, odd + 0 }' "$work/dump")
[ "$passes" -ge 3 ] && [ "$odd" -eq 0 ] &&
    pass "traced: $passes passes, $frames frames, every tile of a pass at its tile 1's angle" ||
    fail "traced: $passes passes, $frames frames, $odd frames at another angle than tile 1's in their pass"

# --- the same pass, one process and six ----------------------------------------
for steps in 0 37; do
    TILEWALL_TEST_HOLD=$steps start "$single"
    still "$work/single.png"
    cp "$work/single.png" "$work/single-$steps.png"
    quit 2
    start env TILEWALL_TEST_HOLD=$steps "$wall" -x TILEWALL_TEST_HOLD
    still "$work/cluster.png"
    quit 5
    none_left
    drawn=$(coloured "$work/single.png")
    differ=$(compare -metric AE "$work/single.png" "$work/cluster.png" null: 2>&1)
    [ "$differ" = 0 ] && [ "$drawn" -gt 1000 ] &&
        pass "held at step $steps: the single process and six processes show the same $drawn cube pixels" ||
        fail "held at step $steps: $differ pixels differ ($drawn cube pixels in the single process's)"
done
# The holds are where they were asked for, not wherever the wall happened to be.
[ "$(compare -metric AE "$work/single-0.png" "$work/single-37.png" null: 2>&1)" != 0 ] &&
    pass "held at steps 0 and 37: two pictures" || fail "held at steps 0 and 37: the same picture"

# --- a state that differs stops the wall ---------------------------------------
timeout 60 env TILEWALL_TEST_DRIFT=3 "$wall" -x TILEWALL_TEST_DRIFT >"$work/out" 2>"$work/err"
status=$?
said=$(grep -m 1 'drew another state' "$work/err")
[ $status -eq 1 ] && [ "$(grep -c 'drew another state' "$work/err")" -eq 1 ] &&
    [[ $said == "tilewall_cluster: in pass 1 tile 3 (host $(hostname)) drew another state than tile 1"* ]] &&
    pass "one process stepped differently: status 1, said once: '$said'" ||
    fail "one process stepped differently: status $status, stderr '$(head -c 400 "$work/err")'"
none_left

# --- two builds ----------------------------------------------------------------
# The same program with another build identifier: what a rebuild gives.
objcopy --dump-section .note.gnu.build-id="$work/id" "$cluster" "$work/scratch" 2>/dev/null
if [ -s "$work/id" ]; then
    size=$(stat -c %s "$work/id")
    printf '\x5a' | dd of="$work/id" bs=1 seek=$((size - 1)) conv=notrunc status=none
    objcopy --update-section .note.gnu.build-id="$work/id" "$cluster" "$work/other_cluster"
    # Open MPI's start-up has been seen to hang, rarely, on a loaded machine
    # (once in a CI run, never in 150 runs here): what the processes were
    # doing is shown, and the start is tried once more. A hang of ours
    # hangs twice.
    for try in 1 2; do
        mpirun --oversubscribe -n 3 "$cluster" : -n 3 "$work/other_cluster" >"$work/out" 2>"$work/err" &
        job=$!
        poll 90 bash -c "! kill -0 $job 2>/dev/null"
        if kill -0 "$job" 2>/dev/null; then
            echo "two builds, try $try: still running after 90 s:"
            ps -o pid,stat,etime,wchan:24,args --ppid "$job" --pid "$job" | cut -c 1-160
            kill -KILL "$job"
            ours "$cluster|$work/other_cluster" | xargs -r kill -KILL
        fi
        wait "$job"
        status=$?
        [ $status -eq 137 ] || break
    done
    said=$(grep -m 1 'not all the same build' "$work/err")
    [ $status -eq 1 ] && [ "$(grep -c 'not all the same build' "$work/err")" -eq 1 ] &&
        [[ $said == *"tile 1 on host $(hostname) runs "*", tile 4 on host $(hostname) runs "*", tile 5 "*", tile 6 "* ]] &&
        [ -z "$(window 1)" ] &&
        pass "two builds: status 1, said once: $(cut -c 1-160 <<<"$said")..." ||
        fail "two builds: status $status, stderr '$(head -c 500 "$work/err")'"
else
    fail "$cluster has no build identifier"
fi
none_left

# --- an import that takes longer than the start-up limit -----------------------
# The importer, found next to the program, waits 3 s before it imports:
# longer than the 1 s the test allows to the first pass, within the
# import's own limit.
"$write_models" "$work" >/dev/null
mkdir "$work/slow"
cp "$cluster" "$work/slow/tilewall_cluster"
cat >"$work/slow/tilewall-import" <<EOF
#!/bin/sh
sleep 3
exec "$(dirname "$cluster")/tilewall-import" "\$@"
EOF
chmod +x "$work/slow/tilewall-import"
TILEWALL_CLUSTER=$work/slow/tilewall_cluster start env TILEWALL_TEST_START_LIMIT=1 "$wall" \
    -x TILEWALL_TEST_START_LIMIT -- --model "$work/binary.ply"
blue_model_shown "an import held 3 s with 1 s to the first pass, six processes"
quit 3
none_left "$work/slow/tilewall_cluster"

# --- the importer ends with its parent -------------------------------------------
"$make_model" "$work/big.ply" 3000000 >/dev/null
importer() { ours ".*tilewall-import .*$work/big.ply" | head -n 1; }
importing() { [ -n "$(importer)" ]; }
# gone PID: no such process, or one that has ended and waits to be reaped.
gone() { ! ps -o stat= -p "$1" 2>/dev/null | grep -qv '^Z'; }
kill_during_import() { # WHAT COMMAND...
    local what=$1
    shift
    "$@" >"$work/out" 2>"$work/err" &
    pid=$!
    if poll 60 importing; then
        local child parent
        child=$(importer)
        parent=$(ps -o ppid= -p "$child" | tr -d ' ')
        kill -STOP "$child" # it stays in the middle of the import
        kill -KILL "$parent"
        if poll 20 gone "$child"; then
            pass "$what: the importer (pid $child) ended with its parent"
        else
            fail "$what: the importer (pid $child) outlived its parent: $(ps -o pid,ppid,stat,rss,args -p "$child")"
            kill -KILL "$child"
        fi
    else
        fail "$what: no importer seen"
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
}
kill_during_import "the single process" "$single" --model "$work/big.ply"
kill_during_import "tile 1's process" "$wall" -- --model "$work/big.ply"
none_left

# --- the display before the model ----------------------------------------------
said 1 "tilewall: cannot open X display \":99999\"" "$single" -display :99999 --model "$work/no-such.ply"

finish
