// One tile of the wall of MPI processes, one per tile (six on the default
// wall): process (rank) r opens tile r + 1's window on the display its own
// host gives it and draws only that tile; together they show the
// single-process wall. Every pass is the wall's own (wall/pass.h); the
// exchange between drawing and swapping is one report from every process to
// every other: its events and the digest of the state it drew. A digest that
// differs from tile 1's stops the wall at once.
//
// A process that sees no pass completed for PassLimit seconds stops by itself,
// so that a tile whose peers have gone does not stay frozen on its screen.
#include "cluster/tile.h"

#include <GL/freeglut.h>
#include <mpi.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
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
#include "cluster/reports.h"
#include "console/server.h"
#include "model/import.h"
#include "model/model_bytes.h"
#include "text/names.h"
#include "picture/layout.h"
#include "picture/png_file.h"
#include "screen/memory.h"
#include "screen/screen.h"
#include "wall/snapshot.h"

namespace {

unsigned StartLimit = 60;      // seconds from start to the first completed pass
const unsigned PassLimit = 10; // seconds from one completed pass to the next

int Rank = -1;                      // this process's tile is Rank + 1; -1 until MPI has started
char Host[256] = "?";               // this host's name, for messages
const char *DisplayInUse = nullptr; // the display the toolkit opens
std::vector<std::string> Hosts;     // every tile's host, in tile order
int DriftTile = 0;                  // for the tests: this tile steps differently once (TILEWALL_TEST_DRIFT)

char StopMessage[512]; // written by the watchdog, prepared beforehand

// Tile 1's console, if asked for; the server goes before the desk.
std::unique_ptr<Desk> TheDesk;
std::unique_ptr<Console> TheConsole;

void OnAlarm(int) {
    ssize_t ignored = write(STDERR_FILENO, StopMessage, std::strlen(StopMessage));
    (void)ignored;
    _exit(1);
}

// Arms the watchdog: the process stops after seconds without a completed pass.
void Watchdog(unsigned seconds, const char *what) {
    alarm(0); // not while the message is rewritten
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

// An exposure: the next pass draws the window, within the swap lock.
void NoRedraw() {}

void OnDisplayLost() {
    std::fprintf(stderr, "tilewall_cluster: tile %d (rank %d) on host %s lost its X display %s\n", Rank + 1,
                 Rank, Host, DisplayInUse != nullptr ? ShownName(DisplayInUse).c_str() : "");
    EndImporters();
    MPI_Abort(MPI_COMM_WORLD, 1);
}

void OpenTile(WallContext *wall, int *argc, char **argv, bool fullScreen) {
    glutInit(argc, argv);
    WhenDisplayLost(OnDisplayLost);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    wall->first = wall->last = Rank + 1;
    OpenWindows(wall);
    glutDisplayFunc(NoRedraw);
    int width = 0, height = 0;
    if (wall->monitors.empty() && fullScreen && ScreenSize(DisplayInUse, &width, &height) &&
        WindowFits(wall, Rank + 1, width, height)) {
        FullScreen(false); // the monitors decide, also with --fullscreen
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

// The next band of the coming model's pixels, from tile 1's process to every
// other: within a pass's time, where the whole of a large image would hold
// every tile up (a fifth of a second for 8192 x 8192 pixels here).
void FeedComing(WallContext *wall) {
    const std::size_t band = TextureBandBytes;
    Model &model = *wall->coming;
    std::uint64_t &readable = model.bands.readable, before = 0;
    for (Texture &texture : model.mesh.textures) {
        const std::uint64_t size = 3 * std::uint64_t(texture.width) * texture.height;
        if (readable < before + size) {
            const std::size_t from = static_cast<std::size_t>(readable - before);
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(band, size - from));
            if (Rank != 0) {
                texture.rgb.reserve(static_cast<std::size_t>(size)); // untouched until it comes
                texture.rgb.resize(from + n);
            }
            FromTileOne(texture.rgb.data() + from, n);
            readable += n;
            return;
        }
        before += size;
    }
}

// Tile 1's model, made to be shown, to every process, as its bytes
// (model/model_bytes.h): the header, then each section, so that every
// process draws the very same levels; without pixels, the textures' sizes
// alone (their pixels follow, FeedComing).
void BroadcastModel(Model *model, const char *watched, bool pixels = true) {
    ModelHeader header = Rank == 0 ? HeaderOf(*model, pixels) : ModelHeader{};
    FromTileOne(&header, sizeof header);
    std::string error;
    if (Rank != 0 && !SizeModel(header, model, &error)) {
        // Tile 1's process has checked the model already: this cannot be.
        std::fprintf(stderr, "tilewall_cluster: tile %d: the model from tile 1: %s\n", Rank + 1,
                     error.c_str());
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
    const std::vector<std::pair<void *, std::size_t>> sections = ModelSections(model, pixels);
    unsigned long long bytes = 0;
    for (const auto &section : sections) {
        bytes += section.second;
    }
    // A second at least for every 16 MiB that the slowest link carries.
    Watchdog(StartLimit + static_cast<unsigned>(bytes >> 24), watched);
    for (const auto &[data, size] : sections) {
        FromTileOne(data, size);
    }
    if (Rank != 0 && !ModelIsSound(*model, &error)) {
        std::fprintf(stderr, "tilewall_cluster: tile %d: the model from tile 1: %s\n", Rank + 1,
                     error.c_str());
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
}

// The model: only tile 1's process reads the file (it need be on that host
// alone, and is parsed once); the others get the mesh from it. A file that
// cannot be read is said once, by tile 1, and every process knows it.
//
// The start-up watchdog allows the import its own time limit, then the
// broadcast: every process learns the file's size from tile 1 first.
bool ShareModel(WallContext *wall, const char *path, std::uint32_t textureLimit) {
    struct stat about {};
    unsigned long long fileBytes =
        Rank == 0 && stat(path, &about) == 0 ? static_cast<unsigned long long>(about.st_size) : 0;
    MPI_Bcast(&fileBytes, 1, MPI_UNSIGNED_LONG_LONG, 0, MPI_COMM_WORLD);
    Watchdog(StartLimit + ImportLimitSeconds(fileBytes), "no pass completed since start");

    Mesh mesh;
    std::string error;
    std::vector<std::string> warnings;
    int read = Rank == 0 ? ReadModel(path, &mesh, &error, nullptr, nullptr, &warnings, nullptr, textureLimit,
                                     wall->detail > 0 ? ReadingShareBeforeLevels : 100)
                         : 0;
    MPI_Bcast(&read, 1, MPI_INT, 0, MPI_COMM_WORLD);
    if (!read) {
        if (Rank == 0) {
            std::fprintf(stderr, "tilewall_cluster: %s\n", error.c_str());
        }
        return false;
    }
    for (const std::string &warning : warnings) {
        std::fprintf(stderr, "tilewall_cluster: warning: %s\n", warning.c_str());
    }
    const char *slash = std::strrchr(path, '/');
    wall->modelName = slash != nullptr ? slash + 1 : path;
    wall->model =
        Rank == 0 ? ModelOf(*wall, std::move(mesh), path, "tilewall_cluster") : std::make_unique<Model>();
    BroadcastModel(wall->model.get(), "no pass completed since start");
    return true;
}

// Whether every process has made the coming model's textures: all show it
// from the same pass on, whatever their renderers take.
bool AllMade(bool made) {
    int mine = made ? 1 : 0, all = 0;
    MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
    return all != 0;
}

// The model that tile 1's process read for the console, shown by every
// process from this pass boundary on; the watchdog allows the broadcast.
void ClusterModel(WallContext *wall) {
    Model model;
    std::string name;
    int have = Rank == 0 && wall->desk != nullptr && wall->desk->TakeModel(&model, &name);
    MPI_Bcast(&have, 1, MPI_INT, 0, MPI_COMM_WORLD);
    if (!have) {
        return;
    }
    char spelled[4096] = {}; // (a path in the models' folder is shorter)
    std::snprintf(spelled, sizeof spelled, "%s", name.c_str());
    MPI_Bcast(spelled, sizeof spelled, MPI_CHAR, 0, MPI_COMM_WORLD);
    // The textures' pixels follow a band a pass, while they are made.
    BroadcastModel(&model, "no pass completed while a model was handed on", false);
    model.bands.readable = 0;
    ShowModel(wall, std::move(model), spelled);
    Watchdog(PassLimit, "no pass completed");
}

// Every tile's window size, in tile order, in every process.
std::vector<WindowSize> EveryWindowSize(const WallContext &wall) {
    const WindowSize mine = SizeOf(wall.windows[Rank + 1]);
    std::vector<WindowSize> sizes(static_cast<std::size_t>(TileCount(wall.grid)));
    MPI_Allgather(&mine, 2, MPI_INT, sizes.data(), 2, MPI_INT, MPI_COMM_WORLD);
    return sizes;
}

// The live picture of the pass: each process scales its tile down and sends
// it to tile 1's, which puts the wall together for the console.
void ClusterLive(WallContext *wall) {
    const Grid &grid = wall->grid;
    const int tiles = TileCount(grid);
    const std::vector<WindowSize> sizes = EveryWindowSize(*wall);
    PictureLayout layout;
    std::string error;
    if (!LayOut(grid, sizes, &layout, &error)) {
        if (Rank == 0 && wall->desk != nullptr) {
            wall->desk->GiveLive(0, 0, {}); // (a window being resized: the next one will do)
        }
        return;
    }
    const int divisor = LiveDivisor(layout);
    std::vector<unsigned char> own;
    ReadScaled(wall->windows[Rank + 1], sizes[Rank], divisor, &own);
    std::vector<int> counts(Rank == 0 ? tiles : 0), offsets(Rank == 0 ? tiles : 0);
    std::vector<unsigned char> gathered;
    const PictureLayout live = Divided(layout, divisor);
    if (Rank == 0) {
        int total = 0;
        for (int q = 0; q < tiles; ++q) {
            counts[q] = 3 * (sizes[q].width / divisor) * (sizes[q].height / divisor);
            offsets[q] = total;
            total += counts[q];
        }
        gathered.resize(static_cast<std::size_t>(total));
    }
    MPI_Gatherv(own.data(), static_cast<int>(own.size()), MPI_BYTE, gathered.data(), counts.data(),
                offsets.data(), MPI_BYTE, 0, MPI_COMM_WORLD);
    if (Rank != 0 || wall->desk == nullptr) {
        return;
    }
    std::vector<unsigned char> picture(3 * static_cast<std::size_t>(live.width) * live.height), tile;
    for (int q = 0; q < tiles; ++q) {
        tile.assign(gathered.begin() + offsets[q], gathered.begin() + offsets[q] + counts[q]);
        Place(tile, sizes[q].width / divisor, sizes[q].height / divisor, PictureLeft(live, grid, q + 1),
              PictureTop(live, grid, q + 1), live.width, &picture);
    }
    wall->desk->GiveLive(live.width, live.height, std::move(picture));
}

// Sends this tile's report to every other tile and receives theirs: straight
// to each, or through MPI's allgather.
void Swap(const TileReport &mine, TileReport reports[], int tiles) {
    static MPI_Request requests[2 * MaxTiles];
    int count = 0;
    if (Exchanging == ReportExchange::Gathered) {
        MPI_Iallgather(&mine, sizeof(TileReport), MPI_BYTE, reports, sizeof(TileReport), MPI_BYTE,
                       MPI_COMM_WORLD, &requests[count++]);
    } else {
        for (int q = 0; q < tiles; ++q) {
            if (q != Rank) {
                MPI_Irecv(&reports[q], sizeof(TileReport), MPI_BYTE, q, 0, MPI_COMM_WORLD,
                          &requests[count++]);
            }
        }
        for (int q = 0; q < tiles; ++q) {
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

// The swap lock: this pass's report to every other process, theirs taken in
// tile order. A state drawn that differs from tile 1's ends every process.
void SwapLock(WallContext *wall) {
    static TileReport reports[MaxTiles];
    const int tiles = TileCount(wall->grid);
    Swap(TakeReport(&wall->pending, Digest(wall->state), wall->health), reports, tiles);
    if (Rank == 0) {
        wall->healths.resize(static_cast<std::size_t>(tiles));
        for (int q = 0; q < tiles; ++q) {
            wall->healths[q] = reports[q].health;
        }
    }
    const std::string differ = DifferentStates(reports, tiles, Hosts);
    if (!differ.empty()) {
        if (Rank == 0) {
            std::fprintf(stderr, "tilewall_cluster: in pass %ld %s; stopping\n", wall->passes,
                         differ.c_str());
        }
        MPI_Finalize();
        std::exit(1);
    }
    JoinReports(reports, tiles, &wall->events);
}

// This process alone: its own events, no lock.
void Alone(WallContext *wall) {
    static TileReport report;
    report = TakeReport(&wall->pending, Digest(wall->state), wall->health);
    wall->healths.assign(1, wall->health);
    JoinReports(&report, 1, &wall->events);
}

// The picture of the pass, from every process at the same pass boundary:
// the windows' sizes gathered, then band by band of rows, each process of
// the band's row of tiles sending its rows to tile 1's, which writes them.
// Tile 1's process holds one band of the picture at a time, never the whole.
void ClusterPicture(WallContext *wall, PictureFor to) {
    const bool ending = to == PictureFor::Snapshot, console = to == PictureFor::Console;
    const Grid &grid = wall->grid;
    const int tiles = TileCount(grid);
    const std::vector<WindowSize> sizes = EveryWindowSize(*wall);
    PictureLayout layout;
    std::string error;
    bool fine = LayOut(grid, sizes, &layout, &error);
    if (!fine) {
        error = "cannot save the wall's picture: " + error;
    }
    const std::string path = Rank != 0 ? std::string()
                             : ending  ? std::string(wall->snapshotFile)
                             : console ? (wall->desk != nullptr ? wall->desk->PicturePath() : std::string())
                                       : PictureName(std::time(nullptr));
    PngFile file;
    int open = fine && (Rank != 0 || file.Open(path, layout.width, layout.height, &error));
    MPI_Bcast(&open, 1, MPI_INT, 0, MPI_COMM_WORLD);
    if (open) {
        const int row = grid.rows - 1 - TileRow(grid, Rank + 1); // from the top
        const int column = TileColumn(grid, Rank + 1);
        const std::size_t rowBytes = 3 * static_cast<std::size_t>(layout.width);
        std::vector<unsigned char> band(Rank == 0 ? rowBytes * wall->bandRows : 0), own, gathered;
        std::vector<int> counts(Rank == 0 ? tiles : 0), offsets(Rank == 0 ? tiles : 0);
        int written = 1;
        for (int y = 0; y < layout.height;) {
            const Band b = BandAt(layout, y, wall->bandRows);
            const int r = b.r, inTile = b.inTile, rows = b.rows;
            const bool frame = b.frame;
            const int width = layout.columnWidth[column];
            const int sending = !frame && r == row ? 3 * width * rows : 0;
            own.resize(static_cast<std::size_t>(sending));
            if (sending > 0) {
                ReadRows(wall->windows[Rank + 1], width, layout.rowHeight[r], inTile, rows, own.data());
            }
            if (Rank == 0) {
                int total = 0;
                for (int q = 0; q < tiles; ++q) {
                    counts[q] = !frame && grid.rows - 1 - TileRow(grid, q + 1) == r
                                    ? 3 * layout.columnWidth[TileColumn(grid, q + 1)] * rows
                                    : 0;
                    offsets[q] = total;
                    total += counts[q];
                }
                gathered.resize(static_cast<std::size_t>(total));
            }
            MPI_Gatherv(own.data(), sending, MPI_BYTE, gathered.data(), counts.data(), offsets.data(),
                        MPI_BYTE, 0, MPI_COMM_WORLD);
            if (Rank == 0 && written) {
                std::fill(band.begin(), band.begin() + rows * rowBytes, 0);
                for (int q = 0; q < tiles; ++q) {
                    if (counts[q] == 0) {
                        continue;
                    }
                    const std::size_t w =
                        3 * static_cast<std::size_t>(layout.columnWidth[TileColumn(grid, q + 1)]);
                    const std::size_t x =
                        3 * static_cast<std::size_t>(layout.columnX[TileColumn(grid, q + 1)]);
                    for (int k = 0; k < rows; ++k) {
                        std::memcpy(&band[k * rowBytes + x], &gathered[offsets[q] + w * k], w);
                    }
                }
                for (int k = 0; k < rows && written; ++k) {
                    written = file.Row(&band[k * rowBytes], &error);
                }
            }
            y += rows;
        }
        fine = Rank != 0 || (written && file.Finish(&error));
    } else {
        fine = false;
    }
    if (Rank == 0 && console) {
        if (wall->desk != nullptr) {
            wall->desk->PictureSaved(fine, error);
        }
    } else if (Rank == 0) {
        if (fine) {
            std::fprintf(stderr, "tilewall_cluster: the wall's picture is in %s\n", ShownName(path).c_str());
        } else {
            std::fprintf(stderr, "tilewall_cluster: %s\n", error.c_str());
        }
    }
    int saved = fine;
    MPI_Bcast(&saved, 1, MPI_INT, 0, MPI_COMM_WORLD);
    if (ending && !saved) {
        wall->status = 1;
    }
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

} // namespace

ReportExchange Exchanging = ReportExchange::Direct;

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
    Watchdog(StartLimit, "MPI did not start");
    signal(SIGALRM, OnAlarm);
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
    Watchdog(StartLimit, "no pass completed since start");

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

    wall->grid = options.grid;
    const int tiles = TileCount(wall->grid);
    if (size != tiles) {
        if (Rank == 0) {
            const std::string grid =
                " --grid " + std::to_string(wall->grid.columns) + "x" + std::to_string(wall->grid.rows);
            std::fprintf(stderr,
                         "tilewall_cluster: start it with %s processes, one per tile "
                         "(mpirun -n %d tilewall_cluster%s), not %d\n",
                         InWords(tiles).c_str(), tiles, tiles == 6 ? "" : grid.c_str(), size);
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
    const bool right = !options.monitors || FindMonitors(DisplayInUse, options.monitorNames, wall->grid,
                                                         &wall->monitors, &error) == MonitorsFound::Chosen;
    if (SaidByFirst(right ? "" : error, size)) {
        MPI_Finalize();
        return 2;
    }

    // Windows that fill their monitors or screens: the picture's shape is theirs.
    if (!options.tileSizeGiven && (options.monitors || options.fullScreen)) {
        int mine[2] = {0, 0};
        if (options.monitors) {
            mine[0] = wall->monitors[Rank].width;
            mine[1] = wall->monitors[Rank].height;
        } else {
            ScreenSize(DisplayInUse, &mine[0], &mine[1]);
        }
        std::vector<int> all(2 * size);
        MPI_Allgather(mine, 2, MPI_INT, all.data(), 2, MPI_INT, MPI_COMM_WORLD);
        std::vector<Monitor> screens;
        for (int q = 0; q < size; ++q) {
            screens.push_back({"", 0, 0, all[2 * q], all[2 * q + 1]});
        }
        if (!ShapeFromScreens(screens, options.bezelGiven || options.aspectGiven, &wall->grid, &error)) {
            if (Rank == 0) {
                std::fprintf(stderr, "tilewall_cluster: %s\n", error.c_str());
            }
            MPI_Finalize();
            return 2;
        }
    }

    // Room for the window, before it opens: said once, by the first tile
    // whose machine has too little.
    Monitor mine = PlaceOf(*wall, Rank + 1);
    if (options.fullScreen && wall->monitors.empty()) {
        ScreenSize(DisplayInUse, &mine.width, &mine.height);
    }
    if (SaidByFirst(TooLargeFor({mine}, ReadMachineMemory()), size)) {
        MPI_Finalize();
        return 2;
    }

    TakeModelOptions(wall, options);
    if (options.model != nullptr &&
        !ShareModel(wall, options.model, static_cast<std::uint32_t>(options.textureLimit))) {
        MPI_Finalize();
        return 2;
    }

    StartView(wall, options.spin);
    ReadTestSettings(wall);
    wall->savePicture = ClusterPicture;
    wall->takeLive = ClusterLive;
    wall->takeModel = ClusterModel;
    wall->allMade = AllMade;
    wall->feedComing = FeedComing;
    wall->hosts = Hosts;
    wall->swapLock = true;
    if (options.consolePort >= 0) {
        int open = 1;
        if (Rank == 0) {
            TheDesk = std::make_unique<Desk>(options.detail, static_cast<std::uint32_t>(options.textureLimit),
                                             options.up);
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
        wall->snapshotFile = options.snapshot;
        wall->snapshotPass = options.snapshotPass;
        wall->fixedClock = true;
    }
    OpenTile(wall, argc, *argv, options.fullScreen);
    return 0;
}

bool TilePass(WallContext *wall, bool lock, PassTimes *times) {
    if (Pass(wall, lock ? SwapLock : Alone, times)) {
        return true;
    }
    if (DriftTile == Rank + 1 && wall->passes == 1) {
        wall->state.xrot += 1.0f;
    }
    // The message is written once; every later pass only re-arms the alarm.
    if (wall->passes == 1) {
        Watchdog(PassLimit, "no pass completed");
    } else {
        alarm(PassLimit);
    }
    return false;
}

void EndTile(WallContext *wall) {
    alarm(0);
    TheConsole.reset();
    wall->desk = nullptr;
    TheDesk.reset();
    MPI_Finalize();
}
