// The wall's kept views and its tour: --views' file and --tour's read at
// start (tile 1's process reads them, every process takes the same text),
// the start shown at the tour's first stop, and the file written again in
// tile 1's process each time a view is kept.
#pragma once

#include <string>
#include <vector>

#include "view/view_state.h"

struct Options;
struct SlotName;
struct WallContext;

// The texts of the files that --views and --tour name ("" for none, and for
// a views' file that does not exist yet), checked as far as they can be
// before the model is known. False, and why, for a file that cannot be read
// or is wrong (the wall ends with status 2).
bool ReadViewsAndTour(const Options &options, std::string *views, std::string *tour, std::string *error);

// Once the start view is known (StartView): the views kept in the pass's
// state and the setting's start, the tour in the setting and the start at
// its first stop, playing. In tile 1's process a views' file that did not
// exist is made. False, and why, for a wrong file.
bool TakeViewsAndTour(WallContext *wall, const Options &options, const std::string &views, const std::string &tour,
                      std::string *error);

// In tile 1's process, as the pass takes the console's requests: the names
// they give the slots they keep, each the slot's once the pass keeps it.
void NamesComing(WallContext *wall, const std::vector<SlotName> &names);

// After the step, in tile 1's process: the pass's Keep events written to the
// views' file (a file that cannot be written: one warning, and the wall goes
// on), and a Go to a slot that holds no view said on standard error.
void AfterViews(WallContext *wall, const Events &events, const ViewState &before, const ViewState &after);
