// The models that tile 1's process reads, shared with every process over the
// carrier: --model's at start, and the console's while the wall runs.
#pragma once

#include "carrier/carrier.h"
#include "wall/wall.h"

// --model's model: read by tile 1's process alone (the file need be on that
// host only, and is parsed once), made to be shown there, and handed to every
// other. A file that cannot be read is said once, by tile 1's process, and
// the answer is false in every process; the importer's warnings are said too.
bool StartModel(WallContext *wall, Carrier *carrier, const char *path, std::uint32_t textureLimit);

// The model made to be shown in tile 1's process, to every other (waiting,
// while it comes, for what: the cluster's watchdog says so if it takes too
// long): its serialised form, without the textures' pixels unless pixels; a
// model that another process cannot take ends the wall (it cannot be: tile
// 1's process has checked it).
void ShareModel(Carrier *carrier, const WallSetup &setup, Model *model, bool pixels, const char *what);

// The model that the console's desk has read in tile 1's process, shown by
// every process from this pass boundary on (ShowModel); its textures' pixels
// follow a band a pass (FeedComingPixels), where bytes move. Whether there
// was one.
bool TakeConsoleModel(WallContext *wall, Carrier *carrier);
// The next band of the coming model's pixels, from tile 1's process to every
// other, before each pass makes its share of them: within a pass's time,
// where the whole of a large image would hold every tile up.
void FeedComingPixels(WallContext *wall, Carrier *carrier);
