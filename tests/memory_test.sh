#!/usr/bin/env bash
# Walls that the machine cannot hold, refused before their windows open
# (status 2: their windows' memory against MemAvailable, the cgroup's limit
# and the address space limit, set here with prlimit), and windows larger
# than the renderer draws, refused once they are that size (status 1: the
# cluster's --fullscreen, Up in the single process), on a screen 17000
# pixels wide. A renderer that crashes making a context under a tight limit
# is said, with status 1.
#
# usage: memory_test.sh TILEWALL TILEWALL_CLUSTER   (run under scripts/with-xvfb, XVFB_SCREEN=17000x300x24)
set -uo pipefail

exe=$1
cluster=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
need="(16 bytes a pixel: colour and depth, front and back), more than the"

# refused STATUS TEXT COMMAND...: said, and no picture written.
refused() {
    local status=$1 text=$2
    shift 2
    rm -f "$work/wall.png"
    said "$status" "$text" "$@" --snapshot "$work/wall.png"
    [ ! -e "$work/wall.png" ] && pass "  no picture" || fail "  a picture was written: $*"
}

# --- too large for the memory: status 2, before any window -------------------
refused 2 "tilewall: 256 windows of 8192x8192 pixels need 256.0 GiB $need" \
    "$exe" --grid 16x16 --tile-size 8192x8192
# An address space limit: AddressSanitizer reserves terabytes of shadow
# memory first, so the sanitized build cannot start under one at all.
if ldd "$exe" | grep -q libasan; then
    echo "skipped: the address space limit (AddressSanitizer cannot start under one)"
else
    refused 2 "tilewall: 4 windows of 4096x4096 pixels need 1.0 GiB $need" \
        prlimit --as=1000000000 "$exe" --grid 2x2 --tile-size 4096x4096
    grep -q "address space limit of 954 MiB (RLIMIT_AS, ulimit -v)" "$work/said.err" &&
        pass "  the limit named: $(grep -o 'the [0-9.]* MiB left.*' "$work/said.err")" || fail "  limit: $(cat "$work/said.err")"
    said 0 "tilewall: the wall's picture is in $work/fits.png" prlimit --as=8000000000 "$exe" --snapshot "$work/fits.png"
    # Each process of the cluster its own window; said once, by the first.
    refused 2 "tilewall_cluster: tile 1 (rank 0) on host $(hostname): a window of 8192x8192 pixels needs 1.0 GiB $need" \
        mpirun --oversubscribe -n 2 prlimit --as=1000000000 "$cluster" --grid 2x1 --tile-size 8192x8192
    [ "$(grep -c 'needs 1.0 GiB' "$work/said.err")" -eq 1 ] && pass "  said once" || fail "  said $(grep -c 'needs' "$work/said.err") times"

    # --- a context that the renderer cannot make: status 1, said --------------
    # Each of llvmpipe's threads takes memory of its own: with 16, as many as a
    # large machine starts, the context does not fit, however many cores
    # this machine has or the suite's share of them (tests/own_session.sh).
    timeout 60 env LP_NUM_THREADS=16 prlimit --as=1000000000 "$exe" --snapshot "$work/wall.png" >/dev/null 2>"$work/err"
    status=$?
    [ $status -eq 1 ] && grep -q "^tilewall: the renderer crashed making tile [0-9]'s rendering context (too little memory?)$" "$work/err" &&
        pass "a context under 1 GB of address space: status 1, '$(grep renderer "$work/err")'" ||
        fail "a context under 1 GB of address space: status $status, '$(head -c 300 "$work/err")'"
fi

# --- larger than the renderer draws: status 1 ----------------------------------
largest="larger than the renderer draws (16384x16384, GL_MAX_VIEWPORT_DIMS)"
refused 1 "tilewall_cluster: tile 1's window is 17000x300 pixels, $largest" \
    mpirun -n 1 "$cluster" --grid 1x1 --fullscreen
tiles=1
start "$exe" --grid 1x1
press 1 Up
if poll 30 ended; then
    wait "$pid"
    status=$?
    [ $status -eq 1 ] && [ "$(cat "$work/err")" = "tilewall: tile 1's window is 17000x300 pixels, $largest" ] &&
        pass "Up on a screen 17000 wide: status 1, '$(cat "$work/err")'" ||
        fail "Up on a screen 17000 wide: status $status, '$(cat "$work/err")'"
else
    fail "Up on a screen 17000 wide: the wall still runs"
fi
pid=

finish
