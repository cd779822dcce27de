// tilewall_cluster: the wall as six MPI processes, one tile each (see
// cluster/tile.cpp). Start it with mpirun -n 6, or with scripts/wall.
#include <mpi.h>

#include "cluster/cluster.h"
#include "controls/controls.h"

int main(int argc, char **argv) {
    if (HelpOrVersion(argc, argv, "tilewall_cluster",
                      "usage: mpirun -n 6 tilewall_cluster [--fullscreen] [--monitors [NAME1,...,NAME6]]\n"
                      "           [toolkit options]\n"
                      "       tilewall_cluster --help | --version\n"
                      "\n"
                      "The display wall as six MPI processes: process r shows tile r + 1 in one\n"
                      "window on the display its DISPLAY names; with --fullscreen the window fills\n"
                      "that screen; with --monitors it covers monitor r + 1 of that screen. All six\n"
                      "show the same moment. Usually started by tilewall-launch.\n")) {
        return 0;
    }
    const int status = StartTile(&argc, &argv);
    if (status != 0) {
        return status;
    }
    while (!Pass(true)) {
    }
    MPI_Finalize();
    return 0;
}
