// A tour: a path of views that the wall plays on its own, read from its file
// (--tour): a stop's view (any of a view's fields; those left out are the
// previous stop's, the first stop's the start's) or a kept view's slot, the
// time of the move to it and the time it is held. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "view/saved_view.h"

struct TourStop {
    SavedView view;         // every field, those left out filled in
    long long moveMs = 0;   // the move to it from the previous stop (the first's: from the last, on a loop)
    long long holdMs = 0;   // how long it is held once reached
};

struct Tour {
    bool loop = false;
    std::vector<TourStop> stops; // at least one
    // The fields the tour sets as it plays: all of them but the head's pose
    // and the animation's angles, which it sets only if a stop names them
    // (else the tracker and the animation keep them).
    unsigned fields = AllViewFields & ~(FieldHead | FieldRotation);
};

// The tour of a file's text:
//   {"loop": true, "stops": [{"view": {...} or "slot": n, "move": s, "hold": s}, ...]}
// its times seconds, rounded to whole milliseconds; start is the wall's start
// view; slots and kept the views of --views (bit n - 1 of kept: slot n
// holds one). False, and why, naming the field by its path ("stops[1].hold:
// ..."), for a fault: no stops, a value that is no number or out of range, a
// negative time, a slot that holds no view, an unknown field.
bool ReadTour(const std::string &text, const SavedView &start, const SavedView *slots, std::uint8_t kept,
              Tour *tour, std::string *error);

// The tour's length in milliseconds: played once, the first stop's hold and
// every later stop's move and hold; on a loop (once false), one round, the
// first stop's move back included.
long long TourLengthMs(const Tour &tour, bool once);

// The view the tour shows at ms milliseconds from its start (pass 0 shows
// the first stop): on a loop taken modulo its round; played once, the last
// stop's from its length on. During a move, Between at the ease of the
// move's time gone.
SavedView TourAt(const Tour &tour, double ms);
