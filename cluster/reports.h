// What the tiles of the wall of several processes tell each other every pass.
// Pure: every process reads the same reports, so all hold the same events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "view/view_state.h"
#include "carrier/health.h"

// Most events one tile hands on per pass; later ones wait for the next.
const int MaxPassEvents = 32;

// What one tile tells every other tile after drawing a pass: the digest of
// the state it drew, whether it has made the coming model's textures, how its
// process is doing, and the events its window got (keys, Escape included; its
// closing), oldest first.
struct TileReport {
    std::uint64_t digest;
    std::int32_t count;
    std::int32_t made;
    TileHealth health;
    Event events[MaxPassEvents];
};
static_assert(sizeof(TileReport) == 32 + MaxPassEvents * sizeof(Event), "a report has no padding");

// This pass's report: the oldest pending events, at most MaxPassEvents of
// them, taken out of pending; the rest wait there.
TileReport TakeReport(Events *pending, std::uint64_t digest, const TileHealth &health = {},
                      bool made = false);

// The pass's events: every report's, one per tile in tile order.
void JoinReports(const TileReport reports[], int tiles, Events *events);

// Whether every tile has made the coming model's textures.
bool AllMade(const TileReport reports[], int tiles);

// "" if every tile drew the state tile 1 drew; else which tiles drew
// another, with their hosts (one per tile, in tile order).
std::string DifferentStates(const TileReport reports[], int tiles, const std::vector<std::string> &hosts);
