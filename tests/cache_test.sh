#!/usr/bin/env bash
# The cache of prepared models seen from outside, by the importers started
# (TILEWALL_TEST_IMPORTS) and the wall's pictures (--snapshot): a model
# loaded twice is read once, and drawn the same, pixel for pixel, textures
# and warnings too, in both programs and by the console; --up changes no
# key; a changed original (a new modification time, a byte more) is read
# again; a damaged cache file is said once, read anew and drawn the same;
# --no-cache writes nothing, --cache DIR writes there; a full cache folder
# (a small tmpfs, as root) is said once and the picture still made.
#
# usage: cache_test.sh TILEWALL TILEWALL_CLUSTER MAKE_MODEL WRITE_TEXTURED
#        (under scripts/with-xvfb; as root for Open MPI and the tmpfs)
set -uo pipefail

single=$1
cluster=$2
make_model=$3
write_textured=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"

models=$work/models
mkdir -p "$models"
"$make_model" "$models/knot.ply" 200000 >/dev/null || { fail "tilewall_make_model"; exit 1; }
"$write_textured" "$models" >/dev/null || { fail "write_textured"; exit 1; }
export TILEWALL_TEST_IMPORTS=$work/imports
: >"$work/imports"
cache=$XDG_CACHE_HOME/tilewall # the test's own (tests/own_session.sh)

imports() { wc -l <"$work/imports"; }
# snap NAME [OPTIONS...]: the single process's picture of the options in
# $work/NAME.png; its status in $status, what it said in $work/NAME.err.
snap() {
    local name=$1
    shift
    timeout 60 "$single" "$@" --snapshot "$work/$name.png" </dev/null >/dev/null 2>"$work/$name.err"
    status=$?
}
# said NAME: what it said beside the line that names its picture.
said() { grep -v "the wall's picture is in" "$work/$1.err"; }
cache_files() { find "$1" -name '*.twcache' 2>/dev/null | wc -l; }

# --- Loaded twice, read once -----------------------------------------------------------------
for model in knot.ply png.obj missing.obj; do
    before=$(imports)
    snap "$model-1" --model "$models/$model"
    first=$(($(imports) - before)) first_status=$status
    snap "$model-2" --model "$models/$model"
    second=$(($(imports) - before - first))
    [ $first_status = 0 ] && [ $status = 0 ] && [ $first = 1 ] && [ $second = 0 ] &&
        same "$work/$model-1.png" "$work/$model-2.png" && [ "$(said "$model-1")" = "$(said "$model-2")" ] &&
        pass "$model loaded twice: one importer, the same picture pixel for pixel, the same words ('$(said "$model-2" | head -c 100)')" ||
        fail "$model loaded twice: status $first_status, $status; importers $first, $second; $(differing "$work/$model-1.png" "$work/$model-2.png") pixels differ; said '$(said "$model-1")', then '$(said "$model-2")'"
done
grep -q "missing.obj: texture textures/none.png not shown" "$work/missing.obj-2.err" &&
    pass "the first load's warnings said again from the cache" ||
    fail "missing.obj from the cache said '$(cat "$work/missing.obj-2.err")'"
[ "$(stat -c %a "$cache")" = 700 ] && [ "$(cache_files "$cache")" = 3 ] &&
    pass "the cache folder $cache, mode 700, a file for each model" ||
    fail "the cache folder: mode $(stat -c %a "$cache" 2>&1), $(cache_files "$cache") files"

before=$(imports)
snap up --model "$models/knot.ply" --up z
[ $status = 0 ] && [ "$(imports)" = "$before" ] && ! same "$work/up.png" "$work/knot.ply-1.png" &&
    pass "--up z: the model from the cache, stood up otherwise" ||
    fail "--up z: status $status, importers $(($(imports) - before)), '$(said up)'"
snap nodetail --model "$models/knot.ply" --detail 0
[ $status = 0 ] && [ "$(imports)" = $((before + 1)) ] && [ "$(cache_files "$cache")" = 4 ] &&
    pass "--detail 0: no levels, another key, read and kept beside" ||
    fail "--detail 0: status $status, importers $(($(imports) - before)), $(cache_files "$cache") files"

# --- A changed original is read again --------------------------------------------------------
for change in "touch -m -d '2001-02-03 04:05:06'" "printf '\n' >>"; do
    before=$(imports)
    eval "$change \"\$models/knot.ply\""
    snap changed --model "$models/knot.ply"
    snap again --model "$models/knot.ply"
    [ $status = 0 ] && [ "$(imports)" = $((before + 1)) ] && same "$work/changed.png" "$work/knot.ply-1.png" &&
        same "$work/again.png" "$work/knot.ply-1.png" &&
        pass "the original changed ($change): read again, once, and drawn the same" ||
        fail "the original changed ($change): importers $(($(imports) - before)), status $status"
done

# --- A damaged cache file: said once, read anew, drawn the same --------------------------------
file=$(grep -l "file $models/knot.ply" "$cache"/*.twcache | xargs ls -t | head -n 1)
size=$(stat -c %s "$file")
for damage in "a flipped byte:$((size / 2))" "cut short:$((size - 100))"; do
    what=${damage%%:*} at=${damage#*:}
    if [ "$what" = "cut short" ]; then
        truncate -s "$at" "$file"
    else
        byte=$(od -An -tu1 -j "$at" -N1 "$file" | tr -d ' ')
        printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$file" bs=1 seek="$at" conv=notrunc status=none
    fi
    before=$(imports)
    snap damaged --model "$models/knot.ply"
    snap mended --model "$models/knot.ply"
    warning=$(said damaged)
    [ $status = 0 ] && [ "$(imports)" = $((before + 1)) ] && [ "$(said damaged | wc -l)" = 1 ] &&
        [[ $warning == "tilewall: warning: the cache of $models/knot.ply was damaged ("*"): made anew" ]] &&
        [ -z "$(said mended)" ] && same "$work/damaged.png" "$work/knot.ply-1.png" &&
        same "$work/mended.png" "$work/knot.ply-1.png" &&
        pass "a damaged cache file ($what): '$warning'; read anew once, drawn the same" ||
        fail "a damaged cache file ($what): importers $(($(imports) - before)), said '$warning', then '$(said mended)'"
done

# --- --no-cache, --cache DIR --------------------------------------------------------------------
before=$(imports)
XDG_CACHE_HOME=$work/none snap none-1 --model "$models/knot.ply" --no-cache
XDG_CACHE_HOME=$work/none snap none-2 --model "$models/knot.ply" --no-cache
[ $status = 0 ] && [ "$(imports)" = $((before + 2)) ] && [ ! -e "$work/none/tilewall" ] &&
    pass "--no-cache: read each time, nothing written" ||
    fail "--no-cache: importers $(($(imports) - before)), $(find "$work/none/tilewall" 2>/dev/null | head -c 200)"
before=$(imports)
snap own-1 --model "$models/knot.ply" --cache "$work/own/deeper"
snap own-2 --model "$models/knot.ply" --cache "$work/own/deeper"
[ $status = 0 ] && [ "$(imports)" = $((before + 1)) ] && [ "$(cache_files "$work/own/deeper")" = 1 ] &&
    [ "$(stat -c %a "$work/own/deeper")" = 700 ] && same "$work/own-2.png" "$work/knot.ply-1.png" &&
    pass "--cache DIR: kept there (made, mode 700), read once" ||
    fail "--cache DIR: importers $(($(imports) - before)), $(cache_files "$work/own/deeper") files, status $status"

# --- A full cache folder --------------------------------------------------------------------------
mkdir -p "$work/full"
if mount -t tmpfs -o size=64k tmpfs "$work/full" 2>/dev/null; then
    snap full-1 --model "$models/knot.ply" --cache "$work/full/cache"
    first=$(said full-1) first_status=$status
    same "$work/full-1.png" "$work/knot.ply-1.png"
    drawn=$?
    left=$(ls -A "$work/full/cache")
    umount "$work/full"
    [ $first_status = 0 ] && [ $drawn = 0 ] && [ "$left" = lock ] &&
        [ "$first" = "tilewall: warning: the cache folder $work/full/cache cannot be written (No space left on device): models are not cached" ] &&
        pass "a full cache folder: '$first'; the picture made, no file left" ||
        fail "a full cache folder: status $first_status, said '$first', left '$left', drawn $drawn"
else
    echo "skip: a full cache folder needs a tmpfs mounted, as root"
fi

# --- Six processes -------------------------------------------------------------------------------
cluster_environment "$cluster" ""
cluster_snap() {
    local name=$1
    shift
    timeout 120 "$wall" -x TILEWALL_TEST_IMPORTS -x XDG_CACHE_HOME -- "$@" --snapshot "$work/$name.png" \
        </dev/null >/dev/null 2>"$work/$name.err"
    status=$?
}
before=$(imports)
cluster_snap cluster-1 --model "$models/png.obj"
cluster_snap cluster-2 --model "$models/png.obj"
[ $status = 0 ] && [ "$(imports)" = $((before + 1)) ] && same "$work/cluster-1.png" "$work/png.obj-1.png" &&
    same "$work/cluster-2.png" "$work/png.obj-1.png" &&
    pass "six processes, png.obj twice: one importer, the single process's picture both times" ||
    fail "six processes: importers $(($(imports) - before)), status $status, '$(said cluster-2)'"
file=$(grep -l "file $models/png.obj" "$cache"/*.twcache | xargs ls -t | head -n 1)
truncate -s 5000 "$file"
before=$(imports)
cluster_snap cluster-3 --model "$models/png.obj"
[ $status = 0 ] && [ "$(imports)" = $((before + 1)) ] && [ "$(said cluster-3 | wc -l)" = 1 ] &&
    [[ $(said cluster-3) == "tilewall_cluster: warning: the cache of $models/png.obj was damaged (cut short"* ]] &&
    same "$work/cluster-3.png" "$work/png.obj-1.png" &&
    pass "six processes, a damaged cache file: said once, read anew, drawn the same" ||
    fail "six processes, a damaged cache file: importers $(($(imports) - before)), said '$(said cluster-3)'"

# --- The console's loads ---------------------------------------------------------------------------
before=$(imports)
start "$single" --console 0 --models "$models"
url=$(sed -n 's/^tilewall: console at //p' "$work/err")
base=${url%%/#*} token=${url##*#token=}
auth=(-H "Authorization: Bearer $token")
shown_model() {
    [ "$(curl -s -m 10 "${auth[@]}" "$base/api/state" | python3 -c 'import json, sys; print(json.load(sys.stdin)["model"])')" = "$1" ]
}
load() { curl -s -m 10 -o /dev/null -w '%{http_code}' "${auth[@]}" --data-binary "{\"name\": \"$1\"}" "$base/api/model"; }
warned() { curl -s -m 10 "${auth[@]}" "$base/api/models" | python3 -c 'import json, sys; print(json.load(sys.stdin)["warnings"])'; }
# missing.obj is cached already, by --model; knot.ply again, and missing.obj once more.
loads=()
for model in missing.obj cyan-blue.ply missing.obj cyan-blue.ply; do
    loads+=("$(load "$model")")
    poll 30 shown_model "$model" || break
    [ "$model" = cyan-blue.ply ] || warnings=$(warned)
    # (Another model between, so that each load shows.)
done
[ "${loads[*]}" = "202 202 202 202" ] && [ "$(imports)" = $((before + 1)) ] &&
    [[ $warnings == *"missing.obj: texture textures/none.png not shown"* ]] &&
    pass "the console's loads: the model --model cached, and its own cached, shown without an importer; the warnings from the cache" ||
    fail "the console's loads: ${loads[*]}, importers $(($(imports) - before)), warnings $warnings"
kill "$pid" && wait "$pid" 2>/dev/null
pid=

finish
