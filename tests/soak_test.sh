#!/usr/bin/env bash
# A bounded soak of the real executable on a private virtual X server: keys
# from a fixed seed typed into random windows (letters of both cases, digits,
# space, Enter, arrows, function keys, Home, End), and now and then a random
# window resized, down to one pixel high. Afterwards the wall must still run,
# have printed exactly one line per character key, every line a whole angle
# from 3 to 178, and its resident memory must be where it was after warm-up.
#
# usage: soak_test.sh PATH-TO-TILEWALL [SECONDS]   (run under scripts/with-xvfb)
set -uo pipefail

exe=$1
seconds=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
# F12 saves the wall's picture in the working folder: this test's own.
cd "$work" || exit 1

RANDOM=20261222 # the same keys, windows and sizes on every run
characters=(a s x z A S X Z q W e 0 1 5 9 space Return)
specials=(Up Down Left Right F1 F5 F12 Home End)

rss() { awk '/^VmRSS/ {print $2}' "/proc/$pid/status"; }
all_on_tiles() {
    for n in 1 2 3 4 5 6; do
        press $n Down
        poll 30 at_geometry $n "$(tile_geometry $n)" || fail "Down did not bring tile $n back: $(geometry $n)"
    done
    drawn_since
}

keys=0 printed=0 resizes=0
# soak SECONDS: random keys into random windows, now and then a random resize.
soak() {
    local end=$((SECONDS + $1))
    while [ $SECONDS -lt $end ]; do
        n=$((RANDOM % 6 + 1))
        if ((RANDOM % 4 == 0)); then
            press $n "${specials[RANDOM % ${#specials[@]}]}"
        else
            press $n "${characters[RANDOM % ${#characters[@]}]}"
            printed=$((printed + 1))
        fi
        keys=$((keys + 1))
        if ((RANDOM % 25 == 0)); then
            local height=$((RANDOM % 3 == 0 ? 1 : RANDOM % 400 + 1))
            xdotool windowsize "$(window $((RANDOM % 6 + 1)))" $((RANDOM % 600 + 1)) $height
            resizes=$((resizes + 1))
        fi
    done
}

# A fixed mmap threshold: otherwise glibc raises it after the first large free
# and keeps later frame buffers in the heap, which hides or fakes growth.
GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072 start "$exe"

# Warm-up: every window full screen at once, then a first stretch of the soak,
# so that the toolkit, Mesa and the allocator have met every kind of request.
screen=$(xdotool getdisplaygeometry | tr ' ' x)
for n in 1 2 3 4 5 6; do
    press $n Up
    poll 30 at_geometry $n "0,0 $screen" || fail "Up did not make tile $n fill the screen: $(geometry $n)"
done
soak $((seconds / 4))
all_on_tiles
warm=$(rss)
soak $((seconds - seconds / 4))
echo "sent $keys keys ($printed character keys) and $resizes resizes in $seconds s"

poll 30 has_lines $printed
ended && fail "the wall ended during the soak" || pass "the wall still runs"
bad=$(awk '!/^Viewing angle [0-9]+\.000000$/ || $3 + 0 < 3 || $3 + 0 > 178' "$work/out" | head -n 3)
[ -z "$bad" ] && pass "every angle printed is a whole number from 3 to 178 ($(sort -u "$work/out" | wc -l) distinct)" ||
    fail "lines out of range: $bad"

all_on_tiles
late=$(rss)
growth=$((late - warm))
echo "resident memory after warm-up ${warm} kB, after the soak ${late} kB"
if [ -n "${ASAN_OPTIONS:-}" ]; then
    echo "resident memory not judged: AddressSanitizer keeps freed memory in quarantine"
elif [ "$growth" -le 1536 ]; then
    pass "resident memory flat: grew by $growth kB"
else
    fail "resident memory grew by $growth kB"
fi

quit 1
# Counted once the wall has ended, so that no late line is missed.
[ "$(lines)" -eq "$printed" ] && pass "one line for each of the $printed character keys" ||
    fail "$(lines) lines for $printed character keys"
finish
