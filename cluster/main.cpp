// tilewall_cluster: the wall as six MPI processes, one tile each (see
// cluster/tile.cpp). Start it with mpirun -n 6, or with scripts/wall.
#include <mpi.h>

#include <cstdio>
#include <string>

#include "cluster/tile.h"
#include "options/options.h"

namespace {

const char About[] = "The display wall as six MPI processes: process r shows tile r + 1 in one\n"
                     "window on the display its DISPLAY names; with --fullscreen the window fills\n"
                     "that screen; with --monitors it covers monitor r + 1 of that screen. All six\n"
                     "show the same moment. Usually started by tilewall-launch.\n";

} // namespace

int main(int argc, char **argv) {
    Options options;
    std::string wrong;
    const bool read = ReadOptions(ClusterWall, &argc, argv, &options, &wrong);
    if (read && options.version) {
        std::fputs(Version("tilewall_cluster").c_str(), stdout);
        return 0;
    }
    if (read && options.help) {
        std::fputs(Help(ClusterWall, "tilewall_cluster", "mpirun -n 6 tilewall_cluster", About).c_str(),
                   stdout);
        return 0;
    }
    const int status = StartTile(&argc, &argv, options, wrong);
    if (status != 0) {
        return status;
    }
    while (!Pass(true, nullptr)) {
    }
    MPI_Finalize();
    return 0;
}
