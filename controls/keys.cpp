// Character keys: the rule that changes the view state, the line it prints,
// and the list of all keys that --help shows.
#include "controls/keys.h"

#include <cstdio>

namespace {

const float AngleStep = 2.0f;    // degrees per "a" or "s"
const float MaxAngle = 178.0f;   // degrees, reached exactly from 90 by steps of 2
// From 90, steps of 2 reach 4, and the next is cut from 2 to 3. Widening again then runs over odd
// angles, 5, 7 and so on to 177, where the upper limit cuts 179 to 178.
const float MinAngle = 3.0f;     // degrees
const float ObserverStep = 0.5f; // world units per "x" or "z"

} // namespace

// Works on its own copy, so the caller must keep the result. Escape, capitals and unknown keys
// return the state unchanged.
ViewState ApplyKey(ViewState state, unsigned char key) {
    switch (key) {
    case 'a':
        state.ViewAngle += AngleStep;
        if (state.ViewAngle > MaxAngle) {
            state.ViewAngle = MaxAngle;
        }
        break;
    case 's':
        state.ViewAngle -= AngleStep;
        if (state.ViewAngle < MinAngle) {
            state.ViewAngle = MinAngle;
        }
        break;
    // The observer's position has no limit here, unlike the angle.
    case 'x':
        state.ObsX += ObserverStep;
        break;
    case 'z':
        state.ObsX -= ObserverStep;
        break;
    default:
        break;
    }
    return state;
}

std::string AngleLine(float viewAngle) {
    // Enough for any finite float: the largest has 39 digits before the point, which makes 63
    // bytes with sign, decimals, newline and terminator.
    char line[64];
    std::snprintf(line, sizeof line, "Viewing angle %f\n", viewAngle);
    return line;
}

std::string KeyLines() {
    const double step = AngleStep, max = MaxAngle, min = MinAngle, obs = ObserverStep;
    char text[2048];
    // The values after the text must follow the order of its %g marks; obs comes twice, for x and
    // for z. Text beyond the buffer would be cut off silently, so enlarge it if the list grows
    // much.
    std::snprintf(text, sizeof text,
                  "  a         widen the field of view of the whole wall by %g degrees, up to %g\n"
                  "  s         narrow it by %g degrees, down to %g\n"
                  "  x         move the observer %g to its right\n"
                  "  z         move the observer %g to its left\n"
                  "  Up        make this window full screen\n"
                  "  Down      put this window back on its tile\n"
                  "  Home      back to the start: the view, the observer, the animation, the model\n"
                  "  End       stop the animation where it is, or let it go on\n"
                  "  PageUp    bring the model a notch closer, as the wheel does\n"
                  "  PageDown  a notch farther\n"
                  "  Shift+Fn  keep the view in slot n, F1 to F8 (and in --views' file)\n"
                  "  Fn        move to the view kept in slot n, smoothly over a second\n"
                  "  F9        play the tour (--tour) on from where it stopped\n"
                  "  Shift+F9  play the tour from its start\n"
                  "  F12       save the wall's picture in tilewall-YYYYMMDD-HHMMSS.png\n"
                  "  Escape    quit, exit status 0\n",
                  step, max, step, min, obs, obs);
    return text;
}
