#!/usr/bin/env bash
# A lost X server ends either program at once. The wall runs on an X server
# of this test's own (a private Xvfb, never the suite's display), which is
# killed under it: the single process showing a model, the single process
# with its console while an importer is at work (stopped, so that it stays
# in the middle of the import), and the six processes of the cluster with
# the same import at work in tile 1's process; three times each. Every run
# ends within 2 s with status 1 and the message naming the display, and
# leaves nothing behind: no process of the wall, no importer, no console
# listening on its port.
#
# usage: x_lost_test.sh TILEWALL TILEWALL_CLUSTER MAKE_MODEL
set -uo pipefail

single=$1
cluster=$2
make_model=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
cluster_environment "$cluster" ""
xvfb=
trap '[ -n "$xvfb" ] && kill -KILL "$xvfb" 2>/dev/null; cleanup' EXIT

models=$work/models
mkdir "$models"
"$make_model" "$models/small.ply" 2000 >/dev/null
# Large enough that its importer can be caught at work and stopped.
"$make_model" "$models/big.ply" 1000000 >/dev/null

# own_x: starts a private X server and makes it DISPLAY; $xvfb is its pid.
own_x() {
    : >"$work/displayfd"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    if ! poll 30 test -s "$work/displayfd"; then
        fail "a private Xvfb gave no display in 30 s: $(cat "$work/xvfb.log")"
        exit 1
    fi
    export DISPLAY=:$(head -n 1 "$work/displayfd")
}

gone() { # PID: no such process, or only its exit status left
    local state
    state=$(ps -o stat= -p "$1")
    [ -z "$state" ] || [[ $state == Z* ]]
}

# import_at_work PROGRAM-NAME: the console (its address on the wall's
# standard error as "PROGRAM-NAME: console at URL") loads big.ply; its
# importer, once seen, is stopped where it is. Sets $base and $importer.
import_at_work() {
    local url token
    poll 30 grep -q "^$1: console at " "$work/err"
    url=$(sed -n "s/^$1: console at //p" "$work/err")
    base=${url%%/#*} token=${url##*#token=}
    importer=
    local status
    status=$(curl -s -m 30 -o "$work/b" -w '%{http_code}' -X POST -H "Authorization: Bearer $token" \
        --data-binary '{"name": "big.ply"}' "$base/api/model")
    if [ "$status" = 202 ] && poll 30 ours ".*tilewall-import .*$models/big.ply" >/dev/null; then
        importer=$(ours ".*tilewall-import .*$models/big.ply" | head -n 1)
        kill -STOP "$importer"
    else
        fail "$1: the load of big.ply answered $status, its importer not seen: $(head -c 200 "$work/b")"
    fi
}

# x_killed WHAT MESSAGE: kills the X server under the running wall ($pid),
# which must end within 2 s with status 1, a line of its standard error
# matching MESSAGE (an extended regular expression), its importer
# ($importer, if set) gone and its console ($base, if set) no longer there.
x_killed() {
    local what=$1 message=$2 t0 t1
    t0=$(date +%s%N)
    kill -KILL "$xvfb"
    wait "$xvfb" 2>/dev/null
    xvfb=
    if ! poll 20 ended; then
        fail "$what: the wall still runs 20 s after its X server was killed; stderr: $(head -c 600 "$work/err")"
        kill -KILL "$pid"
        pid=
        return
    fi
    t1=$(date +%s%N)
    wait "$pid"
    local status=$? ms=$(((t1 - t0) / 1000000)) left=()
    pid=
    if [ -n "$importer" ]; then
        poll 2 gone "$importer" || left+=("its importer $(ps -o pid=,stat=,args= -p "$importer")")
        kill -KILL "$importer" 2>/dev/null
    fi
    if [ -n "$base" ]; then
        curl -s -m 5 -o /dev/null "$base/"
        [ $? = 7 ] || left+=("a console at $base")
    fi
    if [ "$status" = 1 ] && [ $ms -le 2000 ] && grep -Eq "$message" "$work/err" && [ ${#left[@]} = 0 ]; then
        pass "$what: ended $ms ms after its X server, status 1, '$(grep -Em 1 "$message" "$work/err")'"
    else
        fail "$what: status $status after $ms ms, left: ${left[*]:-nothing}; stderr: $(head -c 600 "$work/err")"
    fi
}

for run in 1 2 3; do
    own_x
    base= importer=
    start "$single" --model "$models/small.ply"
    x_killed "a model shown, run $run" "^tilewall: lost the X display $DISPLAY\$"

    own_x
    base= importer=
    start "$single" --console 0 --models "$models"
    import_at_work tilewall
    x_killed "the console and an importer at work, run $run" "^tilewall: lost the X display $DISPLAY\$"
done
none_left "$single"

# (A build without MPI has no cluster: "" for it.)
for run in $([ -n "$cluster" ] && echo 1 2 3); do
    own_x
    base= importer=
    start "$wall" -- --console 0 --models "$models"
    import_at_work tilewall_cluster
    x_killed "six processes, run $run" \
        "^tilewall_cluster: tile [1-6] \\(rank [0-5]\\) on host $(hostname) lost its X display $DISPLAY\$"
    none_left
done

finish
