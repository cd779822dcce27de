// The head's pose in a room as a tracker gives it: where the head is, in the
// room's metres, and how it is turned, a unit quaternion (w, x, y, z) in the
// room's axes. A source that gives only positions leaves the orientation as
// it was: turned says whether this pose has one. Pure.
#pragma once

struct HeadPose {
    double position[3] = {0.0, 0.0, 0.0};
    double orientation[4] = {1.0, 0.0, 0.0, 0.0};
    bool turned = false;
};
