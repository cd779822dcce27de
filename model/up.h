// Which of a model's axes points up on the wall: a scan or a CAD part often
// has z up, where the wall's up is y. Applied as a turn of the model when it
// is drawn, after its placing, so its vertices stay as its file has them.
#pragma once

#include <string>

enum class Up : unsigned char { Y, MinusY, Z, MinusZ, X, MinusX };

// "y", "-y", "z", "-z", "x" or "-x"; false for anything else.
bool ReadUp(const std::string &text, Up *up);

// The turn that brings the axis to +y: degrees about a unit axis (x, y, z),
// for glRotatef; 0 degrees for y.
struct UpTurn {
    float degrees, x, y, z;
};
UpTurn TurnOf(Up up);
