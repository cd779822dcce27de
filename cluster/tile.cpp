// One tile of the wall of six MPI processes: process (rank) r opens tile
// r + 1's window on the display its own host gives it and draws only that
// tile; together the six show the single-process wall.
//
// One pass, the same in every process:
//   1. the toolkit's pending events: keys are queued, not applied yet;
//   2. the tile's frame, drawn with the shared view state, then glFinish;
//   3. every process sends its report (keys, window closed) straight to every
//      other and waits for theirs: the swap lock, no tile goes on before all
//      six have finished drawing this pass;
//   4. the buffer swap;
//   5. the reports in tile order change the view state, the same way in every
//      process, and the animation steps once.
// So all six draw the same values every pass, and a key read in one pass is on
// every screen at the end of the next.
//
// A process that sees no pass completed for PassLimit seconds stops by itself,
// so that a tile whose peers have gone does not stay frozen on its screen.
#include "cluster/cluster.h"

#include <GL/freeglut.h>
#include <X11/Xlib.h>
#include <mpi.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "camera/camera.h"
#include "controls/controls.h"
#include "layout/monitors.h"
#include "layout/tiles.h"
#include "scene/scene.h"

namespace {

const unsigned StartLimit = 60; // seconds from start to the first completed pass
const unsigned PassLimit = 10;  // seconds from one completed pass to the next

const char *DisplayName = nullptr;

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
    std::snprintf(StopMessage, sizeof StopMessage,
                  "tilewall_cluster: tile %d (rank %d) on host %s: %s for %u s, stopping\n", Rank + 1, Rank,
                  Host, what, seconds);
    alarm(seconds);
}

void OnClose() {
    Closed = true;
}

// The frame is drawn by the pass, not on the toolkit's request.
void NoRedraw() {}

int OnDisplayLost(Display *) {
    std::fprintf(stderr, "tilewall_cluster: tile %d (rank %d) on host %s lost its X display %s\n", Rank + 1,
                 Rank, Host, DisplayName != nullptr ? DisplayName : "");
    MPI_Abort(MPI_COMM_WORLD, 1);
    return 0;
}

bool DisplayUsable(const char *name) {
    if (name == nullptr || *name == '\0') {
        return false;
    }
    Display *display = XOpenDisplay(name);
    if (display == nullptr) {
        return false;
    }
    XCloseDisplay(display);
    return true;
}

// Takes --fullscreen out of the command line; the rest is the toolkit's.
bool TakeFullScreenOption(int *argc, char **argv) {
    bool found = false;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp(argv[i], "--fullscreen") == 0) {
            found = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    return found;
}

void OpenTile(int *argc, char **argv, bool fullScreen) {
    glutInit(argc, argv);
    XSetIOErrorHandler(OnDisplayLost);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);

    const int n = Rank + 1;
    char title[] = "VEQ - Janela ?";
    title[sizeof title - 2] = static_cast<char>('0' + n);
    const Monitor place = TilePlace(n);
    glutInitWindowPosition(place.x, place.y);
    glutInitWindowSize(place.width, place.height);
    *Tiles[Rank] = glutCreateWindow(title);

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

// Sends this tile's report to every other tile and receives theirs.
void Exchange(const TileReport &mine, TileReport reports[6]) {
    MPI_Request requests[10];
    int count = 0;
    for (int q = 0; q < 6; ++q) {
        if (q != Rank) {
            MPI_Irecv(&reports[q], sizeof(TileReport), MPI_BYTE, q, 0, MPI_COMM_WORLD, &requests[count++]);
        }
    }
    for (int q = 0; q < 6; ++q) {
        if (q != Rank) {
            MPI_Isend(&mine, sizeof(TileReport), MPI_BYTE, q, 0, MPI_COMM_WORLD, &requests[count++]);
        }
    }
    reports[Rank] = mine;
    // The wait yields the processor between looks: MPI's own blocking wait
    // spins, which takes cores from the tiles still drawing when several
    // tiles share a machine (the six-process benchmark on one host).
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

int Rank = 0;
char Host[256] = "?";
long Passes = 0;

void QueueKey(unsigned char key, int x, int y) {
    (void)x;
    (void)y;
    if (PendingCount < static_cast<int>(sizeof Pending)) {
        Pending[PendingCount++] = key;
    }
}

int StartTile(int *argc, char ***argv) {
    Watchdog(StartLimit, "no pass completed since start");
    signal(SIGALRM, OnAlarm);

    MPI_Init(argc, argv);
    int size = 0;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    MPI_Comm_rank(MPI_COMM_WORLD, &Rank);
    gethostname(Host, sizeof Host - 1);
    Watchdog(StartLimit, "no pass completed since start");

    if (size != 6) {
        if (Rank == 0) {
            std::fprintf(stderr,
                         "tilewall_cluster: start it with six processes, one per tile "
                         "(mpirun -n 6 tilewall_cluster), not %d\n",
                         size);
        }
        MPI_Finalize();
        return 2;
    }

    const bool fullScreen = TakeFullScreenOption(argc, *argv);
    DisplayName = ToolkitDisplay(*argc, *argv);
    int usable = DisplayUsable(DisplayName);
    if (!usable) {
        std::fprintf(stderr, "tilewall_cluster: tile %d (rank %d) on host %s cannot open X display \"%s\"\n",
                     Rank + 1, Rank, Host, DisplayName != nullptr ? DisplayName : "");
    }
    int allUsable = 0;
    MPI_Allreduce(&usable, &allUsable, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
    if (!allUsable) {
        MPI_Finalize();
        return 1;
    }

    // A wrong monitor set-up: said once, by the first tile that meets it.
    std::string error;
    const int wrong = TakeMonitorsOption(argc, *argv, &error) ? 6 : Rank;
    int first = 6;
    MPI_Allreduce(&wrong, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    if (first < 6) {
        if (Rank == first) {
            std::fprintf(stderr, "tilewall_cluster: tile %d (rank %d) on host %s: %s\n", Rank + 1, Rank, Host,
                         error.c_str());
        }
        MPI_Finalize();
        return 2;
    }

    OpenTile(argc, *argv, fullScreen);
    return 0;
}

bool Pass(bool lock) {
    TileReport reports[6] = {};
    glutMainLoopEvent();
    if (!Closed) {
        SetViewFrustum();
        DrawFrame();
        glFinish();
    }
    if (lock) {
        Exchange(TakeReport(), reports);
    } else {
        reports[Rank] = TakeReport();
    }
    if (!Closed) {
        glutSwapBuffers();
    }
    if (ApplyReports(reports, Rank == 0)) {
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
