// tilewall: one perspective view of two lit, turning cubes, split over the
// windows of the wall's columns and rows (six, three by two, unless told).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "console/server.h"
#include "model/draw.h"
#include "room/room.h"
#include "model/import.h"
#include "text/names.h"
#include "options/options.h"
#include "options/streams.h"
#include "screen/contexts.h"
#include "screen/monitors.h"
#include "screen/memory.h"
#include "screen/screen.h"
#include "carrier/local.h"
#include "wall/pass.h"
#include "wall/share.h"
#include "wall/views.h"
#include "wall/wall.h"
#include "wall/windows.h"

namespace {

const char About[] = "Shows two lit, turning cubes on a display wall of six windows, three columns\n"
                     "by two rows (or those of --grid), each its own tile of one perspective view.\n"
                     "With --monitors tile n covers monitor n of the X screen: the named ones, or\n"
                     "those that contain no other, the lowest row first, left to right.\n";

// The X connection broke: said, the importer ended, and out at once. Not
// through exit(), as Xlib's own handler would: the toolkit's and Mesa's exit
// code can wait for ever on a lock held where the loss was met.
char LostMessage[320];

void DisplayLost() {
    ssize_t ignored = write(STDERR_FILENO, LostMessage, std::strlen(LostMessage));
    (void)ignored;
    EndImporters();
    _exit(1);
}

} // namespace

int main(int argc, char **argv) {
    KeepStandardStreams();
    Options options;
    std::string error;
    if (!ReadOptions(SingleWall, &argc, argv, &options, &error)) {
        std::fprintf(stderr, "tilewall: %s\n", error.c_str());
        return 2;
    }
    if (options.version) {
        return WriteOut(ProgramName(SingleWall), Version(SingleWall)) ? 0 : 1;
    }
    if (options.help) {
        return WriteOut(ProgramName(SingleWall), Help(SingleWall, "tilewall", About)) ? 0 : 1;
    }
    for (const std::string &warning : options.warnings) {
        std::fprintf(stderr, "tilewall: warning: %s\n", warning.c_str());
    }
    if (options.printRoom) {
        // The flat wall of these options as a room, at the start's angle.
        return WriteOut(ProgramName(SingleWall), RoomText(FlatRoom(options.grid, ViewState{}.ViewAngle,
                                                                   options.screenWidth)))
                   ? 0
                   : 1;
    }
    // As in the cluster: a write to a reader that has gone (standard output
    // into a pipe, the X server) fails instead of killing the wall unannounced.
    signal(SIGPIPE, SIG_IGN);

    WallContext wall;
    WallSetup &setup = wall.setup;
    setup.grid = options.grid;
    if (options.room != nullptr) {
        std::string text;
        if (!ReadRoomText(options.room, &text, &error) || !TakeRoom(&setup, options, text, &error)) {
            std::fprintf(stderr, "tilewall: %s\n", error.c_str());
            return 2;
        }
    }
    std::string viewsText, tourText;
    if (!ReadViewsAndTour(options, &viewsText, &tourText, &error)) {
        std::fprintf(stderr, "tilewall: %s\n", error.c_str());
        return 2;
    }
    // The tracker's source is the command line's: checked before the display.
    setup.first = 1;
    int trackStatus = 0;
    if (!OpenTracker(&setup, options, &error, &trackStatus)) {
        std::fprintf(stderr, "tilewall: %s\n", error.c_str());
        return trackStatus;
    }

    const char *display = DisplayName(argc, argv);
    if (display == nullptr) {
        std::fputs(
            "tilewall: DISPLAY is not set: start tilewall on an X display (DISPLAY=:0 tilewall);\n"
            "from the project's folder, scripts/run shows the wall on a private one and saves a snapshot\n",
            stderr);
        return 1;
    }
    setup.first = 1;
    setup.last = TileCount(setup.grid);
    if (options.monitors) {
        const MonitorsFound found =
            FindMonitors(display, options.monitorNames, setup.grid, &setup.monitors, &error);
        if (found != MonitorsFound::Chosen) {
            std::fprintf(stderr, "tilewall: %s\n", error.c_str());
            return found == MonitorsFound::NoDisplay ? 1 : 2;
        }
        if (!options.tileSizeGiven &&
            !ShapeFromScreens(setup.monitors, options.bezelGiven || options.aspectGiven, &setup.grid, &error)) {
            std::fprintf(stderr, "tilewall: %s\n", error.c_str());
            return 2;
        }
    } else if (NamesMonitors(setup)) {
        std::vector<Monitor> listed;
        if (!DisplayMonitors(display, &listed, &error)) {
            std::fprintf(stderr, "tilewall: %s\n", error.c_str());
            return 1;
        }
        if (!PlaceOnMonitors(&setup, listed, &error)) {
            std::fprintf(stderr, "tilewall: %s\n", error.c_str());
            return 2;
        }
    } else if (!CanOpenDisplay(display)) {
        // Before a model is read, which may take long.
        std::fprintf(stderr, "tilewall: cannot open X display \"%s\"\n", ShownName(display).c_str());
        return 1;
    }
    // Before the windows, and before a model is read: a wall that the
    // machine's memory cannot hold ends here, not in the renderer.
    std::vector<Monitor> places;
    for (int n = 1; n <= TileCount(setup.grid); ++n) {
        places.push_back(PlaceOf(setup, n));
    }
    const std::string tooLarge = TooLargeFor(places, ReadMachineMemory());
    if (!tooLarge.empty()) {
        std::fprintf(stderr, "tilewall: %s\n", tooLarge.c_str());
        return 2;
    }
    TakeModelOptions(&setup, options);
    setup.shareTextures = options.model != nullptr || options.models != nullptr;
    LocalCarrier carrier(TileCount(setup.grid));
    if (options.model != nullptr &&
        !StartModel(&wall, &carrier, options.model, static_cast<std::uint32_t>(options.textureLimit))) {
        return 2;
    }
    StartView(setup, wall.models.shown.get(), &wall.pass, options.spin);
    if (!TakeViewsAndTour(&wall, options, viewsText, tourText, &error) || !TakeMovie(&wall, options, &error)) {
        std::fprintf(stderr, "tilewall: %s\n", error.c_str());
        return 2;
    }
    ReadTestSettings(&setup);
    // The console, if asked for: its answers go before the desk they wait at.
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Console> console;
    if (options.consolePort >= 0) {
        desk = std::make_unique<Desk>(options.detail, static_cast<std::uint32_t>(options.textureLimit),
                                      options.up, setup.cache);
        console = OpenConsole(
            "tilewall", {options.consoleAddress, options.consolePort, options.models ? options.models : ""},
            desk.get());
        if (!console) {
            return 1;
        }
        char host[256] = "localhost";
        gethostname(host, sizeof host - 1);
        setup.hosts.assign(static_cast<std::size_t>(TileCount(setup.grid)), host);
        wall.desk = desk.get();
        desk->Published(NowOf(wall));
    }
    if (options.snapshot != nullptr) {
        // Pass n at n / 60 s: the picture of a pass is the same on every run.
        setup.snapshotFile = options.snapshot;
        setup.snapshotPass = options.snapshotPass;
        setup.fixedClock = true;
    }
    std::snprintf(LostMessage, sizeof LostMessage, "tilewall: lost the X display %s\n",
                  ShownName(display).c_str());
    if (!OpenWall(&wall, &argc, argv, DisplayLost)) {
        std::fprintf(stderr, "tilewall: %s\n", NoStereoVisual);
        return 2;
    }
    while (!Pass(&wall, &carrier, nullptr)) {
    }
    ForgetSharedContexts();
    return wall.status;
}
