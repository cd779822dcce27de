// The view state of the wall: one value that every tile of a pass draws, and
// the inputs of a pass that change it (pass/step.h). The keys' and the
// animation's values are single precision; the user's hold on the model
// (orientation, pan, distance) and the pass's clock are double.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "view/saved_view.h"

// The distance from the observer's plane to the centre of the cubes, the
// point (0, 0, -5), about which the user turns the model.
const double StartDistance = 10.0;
// The farthest the model is moved in the plane of the screen, world units.
const double MostPan = 1e6;
// The colour behind the scene, 0xRRGGBB: white unless asked otherwise.
const std::uint32_t WhiteBackground = 0xFFFFFF;

// How the two eyes share the screens in a room: one eye, at the head; the
// left eye's red over the right eye's green and blue; each window's left
// (top) half the left eye's, the other the right's; the stereo visual's
// left and right buffers.
enum class Stereo : std::uint8_t { Off, Anaglyph, SideBySide, TopBottom, Quad };

// The slots of kept views (1 to 8), and how long a move to one takes on the
// pass clock.
const int ViewSlots = 8;
const double MoveSeconds = 1.0;

// A move in progress from one view to another, on the pass clock: the
// fields given go from `from` to `to` while the clock goes from start to
// start + length (Between, at the ease of the time gone).
struct ViewMove {
    bool active = false;
    double start = 0, length = MoveSeconds;
    unsigned fields = AllViewFields;
    SavedView from, to;
};

// Where the tour (Setting::tour) stands: playing, its time is the clock's
// less origin; stopped (a person took over, or it ended), at its time `at`.
// Seconds.
struct TourPlace {
    bool playing = false;
    double origin = 0, at = 0;
};

struct ViewState {
    float ViewAngle = 90.0f; // full field of view of the whole wall, degrees (3 to 178)
    float ObsX = 0.0f;       // sideways position of the observer, world units
    float xrot = 0.0f;       // rotation of both cubes about their x axis, degrees
    float yrot = 0.0f;       // rotation of both cubes about their y axis, degrees; a model's turntable
    float zrot = 0.0f;       // rotation about z, degrees (the second cube turns the other way)
    bool turning = true;     // whether the animation runs
    // The user's turn of the model about its centre: a unit quaternion
    // (w, x, y, z) in the observer's axes (x right, y up, z towards the user).
    double orientation[4] = {1.0, 0.0, 0.0, 0.0};
    double panX = 0.0, panY = 0.0;   // the model moved in the plane of the screen, world units
    double distance = StartDistance; // from the observer's plane to the model's centre
    double time = 0.0;               // the pass's clock, seconds from the first pass
    // Every tile's clear colour, 0xRRGGBB.
    std::uint32_t background = WhiteBackground;
    // In a room (room/room.h; unused on the flat wall): the head's position
    // in the room's metres and its orientation, a unit quaternion (w, x, y,
    // z) in the room's axes; the model moved towards the screen or away
    // from it (the pan's third axis); the eyes' separation along the head's
    // right axis and how they share the screens.
    double head[3] = {0.0, 0.0, 0.0};
    double headTurn[4] = {1.0, 0.0, 0.0, 0.0};
    double panZ = 0.0;
    double eyeSeparation = 0.064;
    Stereo stereo = Stereo::Off;
    // The views kept in slots 1 to 8 (slot n at n - 1; bit n - 1 of kept
    // says it holds one), the move to one, and the tour's place.
    SavedView slots[ViewSlots];
    std::uint8_t kept = 0;
    ViewMove move;
    TourPlace tour;
};

// The state's view, as a view is kept.
SavedView ViewOf(const ViewState &state);
// The state with the view's fields given as the view has them (the others as
// they are).
ViewState WithView(ViewState state, const SavedView &view, unsigned fields);

bool operator==(const ViewState &a, const ViewState &b);
inline bool operator!=(const ViewState &a, const ViewState &b) {
    return !(a == b);
}

// 64 bits that differ, all but surely, for states that differ in any bit:
// what the processes of a wall compare to prove they drew the same state.
std::uint64_t Digest(const ViewState &state);

// A background colour as the command line and the console give it: "RRGGBB"
// or "#RRGGBB" in hexadecimal, or black, white or grey (808080). False for
// anything else.
bool ReadColour(const std::string &text, std::uint32_t *rgb);
// "#rrggbb".
std::string ColourName(std::uint32_t rgb);

// One input of a pass, from whichever window or process read it. Pointer
// positions are in the wall's picture: pixels from its top-left corner, the
// frames between the screens counted.
enum class EventKind : std::uint8_t {
    Key,     // a character key, Escape included
    Closed,  // a tile's window was closed
    Hold,    // the animation stops where it is (for the tests)
    Clock,   // the pass's time, from tile 1's process
    Grab,    // a drag starts: the animation stops
    Turn,    // the pointer dragged the model's orientation from `from` to `to`
    Pan,     // the pointer dragged the model in the plane of the screen
    Closer,  // notches nearer to the observer (negative: farther)
    Reset,   // back to the start state, but for the background
    Pause,   // the animation stops, or resumes where it is
    Picture, // the picture of this pass is saved (tile 1's process writes it)
    Set,     // one field of the state takes a value (the console's controls)
    Model,   // the model that tile 1's process has read replaces the shown one, framed
    Live,    // the console's live picture of this pass is taken
    Window,  // a tile's window was resized: how many times larger it shows its tile
    Pose,    // one value of the head's pose in a room, from the tracker or the console (PoseValue)
    Keep,    // the view is kept in slot key (1 to 8)
    Go,      // a move to the view of slot key starts (an empty slot: nothing)
    Tour,    // the tour plays on from where it stopped (key 0), or from its start (key 1)
};
// The values of the head's pose that a Pose event sets, in its key.
enum class PoseValue : std::uint8_t { X, Y, Z, W, QX, QY, QZ };
// The fields that a Set event sets, in its key.
enum class Field : std::uint8_t {
    ViewAngle,
    ObsX,
    Turning, // 1: the animation runs, 0: it stops where it is
    OrientationW,
    OrientationX,
    OrientationY,
    OrientationZ,
    PanX,
    PanY,
    Distance,
    Background, // 0xRRGGBB
};
// Whom a Picture event's picture is for.
enum class PictureFor : std::uint8_t {
    Named,    // F12: a file named by the time, in the working folder
    Snapshot, // --snapshot's file, after which the wall ends
    Console,  // the console's download
};
// Sent between processes as it is: no byte of it is left unset.
struct Event {
    EventKind kind;
    unsigned char key = 0;    // Key; Set: its Field; Pose: its PoseValue
    PictureFor picture{};     // Picture
    std::uint8_t unused = 0;  // (fills the bytes up to notches)
    std::int32_t notches = 0; // Closer; Window: its tile
    float from[2] = {0, 0};   // Turn, Pan
    float to[2] = {0, 0};     // Turn, Pan
    double value = 0;         // Clock: the pass's time, seconds; Set, Pose: the value; Window: the magnification
};
static_assert(sizeof(Event) == 32, "an event has no padding");
using Events = std::vector<Event>;

// The events of the kinds that carry nothing more.
inline Event Plain(EventKind kind) {
    return {kind};
}
inline Event KeyEvent(unsigned char key) {
    Event e{EventKind::Key};
    e.key = key;
    return e;
}
inline Event PoseEvent(PoseValue which, double value) {
    Event e{EventKind::Pose};
    e.key = static_cast<unsigned char>(which);
    e.value = value;
    return e;
}
inline Event SetEvent(Field field, double value) {
    Event e{EventKind::Set};
    e.key = static_cast<unsigned char>(field);
    e.value = value;
    return e;
}
