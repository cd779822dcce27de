// The wall of one process: its arrangement, the windows it shows, the model,
// and the state that every tile of a pass draws, in one value handed to what
// needs it. The single process shows every tile; a process of the cluster
// shows one. The toolkit's callbacks find it through their window's data.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/desk.h"
#include "controls/pointer.h"
#include "model/draw.h"
#include "pass/step.h"
#include "screen/monitors.h"
#include "tiles/tiles.h"
#include "view/setting.h"
#include "view/view_state.h"
#include "wall/health.h"

struct Options;

struct WallContext {
    Grid grid;
    std::vector<Monitor> monitors; // the ones the tiles cover, in tile order; none: start-up places
    TileWindows windows;
    int first = 1, last = 6;      // the tiles this process shows
    std::unique_ptr<Model> model; // shown in place of the cubes, if set
    Light light = Light::Head;    // a model's light (--light)
    int pointSize = 1;            // a point cloud's points (--point-size)
    double detail = 1;            // a model's error on the picture, in pixels (--detail); 0: no levels
    // The axis of --model's model that points up (--up); the start's
    // background (--background), and the clear colour that each tile's
    // context has, by tile: a frame sets it only when the state's differs.
    Up up = Up::Y;
    std::uint32_t background = WhiteBackground;
    std::vector<std::uint32_t> backgrounds;
    // The windows draw in one share group of contexts (screen/contexts.h),
    // so that a model's textures are made once for all of them (the single
    // process, when a model may be shown); each frame then sets its
    // window's viewport, as last resized.
    bool shareTextures = false;
    struct Viewport {
        int width = 0, height = 0;
    };
    std::vector<Viewport> viewports; // by tile
    // How much every tile's window magnifies its tile, from the passes'
    // Window events: the same in every process, whose windows they are or not.
    Magnified magnified;
    Setting setting;                 // what the step knows of the wall (StartView)
    ViewState state;
    Events pending;        // read from this process's windows and not yet in a pass
    Pointer pointer;       // the drag in this process's windows
    long moves = 0;        // pointer motions its windows got, for whoever measures
    Events events;         // the pass's, every tile's, in tile order
    long passes = 0;       // passes completed
    bool closed = false;   // this process's window was closed: nothing more to draw
    std::string modelName; // the shown model's file name; "": the cubes
    // A model read while the wall runs whose textures are being made, a band
    // of TextureBandBytes each pass, before the pass draws (the old model
    // meanwhile); shown from the pass after they are all made.
    std::unique_ptr<Model> coming;
    std::string comingName;
    // Whether every process has made the coming model's textures, from this
    // one's word (the cluster's: all of them say); null: this one's word.
    bool (*allMade)(bool made) = nullptr;
    // The cluster's: the next band of the coming model's pixels, from tile 1's
    // process to every other, before each pass makes its share of them.
    void (*feedComing)(WallContext *wall) = nullptr;
    // The picture of a pass (F12, --snapshot, the console's): saved by tile
    // 1's process between the exchange and the swap; null: none is saved.
    void (*savePicture)(WallContext *wall, PictureFor to) = nullptr;
    // The console's, in tile 1's process (null: no console, or another
    // process); the live picture of a pass, taken where the picture is; the
    // model that tile 1's process read, taken by every process before the
    // step of the pass whose events say so.
    Desk *desk = nullptr;
    void (*takeLive)(WallContext *wall) = nullptr;
    void (*takeModel)(WallContext *wall) = nullptr;
    TileHealth health; // this process's
    HealthMeter meter;
    std::vector<TileHealth> healths;    // every tile's, in tile 1's process
    bool swapLock = false;              // whether the tiles wait for each other (the cluster)
    std::vector<std::string> hosts;     // every tile's host, in tile order
    const char *snapshotFile = nullptr; // --snapshot FILE: saved in pass snapshotPass, then the wall ends
    long snapshotPass = 0;
    int bandRows = 64; // the rows of the picture read and written at a time (TILEWALL_TEST_BAND_ROWS)
    int status = 0;    // the exit status the wall ends with
    bool pictureKeyHeld = false; // F12 is down: its auto-repeat is no new picture
    double clockStart = -1;      // the steady clock's seconds at the first pass
    // Pass n at n / 60 s, whatever the clock says: a picture of pass n is the
    // same on every run.
    bool fixedClock = false;
    // For the tests alone (TILEWALL_TEST_HOLD, read by ReadTestSettings): the
    // number of animation steps after which the animation holds, or -1.
    long holdAfter = -1;
    std::uint64_t lastDigest = 0; // the state drawn in the last pass, and whether it has been said still
    bool saidStill = false;
};

// What the command line asks of a model and the wall's look: its light,
// points, detail and up, and the background.
void TakeModelOptions(WallContext *wall, const Options &options);
// The setting and the start state, once the grid and the model are known:
// the cubes where they always stand; a model framed (moved along the view
// axis until its bounding sphere just fits the wall's frustum, and made
// larger first if it fits only nearer than the near plane allows) on a
// turntable of spin degrees per second.
void StartView(WallContext *wall, float spin);
// The model to show of the mesh: cut into chunks, with levels of detail
// unless the wall's detail is 0, their making's progress on a terminal (the
// rest of the reading's line, from ReadingShareBeforeLevels; name: the file's,
// as ReadModel was given it); if they cannot be made, the program says so and
// the model is drawn in full.
std::unique_ptr<Model> ModelOf(const WallContext &wall, Mesh mesh, const std::string &name,
                               const char *program);
// The same for a model read while the wall runs (the console's), made to
// be shown (ModelOf, or the desk's): the setting becomes the model's; the
// state is framed by the step of the pass whose events say so. A model with
// textures waits as the coming one until they are made.
void ShowModel(WallContext *wall, Model model, const std::string &name);
// The pass's share of the coming model's textures, made in this process's
// first window; the coming model, once they are all made, shown in place of
// the old one, with a Model event for the step that frames it. Until then
// the pass's Model events are dropped: the old model is still the one shown.
const std::size_t TextureBandBytes = std::size_t(4) << 20;
void MakeComingTextures(WallContext *wall);
void ShowComingModel(WallContext *wall);
// What the console shows of the wall: its state, model, picture and tiles.
WallNow NowOf(const WallContext &wall);
// The single process's: the model that the console's desk has read, shown.
void TakeModel(WallContext *wall);

// Reads the environment variables that only the tests set:
// TILEWALL_TEST_HOLD=N holds the animation after N steps (an event of the
// pass after which the wall has stepped N times, sent by tile 1's process),
// so that every later pass draws one known state; it fixes the clock too.
// TILEWALL_TEST_BAND_ROWS=N: pictures are read and written N rows at a time.
void ReadTestSettings(WallContext *wall);

// Where tile n's window opens and goes back to.
Monitor PlaceOf(const WallContext &wall, int n);

// Whether a window of tile's of that size is within the largest viewport the
// renderer draws (GL_MAX_VIEWPORT_DIMS, known once a window has a context);
// if not, it is said, and the wall ends with status 1 after the pass, this
// process drawing nothing more (a window resized so: Up, or --fullscreen).
bool WindowFits(WallContext *wall, int tile, int width, int height);

// Draws tile n's frame of the wall's state in its window; in a pass, with
// the levels that its frames share (ChooseForPass).
void DrawTile(WallContext *wall, int n, PassLevels *pass = nullptr);

// Opens the windows of tiles wall->first to wall->last at their places, in
// tile order, all of them before any callback is registered (a window
// beyond the largest viewport refused: WindowFits; a renderer that crashes
// making a context said, with status 1); then each window's callbacks and
// fixed rendering state, and, with monitors, covers its monitor. A window closed by the window manager is the
// pass's Closed event, which ends the wall. The toolkit must be initialised.
void OpenWindows(WallContext *wall);
// The single process: the toolkit from the command line, then every window.
// A lost X display then ends the process at once with status 1, its
// importer killed, "tilewall: lost the X display D" said.
void OpenWall(WallContext *wall, int *argc, char **argv);
