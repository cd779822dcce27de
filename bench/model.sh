#!/usr/bin/env bash
# The wall showing a large model, made here: a torus knot's tube of about a
# million triangles with a colour per vertex, as binary PLY. At 250x250 and
# 1920x1080 tiles: the load time and the importer's part of it; passes per
# second and the triangles drawn per pass by the six tiles together, as a
# multiple of the model's, with each tile culling the chunks outside its
# frustum and with every tile drawing the whole model; the same for six
# processes; the bytes the model holds per triangle and peak resident memory;
# the turntable's degrees per second, by the clock at either pass rate.
# Then, in the single process at both sizes: the same tube as OBJ with
# texture coordinates, textured by a SIDE x SIDE image (--texture-side, 2048)
# and not (the same file, its material without the image), side by side: the
# pass rates, the bytes per triangle, the memory the texture holds (resident
# memory textured less untextured, loaded and sized, with the renderer's
# memory for what a pass draws at its least; also on a tube of 20,000
# triangles, where that memory is small); and a cloud of --points points (ten times --triangles):
# its load, pass rates, bytes per point and peak resident memory, the
# viewer's and the importer's; the bytes per point that resident memory grows
# by, against a cloud of a hundredth as many points. The cloud's rounds have
# a fifth of the passes.
# Prints tables; the last line is "model culled/unculled pass rate at 1920x1080: R".
#
# usage: model.sh [--build DIR] [--rounds N] [--passes N] [--warmup N] [--triangles N]
#                 [--points N] [--texture-side N]
#        (as root for the six processes, no display needed)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

build=$root/build rounds=3 passes=30 warmup=5 triangles=1000000 points= side=2048
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(cd "$2" && pwd) ;;
    --rounds) rounds=$2 ;;
    --passes) passes=$2 ;;
    --warmup) warmup=$2 ;;
    --triangles) triangles=$2 ;;
    --points) points=$2 ;;
    --texture-side) side=$2 ;;
    *) echo "model.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
CLUSTER_PROGRAM=$build/tilewall_cluster_bench
points=${points:-$((10 * triangles))}

work=$(mktemp -d -t tilewall-model-bench.XXXXXX)
servers=()
finish() {
    for s in "${servers[@]}"; do kill "$s" 2>/dev/null || true; done
    rm -rf "$work"
}
trap finish EXIT
. "$here/bench_lib.sh"

model=$work/knot.ply
"$build/tilewall_make_model" "$model" "$triangles"
# The textured tube and the same file untextured, in folders of their own.
mkdir "$work/textured" "$work/plain"
"$build/tilewall_make_model" --textured "$work/textured/knot.obj" "$triangles" "$side"
ln "$work/textured/knot.obj" "$work/plain/knot.obj"
printf 'newmtl knot\nKd 1 1 1\n' >"$work/plain/knot.mtl"
mkdir -p "$work/small/textured" "$work/small/plain"
"$build/tilewall_make_model" --textured "$work/small/textured/knot.obj" 20000 "$side"
ln "$work/small/textured/knot.obj" "$work/small/plain/knot.obj"
cp "$work/plain/knot.mtl" "$work/small/plain/"
"$build/tilewall_make_model" --cloud "$work/cloud.ply" "$points"
"$build/tilewall_make_model" --cloud "$work/small-cloud.ply" "$((points / 100))"
screen big 5760x2160
for r in 1 2 3 4 5 6; do screen tile$r 1920x1080; done

for size in 250x250 1920x1080; do
    DISPLAY=$(cat "$work/big") "$build/tilewall_model_bench" "$model" --size "$size" --rounds "$rounds" \
        --passes "$passes" --warmup "$warmup" | tee -a "$work/lines" | grep '^model' >"$work/single-$size"
    for cull in yes no; do
        flag=()
        [ $cull = no ] && flag=(--no-cull)
        cluster_run --size "$size" --passes "$passes" --warmup "$warmup" "${flag[@]}" --model "$model" |
            tee -a "$work/lines" | grep 'passes=' >"$work/six-$size-$cull"
    done
done

# single NAME FILE SIZE [PASSES WARMUP]: the single process's line for the
# model in FILE, in $work/NAME.
single() {
    DISPLAY=$(cat "$work/big") "$build/tilewall_model_bench" "$2" --size "$3" --rounds "$rounds" \
        --passes "${4:-$passes}" --warmup "${5:-$warmup}" | tee -a "$work/lines" | grep '^model' >"$work/$1"
}
cloud_passes=$(((passes + 4) / 5)) cloud_warmup=$(((warmup + 4) / 5))
for size in 250x250 1920x1080; do
    single "textured-$size" "$work/textured/knot.obj" "$size"
    single "plain-$size" "$work/plain/knot.obj" "$size"
    single "cloud-$size" "$work/cloud.ply" "$size" "$cloud_passes" "$cloud_warmup"
done
single small-cloud "$work/small-cloud.ply" 250x250 "$cloud_passes" "$cloud_warmup"
single textured-small "$work/small/textured/knot.obj" 250x250
single plain-small "$work/small/plain/knot.obj" 250x250

grep -m 1 '^renderer:' "$work/lines"
s=$(cat "$work/single-250x250")
echo "machine: $(nproc) cores; a model of $(echo "$s" | field triangles) triangles ($(du -m "$model" | cut -f 1) MB of binary PLY); medians of $rounds rounds of $passes passes"
echo "load: $(echo "$s" | field load_ms) ms from start to the first complete wall, $(echo "$s" | field import_ms) ms of it the importer; the model holds $(echo "$s" | field bytes_per_triangle) bytes per triangle"
echo
echo "| | passes per second, culled | triangles drawn per pass / the model's | passes per second, every tile draws all | drawn / the model's | peak resident memory |"
echo "|---|---|---|---|---|---|"
for size in 250x250 1920x1080; do
    s=$(cat "$work/single-$size") c=$(cat "$work/six-$size-yes") n=$(cat "$work/six-$size-no")
    echo "| single process, $size tiles | $(echo "$s" | field culled_passes_per_s) | $(echo "$s" | field culled_drawn) | $(echo "$s" | field unculled_passes_per_s) | $(echo "$s" | field unculled_drawn) | $(echo "$s" | field rss_mib) MiB |"
    echo "| six processes, $size tiles | $(echo "$c" | field passes_per_s) | $(echo "$c" | field model_drawn) | $(echo "$n" | field passes_per_s) | $(echo "$n" | field model_drawn) | $(echo "$c" | field rss_max_mib) MiB each at most |"
done

# value NAME <LINE: the value of NAME=, signed.
value() { grep -oE "(^| )$1=-?[0-9.]+" | head -n 1 | cut -d = -f 2; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
t=$(cat "$work/textured-250x250")
echo
echo "textured: the tube as OBJ ($(du -m "$work/textured/knot.obj" | cut -f 1) MB) with texture coordinates, its material's image $(value texels <<<"$t") texels (${side}x${side}, a PNG of $(du -k "$work/textured/knot.png" | cut -f 1) KB), against the same file whose material has no image"
echo
echo "| | load, ms | passes per second, culled | every tile draws all | bytes per triangle | resident at the end (loaded, at the least) | peak resident |"
echo "|---|---|---|---|---|---|---|"
for size in 250x250 1920x1080; do
    for kind in plain textured; do
        l=$(cat "$work/$kind-$size")
        echo "| single process, $size tiles, $([ $kind = plain ] && echo untextured || echo textured) | $(value load_ms <<<"$l") | $(value culled_passes_per_s <<<"$l") | $(value unculled_passes_per_s <<<"$l") | $(value bytes_per_triangle <<<"$l") | $(value rss_now_mib <<<"$l") ($(value floor_mib <<<"$l")) MiB | $(value rss_mib <<<"$l") MiB |"
    done
done
echo
for size in 250x250 1920x1080; do
    t=$(cat "$work/textured-$size") u=$(cat "$work/plain-$size")
    echo "textured/untextured pass rate at $size: $(ratio "$(value culled_passes_per_s <<<"$t")" "$(value culled_passes_per_s <<<"$u")") culled, $(ratio "$(value unculled_passes_per_s <<<"$t")" "$(value unculled_passes_per_s <<<"$u")") every tile drawing all"
done
for case in 250x250 1920x1080 small; do
    t=$(cat "$work/textured-$case") u=$(cat "$work/plain-$case")
    awk -v case="$case" -v triangles="$(value triangles <<<"$t")" -v texels="$(value texels <<<"$t")" \
        -v with="$(value floor_mib <<<"$t")" -v without="$(value floor_mib <<<"$u")" \
        -v arrays="$(value mesh_bytes <<<"$t")" -v plain="$(value mesh_bytes <<<"$u")" 'BEGIN {
        mib = 1048576
        printf "the texture, %d triangles%s: resident memory textured - untextured %.1f MiB, less the texture coordinates %.1f MiB: %.2f bytes per texel\n",
            triangles, case == "small" ? " at 250x250" : " at " case, with - without, (arrays - plain) / mib,
            (with - without - (arrays - plain) / mib) * mib / texels }'
done

c=$(cat "$work/cloud-250x250") small=$(cat "$work/small-cloud")
echo
echo "cloud: $(value points <<<"$c") points with a colour each, binary PLY ($(du -m "$work/cloud.ply" | cut -f 1) MB); rounds of $cloud_passes passes"
echo
echo "| | load, ms (the importer's) | passes per second, culled | points drawn per pass / the cloud's | every tile draws all | bytes per point | resident at the end (loaded, at the least) | peak resident at the load | the importer's peak |"
echo "|---|---|---|---|---|---|---|---|---|"
for size in 250x250 1920x1080; do
    l=$(cat "$work/cloud-$size")
    echo "| single process, $size tiles | $(value load_ms <<<"$l") ($(value import_ms <<<"$l")) | $(value culled_passes_per_s <<<"$l") | $(value culled_drawn <<<"$l") | $(value unculled_passes_per_s <<<"$l") | $(value bytes_per_triangle <<<"$l") | $(value rss_now_mib <<<"$l") ($(value floor_mib <<<"$l")) MiB | $(value load_rss_mib <<<"$l") MiB | $(value importer_rss_mib <<<"$l") MiB |"
done
echo
awk -v big="$(value rss_now_mib <<<"$c")" -v small="$(value rss_now_mib <<<"$small")" \
    -v least="$(value floor_mib <<<"$c")" -v least_small="$(value floor_mib <<<"$small")" \
    -v n="$(value points <<<"$c")" -v m="$(value points <<<"$small")" -v at="$(value load_rss_mib <<<"$c")" \
    -v at_small="$(value load_rss_mib <<<"$small")" -v importer="$(value importer_rss_mib <<<"$c")" \
    -v importer_small="$(value importer_rss_mib <<<"$small")" 'BEGIN {
    mib = 1048576
    printf "resident memory per point at 250x250, against a cloud of %d points (%.1f MiB): %.1f bytes at the end, %.1f loaded, at the least, %.1f at the peak of the load, %.1f in the importer at its peak\n",
        m, small, (big - small) * mib / (n - m), (least - least_small) * mib / (n - m), (at - at_small) * mib / (n - m),
        (importer - importer_small) * mib / (n - m) }'
# rate CULLING LINE: millions of points (triangles) drawn a second.
rate() {
    awk -v p="$(value "$1_passes_per_s" <<<"$2")" -v n="$(($(value points <<<"$2") + $(value triangles <<<"$2")))" \
        -v d="$(value "$1_drawn" <<<"$2")" 'BEGIN {printf "%.1f", p * n * d / 1e6}'
}
t=$(cat "$work/plain-250x250")
echo "the cloud against the untextured tube at 250x250, millions drawn a second: culled $(rate culled "$c") points, $(rate culled "$t") triangles; every tile drawing all $(rate unculled "$c") points, $(rate unculled "$t") triangles"

echo
echo "the turntable at --spin 20, as fast as the passes come: $(field spin_deg_per_s <"$work/single-250x250") degrees per second at 250x250, $(field spin_deg_per_s <"$work/single-1920x1080") at 1920x1080"
s=$(cat "$work/single-1920x1080")
echo "model culled/unculled pass rate at 1920x1080: $(awk -v a="$(echo "$s" | field culled_passes_per_s)" -v b="$(echo "$s" | field unculled_passes_per_s)" 'BEGIN {printf "%.2f", a / b}')"
