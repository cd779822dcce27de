// One tile of the wall of MPI processes, one per tile (six on the default
// wall): process (rank) r opens tile r + 1's window on the display its own
// host gives it and draws only that tile; together they show the
// single-process wall. Every pass is the wall's own (wall/pass.h), over the
// cluster's carrier (cluster/mpi_carrier.h); this file starts the process's
// tile: MPI, the checks that every process can show its tile, the model, the
// window; and stops it.
#include "cluster/tile.h"

#include <GL/freeglut.h>
#include <mpi.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "cluster/build.h"
#include "cluster/mpi_carrier.h"
#include "cluster/watchdog.h"
#include "console/server.h"
#include "model/import.h"
#include "screen/memory.h"
#include "screen/screen.h"
#include "text/names.h"
#include "wall/share.h"
#include "wall/views.h"
#include "wall/windows.h"

namespace {

int Rank = -1;                      // this process's tile is Rank + 1; -1 until MPI has started
char Host[256] = "?";               // this host's name, for messages
const char *DisplayInUse = nullptr; // the display the toolkit opens
std::vector<std::string> Hosts;     // every tile's host, in tile order
int DriftTile = 0;                  // for the tests: this tile steps differently once (TILEWALL_TEST_DRIFT)

// Tile 1's console, if asked for; the server goes before the desk.
std::unique_ptr<Desk> TheDesk;
std::unique_ptr<Console> TheConsole;
std::unique_ptr<MpiCarrier> TheCarrier;

// An exposure: the next pass draws the window, within the swap lock.
void NoRedraw() {}

void OnDisplayLost() {
    std::fprintf(stderr, "tilewall_cluster: tile %d (rank %d) on host %s lost its X display %s\n", Rank + 1,
                 Rank, Host, DisplayInUse != nullptr ? ShownName(DisplayInUse).c_str() : "");
    EndImporters();
    MPI_Abort(MPI_COMM_WORLD, 1);
}

// The builds of every process, and their hosts: all must be the same build.
bool SameBuild(int size) {
    struct Identity {
        char build[128];
        char host[256];
    } mine{};
    std::vector<Identity> all(size);
    std::snprintf(mine.build, sizeof mine.build, "%s", BuildIdentity().c_str());
    std::snprintf(mine.host, sizeof mine.host, "%s", Host);
    MPI_Allgather(&mine, sizeof mine, MPI_BYTE, all.data(), sizeof mine, MPI_BYTE, MPI_COMM_WORLD);
    std::string others;
    for (int q = 0; q < size; ++q) {
        Hosts.push_back(all[q].host);
        if (std::strcmp(all[q].build, all[0].build) != 0) {
            others += std::string(others.empty() ? "" : ", ") + "tile " + std::to_string(q + 1) +
                      " on host " + all[q].host + " runs " + all[q].build;
        }
    }
    if (!others.empty() && Rank == 0) {
        std::fprintf(
            stderr,
            "tilewall_cluster: the wall's processes are not all the same build: tile 1 on host %s runs "
            "%s, %s; install the same tilewall-cluster on every host\n",
            all[0].host, all[0].build, others.c_str());
    }
    return others.empty();
}

// What is wrong in one or more of the processes (error, "" where nothing
// is), said once, by the first tile that meets it; whether any has it.
bool SaidByFirst(const std::string &error, int size) {
    const int mine = error.empty() ? size : Rank;
    int first = size;
    MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (first < size && Rank == first) {
        std::fprintf(stderr, "tilewall_cluster: tile %d (rank %d) on host %s: %s\n", Rank + 1, Rank, Host,
                     error.c_str());
    }
    return first < size;
}

// The text that tile 1's process holds, in every process: sent before any
// carrier is made (the room decides how many tiles there are).
void FromRankZero(std::string *text) {
    unsigned long long length = text->size();
    MPI_Bcast(&length, 1, MPI_UNSIGNED_LONG_LONG, 0, MPI_COMM_WORLD);
    text->resize(length);
    MPI_Bcast(text->data(), static_cast<int>(length), MPI_CHAR, 0, MPI_COMM_WORLD);
}

} // namespace

int StartTile(WallContext *wall, int *argc, char ***argv, const Options &options,
              const std::string &wrongOptions) {
    gethostname(Host, sizeof Host - 1);
    // For the tests alone: a shorter limit to the first pass, and a tile
    // that steps differently from the others once.
    if (const char *limit = std::getenv("TILEWALL_TEST_START_LIMIT")) {
        StartLimit = static_cast<unsigned>(std::max(1L, std::atol(limit)));
    }
    if (const char *drift = std::getenv("TILEWALL_TEST_DRIFT")) {
        DriftTile = std::atoi(drift);
    }
    StartWatchdog(Host);
    Watchdog(StartLimit, "MPI did not start", Rank);
    // A write to an X server that has gone then fails instead of killing the
    // process unannounced, and the toolkit's connection reports the loss
    // (OnDisplayLost) as it does when a read finds the server gone.
    signal(SIGPIPE, SIG_IGN);

    // Only this thread calls MPI; the console's server, on its own thread
    // in tile 1's process, never does.
    int provided = 0;
    MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided);
    int size = 0;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    MPI_Comm_rank(MPI_COMM_WORLD, &Rank);
    if (provided < MPI_THREAD_FUNNELED) {
        // Then the console's thread could not be beside MPI's: said by every
        // process, as a library of another build could differ by host.
        std::fprintf(
            stderr,
            "tilewall_cluster: tile %d (rank %d) on host %s: the MPI library gives no threads beside "
            "its own calls (MPI_THREAD_FUNNELED), which the wall needs\n",
            Rank + 1, Rank, Host);
        MPI_Finalize();
        return 1;
    }
    Watchdog(StartLimit, "no pass completed since start", Rank);

    if (!SameBuild(size)) {
        MPI_Finalize();
        return 1;
    }

    // What is wrong with the command line is the same in every process: said once.
    if (!wrongOptions.empty()) {
        if (Rank == 0) {
            std::fprintf(stderr, "tilewall_cluster: %s\n", wrongOptions.c_str());
        }
        MPI_Finalize();
        return 2;
    }

    wall->setup.grid = options.grid;
    if (options.room != nullptr) {
        // Tile 1's process reads the room, and every process takes it from there.
        std::string text, error;
        int read = Rank == 0 ? ReadRoomText(options.room, &text, &error) : 1;
        MPI_Bcast(&read, 1, MPI_INT, 0, MPI_COMM_WORLD);
        if (read) {
            FromRankZero(&text);
        }
        if (!read || !TakeRoom(&wall->setup, options, text, &error, Rank == 0)) {
            if (Rank == 0) {
                std::fprintf(stderr, "tilewall_cluster: %s\n", error.c_str());
            }
            MPI_Finalize();
            return 2;
        }
    }
    // The same for the kept views and the tour, checked as far as they can
    // be before the model.
    std::string viewsText, tourText;
    if (options.views != nullptr || options.tour != nullptr) {
        std::string error;
        int read = Rank == 0 ? ReadViewsAndTour(options, &viewsText, &tourText, &error) : 1;
        MPI_Bcast(&read, 1, MPI_INT, 0, MPI_COMM_WORLD);
        if (!read) {
            if (Rank == 0) {
                std::fprintf(stderr, "tilewall_cluster: %s\n", error.c_str());
            }
            MPI_Finalize();
            return 2;
        }
        FromRankZero(&viewsText);
        FromRankZero(&tourText);
    }
    const int tiles = TileCount(wall->setup.grid);
    if (size != tiles) {
        if (Rank == 0) {
            const std::string grid =
                options.room != nullptr
                    ? " --room " + ShownName(options.room)
                    : " --grid " + std::to_string(wall->setup.grid.columns) + "x" + std::to_string(wall->setup.grid.rows);
            std::fprintf(stderr,
                         "tilewall_cluster: start it with %s processes, one per tile "
                         "(mpirun -n %d tilewall_cluster%s), not %d\n",
                         InWords(tiles).c_str(), tiles,
                         tiles == 6 && options.room == nullptr ? "" : grid.c_str(), size);
        }
        MPI_Finalize();
        return 2;
    }
    if (Rank == 0) {
        for (const std::string &warning : options.warnings) {
            std::fprintf(stderr, "tilewall_cluster: warning: %s\n", warning.c_str());
        }
    }

    DisplayInUse = DisplayName(*argc, *argv);
    int usable = CanOpenDisplay(DisplayInUse);
    if (DisplayInUse == nullptr) {
        // Over ssh a host gives no DISPLAY unless it is passed on.
        std::fprintf(stderr,
                     "tilewall_cluster: tile %d (rank %d) on host %s: DISPLAY is not set there; "
                     "pass one with -x DISPLAY=:0\n",
                     Rank + 1, Rank, Host);
    } else if (!usable) {
        std::fprintf(stderr, "tilewall_cluster: tile %d (rank %d) on host %s cannot open X display \"%s\"\n",
                     Rank + 1, Rank, Host, ShownName(DisplayInUse).c_str());
    }
    int allUsable = 0;
    MPI_Allreduce(&usable, &allUsable, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
    if (!allUsable) {
        MPI_Finalize();
        return 1;
    }

    // A wrong monitor set-up: said once, by the first tile that meets it.
    std::string error;
    const bool right = !options.monitors || FindMonitors(DisplayInUse, options.monitorNames, wall->setup.grid,
                                                         &wall->setup.monitors, &error) == MonitorsFound::Chosen;
    if (SaidByFirst(right ? "" : error, size)) {
        MPI_Finalize();
        return 2;
    }

    // Windows that fill their monitors or screens: the picture's shape is theirs.
    if (!options.tileSizeGiven && (options.monitors || options.fullScreen)) {
        int mine[2] = {0, 0};
        if (options.monitors) {
            mine[0] = wall->setup.monitors[Rank].width;
            mine[1] = wall->setup.monitors[Rank].height;
        } else {
            ScreenSize(DisplayInUse, &mine[0], &mine[1]);
        }
        std::vector<int> all(2 * size);
        MPI_Allgather(mine, 2, MPI_INT, all.data(), 2, MPI_INT, MPI_COMM_WORLD);
        std::vector<Monitor> screens;
        for (int q = 0; q < size; ++q) {
            screens.push_back({"", 0, 0, all[2 * q], all[2 * q + 1]});
        }
        if (!ShapeFromScreens(screens, options.bezelGiven || options.aspectGiven, &wall->setup.grid, &error)) {
            if (Rank == 0) {
                std::fprintf(stderr, "tilewall_cluster: %s\n", error.c_str());
            }
            MPI_Finalize();
            return 2;
        }
    }

    // Room for the window, before it opens: said once, by the first tile
    // whose machine has too little.
    WallSetup &setup = wall->setup;
    setup.program = "tilewall_cluster";
    setup.first = setup.last = Rank + 1;
    if (NamesMonitors(setup)) {
        // Each process's screen on its own display's monitor.
        std::vector<Monitor> listed;
        const bool placed = DisplayMonitors(DisplayInUse, &listed, &error) && PlaceOnMonitors(&setup, listed, &error);
        if (SaidByFirst(placed ? "" : error, size)) {
            MPI_Finalize();
            return 2;
        }
    }
    Monitor mine = PlaceOf(setup, Rank + 1);
    if (options.fullScreen && wall->setup.monitors.empty()) {
        ScreenSize(DisplayInUse, &mine.width, &mine.height);
    }
    if (SaidByFirst(TooLargeFor({mine}, ReadMachineMemory()), size)) {
        MPI_Finalize();
        return 2;
    }

    // The head's tracker, in tile 1's process, before the model is read.
    int trackStatus = 0;
    if (!OpenTracker(&setup, options, &error, &trackStatus)) {
        std::fprintf(stderr, "tilewall_cluster: %s\n", error.c_str());
    }
    MPI_Bcast(&trackStatus, 1, MPI_INT, 0, MPI_COMM_WORLD);
    if (trackStatus != 0) {
        MPI_Finalize();
        return trackStatus;
    }

    TakeModelOptions(&setup, options);
    TheCarrier = std::make_unique<MpiCarrier>(Rank, tiles, Hosts);
    if (options.model != nullptr &&
        !StartModel(wall, TheCarrier.get(), options.model, static_cast<std::uint32_t>(options.textureLimit))) {
        MPI_Finalize();
        return 2;
    }

    StartView(setup, wall->models.shown.get(), &wall->pass, options.spin);
    if (!TakeViewsAndTour(wall, options, viewsText, tourText, &error) || !TakeMovie(wall, options, &error)) {
        // (Every process took the same texts, and says the same.)
        if (Rank == 0) {
            std::fprintf(stderr, "tilewall_cluster: %s\n", error.c_str());
        }
        MPI_Finalize();
        return 2;
    }
    ReadTestSettings(&setup);
    setup.hosts = Hosts;
    setup.swapLock = true;
    if (options.consolePort >= 0) {
        int open = 1;
        if (Rank == 0) {
            TheDesk = std::make_unique<Desk>(options.detail, static_cast<std::uint32_t>(options.textureLimit),
                                             options.up, setup.cache);
            TheConsole = OpenConsole(
                "tilewall_cluster",
                {options.consoleAddress, options.consolePort, options.models ? options.models : ""},
                TheDesk.get());
            open = TheConsole != nullptr;
            wall->desk = TheDesk.get();
            TheDesk->Published(NowOf(*wall));
        }
        MPI_Bcast(&open, 1, MPI_INT, 0, MPI_COMM_WORLD);
        if (!open) {
            MPI_Finalize();
            return 1;
        }
    }
    if (options.snapshot != nullptr) {
        setup.snapshotFile = options.snapshot;
        setup.snapshotPass = options.snapshotPass;
        setup.fixedClock = true;
    }
    // Said once, by the first process whose display has no stereo visual.
    const bool opened = OpenWall(wall, argc, *argv, OnDisplayLost);
    if (SaidByFirst(opened ? "" : NoStereoVisual, size)) {
        MPI_Finalize();
        return 2;
    }
    glutDisplayFunc(NoRedraw);
    int width = 0, height = 0;
    if (setup.monitors.empty() && options.fullScreen && ScreenSize(DisplayInUse, &width, &height) &&
        WindowFits(wall, Rank + 1, width, height)) {
        FullScreen(false); // the monitors decide, also with --fullscreen
    }
    return 0;
}

bool TilePass(WallContext *wall, bool lock, PassTimes *times) {
    TheCarrier->lock = lock;
    if (Pass(wall, TheCarrier.get(), times)) {
        return true;
    }
    if (DriftTile == Rank + 1 && wall->pass.number == 1) {
        wall->pass.state.xrot += 1.0f;
    }
    // The message is written once; every later pass only re-arms the alarm.
    if (wall->pass.number == 1) {
        Watchdog(PassLimit, "no pass completed", Rank);
    } else {
        Rearm(PassLimit);
    }
    return false;
}

void EndTile(WallContext *wall) {
    StopWatchdog();
    TheConsole.reset();
    wall->desk = nullptr;
    TheDesk.reset();
    TheCarrier.reset();
    MPI_Finalize();
}
