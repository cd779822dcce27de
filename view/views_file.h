// The file of kept views (--views): {"views": [{"slot": 1, "name": "front",
// "view": {...}}, ...]}, every view under the console's names for its fields
// (view/view_json.h). Pure.
#pragma once

#include <string>
#include <vector>

#include "view/saved_view.h"

struct KeptView {
    int slot = 0;     // 1 to 8, each at most once
    std::string name; // at most 200 bytes of UTF-8, no control characters
    SavedView view;
};

// The views of a file's text, in the order of their slots; a view's fields
// left out are start's, a name left out is "". False, and why, naming the field by its path
// ("views[0].view.angle: ..."), for a fault.
bool ReadViews(const std::string &text, const SavedView &start, std::vector<KeptView> *views, std::string *error);

// The file of the views, which ReadViews reads back to the same bits: each
// view's every field (ViewJson), a member a line for a person to edit; the
// head's pose only in a room.
std::string ViewsText(const std::vector<KeptView> &views, bool room);
