// What the console's requests say and what its answers hold, apart from the
// network: the checks of every value a client sends, the events they become,
// and the JSON of the answers. A request either passes every check or
// changes nothing. The models' folder, the one place where they touch the
// disk, is console/models_folder.h.
#pragma once

#include <string>
#include <vector>

#include "console/desk.h"
#include "console/models_folder.h"
#include "view/view_state.h"

// POST /api/view's body: a JSON object of any of
//   "angle"       a whole number of degrees, 3 to 178
//   "observer"    a multiple of 0.5 within +-1000
//   "turn", "pan" [dx, dy]: a drag of that many wall pixels from the
//                 picture's centre (pictureWidth x pictureHeight)
//   "closer"      whole notches, -50 to 50
//   "paused"      true or false
//   "reset"       true
//   "orientation" [w, x, y, z], a unit quaternion (to within 1e-6)
//   "position"    [x, y], the pan in world units, each within +-MostPan
//   "distance"    from the observer's plane to the model's centre, 0 to 1000
//   "background"  "RRGGBB", "#RRGGBB", "black", "white" or "grey"
// and nothing else, applied in that order after a reset; or "go" alone, a
// slot 1 to 8: the Go event of the move to its view (whether the slot holds
// one is the route's to say, from the state). False, and why, for anything
// else: another field, a wrong type, a value out of its range, "go" with
// another field (which would be undone by the move, or undo it).
bool ViewEvents(const std::string &body, int pictureWidth, int pictureHeight, Events *events,
                std::string *error);

// POST /api/observer's body, in a room: a JSON object of either or both of
//   "position"    [x, y, z], the head in the room's metres, each within +-MostPan
//   "orientation" [w, x, y, z], the head's turn, a unit quaternion (to within 1e-6)
// and nothing else: the Pose events of the head's new pose. False, and why,
// for anything else.
bool ObserverEvents(const std::string &body, Events *events, std::string *error);

// POST /api/views' body: {"slot": n, "name": "..."}, the slot a whole number
// 1 to 8, the name (if given; else the slot keeps the one it has) a string
// of at most 200 bytes of UTF-8 without control characters, and nothing
// else: the Keep event of the slot, and its name into names. False, and
// why, for anything else.
bool KeepEvents(const std::string &body, Events *events, std::vector<SlotName> *names, std::string *error);

// The body's "up" (ReadUp), or given if it has none; false, and why, for a
// wrong one.
bool ModelUp(const std::string &body, Up given, Up *up, std::string *error);

std::string StateJson(const WallNow &now);
// {"views": [{"slot": n, "name": "...", "view": {...}}, ...]}: the slots that
// hold a view, in order, each view under /api/view's names (ViewJson).
std::string ViewsJson(const WallNow &now);
std::string TilesJson(const std::vector<TileLine> &tiles);
std::string ModelsJson(const std::string &folder, const ModelList &list, const ModelsNow &models,
                       const std::string &shown);
std::string ErrorJson(const std::string &error);  // {"error": ...}
std::string LoadingJson(const std::string &name); // {"loading": ...}

// A token of 256 random bits from the system's source, in hexadecimal; "" if
// the source fails.
std::string NewToken();
// Whether the two are equal, in a time that does not depend on where they differ.
bool SameToken(const std::string &given, const std::string &token);
