// The wall of one process, in parts: what is fixed at start, the pass's
// state, the input waiting for the next pass, the models, the windows' own
// state and the measures; each function takes the parts it needs. The single
// process shows every tile; a process of the cluster shows one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "carrier/carrier.h"
#include "carrier/health.h"
#include "console/desk.h"
#include "controls/pointer.h"
#include "model/draw.h"
#include "model/model_cache.h"
#include "pass/step.h"
#include "screen/monitors.h"
#include "tiles/tiles.h"
#include "track/head_source.h"
#include "view/setting.h"
#include "view/view_state.h"

struct Options;
struct Recording;

// What is fixed at start: the arrangement and this process's part of it (the
// tiles it shows, its windows), what the command line asked of the look, and
// the knobs that only the tests turn.
struct WallSetup {
    const char *program = "tilewall"; // the program's name, for its messages
    // The wall as started; the pass's setting holds the one drawn, which a
    // model gives its true shape (Grid::modelAspect).
    Grid grid;
    std::vector<Monitor> monitors; // the ones the tiles cover, in tile order; none: start-up places
    // In a room whose screens name monitors: each tile's place (its monitor,
    // or its start-up place), and whether it covers it.
    std::vector<bool> covers;
    // The room whose screens the tiles are (--room), with grid its screens'
    // row (RoomGrid); null: the flat wall. How the eyes share its screens.
    std::shared_ptr<const Room> room;
    Stereo stereo = Stereo::Off;
    double eyeSeparation = 0.064;
    // In tile 1's process, the head's tracker (--track), read each pass.
    std::shared_ptr<HeadSource> tracker;
    TileWindows windows;
    int first = 1, last = 6; // the tiles this process shows; tile 1's process speaks for the wall
    // The windows draw in one share group of contexts (screen/contexts.h),
    // so that a model's textures are made once for all of them (the single
    // process, when a model may be shown).
    bool shareTextures = false;
    bool swapLock = false;          // whether the tiles wait for each other (the cluster)
    std::vector<std::string> hosts; // every tile's host, in tile order
    Light light = Light::Head;      // a model's light (--light)
    int pointSize = 1;              // a point cloud's points (--point-size)
    double detail = 1;              // a model's error on the picture, in pixels (--detail); 0: no levels
    Up up = Up::Y;                  // the axis of --model's model that points up (--up)
    CacheUse cache;                 // where tile 1's process keeps prepared models (--cache, --no-cache)
    std::uint32_t background = WhiteBackground; // the start's (--background)
    const char *snapshotFile = nullptr;         // --snapshot FILE: saved in pass snapshotPass, then the wall ends
    long snapshotPass = 0;
    // Pass n at n / 60 s, whatever the clock says: a picture of pass n is the
    // same on every run.
    bool fixedClock = false;
    // --movie FILE: the tour played once and recorded, a frame a pass, pass n
    // at n / movieFps s (the fixed clock); movieFrames of them, then the wall
    // ends. Null: no movie.
    const char *movieFile = nullptr;
    int movieFps = 0;
    int movieQuality = 18;
    long long movieFrames = 0;
    // For the tests alone (ReadTestSettings): the rows of the picture read
    // and written at a time; the number of animation steps after which the
    // animation holds, or -1.
    int bandRows = 64;
    long holdAfter = -1;
};

inline bool SpeaksForWall(const WallSetup &setup) {
    return setup.first == 1;
}

// The pass's state: what every tile of a pass draws, and the one value that
// a pass steps.
struct PassState {
    ViewState state;
    Setting setting; // what the step knows of the wall (StartView)
    // How much every tile's window magnifies its tile, from the passes'
    // Window events: the same in every process, whose windows they are or not.
    Magnified magnified;
    Events events; // the pass's, every tile's, in tile order
    long number = 0; // passes completed
};

// What waits for the next pass: read from this process's windows.
struct WaitingInput {
    Events pending;
    Pointer pointer;             // the drag in this process's windows
    long moves = 0;              // pointer motions its windows got, for whoever measures
    bool pictureKeyHeld = false; // F12 is down: its auto-repeat is no new picture
};

// The model shown in place of the cubes, if any, and the one read while the
// wall runs whose textures are being made, a band of TextureBandBytes each
// pass, before the pass draws (the old model meanwhile); shown from the pass
// after they are all made. Names: the files'; "": the cubes.
struct WallModels {
    std::unique_ptr<Model> shown, coming;
    std::string shownName, comingName;
    // The shown model's levels that the pass's frames share (ChooseForPass),
    // their room kept from pass to pass.
    PassLevels chosen;
};

// What this process's windows were last given: each frame sets its window's
// viewport, as last resized, and its clear colour only when the state's
// differs from the one its context has (by tile).
struct WindowsDrawn {
    struct Viewport {
        int width = 0, height = 0;
    };
    std::vector<Viewport> viewports;
    std::vector<std::uint32_t> backgrounds;
    bool closed = false; // this process's window was closed: nothing more to draw
};

// The measures of this process, and every tile's health (in tile 1's process).
struct WallMeasures {
    TileHealth health;
    HealthMeter meter;
    std::vector<TileHealth> healths;
    double clockStart = -1; // the steady clock's seconds at the first pass
    // The state drawn in the last pass, and whether it has been said still
    // (the test hold).
    std::uint64_t lastDigest = 0;
    bool saidStill = false;
};

// In tile 1's process: the kept views' file (--views; "": none) and the
// views' names, slot n's at n - 1; the names the console gave the slots that
// its requests waiting in the pass keep.
struct ViewBook {
    std::string file;
    std::string names[ViewSlots];
    std::string coming[ViewSlots];
    bool named[ViewSlots] = {};
    bool warned = false; // the file could not be written, and it was said
};

// The wall of one process, in its parts, handed to what needs them; the
// toolkit's callbacks find it through their window's data.
struct WallContext {
    WallSetup setup;
    PassState pass;
    WaitingInput input;
    WallModels models;
    WindowsDrawn drawn;
    WallMeasures measures;
    PassReports reports; // the last exchange's, whose room the next one takes again
    ViewBook views;
    // The movie being recorded (wall/recording.h), from its first frame on.
    std::shared_ptr<Recording> recording;
    // The console's, in tile 1's process (null: no console, or another process).
    Desk *desk = nullptr;
    int status = 0; // the exit status the wall ends with
};

// What the command line asks of a model and the wall's look: its light,
// points, detail and up, and the background.
void TakeModelOptions(WallSetup *setup, const Options &options);
// The text of --room's file: a regular file of at most 16 MiB. False, and
// why, if it cannot be read.
bool ReadRoomText(const char *file, std::string *text, std::string *error);
// The same for the file of another option (--views, --tour): errors begin
// "OPTION FILE: ". A file that does not exist is "" if missingIsEmpty.
bool ReadOptionFile(const char *option, const char *file, std::string *text, std::string *error,
                    bool missingIsEmpty = false);
// The room of that text for the setup (--room, --stereo, --eye-separation):
// its screens the tiles, the grid their row. False, and why, for a wrong file.
// With say, a screen that faces away from the observer is warned of.
bool TakeRoom(WallSetup *setup, const Options &options, const std::string &text, std::string *error,
              bool say = true);

// In a room whose screens name monitors ("monitor": k), the tiles from
// first to last on the k-th of the listed ones (ListedMonitors), the others
// at their places. False, and why, for a k beyond the list.
bool PlaceOnMonitors(WallSetup *setup, const std::vector<Monitor> &listed, std::string *error);
// Whether a room's screen names a monitor.
bool NamesMonitors(const WallSetup &setup);
// Whether tile n's window covers a monitor (--monitors, or its screen's).
bool CoversMonitor(const WallSetup &setup, int n);

// What --movie asks of the wall, once the tour is taken (TakeViewsAndTour):
// its file, frames a second and quality, the fixed clock, and the tour
// played once, without its loop. False, and why (status 2), for a tour of
// no time, or a picture larger than H.264 takes (LargestMovieSide) unless
// the frames are PNGs.
bool TakeMovie(WallContext *wall, const Options &options, std::string *error);

// In tile 1's process: the tracker that --track names, opened. False, and
// why, if it cannot be; *status the exit status then (2: a wrong source).
bool OpenTracker(WallSetup *setup, const Options &options, std::string *error, int *status);

// Reads the environment variables that only the tests set:
// TILEWALL_TEST_HOLD=N holds the animation after N steps (an event of the
// pass after which the wall has stepped N times, sent by tile 1's process),
// so that every later pass draws one known state; it fixes the clock too.
// TILEWALL_TEST_BAND_ROWS=N: pictures are read and written N rows at a time.
void ReadTestSettings(WallSetup *setup);

// The setting and the start state, once the grid and the model are known:
// the cubes where they always stand; a model framed (moved along the view
// axis until its bounding sphere just fits the wall's frustum, and made
// larger first if it fits only nearer than the near plane allows) on a
// turntable of spin degrees per second.
void StartView(const WallSetup &setup, Model *model, PassState *pass, float spin);
// The model to show of the mesh: cut into chunks, with levels of detail
// unless the wall's detail is 0, their making's progress on a terminal (the
// rest of the reading's line, from ReadingShareBeforeLevels; name: the file's,
// as ReadModel was given it); if they cannot be made, the program says so and
// the model is drawn in full.
std::unique_ptr<Model> ModelOf(const WallSetup &setup, Mesh mesh, const std::string &name);
// The same for a model read while the wall runs (the console's), made to
// be shown (ModelOf, or the desk's): the setting becomes the model's; the
// state is framed by the step of the pass whose events say so. A model with
// textures waits as the coming one until they are made.
void ShowModel(WallContext *wall, Model model, const std::string &name);
// The pass's share of the coming model's textures, made in this process's
// first window; the coming model, once every process has made them (made:
// the pass's reports say so), shown in place of the old one, with a Model
// event for the step that frames it. Until then the pass's Model events are
// dropped: the old model is still the one shown.
const std::size_t TextureBandBytes = std::size_t(4) << 20;
void MakeComingTextures(WallContext *wall);
void ShowComingModel(WallContext *wall, bool made);
// What the console shows of the wall: its state, model, picture and tiles.
WallNow NowOf(const WallContext &wall);
