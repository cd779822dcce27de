// One tile of the wall of MPI processes, one per tile (six on the default
// wall): process (rank) r opens tile r + 1's window on the display its own
// host gives it and draws only that tile; together they show the
// single-process wall.
//
// One pass, the same in every process:
//   1. the toolkit's pending events: keys are queued, not applied yet;
//   2. the tile's frame, drawn with the shared view state, then glFinish;
//   3. every process sends its report (keys, window closed) straight to every
//      other and waits for theirs: the swap lock, no tile goes on before all
//      have finished drawing this pass;
//   4. the buffer swap;
//   5. the reports in tile order change the view state, the same way in every
//      process, and the animation steps once.
// So all draw the same values every pass, and a key read in one pass is on
// every screen at the end of the next.
//
// A process that sees no pass completed for PassLimit seconds stops by itself,
// so that a tile whose peers have gone does not stay frozen on its screen.
#include "cluster/tile.h"

#include <GL/freeglut.h>
#include <mpi.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "camera/camera.h"
#include "cluster/reports.h"
#include "controls/controls.h"
#include "model/draw.h"
#include "model/import.h"
#include "scene/animation.h"
#include "scene/scene.h"
#include "screen/monitors.h"
#include "screen/screen.h"
#include "tiles/tiles.h"

namespace {

const unsigned StartLimit = 60; // seconds from start to the first completed pass
const unsigned PassLimit = 10;  // seconds from one completed pass to the next

int Rank = -1;                      // this process's tile is Rank + 1; -1 until MPI has started
char Host[256] = "?";               // this host's name, for messages
long Passes = 0;                    // passes completed
const char *DisplayInUse = nullptr; // the display the toolkit opens

unsigned char Pending[256]; // keys read and not yet reported
int PendingCount = 0;
bool Closed = false; // the window manager closed our window

char StopMessage[512]; // written by the watchdog, prepared beforehand

void OnAlarm(int) {
    ssize_t ignored = write(STDERR_FILENO, StopMessage, std::strlen(StopMessage));
    (void)ignored;
    _exit(1);
}

// Arms the watchdog: the process stops after seconds without a completed pass.
void Watchdog(unsigned seconds, const char *what) {
    if (Rank < 0) {
        std::snprintf(StopMessage, sizeof StopMessage,
                      "tilewall_cluster: process %d on host %s: %s for %u s, stopping\n",
                      static_cast<int>(getpid()), Host, what, seconds);
    } else {
        std::snprintf(StopMessage, sizeof StopMessage,
                      "tilewall_cluster: tile %d (rank %d) on host %s: %s for %u s, stopping\n", Rank + 1,
                      Rank, Host, what, seconds);
    }
    alarm(seconds);
}

void OnClose() {
    Closed = true;
}

// The frame is drawn by the pass, not on the toolkit's request.
void NoRedraw() {}

void OnDisplayLost() {
    std::fprintf(stderr, "tilewall_cluster: tile %d (rank %d) on host %s lost its X display %s\n", Rank + 1,
                 Rank, Host, DisplayInUse);
    MPI_Abort(MPI_COMM_WORLD, 1);
}

// The keyboard callback: the key waits for this pass's report.
void QueueKey(unsigned char key, int x, int y) {
    (void)x;
    (void)y;
    if (PendingCount < static_cast<int>(sizeof Pending)) {
        Pending[PendingCount++] = key;
    }
}

void OpenTile(int *argc, char **argv, bool fullScreen) {
    glutInit(argc, argv);
    WhenDisplayLost(OnDisplayLost);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);

    const int n = Rank + 1;
    const Monitor place = TilePlace(n);
    glutInitWindowPosition(place.x, place.y);
    glutInitWindowSize(place.width, place.height);
    TileWindow(n) = glutCreateWindow(TileTitle(n).c_str());

    glutDisplayFunc(NoRedraw);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(QueueKey);
    glutSpecialFunc(arrow_keys);
    glutCloseFunc(OnClose);
    init();
    if (CoverMonitors) {
        CoverMonitor(n); // the monitors decide, also with --fullscreen
    } else if (fullScreen) {
        FullScreen();
    }
}

// Tile 1's process sends the bytes to every other; in pieces that an int counts.
void FromTileOne(void *data, std::size_t bytes) {
    char *p = static_cast<char *>(data);
    for (std::size_t done = 0; done < bytes;) {
        const int piece = static_cast<int>(std::min<std::size_t>(bytes - done, 1 << 30));
        MPI_Bcast(p + done, piece, MPI_BYTE, 0, MPI_COMM_WORLD);
        done += static_cast<std::size_t>(piece);
    }
}

// The model: only tile 1's process reads the file (it need be on that host
// alone, and is parsed once); the others get the mesh from it. A file that
// cannot be read is said once, by tile 1.
bool ShareModel(const char *path) {
    Mesh mesh;
    std::string error;
    int read = Rank == 0 ? ReadModel(path, &mesh, &error) : 0;
    MPI_Bcast(&read, 1, MPI_INT, 0, MPI_COMM_WORLD);
    if (!read) {
        if (Rank == 0) {
            std::fprintf(stderr, "tilewall_cluster: %s\n", error.c_str());
        }
        return false;
    }
    unsigned long long sizes[2] = {mesh.Vertices(), mesh.indices.size()};
    MPI_Bcast(sizes, 2, MPI_UNSIGNED_LONG_LONG, 0, MPI_COMM_WORLD);
    mesh.positions.resize(3 * sizes[0]);
    mesh.normals.resize(3 * sizes[0]);
    mesh.colours.resize(3 * sizes[0]);
    mesh.indices.resize(sizes[1]);
    FromTileOne(mesh.positions.data(), mesh.positions.size() * sizeof(float));
    FromTileOne(mesh.normals.data(), mesh.normals.size() * sizeof(float));
    FromTileOne(mesh.colours.data(), mesh.colours.size());
    FromTileOne(mesh.indices.data(), mesh.indices.size() * sizeof(std::uint32_t));
    ShowModel(std::move(mesh));
    return true;
}

// Sends this tile's report to every other tile and receives theirs: straight
// to each, or through MPI's allgather.
void Exchange(const TileReport &mine, TileReport reports[]) {
    static MPI_Request requests[2 * MaxTiles];
    int count = 0;
    if (Exchanging == ReportExchange::Gathered) {
        MPI_Iallgather(&mine, sizeof(TileReport), MPI_BYTE, reports, sizeof(TileReport), MPI_BYTE,
                       MPI_COMM_WORLD, &requests[count++]);
    } else {
        for (int q = 0; q < TileCount(); ++q) {
            if (q != Rank) {
                MPI_Irecv(&reports[q], sizeof(TileReport), MPI_BYTE, q, 0, MPI_COMM_WORLD,
                          &requests[count++]);
            }
        }
        for (int q = 0; q < TileCount(); ++q) {
            if (q != Rank) {
                MPI_Isend(&mine, sizeof(TileReport), MPI_BYTE, q, 0, MPI_COMM_WORLD, &requests[count++]);
            }
        }
        reports[Rank] = mine;
    }
    // The wait yields the processor between looks: MPI's own blocking wait
    // spins, which takes cores from the tiles still drawing when several
    // tiles share a machine (the benchmark of six processes on one host).
    int done = 0;
    for (;;) {
        MPI_Testall(count, requests, &done, MPI_STATUSES_IGNORE);
        if (done) {
            break;
        }
        sched_yield();
    }
}

// This pass's report: the oldest pending keys, at most MaxPassKeys of them.
TileReport TakeReport() {
    TileReport report{};
    report.closed = Closed;
    report.count = PendingCount < MaxPassKeys ? PendingCount : MaxPassKeys;
    std::memcpy(report.keys, Pending, report.count);
    PendingCount -= report.count;
    std::memmove(Pending, Pending + report.count, PendingCount);
    return report;
}

} // namespace

ReportExchange Exchanging = ReportExchange::Direct;

int StartTile(int *argc, char ***argv, const Options &options, const std::string &wrongOptions) {
    gethostname(Host, sizeof Host - 1);
    Watchdog(StartLimit, "MPI did not start");
    signal(SIGALRM, OnAlarm);
    // A write to an X server that has gone then fails instead of killing the
    // process unannounced, and the toolkit's connection reports the loss
    // (OnDisplayLost) as it does when a read finds the server gone.
    signal(SIGPIPE, SIG_IGN);

    MPI_Init(argc, argv);
    int size = 0;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    MPI_Comm_rank(MPI_COMM_WORLD, &Rank);
    Watchdog(StartLimit, "no pass completed since start");

    // What is wrong with the command line is the same in every process: said once.
    if (!wrongOptions.empty()) {
        if (Rank == 0) {
            std::fprintf(stderr, "tilewall_cluster: %s\n", wrongOptions.c_str());
        }
        MPI_Finalize();
        return 2;
    }

    Wall = options.grid;
    if (size != TileCount()) {
        if (Rank == 0) {
            const std::string grid =
                " --grid " + std::to_string(Wall.columns) + "x" + std::to_string(Wall.rows);
            std::fprintf(stderr,
                         "tilewall_cluster: start it with %s processes, one per tile "
                         "(mpirun -n %d tilewall_cluster%s), not %d\n",
                         InWords(TileCount()).c_str(), TileCount(), TileCount() == 6 ? "" : grid.c_str(),
                         size);
        }
        MPI_Finalize();
        return 2;
    }
    if (Rank == 0) {
        std::fputs(StrangersSaid(ClusterWall, options).c_str(), stderr);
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
                     Rank + 1, Rank, Host, DisplayInUse);
    }
    int allUsable = 0;
    MPI_Allreduce(&usable, &allUsable, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
    if (!allUsable) {
        MPI_Finalize();
        return 1;
    }

    // A wrong monitor set-up: said once, by the first tile that meets it.
    std::string error;
    const bool right = !options.monitors ||
                       FindMonitors(DisplayInUse, options.monitorNames, &error) == MonitorsFound::Chosen;
    const int wrong = right ? size : Rank;
    int first = size;
    MPI_Allreduce(&wrong, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (first < size) {
        if (Rank == first) {
            std::fprintf(stderr, "tilewall_cluster: tile %d (rank %d) on host %s: %s\n", Rank + 1, Rank, Host,
                         error.c_str());
        }
        MPI_Finalize();
        return 2;
    }

    // Windows that fill their monitors or screens: the picture's shape is theirs.
    if (!options.tileSizeGiven && (options.monitors || options.fullScreen)) {
        int mine[2] = {0, 0};
        if (options.monitors) {
            mine[0] = TileMonitors[Rank].width;
            mine[1] = TileMonitors[Rank].height;
        } else {
            ScreenSize(DisplayInUse, &mine[0], &mine[1]);
        }
        std::vector<int> all(2 * size);
        MPI_Allgather(mine, 2, MPI_INT, all.data(), 2, MPI_INT, MPI_COMM_WORLD);
        std::vector<Monitor> screens;
        for (int q = 0; q < size; ++q) {
            screens.push_back({"", 0, 0, all[2 * q], all[2 * q + 1]});
        }
        if (!ShapeFromScreens(screens, options.bezelGiven || Wall.aspect, &Wall, &error)) {
            if (Rank == 0) {
                std::fprintf(stderr, "tilewall_cluster: %s\n", error.c_str());
            }
            MPI_Finalize();
            return 2;
        }
    }

    if (options.model != nullptr && !ShareModel(options.model)) {
        MPI_Finalize();
        return 2;
    }

    OpenTile(argc, *argv, options.fullScreen);
    return 0;
}

bool Pass(bool lock, PassTimes *times) {
    // The clock is read only for whoever asks how the pass went.
    auto now = [times] { return times != nullptr ? MPI_Wtime() : 0.0; };
    const double start = now();
    const int pending = PendingCount;
    glutMainLoopEvent();
    const int keys = PendingCount - pending;
    const bool draw = !Closed;
    const double events = now();
    if (draw) {
        SetViewFrustum();
        DrawFrame();
    }
    const double frame = now();
    if (draw) {
        glFinish();
    }
    const double finished = now();
    static TileReport reports[MaxTiles];
    std::fill(reports, reports + TileCount(), TileReport{});
    if (lock) {
        Exchange(TakeReport(), reports);
    } else {
        reports[Rank] = TakeReport();
    }
    const double exchanged = now();
    if (draw) {
        glutSwapBuffers();
    }
    if (times != nullptr) {
        *times = {events - start,
                  frame - events,
                  finished - frame,
                  exchanged - finished,
                  now() - exchanged,
                  keys,
                  draw};
    }
    if (ApplyReports(reports, TileCount(), Rank == 0)) {
        return true;
    }
    StepAnimation();
    ++Passes;
    // The message is written once; every later pass only re-arms the alarm.
    if (Passes == 1) {
        Watchdog(PassLimit, "no pass completed");
    } else {
        alarm(PassLimit);
    }
    return false;
}
