// tilewall_cluster: the wall as six MPI processes, one tile each (see
// cluster/tile.cpp). Start it with mpirun -n 6, or with scripts/wall.
#include <mpi.h>

#include "cluster/cluster.h"

int main(int argc, char **argv) {
    const int status = StartTile(&argc, &argv);
    if (status != 0) {
        return status;
    }
    while (!Pass(true)) {
    }
    MPI_Finalize();
    return 0;
}
