// tilewall_key_latency_bench: runs the wall of one process per tile until
// Escape and reports, for every key typed meanwhile and for every step of a
// drag, how many passes after the one that read it every tile first drew a
// frame with it, and how long after in milliseconds. Each process is the real
// tile; it only notes, pass by pass, the field of view and the model's
// orientation it drew, the keys its windows got and the pointer motions they
// got (cluster/tile.h). Rank 0 prints "key latency in passes: median M,
// worst W, of K keys; key_ms ..." if keys were typed, and "motion latency in
// passes: median M, worst W, of K steps; motion_ms ..." if the model was
// dragged.
#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/tile_drive.h"
#include "cluster/tile.h"
#include "view/view_state.h"

namespace {

// How long the inputs read took to show on every tile.
struct Shown {
    std::vector<int> passes;    // passes after the one that read the input
    std::vector<double> millis; // from the start of that pass to the end of the one that showed it
    int never = 0;              // inputs whose effect no pass showed on every tile
};

// Same(r, s, q, t): whether rank r's tile drew in pass s what rank q's drew in pass t.
using Same = std::function<bool(int r, int s, int q, int t)>;

// For inputs read in the passes given (one entry per input): the pass read
// leaves the view in the state every tile draws from the next pass on (the
// same reports, applied the same way), so what the first tile (rank 0) drew
// in pass + 1 is what every tile must show. Inputs whose pass left the view as it was (a and
// s in one pass, Escape, the last pass, a step that came back where it began)
// changed nothing to see and are left out.
Shown Measure(const std::vector<int> &read, int passes, int tiles, const Same &same,
              const std::vector<double> &starts, const std::vector<double> &ends) {
    Shown shown;
    for (const int pass : read) {
        if (pass + 1 >= passes || same(0, pass + 1, 0, pass)) {
            continue;
        }
        int at = -1;
        for (int s = pass + 1; s < passes && at < 0; ++s) {
            bool everyTile = true;
            for (int r = 0; r < tiles && everyTile; ++r) {
                everyTile = same(r, s, 0, pass + 1);
            }
            if (everyTile) {
                at = s;
            }
        }
        if (at < 0) {
            ++shown.never;
            continue;
        }
        shown.passes.push_back(at - pass);
        shown.millis.push_back(1000 * (ends[at] - starts[pass]));
    }
    std::sort(shown.passes.begin(), shown.passes.end());
    std::sort(shown.millis.begin(), shown.millis.end());
    return shown;
}

// "WHAT latency in passes: median M, worst W, of K UNITS; WHAT_ms median ...".
void Print(const char *what, const char *units, const Shown &shown) {
    std::printf("%s latency in passes: median %d, worst %d, of %zu %s; %s_ms median %.2f worst %.2f", what,
                shown.passes[shown.passes.size() / 2], shown.passes.back(), shown.passes.size(), units, what,
                shown.millis[shown.millis.size() / 2], shown.millis.back());
    if (shown.never > 0) {
        std::printf("; %d never on every tile", shown.never);
    }
    std::printf("\n");
}

} // namespace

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
    std::vector<double> turned;       // the model's orientation each pass drew, 4 a pass
    std::vector<int> read;            // the pass in which each key was read
    std::vector<int> moves;           // the pointer motions each pass read
    std::vector<double> starts, ends; // each pass's start and end, on this process's clock
    for (bool end = false; !end;) {
        drawn.push_back(wall.pass.state.ViewAngle);
        turned.insert(turned.end(), wall.pass.state.orientation, wall.pass.state.orientation + 4);
        PassTimes t{};
        starts.push_back(MPI_Wtime());
        end = TilePass(&wall, true, &t);
        ends.push_back(MPI_Wtime());
        read.insert(read.end(), t.keys, static_cast<int>(drawn.size()) - 1);
        moves.push_back(t.moves);
    }

    // Every tile ran the same passes; rank 0 gathers what each drew. The
    // passes end together (the swap lock), so rank 0's clock times them all.
    const int passes = static_cast<int>(drawn.size());
    const size_t all = rank == 0 ? static_cast<size_t>(size) * passes : 0;
    std::vector<float> angles(all);
    MPI_Gather(drawn.data(), passes, MPI_FLOAT, angles.data(), passes, MPI_FLOAT, 0, MPI_COMM_WORLD);
    std::vector<double> orientations(4 * all);
    MPI_Gather(turned.data(), 4 * passes, MPI_DOUBLE, orientations.data(), 4 * passes, MPI_DOUBLE, 0,
               MPI_COMM_WORLD);
    std::vector<int> movesAll(all);
    MPI_Gather(moves.data(), passes, MPI_INT, movesAll.data(), passes, MPI_INT, 0, MPI_COMM_WORLD);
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
    keys.resize(total);

    // The steps of a drag: a pass in which any window read pointer motions
    // made one step of it (the motions of a pass are coalesced into one).
    std::vector<int> steps;
    int motions = 0;
    for (int p = 0; p < passes; ++p) {
        int inPass = 0;
        for (int r = 0; r < size; ++r) {
            inPass += movesAll[static_cast<size_t>(r) * passes + p];
        }
        motions += inPass;
        if (inPass > 0) {
            steps.push_back(p);
        }
    }

    const auto at = [&](int r, int s) { return static_cast<size_t>(r) * passes + s; };
    const Shown keyShown = Measure(
        keys, passes, size, [&](int r, int s, int q, int t) { return angles[at(r, s)] == angles[at(q, t)]; },
        starts, ends);
    const Shown stepShown = Measure(
        steps, passes, size,
        [&](int r, int s, int q, int t) {
            return std::equal(&orientations[4 * at(r, s)], &orientations[4 * at(r, s)] + 4,
                              &orientations[4 * at(q, t)]);
        },
        starts, ends);

    if (!keyShown.passes.empty()) {
        Print("key", "keys", keyShown);
    } else if (total > 0) {
        std::fprintf(stderr, "tilewall_key_latency_bench: no key changed the view (%d keys read)\n", total);
    }
    if (!stepShown.passes.empty()) {
        Print("motion", "steps", stepShown);
    } else if (motions > 0) {
        std::fprintf(
            stderr,
            "tilewall_key_latency_bench: no drag step turned the model (%d motions read in %zu passes)\n",
            motions, steps.size());
    }
    if (keyShown.passes.empty() && stepShown.passes.empty()) {
        std::fprintf(stderr, "tilewall_key_latency_bench: nothing typed or dragged changed the view\n");
        return 1;
    }
    return 0;
}
