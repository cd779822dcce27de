// The model's axis that points up, and the turn that makes it so.
#include "model/up.h"

#include <cstddef>

namespace {

struct Named {
    const char *name;
    Up up;
    UpTurn turn;
};

// In the order of Up. +z to +y is -90 degrees about x (y goes to -z, z to y); -z the other way.
// +x to +y is +90 degrees about z; -x the other way; -y half a turn about x.
const Named Ups[] = {
    {"y", Up::Y, {0, 1, 0, 0}},        {"-y", Up::MinusY, {180, 1, 0, 0}}, {"z", Up::Z, {-90, 1, 0, 0}},
    {"-z", Up::MinusZ, {90, 1, 0, 0}}, {"x", Up::X, {90, 0, 0, 1}},        {"-x", Up::MinusX, {-90, 0, 0, 1}},
};

static_assert(sizeof Ups / sizeof Ups[0] == static_cast<std::size_t>(Up::MinusX) + 1, "a turn for every up");

} // namespace

bool ReadUp(const std::string &text, Up *up) {
    for (const Named &n : Ups) {
        if (text == n.name) {
            *up = n.up;
            return true;
        }
    }
    return false;
}

UpTurn TurnOf(Up up) {
    return Ups[static_cast<std::size_t>(up)].turn;
}
