#!/usr/bin/env bash
# Kept views and tours end to end, in both programs, under the fixed clock
# (pass n at n / 60 s). Views: a view made with a, x and Shift+F1 (in tile 1,
# and in the cluster in tile 5, another process) is written to --views' file
# at once; Home, then F1: after the move's second the state is the kept view;
# a restart with the file goes to the same view; F1 on an empty slot says so
# on standard error and changes nothing; a file that cannot be written: one
# warning, the wall goes on. Tours: the state after each pass is the tour at
# that pass's clock (the ease, the distance geometric), worked out here from
# the file; x stops it where it is, F9 plays on from there, Shift+F9 from the
# start; a wrong tour or views' file: status 2 and the field, no window.
#
# usage: views_test.sh TILEWALL TILEWALL_CLUSTER   (under scripts/with-xvfb)
set -uo pipefail

single=$1
cluster=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wall_test_lib.sh"
cluster_environment "$cluster" ""
unset LD_PRELOAD

# open_wall PROGRAM OPTIONS...: the held wall with its console; $base and
# $auth reach it.
open_wall() {
    local program=$1
    shift
    if [ "$program" = tilewall ]; then
        start env TILEWALL_TEST_HOLD=0 "$single" --console 0 "$@"
    else
        start "$wall" -x TILEWALL_TEST_HOLD=0 -- --console 0 "$@"
    fi
    console_of "$program"
}
state() { curl -s -m 30 "${auth[@]}" "$base/api/state" >"$work/state.json"; }
# field EXPR: a value of the state, by a Python expression of d.
field() { state && python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' "$work/state.json" "$1"; }
is() { [ "$(field "$1")" = "$2" ]; }
# view_of: the state's view, the fields a view keeps.
view_of() { field '[d["angle"], d["observer"], d["orientation"], d["position"], d["distance"], d["paused"], d["background"]]'; }

for program in tilewall tilewall_cluster; do
    keeper=1
    [ $program = tilewall_cluster ] && keeper=5
    views=$work/$program-views.json
    open_wall $program --views "$views"
    held
    python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])) != {"views": []})' "$views" &&
        pass "$program: a missing views' file is made, empty" || fail "$program: the new views' file: $(cat "$views" 2>&1)"
    press 1 a a x
    held
    kept=$(view_of)
    press $keeper shift+F1
    held
    python3 - "$views" "$work/state.json" <<'EOF' && pass "$program: Shift+F1 in tile $keeper writes the view to the file at once" || fail "$program: the file after Shift+F1: $(cat "$views")"
import json, sys
f = json.load(open(sys.argv[1]))
s = json.load(open(sys.argv[2]))
(v,) = f["views"]
view = v["view"]
assert v["slot"] == 1, v
assert view["angle"] == s["angle"] == 94 and view["observer"] == s["observer"] == 0.5, (view, s)
assert view["paused"] is True and view["background"] == "#ffffff", view
assert view["distance"] == s["distance"] and view["orientation"] == s["orientation"], view
assert "rotation" in view and len(view["position"]) == 2 and "head" not in view, view
EOF
    press 1 Home End
    held
    is 'd["angle"], d["observer"]' "(90.0, 0.0)" && pass "$program: Home goes to the start" ||
        fail "$program: after Home: $(cat "$work/state.json")"
    pass_before=$(field 'd["pass"]')
    press 3 F1
    held
    pass_after=$(field 'd["pass"]')
    [ "$(view_of)" = "$kept" ] && [ $((pass_after - pass_before)) -ge 60 ] &&
        pass "$program: F1 goes back to the kept view, in a second of the clock ($((pass_after - pass_before)) passes)" ||
        fail "$program: after F1 ($((pass_after - pass_before)) passes): $(view_of), not $kept"
    press 1 F2
    poll 10 grep -q 'no view is kept in slot 2' "$work/err" && [ "$(view_of)" = "$kept" ] &&
        pass "$program: F2 on an empty slot is said, and changes nothing" ||
        fail "$program: F2 on an empty slot: $(wall_err | tail -n 2)"
    close_wall
    # A restart with the same file: the same view under F1.
    open_wall $program --views "$views"
    held
    press 2 F1
    held
    [ "$(view_of)" = "$kept" ] && pass "$program: restarted with the file, F1 goes to the same view" ||
        fail "$program: restarted, F1: $(view_of), not $kept"
    close_wall
done

# A file that cannot be written (no folder can be made under /proc): one
# warning, however many views are kept, and the keys go on.
open_wall tilewall --views /proc/1/tilewall-views.json
held
press 1 shift+F3 a shift+F3
held
warnings=$(grep -c 'warning: cannot write the views to /proc/1/tilewall-views.json' "$work/err")
[ "$warnings" = 1 ] && is 'd["angle"]' 92.0 && pass "an unwritable views' file: one warning, and the wall goes on" ||
    fail "an unwritable views' file: $warnings warnings, angle $(field 'd["angle"]'): $(wall_err)"
close_wall

# --- tours -------------------------------------------------------------------
cat >"$work/tour.json" <<'EOF'
{"loop": false, "stops": [
  {"view": {"angle": 90, "distance": 10, "paused": true}, "hold": 0.5},
  {"view": {"angle": 40, "distance": 40, "position": [1.5, -0.5]}, "move": 30, "hold": 0.5}
]}
EOF
# tour_is: the state is the tour at its pass's clock: the state the console
# shows is drawn in its "pass" P, stepped at (P - 1) / 60 s (the tour started
# at S s: 0 unless given); returns the tour's time. The move is long (30 s
# of the clock, 1800 passes), so that the polls meet it.
tour_is() {
    state && python3 - "$work/state.json" "${1:-0}" <<'EOF'
import json, math, sys
d = json.load(open(sys.argv[1]))
t = (d["pass"] - 1) / 60 - float(sys.argv[2])
u = min(max((t - 0.5) / 30, 0), 1)
e = 3 * u * u - 2 * u ** 3
angle = 90 + (40 - 90) * e
distance = math.exp(math.log(10) + (math.log(40) - math.log(10)) * e)
ok = abs(d["angle"] - angle) < 1e-4 and abs(d["distance"] - distance) < 1e-9 and \
     abs(d["position"][0] - 1.5 * e) < 1e-12 and abs(d["position"][1] + 0.5 * e) < 1e-12
print(t)
sys.exit(0 if ok else 1)
EOF
}
for program in tilewall tilewall_cluster; do
    open_wall $program --tour "$work/tour.json"
    good=0 bad=0 seen_moving=0
    for ((k = 0; k < 40; k++)); do
        if t=$(tour_is); then
            good=$((good + 1))
            python3 -c "import sys; sys.exit(not 0.5 < $t < 30.5)" && seen_moving=$((seen_moving + 1))
        else
            bad=$((bad + 1))
            echo "state: $(cat "$work/state.json") at $t"
        fi
        sleep 0.05
    done
    [ $bad = 0 ] && [ $seen_moving -gt 3 ] && pass "$program: the state is the tour at each pass's clock ($good states, $seen_moving in the move)" ||
        fail "$program: $bad of $((good + bad)) states are not the tour at their clock ($seen_moving in the move)"
    close_wall
    # x stops it; F9 plays on from where it stood.
    open_wall $program --tour "$work/tour.json"
    poll 30 is 'd["pass"] > 600' True
    press 1 x
    poll 10 is 'd["observer"]' 0.5
    stopped=$(field 'd["angle"], d["distance"]')
    sleep 1
    if [ "$(field 'd["angle"], d["distance"]')" = "$stopped" ]; then
        pass "$program: x stops the tour where it is ($stopped)"
    else
        fail "$program: the tour went on after x: $stopped, then $(field 'd["angle"], d["distance"]')"
    fi
    press 1 F9
    poll 30 is 'd["distance"]' 40.0 && is 'd["angle"]' 40.0 && pass "$program: F9 plays the tour on, to its end" ||
        fail "$program: after F9: $(cat "$work/state.json")"
    press 1 shift+F9
    poll 10 is 'd["distance"] < 40' True && pass "$program: Shift+F9 plays it from the start" ||
        fail "$program: after Shift+F9: $(cat "$work/state.json")"
    close_wall
done
none_left

# --- wrong files: status 2, the field, before any window --------------------------
echo '{"stops": []}' >"$work/none.json"
echo '{"stops": [{"view": {"angle": 90}, "hold": -1}]}' >"$work/negative.json"
echo '{"stops": [{"slot": 3}]}' >"$work/slot.json"
echo '{"views": [{"slot": 1, "view": {"angel": 90}}]}' >"$work/badviews.json"
said 2 "tilewall: --tour $work/none.json: stops: " "$single" --tour "$work/none.json"
said 2 "tilewall: --tour $work/negative.json: stops[0].hold: " "$single" --tour "$work/negative.json"
said 2 "tilewall: --tour $work/slot.json: stops[0].slot: " "$single" --tour "$work/slot.json"
said 2 "tilewall: --views $work/badviews.json: views[0].view.angel: unknown field" "$single" --views "$work/badviews.json"
said 2 "tilewall: --tour $work/missing.json: No such file" "$single" --tour "$work/missing.json"
said 2 "tilewall_cluster: --tour $work/negative.json: stops[0].hold: " "$wall" -- --tour "$work/negative.json"
[ -z "$(xdotool search --name '^VEQ - Janela' 2>/dev/null)" ] && pass "no window opened for a wrong file" ||
    fail "a window opened for a wrong file"

finish
