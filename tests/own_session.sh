#!/usr/bin/env bash
# own_session.sh COMMAND...: runs the test COMMAND in a session of its own,
# with llvmpipe's threads per process bounded, and ends whatever it leaves
# running once it returns. The exit status is COMMAND's; SIGTERM or SIGINT is
# passed on to COMMAND.
#
# CTest runs tests side by side. A test tells its own processes from those
# of the tests beside it by the session (tests/wall_test_lib.sh, ours): not
# by a process group, since mpirun gives each of its children a group of its
# own, and not by name or path, which every test of one build shares.
# llvmpipe starts a thread per core in every process otherwise; with CTest
# running half as many processes as there are cores (scripts/test), two each
# keep the machine busy and no more.
set -u
if [ "$(ps -o sid= -p $$ | tr -d ' ')" != $$ ]; then
    exec setsid --wait "$0" "$@"
fi
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
# A cache of prepared models of the test's own, empty at its start: a test
# that times or stops the importer meets it as a first load does, and no
# test sees another's models (or the user's).
# (Mesa's cache of shaders stays where it was: shared, warm.)
export MESA_SHADER_CACHE_DIR=${MESA_SHADER_CACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}}
cache_home=$(mktemp -d -t tilewall-cache.XXXXXX)
export XDG_CACHE_HOME=$cache_home

"$@" &
command=$!
trap 'kill -TERM "$command" 2>/dev/null' TERM INT
while :; do
    status=0
    wait "$command" || status=$?
    kill -0 "$command" 2>/dev/null || break
done

# What the test left: said, so that a leak shows, then ended. Read from /proc
# by the shell itself, which starts no process of the session meanwhile.
left=()
for stat in /proc/[0-9]*/stat; do
    { read -r line <"$stat"; } 2>/dev/null || continue
    read -r _ _ _ sid _ <<<"${line##*) }"
    pid=${stat#/proc/}
    pid=${pid%/stat}
    [ "$sid" = $$ ] && [ "$pid" != $$ ] && left+=("$pid")
done
if [ ${#left[@]} -gt 0 ]; then
    echo "own_session.sh: ending what the test left running:" >&2
    ps -o pid=,args= -p "$(IFS=,; echo "${left[*]}")" >&2
    kill -KILL "${left[@]}" 2>/dev/null
fi
rm -rf "$cache_home"
exit "$status"
