// The pointer's events.
#include "controls/pointer.h"

void OnPicture(const Grid &grid, int n, int windowWidth, int windowHeight, int x, int y, float p[2]) {
    const double across = windowWidth > 0 ? static_cast<double>(grid.shapeWidth) / windowWidth : 1.0;
    const double down = windowHeight > 0 ? static_cast<double>(grid.shapeHeight) / windowHeight : 1.0;
    p[0] = static_cast<float>(TileLeft(grid, n) + x * across);
    p[1] = static_cast<float>(TileTop(grid, n) + y * down);
}

void Button(Pointer *pointer, int button, bool down, const float p[2], Events *pending) {
    if (button == WheelUp || button == WheelDown) {
        if (down) {
            Event closer{EventKind::Closer};
            closer.notches = button == WheelUp ? 1 : -1;
            pending->push_back(closer);
        }
        return;
    }
    if (button != LeftButton && button != MiddleButton && button != RightButton) {
        return;
    }
    if (down && pointer->button < 0) {
        pointer->button = button;
        pointer->drag = button == LeftButton ? EventKind::Turn : EventKind::Pan;
        pointer->at[0] = p[0];
        pointer->at[1] = p[1];
        pending->push_back(Plain(EventKind::Grab));
    } else if (!down && button == pointer->button) {
        Moved(pointer, p, pending);
        pointer->button = -1;
    }
}

void Moved(Pointer *pointer, const float p[2], Events *pending) {
    if (pointer->button < 0 || (p[0] == pointer->at[0] && p[1] == pointer->at[1])) {
        return;
    }
    Event *last = pending->empty() ? nullptr : &pending->back();
    if (last != nullptr && last->kind == pointer->drag && last->to[0] == pointer->at[0] &&
        last->to[1] == pointer->at[1]) {
        last->to[0] = p[0];
        last->to[1] = p[1];
    } else {
        Event step{pointer->drag};
        step.from[0] = pointer->at[0];
        step.from[1] = pointer->at[1];
        step.to[0] = p[0];
        step.to[1] = p[1];
        pending->push_back(step);
    }
    pointer->at[0] = p[0];
    pointer->at[1] = p[1];
}
