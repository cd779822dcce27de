// The view state of the wall: one value that every tile of a pass draws, and
// the inputs of a pass that change it (pass/step.h). All single precision.
#pragma once

#include <cstdint>
#include <vector>

struct ViewState {
    float ViewAngle = 90.0f; // full field of view of the whole wall, degrees (3 to 178)
    float ObsX = 0.0f;       // sideways position of the observer, world units
    float xrot = 0.0f;       // rotation of both cubes about their x axis, degrees
    float yrot = 0.0f;       // rotation of both cubes about their y axis, degrees
    float zrot = 0.0f;       // rotation about z, degrees (the second cube turns the other way)
    bool turning = true;     // whether the animation steps after each pass
};

bool operator==(const ViewState &a, const ViewState &b);
inline bool operator!=(const ViewState &a, const ViewState &b) {
    return !(a == b);
}

// 64 bits that differ, all but surely, for states that differ in any bit:
// what the processes of a wall compare to prove they drew the same state.
std::uint64_t Digest(const ViewState &state);

// One input of a pass, from whichever window or process read it.
enum class EventKind : std::uint8_t {
    Key,    // a character key, Escape included
    Closed, // a tile's window was closed
    Hold,   // the animation stops where it is
};
struct Event {
    EventKind kind;
    unsigned char key; // for Key
};
using Events = std::vector<Event>;
