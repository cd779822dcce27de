// The pointer's events.
#include "controls/pointer.h"

#include <cmath>

namespace {

// Along one side: the pixel of the picture for position v of a window of
// `window` pixels that stands at tile place `place` (its column, or its row
// from the top), tiles of `size` pixels with frames of `bezel` between them.
// Past the window's edge the pointer is over the next windows, which stand
// edge to edge on the screen: each one crossed adds its frame.
double Along(int place, int window, int size, int bezel, int v) {
    const double w = window > 0 ? window : size;
    const double crossed = std::floor(v / w);
    return (place + crossed) * (size + bezel) + (v - crossed * w) * (size / w);
}

} // namespace

void OnPicture(const Grid &grid, int n, int windowWidth, int windowHeight, int x, int y, float p[2]) {
    if (!grid.sizes.empty()) {
        // A room's screens: one row, each of its own size, aligned at the
        // top. Past the window's edge the place goes on at the window's scale.
        const double w = windowWidth > 0 ? windowWidth : ShapeWidth(grid, n);
        const double h = windowHeight > 0 ? windowHeight : ShapeHeight(grid, n);
        p[0] = static_cast<float>(TileLeft(grid, n) + x * (ShapeWidth(grid, n) / w));
        p[1] = static_cast<float>(y * (ShapeHeight(grid, n) / h));
        return;
    }
    p[0] = static_cast<float>(Along(TileColumn(grid, n), windowWidth, grid.shapeWidth, grid.bezelX, x));
    p[1] = static_cast<float>(
        Along(grid.rows - 1 - TileRow(grid, n), windowHeight, grid.shapeHeight, grid.bezelY, y));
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
    // A press while a drag is held (its release lost to the window manager,
    // or another button) starts a drag of its own from there.
    if (down) {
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
