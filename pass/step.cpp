// The step of a pass.
#include "pass/step.h"

#include <cmath>

#include "controls/keys.h"
#include "controls/mouse.h"
#include "scene/animation.h"

namespace {

// The turntable's angle after the clock moved from one time to another.
float Spun(float angle, float spin, double from, double to) {
    const double turned = std::fmod(angle + static_cast<double>(spin) * (to - from), 360.0);
    const float wrapped = static_cast<float>(turned < 0 ? turned + 360.0 : turned);
    return wrapped < 360.0f ? wrapped : 0.0f;
}

// One event's change to the state.
ViewState Apply(ViewState next, const Event &event, const Setting &setting, std::string *said) {
    switch (event.kind) {
    case EventKind::Key:
        next = ApplyKey(next, event.key);
        if (said != nullptr) {
            *said += AngleLine(next.ViewAngle);
        }
        break;
    case EventKind::Closed:
    case EventKind::Picture:
        break;
    case EventKind::Hold:
    case EventKind::Grab:
        next.turning = false;
        break;
    case EventKind::Clock:
        if (setting.turntable && next.turning) {
            next.yrot = Spun(next.yrot, setting.spin, next.time, event.time);
        }
        next.time = event.time;
        break;
    case EventKind::Turn:
        next = Turned(next, event.from, event.to, setting);
        break;
    case EventKind::Pan:
        next = Panned(next, event.from, event.to, setting);
        break;
    case EventKind::Closer:
        next = Closer(next, event.notches, setting);
        break;
    case EventKind::Reset: {
        const double time = next.time; // the clock goes on
        next = setting.start;
        next.time = time;
        break;
    }
    case EventKind::Pause:
        next.turning = !next.turning;
        break;
    }
    return next;
}

} // namespace

ViewState Step(const ViewState &state, const Events &events, const Setting &setting, std::string *said) {
    ViewState next = state;
    bool reset = false;
    for (const Event &event : events) {
        if (event.kind == EventKind::Key && event.key == Escape) {
            break;
        }
        next = Apply(next, event, setting, said);
        reset = reset || event.kind == EventKind::Reset;
    }
    // After Home the next pass draws the start itself, as the first one does.
    return setting.turntable || reset ? next : Animate(next);
}

bool Ends(const Events &events) {
    for (const Event &event : events) {
        if ((event.kind == EventKind::Key && event.key == Escape) || event.kind == EventKind::Closed ||
            (event.kind == EventKind::Picture && event.ending)) {
            return true;
        }
    }
    return false;
}
