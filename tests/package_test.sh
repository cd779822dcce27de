#!/usr/bin/env bash
# The Debian packages, made with CPack from this build: their names, lintian,
# their contents (the installed files and nothing of the build folder), their
# dependencies (the GL, GLU, GLUT and MPI libraries; none of MPI for
# tilewall); then the installed programs, unpacked into a scratch root: the
# single-process wall and the launcher's six processes on the virtual
# display, each ended by Escape with 0; --help and --version with no display;
# every manual page rendered by man without a warning, the keys of the README
# in tilewall(1).
#
# usage: package_test.sh BUILD-DIR   (run under scripts/with-xvfb, as root)
set -uo pipefail

build=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

version=$("$build/tilewall" --version | cut -d ' ' -f 2)
arch=$(dpkg --print-architecture)
if ! (cd "$build" && cpack -G DEB -B "$work/packages" >"$work/cpack.log" 2>&1); then
    fail "cpack failed:"
    cat "$work/cpack.log"
    exit 1
fi
single=$work/packages/tilewall_${version}_$arch.deb
cluster=$work/packages/tilewall-cluster_${version}_$arch.deb
[ -f "$single" ] && [ -f "$cluster" ] && pass "packages $(basename "$single") and $(basename "$cluster")" ||
    { fail "packages made: $(ls "$work/packages")"; exit 1; }

if lintian --fail-on error "$single" "$cluster" >"$work/lintian" 2>&1; then
    pass "lintian reports no error ($(grep -c '^[WI]:' "$work/lintian") warnings or notes)"
else
    fail "lintian:"
    cat "$work/lintian"
fi

# --- contents -------------------------------------------------------------------
contents() { dpkg-deb --contents "$1" | awk '{print $6}' | grep -v '/$' | sort; }
expect_single='./usr/bin/tilewall
./usr/libexec/tilewall/tilewall-import
./usr/share/doc/tilewall/README.md
./usr/share/doc/tilewall/changelog.gz
./usr/share/doc/tilewall/copyright
./usr/share/doc/tilewall/docs/arc.png
./usr/share/doc/tilewall/docs/benchmarks.md
./usr/share/doc/tilewall/docs/cave.png
./usr/share/doc/tilewall/docs/cloud.png
./usr/share/doc/tilewall/docs/cluster-hosts.png
./usr/share/doc/tilewall/docs/cluster.md
./usr/share/doc/tilewall/docs/console.md
./usr/share/doc/tilewall/docs/console.png
./usr/share/doc/tilewall/docs/controls.md
./usr/share/doc/tilewall/docs/detail.png
./usr/share/doc/tilewall/docs/engine.png
./usr/share/doc/tilewall/docs/grid.png
./usr/share/doc/tilewall/docs/history.md
./usr/share/doc/tilewall/docs/hosts-picture.png
./usr/share/doc/tilewall/docs/layout.md
./usr/share/doc/tilewall/docs/model-sides.png
./usr/share/doc/tilewall/docs/model.png
./usr/share/doc/tilewall/docs/models.md
./usr/share/doc/tilewall/docs/monitors.png
./usr/share/doc/tilewall/docs/rooms.md
./usr/share/doc/tilewall/docs/scan.png
./usr/share/doc/tilewall/docs/tests.md
./usr/share/doc/tilewall/docs/textured.png
./usr/share/doc/tilewall/docs/tour.png
./usr/share/doc/tilewall/docs/tours.md
./usr/share/doc/tilewall/docs/truck.png
./usr/share/doc/tilewall/docs/walk-past.png
./usr/share/doc/tilewall/docs/wall.png
./usr/share/doc/tilewall/docs/walls.md
./usr/share/doc/tilewall/examples/rooms/arc12.json
./usr/share/doc/tilewall/examples/rooms/cave.json
./usr/share/doc/tilewall/examples/rooms/seed-3x2.json
./usr/share/doc/tilewall/examples/tours/all-sides.json
./usr/share/doc/tilewall/examples/tracks/walk-past.csv
./usr/share/man/man1/tilewall.1.gz'
expect_cluster='./usr/bin/tilewall-launch
./usr/bin/tilewall_cluster
./usr/share/doc/tilewall-cluster/changelog.gz
./usr/share/doc/tilewall-cluster/copyright
./usr/share/man/man1/tilewall-launch.1.gz
./usr/share/man/man1/tilewall_cluster.1.gz'
for p in single cluster; do
    deb=${!p}
    expected=expect_$p
    if [ "$(contents "$deb")" = "${!expected}" ]; then
        pass "$(basename "$deb") holds exactly: $(contents "$deb" | tr '\n' ' ')"
    else
        fail "$(basename "$deb") holds: $(diff <(echo "${!expected}") <(contents "$deb") | tr '\n' ' ')"
    fi
done
# cmake --install puts the same files under a prefix of one's choice.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
installed=$( (cd "$work/prefix" && find . -type f | sed 's|^\./|./usr/|' | sort))
if [ "$installed" = "$( (echo "$expect_single"; echo "$expect_cluster") | sort)" ]; then
    pass "cmake --install --prefix installs the packages' $(echo "$installed" | wc -l) files"
else
    fail "cmake --install: $(diff <( (echo "$expect_single"; echo "$expect_cluster") | sort) <(echo "$installed") | tr '\n' ' ')"
fi
"$work/prefix/bin/tilewall-launch" --version | grep -q "^tilewall-launch $version\$" ||
    fail "the launcher under the prefix does not find its tilewall_cluster"

# Nothing built here may point into the build folder.
dpkg-deb -x "$single" "$work/root" && dpkg-deb -x "$cluster" "$work/root"
if grep -rlF "$build" "$work/root" >"$work/pointing"; then
    fail "files that name the build folder: $(cat "$work/pointing")"
else
    pass "no installed file names the build folder"
fi

depends() { dpkg-deb --field "$1" Depends; }
d=$(depends "$single")
for lib in 'libopengl0|libgl1|libglx0' 'libglu1' 'libglut' 'libassimp5' 'liblo7' 'libavcodec59' 'libavformat59' 'libswscale6' 'libavutil57'; do
    echo "$d" | grep -Eq "$lib" || fail "tilewall's Depends names no $lib: $d"
done
echo "$d" | grep -qi mpi && fail "tilewall depends on MPI: $d"
d=$(depends "$cluster")
for lib in 'libopengl0|libgl1|libglx0' 'libglu1' 'libglut' 'libopenmpi' 'openmpi-bin' 'liblo7' 'libavcodec59' 'libavformat59' 'libswscale6' 'libavutil57' "tilewall \\(= $version\\)"; do
    echo "$d" | grep -Eq "$lib" || fail "tilewall-cluster's Depends names no $lib: $d"
done
pass "Depends: tilewall: $(depends "$single"); tilewall-cluster: $(depends "$cluster")"

# --- the installed programs ---------------------------------------------------------
bin=$work/root/usr/bin
start "$bin/tilewall"
quit 1
start "$bin/tilewall-launch"
for n in 1 2 3 4 5 6; do
    [ "$(geometry $n)" = "$(tile_geometry $n)" ] || fail "launcher: tile $n at $(geometry $n)"
done
quit 4
ours "$bin/tilewall_cluster" >/dev/null && fail "installed cluster processes left: $(ours "$bin/tilewall_cluster" | xargs ps -o args= -p)"

for program in tilewall tilewall_cluster tilewall-launch; do
    out=$(env -u DISPLAY timeout 10 "$bin/$program" --version 2>&1)
    status=$?
    [ $status -eq 0 ] && [ "$out" = "$program $version" ] && pass "$program --version: '$out'" ||
        fail "$program --version: status $status, '$out'"
    out=$(env -u DISPLAY timeout 10 "$bin/$program" --help 2>&1)
    status=$?
    [ $status -eq 0 ] && echo "$out" | head -n 1 | grep -q "^usage: .*$program" &&
        pass "$program --help: $(echo "$out" | wc -l) lines from '$(echo "$out" | head -n 1)'" ||
        fail "$program --help: status $status, '$(echo "$out" | head -n 3)'"
done
env -u DISPLAY "$bin/tilewall" --help | grep -q '^  Escape *quit, exit status 0$' ||
    fail "tilewall --help lists no Escape"

# --- manual pages -----------------------------------------------------------------
for page in "$work"/root/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$work/page")
    if [ -z "$warnings" ] && grep -q '^NAME' "$work/page"; then
        pass "man -l $(basename "$page"): $(wc -l <"$work/page") lines, no warning"
    else
        fail "man -l $(basename "$page"): $warnings"
    fi
done
# The README's key table, row by row, in tilewall(1).
LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$work/root/usr/share/man/man1/tilewall.1.gz" 2>/dev/null |
    tr -s ' ' >"$work/tilewall.txt"
rows=0
while IFS='|' read -r _ key effect _; do
    key=$(echo "$key" | xargs)
    effect=$(echo "$effect" | sed 's/^ *//; s/ *$//')
    [ "$key" = Key ] || [ -z "$key" ] || [[ $key == -* ]] && continue
    rows=$((rows + 1))
    grep -qF " $key $effect" "$work/tilewall.txt" || fail "tilewall(1) does not say: $key: $effect"
done < <(sed -n '/^| Key/,/^$/p' "$here/../README.md")
[ $rows -eq 16 ] && pass "tilewall(1) says what the README's key table says, all $rows keys" ||
    fail "read $rows keys from the README's table"
# The keys that --help lists, each in tilewall(1) as --help says it.
keys=0
while read -r key effect; do
    keys=$((keys + 1))
    grep -qF " $key $effect" "$work/tilewall.txt" || fail "tilewall(1) does not say, as --help does: $key: $effect"
done < <(env -u DISPLAY "$bin/tilewall" --help | sed -n '/^Keys/,/^[^ ]/p' | grep '^  ')
[ $keys -eq 16 ] && pass "tilewall(1) says each of the $keys keys as tilewall --help does" ||
    fail "read $keys keys from tilewall --help"
# The mouse, the same way: --help's lines, the README's table.
buttons=0
while read -r line; do
    buttons=$((buttons + 1))
    grep -qF " $(echo "$line" | tr -s ' ')" "$work/tilewall.txt" || fail "tilewall(1) does not say, as --help does: $line"
done < <(env -u DISPLAY "$bin/tilewall" --help | sed -n '/^Mouse/,/^[^ M]/p' | grep '^  ')
while IFS='|' read -r _ input effect _; do
    input=$(echo "$input" | xargs)
    effect=$(echo "$effect" | sed 's/^ *//; s/ *$//')
    [ "$input" = Mouse ] || [ -z "$input" ] || [[ $input == -* ]] && continue
    buttons=$((buttons + 1))
    grep -qF " $input $effect" "$work/tilewall.txt" || fail "tilewall(1) does not say: $input: $effect"
done < <(sed -n '/^| Mouse/,/^$/p' "$here/../README.md")
[ $buttons -eq 6 ] && pass "tilewall(1) says what --help and the README say of the mouse" ||
    fail "read $buttons lines of the mouse from --help and the README"
# Each program's options: the same in --help as in its manual page.
for program in tilewall tilewall_cluster; do
    from_help=$(env -u DISPLAY "$bin/$program" --help | sed -n '/^Options:/,/^$/p' | grep -o '^  --[a-z-]*' | sort | xargs)
    from_page=$(LC_ALL=C.UTF-8 MANWIDTH=1000 man -l "$work/root/usr/share/man/man1/$program.1.gz" 2>/dev/null |
        sed -n '/^OPTIONS/,/^[A-Z]/p' | grep -o '^ *--[a-z-]*' | sort | xargs)
    [ -n "$from_help" ] && [ "$from_help" = "$from_page" ] &&
        pass "$program --help and $program(1) list the same options: $from_help" ||
        fail "$program: --help lists '$from_help', $program(1) '$from_page'"
done

finish
