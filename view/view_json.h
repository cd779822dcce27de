// A view as JSON, under the console's names for its fields: read from the
// views' and the tours' files, written to the views' file and the console's
// answers. Pure.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "view/saved_view.h"

// The fields that the object gives, into view (the others left as they are),
// and which they are (ViewField bits): "angle" 3 to 178, "observer" within
// +-1000, "orientation" a unit quaternion [w, x, y, z] (to within 1e-6; made
// unit, unless it is but for rounding), "position" [x, y] (z left as it is)
// or [x, y, z], each within +-1e6, "distance" more than 0 and at most 1e9,
// "paused" true or false, "background" a colour (ReadColour), "head"
// {"position": [x, y, z], "orientation": [w, x, y, z]} (either or both),
// "rotation" [x, y, z] degrees within +-1e6. False, and why, naming the field
// from path ("views[0].view" gives "views[0].view.angle: ..."), for anything
// else; view and given are then as they were.
bool ReadView(const nlohmann::json &object, const std::string &path, SavedView *view, unsigned *given,
              std::string *error);

// The view's JSON object, every field, its numbers as doubles (which
// nlohmann-json writes to read back to the same bits); "position" [x, y] on
// the flat wall and [x, y, z] in a room, the head's pose only in a room.
nlohmann::json ViewJson(const SavedView &view, bool room);
