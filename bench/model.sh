#!/usr/bin/env bash
# The wall showing a large model, made here: a torus knot's tube of about a
# million triangles with a colour per vertex, as binary PLY. At 250x250 and
# 1920x1080 tiles, the model drawn in full (--detail 0; in the single process
# in the square view stretched over the wall): the load time and the
# importer's part of it; passes per second and the triangles drawn per pass
# by the six tiles together, as a multiple of the model's, with each tile
# culling the chunks outside its frustum and with every tile drawing the
# whole model; the same for six processes; the bytes the model holds per
# triangle and peak resident memory; the turntable's degrees per second, by
# the clock at either pass rate.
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
# Then the levels of detail (--detail D, 1) against the full model, on the
# tube and on one of --big-triangles triangles (10,000,000), in one run:
# passes per second and triangles drawn per pass in the single process at
# 250x250, in the wall's shape (each model at 0 and at D in runs one after
# the other, which draw no tile whole; the big model's rounds at 0 have a
# fifth of the passes); on six processes at 1920x1080 (each with an X server
# of its own, the wall's tiles that size), the pass rate and, for each tile,
# its triangles and the pixels its frame covers (not the white background),
# its triangles per covered pixel over the wall's; the wall's picture of
# pass 0 (tilewall --snapshot) at D against 0, at both sizes: the share of
# the covered pixels at 0 that differ by more than 32 levels in some channel
# (and ImageMagick's count at -fuzz 12.5 %, by 32 or more), for
# both models and the cloud; the load with levels against the importer's
# time and against the load at 0; bytes per triangle with levels and
# without; and the textured tube and the cloud at D against 0 at 250x250.
# Figures, with the goals beside them, never judged.
# Prints tables; the last line is "model culled/unculled pass rate at 1920x1080: R".
#
# usage: model.sh [--build DIR] [--rounds N] [--passes N] [--warmup N] [--triangles N]
#                 [--points N] [--texture-side N] [--big-triangles N] [--detail D]
#        (as root for the six processes, no display needed; needs ImageMagick)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

build=$root/build rounds=3 passes=30 warmup=5 triangles=1000000 points= side=2048 big=10000000 detail=1
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$(cd "$2" && pwd) ;;
    --rounds) rounds=$2 ;;
    --passes) passes=$2 ;;
    --warmup) warmup=$2 ;;
    --triangles) triangles=$2 ;;
    --points) points=$2 ;;
    --texture-side) side=$2 ;;
    --big-triangles) big=$2 ;;
    --detail) detail=$2 ;;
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
"$build/tilewall_make_model" "$work/big.ply" "$big"
# Room for the windows where the wall opens them, from y = 100.
screen big 5760x2280
for r in 1 2 3 4 5 6; do screen tile$r 1920x1080; done

for size in 250x250 1920x1080; do
    DISPLAY=$(cat "$work/big") "$build/tilewall_model_bench" "$model" --size "$size" --rounds "$rounds" \
        --passes "$passes" --warmup "$warmup" --detail 0 | tee -a "$work/lines" | grep '^model' >"$work/single-$size"
    for cull in yes no; do
        flag=()
        [ $cull = no ] && flag=(--no-cull)
        cluster_run --size "$size" --tile-size "$size" --passes "$passes" --warmup "$warmup" "${flag[@]}" \
            --detail 0 --model "$model" | tee -a "$work/lines" | grep 'passes=' >"$work/six-$size-$cull"
    done
done

# single NAME FILE SIZE [PASSES WARMUP [OPTIONS...]]: the single process's
# line for the model in FILE (at --detail 0 unless OPTIONS say), in $work/NAME.
single() {
    DISPLAY=$(cat "$work/big") "$build/tilewall_model_bench" "$2" --size "$3" --rounds "$rounds" \
        --passes "${4:-$passes}" --warmup "${5:-$warmup}" --detail 0 "${@:6}" | tee -a "$work/lines" |
        grep '^model' >"$work/$1"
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

# --- The levels of detail against the full model -----------------------------------
big_passes=$(((passes + 4) / 5)) big_warmup=$(((warmup + 4) / 5))
# (In the wall's shape, as the wall shows a model, and its pictures and six
# processes show it.)
single lod-knot-0 "$model" 250x250 "$passes" "$warmup" --culled-only --aspect
single lod-knot "$model" 250x250 "$passes" "$warmup" --detail "$detail" --culled-only --aspect
single lod-big-0 "$work/big.ply" 250x250 "$big_passes" "$big_warmup" --culled-only --aspect
single lod-big "$work/big.ply" 250x250 "$passes" "$warmup" --detail "$detail" --culled-only --aspect
single lod-textured-0 "$work/textured/knot.obj" 250x250 "$passes" "$warmup" --culled-only --aspect
single lod-textured "$work/textured/knot.obj" 250x250 "$passes" "$warmup" --detail "$detail" --culled-only --aspect
single lod-cloud-0 "$work/cloud.ply" 250x250 "$cloud_passes" "$cloud_warmup" --culled-only --aspect
single lod-cloud "$work/cloud.ply" 250x250 "$cloud_passes" "$cloud_warmup" --detail "$detail" --culled-only --aspect
for case in knot:"$model" big:"$work/big.ply"; do
    name=${case%%:*} file=${case#*:}
    for d in 0 "$detail"; do
        cluster_run --size 1920x1080 --tile-size 1920x1080 --passes "$passes" --warmup "$warmup" --detail "$d" \
            --model "$file" | tee -a "$work/lines" | grep '^cluster \(size=.*passes=\|tile=\)' >"$work/hosts-$name-$d"
    done
done
# picture NAME FILE WxH D: the single process's picture of pass 0 of the
# model in FILE, tiles WxH, at --detail D, as $work/NAME.png.
picture() {
    DISPLAY=$(cat "$work/big") "$build/tilewall" --model "$2" --tile-size "$3" --detail "$4" \
        --snapshot "$work/$1.png" >/dev/null 2>"$work/$1.err" ||
        { echo "model.sh: no picture of $2 at --detail $4: $(tail -c 300 "$work/$1.err")" >&2; exit 1; }
}
for case in knot:"$model" big:"$work/big.ply" cloud:"$work/cloud.ply"; do
    name=${case%%:*} file=${case#*:}
    for size in 250x250 1920x1080; do
        picture "picture-$name-$size-0" "$file" "$size" 0
        picture "picture-$name-$size-lod" "$file" "$size" "$detail"
    done
done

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

# --- The levels' tables -------------------------------------------------------------
# most TILES-FILE: the most of the tiles' triangles per covered pixel over
# the wall's, of the tiles that cover pixels; and the triangles of the frame
# that the tiles covering none drew.
most() {
    awk '/^cluster tile=/ {
        for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
        if (v["covered_pixels"] > 0) {
            covering++
            if (v["per_covered_vs_wall"] + 0 > m) m = v["per_covered_vs_wall"] + 0
        } else if (v["frame_triangles"] > 0) {
            blind++
            wasted += v["frame_triangles"]
        }
    } END { printf "%.2f of %d tiles; %d triangles by %d tiles that cover none", m, covering, wasted, blind }' "$1"
}
# tile FILE N NAME: tile N's NAME.
tile() { grep "^cluster tile=$2 " "$1" | grep -oE "(^| )$3=[^ ]+" | cut -d = -f 2; }
# covered PNG: the pixels that are not the white background.
covered() { convert "$1" -fill black +opaque white -precision 16 -format '%[fx:round((1 - mean) * w * h)]' info:; }
# differing A B: the pixels where some channel differs by more than 32 levels.
differing() {
    convert "$1" "$2" -compose difference -composite -separate -threshold 12.745% -evaluate-sequence max \
        -precision 16 -format '%[fx:round(mean * w * h)]' info:
}
# fuzzy A B: ImageMagick's count of the pixels whose colours lie farther apart
# than 12.5 % (31.9 levels) in some channel: by 32 levels or more.
fuzzy() { compare -metric AE -precision 16 -fuzz 12.5% "$1" "$2" null: 2>&1 || true; }
elements() { echo $(($(value triangles <<<"$1") + $(value points <<<"$1"))); }
k=$(cat "$work/lod-knot") b=$(cat "$work/lod-big")
echo
echo "levels of detail: --detail $detail against --detail 0 (the full model); the tube of $(elements "$k") triangles and one of $(elements "$b") ($(du -m "$work/big.ply" | cut -f 1) MB of binary PLY)"
echo
echo "| single process, 250x250 tiles | passes per second | goal | triangles drawn per pass | / the model's | pass rate / --detail 0's |"
echo "|---|---|---|---|---|---|"
for case in knot:lod-knot-0:lod-knot:60 big:lod-big-0:lod-big:30; do
    IFS=: read -r name full lod goal <<<"$case"
    f=$(cat "$work/$full") l=$(cat "$work/$lod")
    for row in "0:$f" "$detail:$l"; do
        d=${row%%:*} line=${row#*:}
        awk -v d="$d" -v n="$(elements "$line")" -v rate="$(value culled_passes_per_s <<<"$line")" \
            -v drawn="$(value culled_drawn <<<"$line")" -v triangles="$(value culled_triangles <<<"$line")" \
            -v base="$(value culled_passes_per_s <<<"$f")" -v goal="$([ "$d" = 0 ] || echo ">= $goal")" 'BEGIN {
            printf "| %d triangles, --detail %s | %.2f | %s | %d | %.3f | %.2f |\n", n, d, rate, goal, triangles, drawn, rate / base }'
    done
done
echo
echo "| six processes, 1920x1080 tiles | passes per second | goal | triangles drawn per pass, all tiles | / the model's | a tile's triangles per covered pixel / the wall's, the most (goal <= 1.5), of the tiles that cover pixels |"
echo "|---|---|---|---|---|---|"
for name in knot big; do
    n=$(elements "$([ $name = knot ] && echo "$k" || echo "$b")")
    for d in 0 "$detail"; do
        h=$(grep 'passes=' "$work/hosts-$name-$d")
        triangles=$(grep -o 'triangles_per_pass=[0-9]*' "$work/hosts-$name-$d" | cut -d = -f 2 | awk '{n += $1} END {print n}')
        awk -v n="$n" -v d="$d" -v rate="$(value passes_per_s <<<"$h")" -v drawn="$(value model_drawn <<<"$h")" \
            -v triangles="$triangles" -v goal="$([ $name = big ] && [ "$d" != 0 ] && echo ">= 20")" \
            -v most="$(most "$work/hosts-$name-$d")" 'BEGIN {
            printf "| %d triangles, --detail %s | %.1f | %s | %d | %.3f | %s |\n", n, d, rate, goal, triangles, drawn, most }'
    done
done
echo
echo "each tile of the six at 1920x1080, the model of $(elements "$b") triangles: its triangles per timed pass; of one frame after them, read back, its triangles, covered pixels and triangles per covered pixel over the wall's"
echo
echo "| tile | --detail 0: per pass | the frame's | covered | / the wall's | --detail $detail: per pass | the frame's | covered | / the wall's |"
echo "|---|---|---|---|---|---|---|---|---|"
for t in 1 2 3 4 5 6; do
    row="| $t |"
    for d in 0 "$detail"; do
        h=$work/hosts-big-$d
        row="$row $(tile "$h" $t triangles_per_pass) | $(tile "$h" $t frame_triangles) | $(tile "$h" $t covered_pixels) | $(tile "$h" $t per_covered_vs_wall) |"
    done
    echo "$row"
done
echo
echo "the wall's picture of pass 0 (tilewall --snapshot), --detail $detail against --detail 0: the pixels that differ by more than 32 levels in some channel, of those the model covers at --detail 0 (goal <= 0.5 %)"
echo
echo "| picture | covered pixels at --detail 0 | differing by more than 32 in a channel | share | ImageMagick's AE at -fuzz 12.5 % |"
echo "|---|---|---|---|---|"
for name in knot big cloud; do
    case $name in
    knot) what="$(elements "$k") triangles, " ;;
    big) what="$(elements "$b") triangles, " ;;
    cloud)
        what=
        echo
        echo "| the cloud of $(elements "$(cat "$work/lod-cloud")") points | covered pixels at --detail 0 | differing by more than 32 in a channel | share | ImageMagick's AE at -fuzz 12.5 % |"
        echo "|---|---|---|---|---|"
        ;;
    esac
    for size in 250x250 1920x1080; do
        a=$work/picture-$name-$size-0.png l=$work/picture-$name-$size-lod.png
        awk -v what="$what$size tiles" -v c="$(covered "$a")" -v d="$(differing "$a" "$l")" -v ae="$(fuzzy "$a" "$l")" 'BEGIN {
            printf "| %s | %d | %d | %.3f %% | %s |\n", what, c, d, (c > 0 ? 100 * d / c : 0), ae }'
    done
done
echo
echo "load (start to the first complete wall) and bytes per triangle, in the single process at 250x250 tiles"
echo
echo "| model | --detail 0: the importer's, load, ms | --detail $detail: the importer's, load, ms | with levels: load / its import (goal <= 2) | load / the load at 0 | bytes per triangle at 0 | at $detail | $detail / 0 (goal <= 1.5) |"
echo "|---|---|---|---|---|---|---|---|"
for case in lod-knot-0:lod-knot lod-big-0:lod-big; do
    f=$(cat "$work/${case%%:*}") l=$(cat "$work/${case#*:}")
    awk -v n="$(elements "$l")" -v import0="$(value import_ms <<<"$f")" -v full="$(value load_ms <<<"$f")" \
        -v import="$(value import_ms <<<"$l")" -v lod="$(value load_ms <<<"$l")" \
        -v bf="$(value bytes_per_triangle <<<"$f")" -v bl="$(value bytes_per_triangle <<<"$l")" 'BEGIN {
        printf "| %d triangles | %.0f, %.0f | %.0f, %.0f | %.2f | %.2f | %.1f | %.1f | %.2f |\n", n, import0, full, import,
            lod, lod / import, lod / full, bf, bl, bl / bf }'
done
echo
echo "| single process, 250x250 tiles | passes per second at --detail 0 | at $detail | $detail / 0 | drawn per pass / the model's at 0 | at $detail | load at 0, ms | at $detail | bytes per triangle (point) at 0 | at $detail |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for case in "the textured tube:lod-textured-0:lod-textured" "the cloud:lod-cloud-0:lod-cloud"; do
    IFS=: read -r what full lod <<<"$case"
    f=$(cat "$work/$full") l=$(cat "$work/$lod")
    awk -v what="$what" -v rf="$(value culled_passes_per_s <<<"$f")" -v rl="$(value culled_passes_per_s <<<"$l")" \
        -v df="$(value culled_drawn <<<"$f")" -v dl="$(value culled_drawn <<<"$l")" \
        -v lf="$(value load_ms <<<"$f")" -v ll="$(value load_ms <<<"$l")" \
        -v bf="$(value bytes_per_triangle <<<"$f")" -v bl="$(value bytes_per_triangle <<<"$l")" 'BEGIN {
        printf "| %s | %.2f | %.2f | %.2f | %.3f | %.3f | %.0f | %.0f | %.1f | %.1f |\n", what, rf, rl, rl / rf, df, dl, lf, ll, bf, bl }'
done

echo
echo "the turntable at --spin 20, as fast as the passes come: $(field spin_deg_per_s <"$work/single-250x250") degrees per second at 250x250, $(field spin_deg_per_s <"$work/single-1920x1080") at 1920x1080"
s=$(cat "$work/single-1920x1080")
echo "model culled/unculled pass rate at 1920x1080: $(awk -v a="$(echo "$s" | field culled_passes_per_s)" -v b="$(echo "$s" | field unculled_passes_per_s)" 'BEGIN {printf "%.2f", a / b}')"
