// Start-up of the wall's windows, the toolkit's callbacks, and each tile's frame.
//
// The windows are requested edge to edge: on the default wall columns at
// x = 0, 250, 500, the top row (tiles 4-6) at y = 100 and the bottom row
// (tiles 1-3) one tile lower. Each window's data is the wall, so that a
// callback finds the wall and its tile from the window it came in on; that
// is the only place the toolkit's current window is read.
#include "wall/windows.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <signal.h>
#include <unistd.h>

#include "camera/camera.h"
#include "camera/frustum.h"
#include "controls/controls.h"
#include "model/import.h"
#include "text/names.h"
#include "scene/scene.h"
#include "screen/contexts.h"
#include "screen/screen.h"

namespace {

struct Caller {
    WallContext &wall;
    int window, tile;
};

Caller CallbackCaller() {
    WallContext &wall = *static_cast<WallContext *>(glutGetWindowData());
    const int window = glutGetWindow();
    return {wall, window, TileOf(wall.setup.windows, wall.setup.grid, window)};
}

// An exposure or a resize: the current state, never a step.
void Redraw() {
    const Caller c = CallbackCaller();
    DrawTile(c.wall.setup, c.wall.pass, c.wall.models.shown.get(), &c.wall.drawn, c.tile);
    glutSwapBuffers();
}

// The largest viewport the renderer draws (GL_MAX_VIEWPORT_DIMS), once a
// context exists; a window beyond it would show only part of its tile.
GLint LargestViewport[2] = {0, 0};

// A window larger than that: said, and the wall ends with status 1 as after
// a closed window, drawing nothing more in this process.
void Refuse(WallContext *wall, int tile, int width, int height) {
    if (wall->status == 1 && wall->drawn.closed) {
        return;
    }
    std::fprintf(stderr,
                 "%s: tile %d's window is %dx%d pixels, larger than the renderer draws (%dx%d, "
                 "GL_MAX_VIEWPORT_DIMS)\n",
                 program_invocation_short_name, tile, width, height, LargestViewport[0], LargestViewport[1]);
    wall->status = 1;
    wall->drawn.closed = true;
    wall->input.pending.push_back({EventKind::Closed, 0});
}

// The renderer crashed while making a context (it does so when memory runs
// out, instead of failing): said, with status 1, in place of a core dump.
char CrashMessage[200];

void ContextCrashed(int) {
    ssize_t ignored = write(STDERR_FILENO, CrashMessage, std::strlen(CrashMessage));
    (void)ignored;
    _exit(1);
}

// A new size of the window is also an input of the pass, as a key is: the
// magnification of its tile, if that changed, for every process to choose
// the levels of detail at (Magnify).
void Resized(int width, int height) {
    const Caller c = CallbackCaller();
    if (!WindowFits(&c.wall, c.tile, width, height)) {
        return;
    }
    const Grid &grid = c.wall.pass.setting.grid;
    if (static_cast<std::size_t>(c.tile) < c.wall.drawn.viewports.size()) {
        WindowsDrawn::Viewport &own = c.wall.drawn.viewports[static_cast<std::size_t>(c.tile)];
        const double was = Magnification(own.width, own.height, grid, c.tile);
        own = {width, std::max(height, 1)};
        const double now = Magnification(own.width, own.height, grid, c.tile);
        if (now != was) {
            c.wall.input.pending.push_back(WindowEvent(c.tile, now));
        }
    }
    Reshape(c.wall.pass.state, grid, c.tile, width, height);
}

// A key waits for the end of the pass.
void Key(unsigned char key, int, int) {
    CallbackCaller().wall.input.pending.push_back({EventKind::Key, key});
}

void Special(int key, int, int) {
    const Caller c = CallbackCaller();
    Event event{};
    if (key == GLUT_KEY_F12) {
        // One picture a press: a held key's repeats come without releases
        // (HeldKeysRepeatWithoutReleases), the release only when it is let go.
        if (!c.wall.input.pictureKeyHeld) {
            c.wall.input.pending.push_back(Plain(EventKind::Picture));
        }
        c.wall.input.pictureKeyHeld = true;
    } else if (SpecialEvent(key, (glutGetModifiers() & GLUT_ACTIVE_SHIFT) != 0, &event)) {
        c.wall.input.pending.push_back(event);
    } else if (c.wall.setup.movieFile == nullptr) {
        // (While a movie is recorded, its windows keep their sizes.)
        SpecialKey(key, c.window, PlaceOf(c.wall.setup, c.tile), CoversMonitor(c.wall.setup, c.tile));
    }
}

void SpecialUp(int key, int, int) {
    if (key == GLUT_KEY_F12) {
        CallbackCaller().wall.input.pictureKeyHeld = false;
    }
}

// The pointer where the window's (x, y) is on the wall's picture. While a
// button is held the X server keeps the pointer with the window where it
// went down, so x and y may lie beyond that window's edges.
void PointOnPicture(const Caller &c, int x, int y, float p[2]) {
    OnPicture(c.wall.pass.setting.grid, c.tile, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT), x, y, p);
}

void Mouse(int button, int state, int x, int y) {
    const Caller c = CallbackCaller();
    float p[2];
    PointOnPicture(c, x, y, p);
    Button(&c.wall.input.pointer, button, state == GLUT_DOWN, p, &c.wall.input.pending);
}

void Motion(int x, int y) {
    const Caller c = CallbackCaller();
    float p[2];
    PointOnPicture(c, x, y, p);
    Moved(&c.wall.input.pointer, p, &c.wall.input.pending);
    ++c.wall.input.moves;
}

// The toolkit destroys every window at exit, and calls its close callback,
// when the wall it would find is gone: from then on the callback does nothing.
// (Set by a handler of exit's registered after the toolkit's, so run before it.)
bool Exiting = false;

void AtExit() {
    Exiting = true;
}

// The window manager closed a window, which the toolkit destroys: nothing
// more to draw, and the pass ends the wall, which then tears down as after
// Escape.
void WindowClosed() {
    auto *wall = static_cast<WallContext *>(glutGetWindowData());
    if (!Exiting && wall != nullptr) {
        wall->drawn.closed = true;
        wall->input.pending.push_back({EventKind::Closed, 0});
    }
}

} // namespace

void DrawTile(const WallSetup &setup, const PassState &pass, Model *model, WindowsDrawn *drawn, int n,
              PassLevels *levels) {
    UseWindow(setup.windows[n]);
    const auto tile = static_cast<std::size_t>(n);
    if (SharesTextures(setup.windows[n]) && tile < drawn->viewports.size()) {
        const WindowsDrawn::Viewport &own = drawn->viewports[tile];
        glViewport(0, 0, own.width, own.height);
    }
    if (tile < drawn->backgrounds.size() && drawn->backgrounds[tile] != pass.state.background) {
        SetBackground(pass.state.background);
        drawn->backgrounds[tile] = pass.state.background;
    }
    DrawFrame(pass.state, model, pass.setting.grid, n, pass.magnified.largest, levels, pass.setting.room.get());
}

bool WindowFits(WallContext *wall, int tile, int width, int height) {
    if (LargestViewport[0] == 0 || (width <= LargestViewport[0] && height <= LargestViewport[1])) {
        return true;
    }
    Refuse(wall, tile, width, height);
    return false;
}

Monitor PlaceOf(const WallSetup &setup, int n) {
    Monitor place = TilePlace(setup.grid, setup.monitors, n);
    if (setup.room != nullptr && setup.monitors.empty()) {
        const RoomScreen &screen = setup.room->screens[static_cast<std::size_t>(n - 1)];
        if (screen.placed) {
            place.x = screen.x;
            place.y = screen.y;
        }
    }
    return place;
}

namespace {

void OpenWindows(WallContext *wall) {
    // A window closed by the manager becomes the pass's event (Closed),
    // instead of the toolkit's exit() in the middle of a pass.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    static const bool once = std::atexit(AtExit) == 0;
    (void)once;
    wall->drawn.viewports.assign(static_cast<std::size_t>(wall->setup.last) + 1, {});
    wall->drawn.backgrounds.assign(static_cast<std::size_t>(wall->setup.last) + 1, wall->pass.state.background);
    for (int n = wall->setup.first; n <= wall->setup.last; ++n) {
        const Monitor place = PlaceOf(wall->setup, n);
        glutInitWindowPosition(place.x, place.y);
        glutInitWindowSize(place.width, place.height);
        wall->drawn.viewports[static_cast<std::size_t>(n)] = {place.width, std::max(place.height, 1)};
        std::snprintf(CrashMessage, sizeof CrashMessage,
                      "%s: the renderer crashed making tile %d's rendering context (too little memory?)\n",
                      program_invocation_short_name, n);
        struct sigaction crashed {
        }, before[3];
        crashed.sa_handler = ContextCrashed;
        const int signals[3] = {SIGSEGV, SIGBUS, SIGABRT};
        for (int k = 0; k < 3; ++k) {
            sigaction(signals[k], &crashed, &before[k]);
        }
        wall->setup.windows[n] = glutCreateWindow(TileTitle(n).c_str());
        glutSetWindowData(wall);
        // Made once, a model's textures are in every window or in none.
        const bool shared = !wall->setup.shareTextures || ShareTextures(wall->setup.windows[n]);
        if (shared && LargestViewport[0] == 0) {
            glGetIntegerv(GL_MAX_VIEWPORT_DIMS, LargestViewport);
        }
        for (int k = 0; k < 3; ++k) {
            sigaction(signals[k], &before[k], nullptr);
        }
        if (!shared) {
            std::fprintf(stderr, "%s: cannot make a rendering context for tile %d's window\n",
                         program_invocation_short_name, n);
            std::exit(1);
        }
        WindowFits(wall, n, place.width, place.height);
    }

    // Only once every identifier is stored, so no callback can meet an unset one.
    for (int n = wall->setup.first; n <= wall->setup.last; ++n) {
        UseWindow(wall->setup.windows[n]);
        glutDisplayFunc(Redraw);
        glutReshapeFunc(Resized);
        glutKeyboardFunc(Key);
        glutSpecialFunc(Special);
        glutSpecialUpFunc(SpecialUp);
        glutMouseFunc(Mouse);
        glutMotionFunc(Motion);
        glutCloseFunc(WindowClosed);
        SetFixedState(wall->pass.state.background);
        if (CoversMonitor(wall->setup, n)) {
            CoverMonitor(wall->setup.windows[n], PlaceOf(wall->setup, n));
        }
    }
    HeldKeysRepeatWithoutReleases();
}

} // namespace

const char NoStereoVisual[] = "this display offers no stereo visual (use --stereo anaglyph or side-by-side)";

bool OpenWall(WallContext *wall, int *argc, char **argv, void (*lost)()) {
    glutInit(argc, argv);
    WhenDisplayLost(lost);
    if (wall->pass.state.stereo == Stereo::Quad) {
        // Left and right back buffers, if the display has such a visual.
        glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STEREO);
        if (!glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) {
            return false;
        }
    } else {
        glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    }
    OpenWindows(wall);
    return true;
}
