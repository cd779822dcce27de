// The step of a pass.
#include "pass/step.h"

#include "controls/keys.h"
#include "scene/animation.h"

ViewState Step(const ViewState &state, const Events &events, std::string *said) {
    ViewState next = state;
    for (const Event &event : events) {
        if (event.kind == EventKind::Key) {
            if (event.key == Escape) {
                break;
            }
            next = ApplyKey(next, event.key);
            if (said != nullptr) {
                *said += AngleLine(next.ViewAngle);
            }
        } else if (event.kind == EventKind::Hold) {
            next.turning = false;
        }
    }
    return Animate(next);
}

bool Ends(const Events &events) {
    for (const Event &event : events) {
        if ((event.kind == EventKind::Key && event.key == Escape) || event.kind == EventKind::Closed) {
            return true;
        }
    }
    return false;
}
