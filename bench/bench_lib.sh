# What the benchmark scripts share; sourced. Needs $work (a folder of the
# caller's) and the array servers (the X servers started, for the caller to end).

# Open MPI may run as root (the benchmarks make namespaces and need root).
# Built with the sanitizers: no leak check, which Open MPI's unloaded
# components defeat (see tests/cluster_test.sh).
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0; fi

# screen NAME WxH [CPUS]: a private Xvfb (on those cores, if given); its
# display in $work/NAME.
screen() {
    local pin=()
    [ -n "${3:-}" ] && pin=(taskset -c "$3")
    "${pin[@]}" Xvfb -displayfd 3 -screen 0 "$2x24" -nolisten tcp -noreset 3>"$work/$1" >"$work/$1.log" 2>&1 &
    servers+=($!)
    for _ in $(seq 1 300); do
        [ -s "$work/$1" ] && { sed -i 's/^/:/' "$work/$1"; return 0; }
        sleep 0.1
    done
    echo "$(basename "$0"): Xvfb $2 did not start" >&2
    exit 1
}
field() { grep -o "$1=[0-9.]*" | head -n 1 | cut -d = -f 2; }
median() { sort -n | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# cluster_run ARGS...: the six processes of $CLUSTER_PROGRAM, each on the
# screen in $work/tileR, with ARGS.
# They are left unbound (mpirun would otherwise bind them to a socket,
# ignoring a processor set the benchmark runs in, as with taskset).
cluster_run() {
    local apps=() r
    for r in 1 2 3 4 5 6; do
        [ $r -gt 1 ] && apps+=(:)
        apps+=(-n 1 "$CLUSTER_PROGRAM" -display "$(cat "$work/tile$r")" "$@")
    done
    mpirun --oversubscribe --bind-to none "${apps[@]}"
}
