// tilewall_cluster: the wall as MPI processes, one tile each (see
// cluster/tile.cpp). Start it with mpirun -n 6 (one per tile of --grid), or
// with scripts/wall.
#include <mpi.h>

#include <cstdio>
#include <string>

#include "cluster/tile.h"
#include "options/options.h"
#include "options/streams.h"
#include "wall/wall.h"

namespace {

// Prints the version, the help or the tile count and exits before MPI starts, or else runs one
// tile: StartTile sets it up, TilePass is repeated until it returns true, and EndTile closes it. A
// command line that could not be read is not reported here; its message travels in wrong to
// StartTile, so that one process can say it for all.
const char About[] = "The display wall as MPI processes, one per tile (six, or C x R with --grid):\n"
                     "process r shows tile r + 1 in one window on the display its DISPLAY names;\n"
                     "with --fullscreen the window fills that screen; with --monitors it covers\n"
                     "monitor r + 1 of that screen. All show the same moment. Usually started by\n"
                     "tilewall-launch, which starts as many processes as --grid asks for.\n";

} // namespace

int main(int argc, char **argv) {
    KeepStandardStreams();
    Options options;
    std::string wrong;
    const bool read = ReadOptions(ClusterWall, &argc, argv, &options, &wrong);
    const char *program = ProgramName(ClusterWall);
    if (read && options.version) {
        return WriteOut(program, Version(ClusterWall)) ? 0 : 1;
    }
    if (read && options.help) {
        return WriteOut(program, Help(ClusterWall, "mpirun -n 6 tilewall_cluster", About)) ? 0 : 1;
    }
    if (read && options.printTiles) {
        // Without MPI: for the launcher, before it starts as many processes.
        WallContext counted;
        counted.setup.grid = options.grid;
        std::string text;
        // The room can change the grid, so it is taken before the tiles are counted.
        if (options.room != nullptr && (!ReadRoomText(options.room, &text, &wrong) ||
                                        !TakeRoom(&counted.setup, options, text, &wrong, false))) {
            std::fprintf(stderr, "%s: %s\n", program, wrong.c_str());
            return 2;
        }
        return WriteOut(program, std::to_string(TileCount(counted.setup.grid)) + "\n") ? 0 : 1;
    }
    WallContext wall;
    const int status = StartTile(&wall, &argc, &argv, options, wrong);
    // Every failing path of StartTile has already called MPI_Finalize, so EndTile, which calls it
    // again, must not run here.
    if (status != 0) {
        return status;
    }
    while (!TilePass(&wall, true, nullptr)) {
    }
    EndTile(&wall);
    return wall.status;
}
