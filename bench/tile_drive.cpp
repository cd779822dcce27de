// The real tile started for the six-process benchmarks.
#include "bench/tile_drive.h"

#include <mpi.h>

#include <string>

#include "cluster/tile.h"
#include "options/options.h"

int StartMeasuredTile(WallContext *wall, int *argc, char ***argv, int *rank) {
    Options options;
    std::string wrong;
    // The benchmark's own options are left for it to read.
    ReadOptionsAndOwnWords(ClusterWall, argc, *argv, &options, &wrong);
    const int status = StartTile(wall, argc, argv, options, wrong);
    if (status == 0) {
        MPI_Comm_rank(MPI_COMM_WORLD, rank);
    }
    return status;
}
