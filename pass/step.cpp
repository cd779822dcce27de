// The step of a pass.
#include "pass/step.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "camera/frustum.h"
#include "controls/keys.h"
#include "controls/mouse.h"
#include "scene/animation.h"
#include "tour/tour.h"

namespace {

// The turntable's angle after the clock moved from one time to another.
float Spun(float angle, float spin, double from, double to) {
    const double turned = std::fmod(angle + static_cast<double>(spin) * (to - from), 360.0);
    const float wrapped = static_cast<float>(turned < 0 ? turned + 360.0 : turned);
    return wrapped < 360.0f ? wrapped : 0.0f;
}

// A field set to a value, within the bounds the keys and the mouse keep to.
// The console checks the values it sends; these bounds hold whatever comes.
ViewState SetField(ViewState next, Field field, double value, const Setting &setting) {
    if (!std::isfinite(value)) {
        return next;
    }
    switch (field) {
    case Field::ViewAngle:
        if (setting.room != nullptr) {
            break;
        }
        next.ViewAngle = static_cast<float>(std::clamp(value, 3.0, 178.0));
        break;
    case Field::ObsX:
        next.ObsX = static_cast<float>(std::clamp(value, -1000.0, 1000.0));
        break;
    case Field::Turning:
        next.turning = value != 0;
        break;
    case Field::OrientationW:
    case Field::OrientationX:
    case Field::OrientationY:
    case Field::OrientationZ:
        next.orientation[static_cast<int>(field) - static_cast<int>(Field::OrientationW)] =
            std::clamp(value, -1.0, 1.0);
        break;
    case Field::PanX:
        next.panX = std::clamp(value, -MostPan, MostPan);
        break;
    case Field::PanY:
        next.panY = std::clamp(value, -MostPan, MostPan);
        break;
    case Field::Distance: {
        const double nearest = NearestDistance(setting.radius);
        next.distance = std::clamp(value, nearest, std::max(nearest, FarthestDistance(setting.radius)));
        break;
    }
    case Field::Background:
        if (value >= 0 && value <= 0xFFFFFF && value == std::floor(value)) {
            next.background = static_cast<std::uint32_t>(value);
        }
        break;
    }
    return next;
}

ViewState Stopped(ViewState next) {
    if (next.tour.playing) {
        next.tour.playing = false;
        next.tour.at = next.time - next.tour.origin;
    }
    next.move.active = false;
    return next;
}

// The state with the tour at its place on the clock; one played once stops
// at its end.
ViewState Toured(ViewState next, const Tour &tour) {
    const double at = next.time - next.tour.origin;
    next = WithView(next, TourAt(tour, at * 1000), tour.fields);
    const double length = static_cast<double>(TourLengthMs(tour, true)) / 1000;
    if (!tour.loop && at >= length) {
        next.tour.playing = false;
        next.tour.at = length;
    }
    return next;
}

// The state with the move at its place on the clock; it ends where it goes.
ViewState Moved(ViewState next) {
    const ViewMove &move = next.move;
    const double u = move.length > 0 ? (next.time - move.start) / move.length : 1;
    next = WithView(next, Between(move.from, move.to, Ease(u)), move.fields);
    next.move.active = u < 1;
    return next;
}

// What the views' events do: Keep, Go and Tour.
ViewState Views(ViewState next, const Event &event, const Setting &setting) {
    const int slot = event.key;
    const bool kept = slot >= 1 && slot <= ViewSlots && (next.kept >> (slot - 1) & 1) != 0;
    switch (event.kind) {
    case EventKind::Keep:
        if (slot >= 1 && slot <= ViewSlots) {
            next.slots[slot - 1] = ViewOf(next);
            next.kept = static_cast<std::uint8_t>(next.kept | 1u << (slot - 1));
        }
        break;
    case EventKind::Go:
        if (kept) {
            next.move.active = true;
            next.move.start = next.time;
            next.move.length = MoveSeconds;
            next.move.fields = setting.tracked ? AllViewFields & ~FieldHead : AllViewFields;
            next.move.from = ViewOf(next);
            next.move.to = next.slots[slot - 1];
            next = Moved(next);
        }
        break;
    case EventKind::Tour:
        if (setting.tour != nullptr) {
            next.move.active = false;
            next.tour.playing = true;
            next.tour.at = event.key == 1 ? 0 : next.tour.at;
            next.tour.origin = next.time - next.tour.at;
            next = Toured(next, *setting.tour);
        }
        break;
    default:
        break;
    }
    return next;
}

// What the wall keeps through Home and a new model: the views kept, and
// where the tour stands.
ViewState KeepingViews(ViewState next, const ViewState &was) {
    std::copy(std::begin(was.slots), std::end(was.slots), next.slots);
    next.kept = was.kept;
    next.tour = was.tour;
    next.move = was.move;
    return next;
}

// One event's change to the state.
ViewState Apply(ViewState next, const Event &event, const Setting &setting, std::string *said) {
    if (TakesOver(event)) {
        next = Stopped(next);
    }
    switch (event.kind) {
    case EventKind::Keep:
    case EventKind::Go:
    case EventKind::Tour:
        next = Views(next, event, setting);
        break;
    case EventKind::Key:
        // In a room its geometry sets the view: a and s only say the angle.
        if (setting.room == nullptr || (event.key != 'a' && event.key != 's')) {
            next = ApplyKey(next, event.key);
        }
        if (said != nullptr) {
            *said += AngleLine(next.ViewAngle);
        }
        break;
    case EventKind::Closed:
    case EventKind::Picture:
    case EventKind::Live:
    case EventKind::Window: // the wall's magnifications (Magnify), not the view's
        break;
    case EventKind::Set:
        next = SetField(next, static_cast<Field>(event.key), event.value, setting);
        if (said != nullptr && (event.key == static_cast<unsigned char>(Field::ViewAngle) ||
                                event.key == static_cast<unsigned char>(Field::ObsX))) {
            *said += AngleLine(next.ViewAngle);
        }
        break;
    case EventKind::Model: {
        // The setting is already the new model's: it opens framed at the
        // angle the wall has, where the observer stands.
        const ViewState was = next;
        next = setting.start;
        next.ViewAngle = was.ViewAngle;
        next.ObsX = was.ObsX;
        next.turning = was.turning;
        next.time = was.time;
        next.background = was.background;
        next = KeepingViews(next, was);
        if (setting.room != nullptr) {
            // Where the room places it; the head stays where it is.
            std::copy(std::begin(was.head), std::end(was.head), next.head);
            std::copy(std::begin(was.headTurn), std::end(was.headTurn), next.headTurn);
        } else {
            next.distance = FramingDistance(setting.radius, next.ViewAngle, setting.grid);
        }
        break;
    }
    case EventKind::Pose: {
        // Far beyond any room, or no number: the pose stays as it was.
        const int k = event.key;
        if (setting.room == nullptr || k > static_cast<int>(PoseValue::QZ) || !std::isfinite(event.value) ||
            std::abs(event.value) > MostPan) {
            break;
        }
        if (k <= static_cast<int>(PoseValue::Z)) {
            next.head[k] = event.value;
        } else {
            next.headTurn[k - static_cast<int>(PoseValue::W)] = std::clamp(event.value, -1.0, 1.0);
        }
        break;
    }
    case EventKind::Hold:
    case EventKind::Grab:
        next.turning = false;
        break;
    case EventKind::Clock:
        if (setting.turntable && next.turning) {
            next.yrot = Spun(next.yrot, setting.spin, next.time, event.value);
        }
        next.time = event.value;
        if (next.move.active) {
            next = Moved(next);
        }
        if (setting.tour != nullptr && next.tour.playing) {
            next = Toured(next, *setting.tour);
        }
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
        // The clock goes on, and the room stays as dark as it was.
        const ViewState was = next;
        next = KeepingViews(setting.start, was);
        next.time = was.time;
        next.background = was.background;
        break;
    }
    case EventKind::Pause:
        next.turning = !next.turning;
        break;
    }
    return next;
}

} // namespace

bool TakesOver(const Event &event) {
    switch (event.kind) {
    case EventKind::Key:
        return event.key == 'a' || event.key == 's' || event.key == 'x' || event.key == 'z';
    case EventKind::Grab:
    case EventKind::Turn:
    case EventKind::Pan:
    case EventKind::Closer:
    case EventKind::Reset:
    case EventKind::Pause:
    case EventKind::Set:
    case EventKind::Go:
        return true;
    default:
        return false;
    }
}

ViewState Step(const ViewState &state, const Events &events, const Setting &setting, std::string *said) {
    ViewState next = state;
    const bool tourTurns = setting.tour != nullptr && (setting.tour->fields & FieldRotation) != 0;
    bool reset = false, posed = false;
    for (const Event &event : events) {
        if (event.kind == EventKind::Key && event.key == Escape) {
            break;
        }
        const bool moving = next.move.active || (tourTurns && next.tour.playing);
        next = Apply(next, event, setting, said);
        reset = reset || event.kind == EventKind::Reset;
        // A move or the tour set the animation's angles: they are what it shows.
        posed = posed || (event.kind == EventKind::Clock && moving) ||
                (event.kind == EventKind::Go && next.move.active) ||
                (event.kind == EventKind::Tour && tourTurns && next.tour.playing);
    }
    // After Home the next pass draws the start itself, as the first one does.
    return setting.turntable || reset || posed ? next : Animate(next);
}

bool Ends(const Events &events) {
    for (const Event &event : events) {
        if ((event.kind == EventKind::Key && event.key == Escape) || event.kind == EventKind::Closed ||
            (event.kind == EventKind::Picture && event.picture == PictureFor::Snapshot)) {
            return true;
        }
    }
    return false;
}

double Magnification(int width, int height, const Grid &grid, int n) {
    const double across = static_cast<double>(width) / std::max(ShapeWidth(grid, n), 1);
    const double up = static_cast<double>(height) / std::max(ShapeHeight(grid, n), 1);
    return std::max({across, up, 1.0});
}

Event WindowEvent(int tile, double magnification) {
    Event e{EventKind::Window};
    e.notches = tile;
    e.value = magnification;
    return e;
}

Magnified Magnify(Magnified magnified, const Events &events, const Grid &grid) {
    const int tiles = TileCount(grid);
    magnified.byTile.resize(static_cast<std::size_t>(tiles), 1.0);
    for (const Event &event : events) {
        if (event.kind != EventKind::Window || event.notches < 1 || event.notches > tiles) {
            continue;
        }
        const double value = std::isfinite(event.value) ? std::max(event.value, 1.0) : 1.0;
        magnified.byTile[static_cast<std::size_t>(event.notches - 1)] = value;
    }
    magnified.largest = 1;
    for (const double value : magnified.byTile) {
        magnified.largest = std::max(magnified.largest, value);
    }
    return magnified;
}
