// tilewall_key_latency_bench: runs the wall of one process per tile until
// Escape and reports, for every key typed meanwhile, how many passes after the
// one that read it every tile first drew a frame with it, and how long after
// in milliseconds. Each process is the real
// tile; it only notes, pass by pass, the field of view it drew and the keys its
// window got (cluster/tile.h). Rank 0 prints "key latency in passes: median M,
// worst W, of K keys".
#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/tile_drive.h"
#include "cluster/tile.h"
#include "view/view_state.h"

int main(int argc, char **argv) {
    int rank = 0;
    WallContext wall;
    const int status = StartMeasuredTile(&wall, &argc, &argv, &rank);
    if (status != 0) {
        return status;
    }
    int size = 0;
    MPI_Comm_size(MPI_COMM_WORLD, &size);

    std::vector<float> drawn;         // the field of view each pass drew
    std::vector<int> read;            // the pass in which each key was read
    std::vector<double> starts, ends; // each pass's start and end, on this process's clock
    for (bool end = false; !end;) {
        drawn.push_back(wall.state.ViewAngle);
        PassTimes t{};
        starts.push_back(MPI_Wtime());
        end = TilePass(&wall, true, &t);
        ends.push_back(MPI_Wtime());
        read.insert(read.end(), t.keys, static_cast<int>(drawn.size()) - 1);
    }

    // Every tile ran the same passes; rank 0 gathers what each drew. The
    // passes end together (the swap lock), so rank 0's clock times them all.
    const int passes = static_cast<int>(drawn.size());
    std::vector<float> all(rank == 0 ? static_cast<size_t>(size) * passes : 0);
    MPI_Gather(drawn.data(), passes, MPI_FLOAT, all.data(), passes, MPI_FLOAT, 0, MPI_COMM_WORLD);
    int count = static_cast<int>(read.size());
    std::vector<int> counts(size), offsets(size);
    MPI_Gather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    int total = 0;
    for (int r = 0; r < size; ++r) {
        offsets[r] = total;
        total += counts[r];
    }
    std::vector<int> keys(rank == 0 ? std::max(total, 1) : 0);
    MPI_Gatherv(read.data(), count, MPI_INT, keys.data(), counts.data(), offsets.data(), MPI_INT, 0,
                MPI_COMM_WORLD);
    EndTile(&wall);
    if (rank != 0) {
        return 0;
    }

    // A key's pass leaves the view in the state every tile draws from the
    // next pass on, all[passes * r + pass + 1] in every tile r (the same
    // reports, applied the same way). Keys whose pass left the view as it was
    // (a and s in one pass, Escape, the last pass) changed nothing to see and
    // are left out.
    std::vector<int> latencies;
    std::vector<double> millis;
    const auto at = [&](int r, int s) { return all[static_cast<size_t>(r) * passes + s]; };
    for (int k = 0; k < total; ++k) {
        const int pass = keys[k];
        if (pass + 1 >= passes || at(0, pass + 1) == at(0, pass)) {
            continue;
        }
        const float after = at(0, pass + 1);
        int shown = -1;
        for (int s = pass + 1; s < passes && shown < 0; ++s) {
            bool everyTile = true;
            for (int r = 0; r < size; ++r) {
                everyTile = everyTile && at(r, s) == after;
            }
            if (everyTile) {
                shown = s;
            }
        }
        if (shown >= 0) {
            latencies.push_back(shown - pass);
            millis.push_back(1000 * (ends[shown] - starts[pass]));
        }
    }
    if (latencies.empty()) {
        std::fprintf(stderr, "tilewall_key_latency_bench: no key changed the view (%d keys read)\n", total);
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    std::sort(millis.begin(), millis.end());
    std::printf("key latency in passes: median %d, worst %d, of %zu keys; key_ms median %.2f worst %.2f\n",
                latencies[latencies.size() / 2], latencies.back(), latencies.size(),
                millis[millis.size() / 2], millis.back());
    return 0;
}
