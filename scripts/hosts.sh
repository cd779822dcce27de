# Wall hosts made on this machine, six unless told, for the cluster tests and
# benchmark (sourced; needs root). Each host is a network namespace with its
# own virtual X server (its screen) and host name; a bridge in a namespace of
# its own joins them and the launcher's namespace, on a subnet that exists
# only inside them. mpirun reaches a host through an rsh agent that enters its
# namespace.
#
#   hosts_make DIR SCREEN [COUNT [CORES]]
#                           make COUNT hosts (default 6, at most 150); DIR
#                           holds their files, SCREEN is WxH; with CORES, host
#                           n's X server and processes run on cores of its
#                           own: (n - 1) CORES to n CORES - 1
#   hosts_delay N MS        delay host N's link by MS milliseconds each way
#   hosts_teardown          end every process in them and delete them
#   hosts_launch ARGS...    run ARGS (scripts/wall and its options) as the
#                           launcher, with the options that reach the hosts
#   host_on N COMMAND...    COMMAND on host N, with its display
#   host_address N          host N's address ($hosts_list: all of them, by commas)

hosts_net=tw$$-        # namespaces: ${hosts_net}br, ${hosts_net}l (the launcher), ${hosts_net}h1 .. hN
hosts_subnet=10.213.77 # the launcher is .10, host n is .(100 + n)
hosts_list=
hosts_count=6
hosts_cores=

host_address() { echo "$hosts_subnet.$((100 + $1))"; }
# host_pin N: the command prefix that keeps host N on its own cores, if any
# (on a machine with fewer cores than the hosts need, they go round).
host_pin() {
    [ -n "$hosts_cores" ] && [ "$hosts_cores" -gt 0 ] || return 0
    local c cpus=
    for ((c = ($1 - 1) * hosts_cores; c < $1 * hosts_cores; c++)); do cpus=$cpus${cpus:+,}$((c % $(nproc))); done
    echo "taskset -c $cpus"
}
host_display() { echo ":$(head -n 1 "$hosts_dir/display-$1")"; }
host_on() {
    local n=$1
    shift
    DISPLAY=$(host_display "$n") ip netns exec "${hosts_net}h$n" "$@"
}

# hosts_join NAMESPACE ADDRESS: a new namespace on the bridge.
hosts_join() {
    ip netns add "$1" && ip -n "$1" link set lo up &&
        ip -n "${hosts_net}br" link add "p-$1" type veth peer name eth0 netns "$1" &&
        ip -n "${hosts_net}br" link set "p-$1" master br0 up &&
        ip -n "$1" addr add "$2/24" dev eth0 && ip -n "$1" link set eth0 up
}

# host_screen N: host N's X server, listening only inside its namespace. All
# are display 0 of their own host and so share the file their keymap is
# compiled to: they start one after the other, and never reset.
host_screen() {
    # In a subshell: not a job of the caller's, which would report its end.
    (ip netns exec "${hosts_net}h$1" $(host_pin "$1") Xvfb -displayfd 3 -screen 0 "${hosts_screen}x24" -nolisten tcp -nolisten unix \
        -noreset 3>"$hosts_dir/display-$1" >"$hosts_dir/xvfb-$1.log" 2>&1 &)
    for _ in $(seq 1 300); do
        [ -s "$hosts_dir/display-$1" ] && return 0
        sleep 0.1
    done
    echo "hosts: host $1's X server did not start: $(cat "$hosts_dir/xvfb-$1.log")" >&2
    return 1
}

hosts_make() {
    hosts_dir=$1
    hosts_screen=$2
    hosts_count=${3:-6}
    hosts_cores=${4:-}
    ip netns add "${hosts_net}br" && ip -n "${hosts_net}br" link set lo up &&
        ip -n "${hosts_net}br" link add br0 type bridge && ip -n "${hosts_net}br" link set br0 up &&
        hosts_join "${hosts_net}l" "$hosts_subnet.10" || return 1
    hosts_list=
    local n
    for ((n = 1; n <= hosts_count; n++)); do
        hosts_join "${hosts_net}h$n" "$(host_address "$n")" && host_screen "$n" || return 1
        hosts_list=$hosts_list${hosts_list:+,}$(host_address "$n")
    done
    hosts_fix_arp || return 1
    # The rsh agent: "agent ADDRESS COMMAND" runs COMMAND in that host's
    # namespace, under the host's own name and with its display (and on its
    # cores), as a remote shell would.
    for ((n = 1; n <= hosts_count; n++)); do host_pin $n; echo; done >"$hosts_dir/pins"
    cat >"$hosts_dir/agent" <<AGENT
#!/bin/sh
n=\$((\${1##*.} - 100))
shift
exec ip netns exec "${hosts_net}h\$n" \$(sed -n "\${n}p" "$hosts_dir/pins") unshare --uts sh -c \\
    'hostname "h\$0"; DISPLAY=":\$(head -n 1 "$hosts_dir/display-\$0")"; export DISPLAY; eval "\$1"' "\$n" "\$*"
AGENT
    chmod +x "$hosts_dir/agent"
}

# The delay sits in the bridge's namespace, between the host's link and the
# bridge: host link -> a bridge of its own -> tap A -> vde_switch (a hub) ->
# wirefilter (the delay, both ways) -> tap B -> the wall's bridge. Every
# address has a fixed ARP entry (hosts_make), so no lookup waits behind it.
hosts_delay() {
    local n=$1 ms=$2 br=${hosts_net}br
    local a=ta$n b=tb$n own=br$n sock=$hosts_dir/vde-$n
    ip -n "$br" tuntap add "$a" mode tap && ip -n "$br" tuntap add "$b" mode tap &&
        ip -n "$br" link add "$own" type bridge &&
        ip -n "$br" link set "p-${hosts_net}h$n" nomaster &&
        ip -n "$br" link set "p-${hosts_net}h$n" master "$own" &&
        ip -n "$br" link set "$a" master "$own" && ip -n "$br" link set "$b" master br0 &&
        ip -n "$br" link set "$a" up && ip -n "$br" link set "$b" up && ip -n "$br" link set "$own" up || return 1
    ip netns exec "$br" vde_switch --daemon --hub --tap "$a" --sock "$sock" </dev/null >"$sock.log" 2>&1 &&
        ip netns exec "$br" setsid -f sh -c "sleep infinity | wirefilter -v $sock:tap://$b -d $ms" \
            </dev/null >"$sock.filter.log" 2>&1
}
hosts_fix_arp() {
    local all=${hosts_net}l x y address mac n
    for ((n = 1; n <= hosts_count; n++)); do all="$all ${hosts_net}h$n"; done
    for x in $all; do
        address=$(ip -n "$x" -o -4 addr show eth0 | awk '{print $4}' | cut -d / -f 1)
        mac=$(ip -n "$x" -o link show eth0 | grep -o 'link/ether [0-9a-f:]*' | cut -d ' ' -f 2)
        for y in $all; do
            [ "$y" = "$x" ] || ip -n "$y" neigh replace "$address" lladdr "$mac" dev eth0 nud permanent
        done
    done
}

hosts_teardown() {
    local ns
    for ns in $(ip netns list | awk -v p="$hosts_net" 'index($1, p) == 1 {print $1}'); do
        ip netns pids "$ns" | xargs -r kill -KILL 2>/dev/null
    done
    for ns in $(ip netns list | awk -v p="$hosts_net" 'index($1, p) == 1 {print $1}'); do
        ip netns del "$ns"
    done
}

hosts_launch() {
    local wall=$1
    shift
    ip netns exec "${hosts_net}l" unshare --uts sh -c 'hostname launcher; exec "$@"' sh "$wall" -H "$hosts_list" \
        --mca plm_rsh_agent "$hosts_dir/agent" --mca plm_rsh_no_tree_spawn 1 --mca btl tcp,self \
        --mca btl_tcp_if_include "$hosts_subnet.0/24" --mca oob_tcp_if_include "$hosts_subnet.0/24" "$@"
}
