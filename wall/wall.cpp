// Start-up of the wall's windows, and the toolkit's callbacks.
//
// The windows are requested edge to edge: on the default wall columns at
// x = 0, 250, 500, the top row (tiles 4-6) at y = 100 and the bottom row
// (tiles 1-3) one tile lower. Each window's data is the wall, so that a
// callback finds the wall and its tile from the window it came in on; that
// is the only place the toolkit's current window is read.
#include "wall/wall.h"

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
#include "model/storage.h"
#include "options/options.h"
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
    return {wall, window, TileOf(wall.windows, wall.grid, window)};
}

// An exposure or a resize: the current state, never a step.
void Redraw() {
    const Caller c = CallbackCaller();
    DrawTile(&c.wall, c.tile);
    glutSwapBuffers();
}

// The largest viewport the renderer draws (GL_MAX_VIEWPORT_DIMS), once a
// context exists; a window beyond it would show only part of its tile.
GLint LargestViewport[2] = {0, 0};

// A window larger than that: said, and the wall ends with status 1 as after
// a closed window, drawing nothing more in this process.
void Refuse(WallContext *wall, int tile, int width, int height) {
    if (wall->status == 1 && wall->closed) {
        return;
    }
    std::fprintf(stderr,
                 "%s: tile %d's window is %dx%d pixels, larger than the renderer draws (%dx%d, "
                 "GL_MAX_VIEWPORT_DIMS)\n",
                 program_invocation_short_name, tile, width, height, LargestViewport[0], LargestViewport[1]);
    wall->status = 1;
    wall->closed = true;
    wall->pending.push_back({EventKind::Closed, 0});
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
    if (static_cast<std::size_t>(c.tile) < c.wall.viewports.size()) {
        WallContext::Viewport &own = c.wall.viewports[static_cast<std::size_t>(c.tile)];
        const double was = Magnification(own.width, own.height, c.wall.grid);
        own = {width, std::max(height, 1)};
        const double now = Magnification(own.width, own.height, c.wall.grid);
        if (now != was) {
            c.wall.pending.push_back(WindowEvent(c.tile, now));
        }
    }
    Reshape(c.wall.state, c.wall.grid, c.tile, width, height);
}

// A key waits for the end of the pass.
void Key(unsigned char key, int, int) {
    CallbackCaller().wall.pending.push_back({EventKind::Key, key});
}

void Special(int key, int, int) {
    const Caller c = CallbackCaller();
    Event event{};
    if (key == GLUT_KEY_F12) {
        // One picture a press: a held key's repeats come without releases
        // (HeldKeysRepeatWithoutReleases), the release only when it is let go.
        if (!c.wall.pictureKeyHeld) {
            c.wall.pending.push_back(Plain(EventKind::Picture));
        }
        c.wall.pictureKeyHeld = true;
    } else if (SpecialEvent(key, &event)) {
        c.wall.pending.push_back(event);
    } else {
        SpecialKey(key, c.window, PlaceOf(c.wall, c.tile), !c.wall.monitors.empty());
    }
}

void SpecialUp(int key, int, int) {
    if (key == GLUT_KEY_F12) {
        CallbackCaller().wall.pictureKeyHeld = false;
    }
}

// The pointer where the window's (x, y) is on the wall's picture. While a
// button is held the X server keeps the pointer with the window where it
// went down, so x and y may lie beyond that window's edges.
void PointOnPicture(const Caller &c, int x, int y, float p[2]) {
    OnPicture(c.wall.grid, c.tile, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT), x, y, p);
}

void Mouse(int button, int state, int x, int y) {
    const Caller c = CallbackCaller();
    float p[2];
    PointOnPicture(c, x, y, p);
    Button(&c.wall.pointer, button, state == GLUT_DOWN, p, &c.wall.pending);
}

void Motion(int x, int y) {
    const Caller c = CallbackCaller();
    float p[2];
    PointOnPicture(c, x, y, p);
    Moved(&c.wall.pointer, p, &c.wall.pending);
    ++c.wall.moves;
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
        wall->closed = true;
        wall->pending.push_back({EventKind::Closed, 0});
    }
}

// The single process's X connection broke: said, the importer ended, and out
// at once. Not through exit(), as Xlib's own handler would: the toolkit's and
// Mesa's exit code can wait for ever on a lock held where the loss was met.
char LostMessage[320];

void DisplayLost() {
    ssize_t ignored = write(STDERR_FILENO, LostMessage, std::strlen(LostMessage));
    (void)ignored;
    EndImporters();
    _exit(1);
}

} // namespace

void ReadTestSettings(WallContext *wall) {
    if (const char *hold = std::getenv("TILEWALL_TEST_HOLD")) {
        wall->holdAfter = std::atol(hold);
        wall->fixedClock = true;
    }
    if (const char *rows = std::getenv("TILEWALL_TEST_BAND_ROWS")) {
        wall->bandRows = std::max(1, std::atoi(rows));
    }
}

namespace {

// The setting of the model that wall->model holds, in the wall's light and
// point size, framed at the start's angle.
void FrameModel(WallContext *wall) {
    wall->model->light = wall->light;
    wall->model->pointSize = wall->pointSize;
    // The wall's shape from the pass that shows the model on, in every
    // process of the wall at once (each takes the model at the same pass).
    if (wall->grid.modelAspect) {
        wall->grid.aspect = true;
    }
    Setting &setting = wall->setting;
    setting.grid = wall->grid;
    setting.turntable = true;
    setting.start = ViewState{};
    setting.start.background = wall->background;
    // Framed at the start's angle; a model too small to fill the frustum
    // beyond the near plane is made larger, so that it fills it whole.
    const double least = LeastFramedRadius(setting.start.ViewAngle, wall->grid);
    if (wall->model->radius > 0 && wall->model->radius < least) {
        ScaleModel(wall->model.get(), least / wall->model->radius);
    }
    setting.radius = wall->model->radius;
    setting.start.distance = FramingDistance(setting.radius, setting.start.ViewAngle, wall->grid);
}

} // namespace

void TakeModelOptions(WallContext *wall, const Options &options) {
    wall->light = options.light;
    wall->pointSize = options.pointSize;
    wall->detail = options.detail;
    wall->up = options.up;
    wall->background = options.background;
}

void StartView(WallContext *wall, float spin) {
    Setting &setting = wall->setting;
    setting.grid = wall->grid;
    setting.turntable = false;
    setting.spin = spin;
    setting.start = ViewState{};
    setting.start.background = wall->background;
    if (wall->model != nullptr) {
        FrameModel(wall);
    }
    wall->state = setting.start;
}

std::unique_ptr<Model> ModelOf(const WallContext &wall, Mesh mesh, const std::string &name,
                               const char *program) {
    auto model = std::make_unique<Model>(MakeModel(std::move(mesh)));
    model->up = wall.up;
    if (wall.detail <= 0) {
        return model;
    }
    // The reading's progress line goes on: the levels are the rest of the load.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    const std::string shown = ShownName(name);
    int said = -1;
    const bool made = MakeModelLevels(model.get(), wall.detail, [&](double done) {
        const int now = ReadingShareBeforeLevels +
                        static_cast<int>(std::clamp(done, 0.0, 1.0) * (100 - ReadingShareBeforeLevels));
        if (terminal && now > said) {
            said = now;
            std::fprintf(stderr, "\rreading %s: %3d%%", shown.c_str(), now);
        }
    });
    if (terminal) {
        std::fprintf(stderr, "%s\r\033[K", said < 100 ? ("\rreading " + shown + ": 100%").c_str() : "");
    }
    if (!made) {
        std::fprintf(stderr, "%s: warning: %s: no levels of detail (too large for them): drawn in full\n",
                     program, shown.c_str());
    }
    return model;
}

namespace {

void Forget(WallContext *wall, std::unique_ptr<Model> &model) {
    if (model != nullptr && !model->textureNames.empty()) {
        // In the context that made them (every window's of the share group).
        UseWindow(wall->windows[wall->first]);
        ForgetTextures(*model);
    }
    model.reset();
}

} // namespace

void ShowModel(WallContext *wall, Model model, const std::string &name) {
    // One that was still coming is not wanted any more, nor the room its
    // textures were being given.
    if (wall->coming != nullptr) {
        ForgetLevelRoom();
    }
    Forget(wall, wall->coming);
    if (!model.mesh.textures.empty()) {
        wall->coming = std::make_unique<Model>(std::move(model));
        wall->comingName = name;
        return;
    }
    Forget(wall, wall->model);
    wall->model = std::make_unique<Model>(std::move(model));
    wall->modelName = name;
    FrameModel(wall);
}

void MakeComingTextures(WallContext *wall) {
    if (wall->coming != nullptr && wall->feedComing != nullptr) {
        wall->feedComing(wall);
    }
    if (wall->coming != nullptr && wall->closed) {
        wall->coming->texturesMade = true; // nothing to draw them in
    } else if (wall->coming != nullptr && !wall->coming->texturesMade) {
        UseWindow(wall->windows[wall->first]);
        MakeTexturesInBands(*wall->coming, TextureBandBytes);
    }
}

void ShowComingModel(WallContext *wall) {
    if (wall->coming == nullptr) {
        return;
    }
    Events &events = wall->events;
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const Event &e) { return e.kind == EventKind::Model; }),
                 events.end());
    const bool made = wall->coming->texturesMade;
    if (!(wall->allMade != nullptr ? wall->allMade(made) : made)) {
        return;
    }
    Forget(wall, wall->model);
    wall->model = std::move(wall->coming);
    wall->modelName = wall->comingName;
    FrameModel(wall);
    events.push_back(Plain(EventKind::Model));
}

void DrawTile(WallContext *wall, int n, PassLevels *pass) {
    UseWindow(wall->windows[n]);
    if (SharesTextures(wall->windows[n]) && static_cast<std::size_t>(n) < wall->viewports.size()) {
        const WallContext::Viewport &own = wall->viewports[static_cast<std::size_t>(n)];
        glViewport(0, 0, own.width, own.height);
    }
    if (static_cast<std::size_t>(n) < wall->backgrounds.size() &&
        wall->backgrounds[static_cast<std::size_t>(n)] != wall->state.background) {
        SetBackground(wall->state.background);
        wall->backgrounds[static_cast<std::size_t>(n)] = wall->state.background;
    }
    DrawFrame(wall->state, wall->model.get(), wall->grid, n, wall->magnified.largest, pass);
}

bool WindowFits(WallContext *wall, int tile, int width, int height) {
    if (LargestViewport[0] == 0 || (width <= LargestViewport[0] && height <= LargestViewport[1])) {
        return true;
    }
    Refuse(wall, tile, width, height);
    return false;
}

Monitor PlaceOf(const WallContext &wall, int n) {
    return TilePlace(wall.grid, wall.monitors, n);
}

void OpenWindows(WallContext *wall) {
    // A window closed by the manager becomes the pass's event (Closed),
    // instead of the toolkit's exit() in the middle of a pass.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    static const bool once = std::atexit(AtExit) == 0;
    (void)once;
    wall->viewports.assign(static_cast<std::size_t>(wall->last) + 1, {});
    wall->backgrounds.assign(static_cast<std::size_t>(wall->last) + 1, wall->state.background);
    for (int n = wall->first; n <= wall->last; ++n) {
        const Monitor place = PlaceOf(*wall, n);
        glutInitWindowPosition(place.x, place.y);
        glutInitWindowSize(place.width, place.height);
        wall->viewports[static_cast<std::size_t>(n)] = {place.width, std::max(place.height, 1)};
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
        wall->windows[n] = glutCreateWindow(TileTitle(n).c_str());
        glutSetWindowData(wall);
        // Made once, a model's textures are in every window or in none.
        const bool shared = !wall->shareTextures || ShareTextures(wall->windows[n]);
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
    for (int n = wall->first; n <= wall->last; ++n) {
        UseWindow(wall->windows[n]);
        glutDisplayFunc(Redraw);
        glutReshapeFunc(Resized);
        glutKeyboardFunc(Key);
        glutSpecialFunc(Special);
        glutSpecialUpFunc(SpecialUp);
        glutMouseFunc(Mouse);
        glutMotionFunc(Motion);
        glutCloseFunc(WindowClosed);
        SetFixedState(wall->state.background);
        if (!wall->monitors.empty()) {
            CoverMonitor(wall->windows[n], PlaceOf(*wall, n));
        }
    }
    HeldKeysRepeatWithoutReleases();
}

void OpenWall(WallContext *wall, int *argc, char **argv) {
    const char *display = DisplayName(*argc, argv);
    std::snprintf(LostMessage, sizeof LostMessage, "tilewall: lost the X display %s\n",
                  display != nullptr ? ShownName(display).c_str() : "");
    glutInit(argc, argv);
    WhenDisplayLost(DisplayLost);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    wall->first = 1;
    wall->last = TileCount(wall->grid);
    OpenWindows(wall);
}

WallNow NowOf(const WallContext &wall) {
    WallNow now;
    now.state = wall.state;
    now.pass = wall.passes;
    now.model = wall.modelName;
    now.pictureWidth = PictureWidth(wall.grid);
    now.pictureHeight = PictureHeight(wall.grid);
    const bool lock = wall.swapLock;
    for (std::size_t k = 0; k < wall.healths.size(); ++k) {
        const TileHealth &h = wall.healths[k];
        TileLine line;
        line.tile = static_cast<int>(k) + 1;
        line.host = k < wall.hosts.size() ? wall.hosts[k] : "";
        line.passRate = h.passRate;
        line.lockShare = lock ? h.lockShare : -1;
        if (h.glError != 0) {
            char text[160];
            std::snprintf(text, sizeof text, "OpenGL error 0x%04x (%s) in pass %u", h.glError,
                          reinterpret_cast<const char *>(gluErrorString(h.glError)), h.errorPass);
            line.error = text;
        }
        now.tiles.push_back(line);
    }
    return now;
}

void TakeModel(WallContext *wall) {
    Model model;
    std::string name;
    if (wall->desk != nullptr && wall->desk->TakeModel(&model, &name)) {
        ShowModel(wall, std::move(model), name);
    }
}
