// Character keys: the rule that changes the view state, the line it prints,
// and the list of all keys that --help shows.
#include "controls/keys.h"

#include <cstdio>
#include <cstdlib>

#include "view/view_state.h"

namespace {

const float AngleStep = 2.0f;    // degrees per "a" or "s"
const float MaxAngle = 178.0f;   // degrees, reached exactly from 90 by steps of 2
const float MinAngle = 3.0f;     // degrees
const float ObserverStep = 0.5f; // world units per "x" or "z"

} // namespace

void ApplyKey(unsigned char key) {
    switch (key) {
    case 'a':
        ViewAngle += AngleStep;
        if (ViewAngle > MaxAngle) {
            ViewAngle = MaxAngle;
        }
        break;
    case 's':
        ViewAngle -= AngleStep;
        if (ViewAngle < MinAngle) {
            ViewAngle = MinAngle;
        }
        break;
    case 'x':
        ObsX += ObserverStep;
        break;
    case 'z':
        ObsX -= ObserverStep;
        break;
    default:
        break;
    }
}

void PrintViewAngle() {
    // Flushed at once: whoever reads a pipe or a log sees each line as the key
    // is pressed, and none is lost if the process is killed.
    std::printf("Viewing angle %f\n", ViewAngle);
    std::fflush(stdout);
}

void keyboard(unsigned char key, int x, int y) {
    (void)x;
    (void)y;
    if (key == Escape) {
        std::exit(0);
    }
    ApplyKey(key);
    PrintViewAngle();
}

std::string KeyLines() {
    const double step = AngleStep, max = MaxAngle, min = MinAngle, obs = ObserverStep;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "  a       widen the field of view of the whole wall by %g degrees, up to %g\n"
                  "  s       narrow it by %g degrees, down to %g\n"
                  "  x       move the observer %g to its right\n"
                  "  z       move the observer %g to its left\n"
                  "  Up      make this window full screen\n"
                  "  Down    put this window back on its tile\n"
                  "  Escape  quit, exit status 0\n",
                  step, max, step, min, obs, obs);
    return text;
}
