#!/usr/bin/env bash
# A build configured with -DBUILD_SHARED_LIBS=ON, as a distribution might
# configure every package, installed into a prefix of its own: the programs
# run from there (--version), need no library of the project's, and the
# installed tilewall finds its installed importer and shows a model.
#
# usage: shared_build_test.sh SOURCE-DIR BUILD-DIR WRITE_MODELS   (run under scripts/with-xvfb)
set -uo pipefail

source=$1
build=$2
write_models=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"

rm -rf "$build"
if ! cmake -S "$source" -B "$build" "${build_options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF \
    >"$work/configure" 2>&1 || ! cmake --build "$build" --parallel "$build_jobs" >"$work/build" 2>&1; then
    fail "the build with BUILD_SHARED_LIBS=ON:"
    tail -n 40 "$work/configure" "$work/build"
    exit 1
fi
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install" 2>&1 || fail "install: $(tail -n 5 "$work/install")"

version=$(sed -n 's/^project(tilewall VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
for program in tilewall tilewall_cluster; do
    [ -x "$prefix/bin/$program" ] || continue
    got=$(env -u DISPLAY "$prefix/bin/$program" --version 2>&1)
    [ "$got" = "$program $version" ] && pass "installed $program --version: $got" ||
        fail "installed $program --version: '$got'"
    own=$(ldd "$prefix/bin/$program" | grep -E 'libtilewall|not found' | xargs)
    [ -z "$own" ] && pass "$program needs no library of the project's" || fail "$program: $own"
done

"$write_models" "$work" >/dev/null
start "$prefix/bin/tilewall" --model "$work/binary.ply"
blue_model_shown "the installed tilewall, through the installed importer"
quit 2

finish
