#!/usr/bin/env bash
# The single-process wall on a machine without MPI: a build of its own in which
# CMake finds no MPI configures, says in one line what it leaves out, builds the
# wall and its unit tests, which pass, and makes the tilewall package alone,
# which depends on no MPI. The unit tests link no GL, X or MPI library.
#
# usage: without_mpi_test.sh SOURCE-DIR BUILD-DIR
set -uo pipefail

source=$1
build=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"

rm -rf "$build"
if ! cmake -S "$source" -B "$build" "${build_options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_DISABLE_FIND_PACKAGE_MPI=ON \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    >"$work/configure" 2>&1; then
    fail "configure without MPI:"
    cat "$work/configure"
    exit 1
fi
said=$(grep -c 'No MPI' "$work/configure")
[ "$said" -eq 1 ] && pass "configured without MPI: $(grep 'No MPI' "$work/configure")" ||
    fail "configure says $said times that there is no MPI"
# With the cluster required, the same configure stops.
if cmake -S "$source" -B "$work/required" -DCMAKE_DISABLE_FIND_PACKAGE_MPI=ON -DTILEWALL_REQUIRE_CLUSTER=ON \
    >"$work/required.log" 2>&1; then
    fail "TILEWALL_REQUIRE_CLUSTER=ON configured without MPI"
else
    pass "TILEWALL_REQUIRE_CLUSTER=ON stops: $(grep -m 1 -A 1 'CMake Error' "$work/required.log" | tail -n 1 | xargs)"
fi

if ! cmake --build "$build" --parallel "$build_jobs" --target tilewall UnitTest >"$work/build" 2>&1; then
    fail "build without MPI:"
    tail -n 40 "$work/build"
    exit 1
fi
version=$(env -u DISPLAY "$build/tilewall" --version)
[ "$version" = "tilewall $(sed -n 's/^project(tilewall VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")" ] &&
    pass "tilewall --version: $version" || fail "tilewall --version: '$version'"
grep -q 'tilewall_cluster' "$build/Makefile" && fail "the build without MPI has a tilewall_cluster target"

if "$build/tests/UnitTest" >"$work/unit" 2>&1; then
    pass "unit tests: $(tail -n 1 "$work/unit")"
else
    fail "unit tests:"
    tail -n 30 "$work/unit"
fi
linked=$(ldd "$build/tests/UnitTest" | grep -Ei 'lib(GL|GLU|glut|X11|Xrandr|Xinerama|mpi)' | awk '{print $1}')
[ -z "$linked" ] && pass "the unit tests link no GL, X or MPI library" ||
    fail "the unit tests link $(echo "$linked" | tr '\n' ' ')"

if (cd "$build" && cmake --build . --target compressed_docs >/dev/null && cpack -G DEB -B "$work/packages" >"$work/cpack.log" 2>&1); then
    debs=$(cd "$work/packages" && ls *.deb)
    depends=$(dpkg-deb --field "$work/packages"/tilewall_*.deb Depends)
    contents=$(dpkg-deb --contents "$work/packages"/tilewall_*.deb)
    if [ "$(echo "$debs" | wc -l)" -eq 1 ] && [[ $debs == tilewall_* ]] && ! grep -qi mpi <<<"$depends" &&
        grep -q ' ./usr/bin/tilewall$' <<<"$contents"; then
        pass "one package, $debs, with tilewall in it; Depends: $depends"
    else
        fail "packages $(echo "$debs" | tr '\n' ' '); Depends: $depends"
    fi
else
    fail "cpack without MPI:"
    cat "$work/cpack.log"
fi

finish
