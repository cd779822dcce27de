// The tiles' reports.
#include "cluster/reports.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

// Builds the fixed-size report a tile sends each pass and draws the common results from the full
// set. TakeReport moves the oldest events out of pending: of 40, 32 go now and 8 wait. The other
// functions only read the array, indexed by rank, so equal arrays give equal results in every
// process.
TileReport TakeReport(Events *pending, std::uint64_t digest, const TileHealth &health, bool made) {
    TileReport report{};
    report.digest = digest;
    report.made = made ? 1 : 0;
    report.health = health;
    report.count = static_cast<std::int32_t>(std::min<std::size_t>(pending->size(), MaxPassEvents));
    std::copy_n(pending->begin(), report.count, report.events);
    pending->erase(pending->begin(), pending->begin() + report.count);
    return report;
}

void JoinReports(const TileReport reports[], int tiles, Events *events) {
    events->clear();
    for (int tile = 0; tile < tiles; ++tile) {
        // The count arrives from another process, so it is bounded to the array before it serves
        // as a length.
        const int count = std::clamp<int>(reports[tile].count, 0, MaxPassEvents);
        events->insert(events->end(), reports[tile].events, reports[tile].events + count);
    }
}

bool AllMade(const TileReport reports[], int tiles) {
    return std::all_of(reports, reports + tiles, [](const TileReport &r) { return r.made != 0; });
}

std::string DifferentStates(const TileReport reports[], int tiles, const std::vector<std::string> &hosts) {
    std::string differ;
    int count = 0;
    for (int tile = 1; tile < tiles; ++tile) {
        // Tile 1 is the reference: if it alone drew something else, all the other tiles are
        // listed.
        if (reports[tile].digest != reports[0].digest) {
            differ += std::string(count++ > 0 ? ", " : "") + std::to_string(tile + 1);
            if (static_cast<std::size_t>(tile) < hosts.size()) {
                differ += " (host " + hosts[tile] + ")";
            }
        }
    }
    if (count == 0) {
        return "";
    }
    char digests[64];
    std::snprintf(digests, sizeof digests, "%016" PRIx64, reports[0].digest);
    return std::string(count > 1 ? "tiles " : "tile ") + differ + " drew another state than tile 1" +
           (hosts.empty() ? "" : " (host " + hosts[0] + ")") + ", whose digest is " + digests;
}
