// The wall's setting and start, the models it shows, and what the console
// sees of it.
#include "wall/wall.h"

#include <GL/glu.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "camera/frustum.h"
#include "camera/screen_view.h"
#include "cluster/build.h"
#include "model/import.h"
#include "model/storage.h"
#include "options/options.h"
#include "picture/frame_name.h"
#include "tour/tour.h"
#include "screen/contexts.h"
#include "text/names.h"

void TakeModelOptions(WallSetup *setup, const Options &options) {
    setup->light = options.light;
    setup->pointSize = options.pointSize;
    setup->detail = options.detail;
    setup->up = options.up;
    setup->background = options.background;
    setup->cache = {CacheFolder(options.cache, options.noCache), options.cacheSize, BuildIdentity()};
}

bool ReadRoomText(const char *file, std::string *text, std::string *error) {
    return ReadOptionFile("--room", file, text, error);
}

bool ReadOptionFile(const char *option, const char *file, std::string *text, std::string *error,
                    bool missingIsEmpty) {
    const std::size_t most = std::size_t(16) << 20;
    std::FILE *in = std::fopen(file, "rb");
    struct stat about {};
    // errno is looked at before another call can change it. Only a missing file counts as empty;
    // one that may not be opened is still an error.
    if (in == nullptr && errno == ENOENT && missingIsEmpty) {
        text->clear();
        return true;
    }
    // The null test comes first, since fileno needs an open stream. fstat is there because a
    // folder can be opened for reading too, and is refused here as not a regular file.
    if (in == nullptr || fstat(fileno(in), &about) != 0 || !S_ISREG(about.st_mode)) {
        *error = std::string(option) + " " + ShownName(file) + ": " +
                 (in == nullptr ? std::strerror(errno) : "not a file");
        if (in != nullptr) {
            std::fclose(in);
        }
        return false;
    }
    text->clear();
    char block[65536];
    std::size_t got = 0;
    // Reading stops once the text is past the limit, so a huge file costs at most 16 MiB and one
    // block of memory. A file of exactly 16 MiB passes; one byte more is refused below.
    while ((got = std::fread(block, 1, sizeof block, in)) > 0 && text->size() <= most) {
        text->append(block, got);
    }
    // Asked before fclose, after which the stream may not be used. fread returns 0 both at the end
    // and on an error, and ferror tells them apart.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed || text->size() > most) {
        *error = std::string(option) + " " + ShownName(file) + ": " +
                 (failed ? "cannot be read" : "larger than 16 MiB");
        return false;
    }
    return true;
}

bool TakeRoom(WallSetup *setup, const Options &options, const std::string &text, std::string *error, bool say) {
    auto room = std::make_shared<Room>();
    std::string wrong;
    if (!ReadRoom(text, room.get(), &wrong)) {
        *error = std::string("--room ") + ShownName(options.room) + ": " + wrong;
        return false;
    }
    // A screen whose corners are given the other way round faces away:
    // accepted (a tracked head may go behind it), but said.
    for (std::size_t k = 0; say && k < room->screens.size(); ++k) {
        const RoomScreen &screen = room->screens[k];
        if (!ViewOfScreen(screen.bottomLeft.data(), screen.bottomRight.data(), screen.topLeft.data(),
                          room->observer.data(), room->zNear, room->zFar)
                 .seen) {
            std::fprintf(stderr,
                         "%s: warning: --room %s: screens[%zu] faces away from the observer, who sees only "
                         "the background on it (are its bottom_right and top_left the other way round?)\n",
                         program_invocation_short_name, ShownName(options.room).c_str(), k);
        }
    }
    // The grid is computed before the move, which leaves room null. The setup is not touched until
    // the text has been read without error, so a wrong room changes nothing in it.
    setup->grid = RoomGrid(*room);
    setup->room = std::move(room);
    setup->stereo = options.stereo;
    setup->eyeSeparation = options.eyeSeparation;
    return true;
}

bool TakeMovie(WallContext *wall, const Options &options, std::string *error) {
    WallSetup *setup = &wall->setup;
    std::shared_ptr<const Tour> &tour = wall->pass.setting.tour;
    // tour is a reference to the setting's own pointer, so TakeViewsAndTour must have run before;
    // without a tour this returns true and sets up no movie.
    if (options.movie == nullptr || tour == nullptr) {
        return true;
    }
    const long long frames = MovieFrames(TourLengthMs(*tour, true), options.fps);
    if (frames <= 0) {
        *error = "--movie " + ShownName(options.movie) + ": the tour takes no time: no frame to record";
        return false;
    }
    bool sequence = false;
    ReadFramePattern(options.movie, &sequence, error);
    const int width = PictureWidth(setup->grid), height = PictureHeight(setup->grid);
    // The limit holds for each side by itself, and a side of exactly LargestMovieSide passes. For
    // a pattern of frame names the size is not tested.
    if (!sequence && (width > LargestMovieSide || height > LargestMovieSide)) {
        *error = "--movie " + ShownName(options.movie) + ": the wall's picture is " + std::to_string(width) +
                 "x" + std::to_string(height) + " pixels, and H.264 takes at most " +
                 std::to_string(LargestMovieSide) + " on a side; give a name with %d (such as frame-%05d.png) " +
                 "for a PNG a frame";
        return false;
    }
    if (tour->loop) {
        // The setting's tour is const and shared, so a copy is changed and put in its place;
        // whoever else holds the old one sees no change.
        auto once = std::make_shared<Tour>(*tour);
        once->loop = false;
        tour = std::move(once);
    }
    setup->movieFile = options.movie;
    setup->movieFps = options.fps;
    setup->movieQuality = options.movieQuality;
    setup->movieFrames = frames;
    setup->fixedClock = true;
    return true;
}

bool OpenTracker(WallSetup *setup, const Options &options, std::string *error, int *status) {
    // The other processes succeed without opening anything: their tracker stays null.
    if (options.track == nullptr || !SpeaksForWall(*setup)) {
        return true;
    }
    std::string wrong, warning;
    bool refused = false;
    std::unique_ptr<HeadSource> source = HeadSource::Open(options.track, &wrong, &warning, &refused);
    if (source == nullptr) {
        *error = "--track: " + wrong;
        *status = refused ? 2 : 1;
        return false;
    }
    if (!warning.empty()) {
        std::fprintf(stderr, "%s: warning: %s\n", setup->program, warning.c_str());
    }
    // A port left to the system (PORT 0): where the poses are to go.
    std::string asked = options.track;
    // A slash at the end would hide the port: "HOST:0/" becomes "HOST:0", whose text after the
    // last colon is "0".
    if (!asked.empty() && asked.back() == '/') {
        asked.pop_back();
    }
    const std::size_t colon = asked.rfind(':');
    // The npos test must come before the substr: npos + 1 wraps round to 0, and the whole text
    // would be compared with "0".
    if (!source->listening().empty() && colon != std::string::npos && asked.substr(colon + 1) == "0") {
        std::fprintf(stderr, "%s: the tracker listens on %s\n", setup->program, source->listening().c_str());
    }
    setup->tracker = std::move(source);
    return true;
}

bool NamesMonitors(const WallSetup &setup) {
    if (setup.room == nullptr) {
        return false;
    }
    for (const RoomScreen &screen : setup.room->screens) {
        // Monitors count from 1; a screen with 0 names none.
        if (screen.monitor > 0) {
            return true;
        }
    }
    return false;
}

bool PlaceOnMonitors(WallSetup *setup, const std::vector<Monitor> &listed, std::string *error) {
    // The room is used without a null test: call this for a setup that has one, as when
    // NamesMonitors is true.
    const std::vector<RoomScreen> &screens = setup->room->screens;
    std::vector<Monitor> places;
    setup->covers.assign(screens.size(), false);
    for (int n = 1; n <= static_cast<int>(screens.size()); ++n) {
        const RoomScreen &screen = screens[static_cast<std::size_t>(n - 1)];
        // Three choices, the later winning: the start-up place, the screen's own x and y (the size
        // stays the start-up one), and the listed monitor, which replaces position and size
        // together.
        Monitor place = TilePlace(setup->grid, {}, n);
        if (screen.placed) {
            place.x = screen.x;
            place.y = screen.y;
        }
        // Only the tiles of this process are matched with the list. Another process's tile keeps
        // its place here, and its monitor number is not checked against this list.
        const bool mine = n >= setup->first && n <= setup->last;
        if (screen.monitor > 0 && mine) {
            if (screen.monitor > static_cast<int>(listed.size())) {
                *error = "--room " + std::string("screens[") + std::to_string(n - 1) + "].monitor: " +
                         std::to_string(screen.monitor) + ", but the X screen has " +
                         std::to_string(listed.size()) + " monitors that contain no other";
                return false;
            }
            // Monitor 2 is listed[1]; the test above has made sure that the index is within the
            // list.
            place = listed[static_cast<std::size_t>(screen.monitor - 1)];
            setup->covers[static_cast<std::size_t>(n - 1)] = true;
        }
        places.push_back(place);
    }
    // Set once every tile has a place, so a refused number leaves the old monitors; covers has
    // been rewritten by then.
    setup->monitors = places;
    return true;
}

bool CoversMonitor(const WallSetup &setup, int n) {
    if (setup.monitors.empty()) {
        return false;
    }
    // An empty covers beside a list of monitors means that every tile covers one. Otherwise tile
    // n's answer stands at n - 1: with {false, true}, tile 2 covers its monitor and tile 1 does
    // not.
    return setup.covers.empty() || setup.covers[static_cast<std::size_t>(n - 1)];
}

void ReadTestSettings(WallSetup *setup) {
    if (const char *hold = std::getenv("TILEWALL_TEST_HOLD")) {
        // atol gives 0 for text that is no number, which is a hold after 0 steps, not the -1 that
        // means none.
        setup->holdAfter = std::atol(hold);
        setup->fixedClock = true;
    }
    if (const char *rows = std::getenv("TILEWALL_TEST_BAND_ROWS")) {
        // At least one row, since a band of none would never get through the picture: "0" and text
        // that is no number both become 1.
        setup->bandRows = std::max(1, std::atoi(rows));
    }
}

namespace {

// The setting of the model, in the wall's light and point size, framed at
// the start's angle.
// The state the wall starts in, before a model frames it: in a room the
// head at the room's observer, and the eyes as asked.
ViewState StartState(const WallSetup &setup) {
    // Outside a room the head and the eyes keep ViewState's own defaults.
    ViewState start;
    start.background = setup.background;
    if (setup.room != nullptr) {
        std::copy(setup.room->observer.begin(), setup.room->observer.end(), start.head);
        start.stereo = setup.stereo;
        start.eyeSeparation = setup.eyeSeparation;
    }
    return start;
}

void FrameModel(const WallSetup &setup, Model *model, Setting *setting) {
    model->light = setup.light;
    model->pointSize = setup.pointSize;
    // The wall's shape from the pass that shows the model on, in every
    // process of the wall at once (each takes the model at the same pass).
    setting->grid = setup.grid;
    if (setup.grid.modelAspect) {
        setting->grid.aspect = true;
    }
    setting->turntable = true;
    setting->start = StartState(setup);
    if (setup.room != nullptr) {
        // Where the room places it, its box's diagonal as long as the room says.
        double diagonal = 0;
        if (!model->chunks.empty()) {
            // Starts from the first chunk's box and not from a box at zero, which would draw the
            // origin into the bounds of a model that lies away from it.
            Box box = model->chunks[0].box;
            for (const Chunk &chunk : model->chunks) {
                Grow(&box, chunk.box);
            }
            for (int k = 0; k < 3; ++k) {
                const double side = static_cast<double>(box.high[k]) - box.low[k];
                diagonal += side * side;
            }
            // A box of 3 x 4 x 12 gives the root of 9 + 16 + 144 = 169, so 13; for a modelSize of
            // 2.6 the model is then scaled by 0.2.
            diagonal = std::sqrt(diagonal);
        }
        // A model without chunks, or with its box shrunk to a point, has a diagonal of 0 and keeps
        // its size: there is nothing to divide by.
        if (diagonal > 0) {
            ScaleModel(model, setup.room->modelSize / diagonal);
        }
        setting->radius = model->radius;
        const RoomPoint &c = setup.room->modelCentre;
        // RoomOrigin shifts the centre along z alone. The return leaves the start's distance as
        // StartState made it, as nothing is moved back to fit the frustum in a room.
        setting->centre = {c[0], c[1], c[2] + RoomOrigin};
        return;
    }
    // Framed at the start's angle; a model too small to fill the frustum
    // beyond the near plane is made larger, so that it fills it whole.
    const double least = LeastFramedRadius(setting->start.ViewAngle, setting->grid);
    // With a least radius of 2, a model of radius 0.5 is scaled by 4. A radius of 0 is left alone,
    // as it would be divided by.
    if (model->radius > 0 && model->radius < least) {
        ScaleModel(model, least / model->radius);
    }
    // Read after the scaling, so that the distance fits the model as it will be drawn.
    setting->radius = model->radius;
    setting->start.distance = FramingDistance(setting->radius, setting->start.ViewAngle, setting->grid);
}

} // namespace

void StartView(const WallSetup &setup, Model *model, PassState *pass, float spin) {
    Setting &setting = pass->setting;
    setting.grid = setup.grid;
    setting.turntable = false;
    setting.spin = spin;
    setting.room = setup.room;
    // The cubes' values first; FrameModel then overrides those that a model changes. On a flat
    // wall it leaves centre, spin and room alone, so a model shown later by ShowModel relies on
    // what is set here.
    setting.centre = {0.0, 0.0, -5.0};
    setting.start = StartState(setup);
    if (model != nullptr) {
        FrameModel(setup, model, &setting);
    }
    // The start is made anew here, so views and tour must be taken after this: TakeViewsAndTour
    // adds them to this start and copies it into the state again.
    pass->state = setting.start;
}

std::unique_ptr<Model> ModelOf(const WallSetup &setup, Mesh mesh, const std::string &name) {
    auto model = std::make_unique<Model>(MakeModel(std::move(mesh)));
    model->up = setup.up;
    if (setup.detail <= 0) {
        return model;
    }
    // The reading's progress line goes on: the levels are the rest of the load.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    const std::string shown = ShownName(name);
    int said = -1;
    const bool made = MakeModelLevels(model.get(), setup.detail, [&](double done) {
        // The levels fill what the reading left of the 100: were its share 80, a done of 0.5 would
        // show 80 + 10 = 90. The clamp keeps the figure from passing 100.
        const int now = ReadingShareBeforeLevels +
                        static_cast<int>(std::clamp(done, 0.0, 1.0) * (100 - ReadingShareBeforeLevels));
        // Printed only when the whole number rises, so frequent calls cost little and the figure
        // does not run backwards. said starts at -1 so that even 0 would be shown.
        if (terminal && now > said) {
            said = now;
            std::fprintf(stderr, "\rpreparing %s: %3d%%\033[K", shown.c_str(), now);
        }
    });
    if (terminal) {
        // Shows 100% if the last report fell short of it, then wipes the line, so that the next
        // message starts on an empty one.
        std::fprintf(stderr, "%s\r\033[K", said < 100 ? ("\rpreparing " + shown + ": 100%").c_str() : "");
    }
    if (!made) {
        std::fprintf(stderr, "%s: warning: %s: no levels of detail (too large for them): drawn in full\n",
                     setup.program, shown.c_str());
    }
    return model;
}

namespace {

void Forget(const WallSetup &setup, std::unique_ptr<Model> &model) {
    // A texture can be deleted only with a context current that holds it. A model without texture
    // names needs no window for this, and a null one passes straight through; the pointer is null
    // afterwards in each case.
    if (model != nullptr && !model->textureNames.empty()) {
        // In the context that made them (every window's of the share group).
        UseWindow(setup.windows[setup.first]);
        ForgetTextures(*model);
    }
    model.reset();
}

} // namespace

void ShowModel(WallContext *wall, Model model, const std::string &name) {
    WallModels &models = wall->models;
    // One that was still coming is not wanted any more, nor the room its
    // textures were being given.
    if (models.coming != nullptr) {
        ForgetLevelRoom();
    }
    Forget(wall->setup, models.coming);
    // With textures the model waits, and the old one, its name and the setting stay as they are
    // until ShowComingModel. Without them it is shown at once, and no Model event is added here.
    if (!model.mesh.textures.empty()) {
        models.coming = std::make_unique<Model>(std::move(model));
        models.comingName = name;
        return;
    }
    Forget(wall->setup, models.shown);
    models.shown = std::make_unique<Model>(std::move(model));
    models.shownName = name;
    FrameModel(wall->setup, models.shown.get(), &wall->pass.setting);
}

void MakeComingTextures(WallContext *wall) {
    Model *coming = wall->models.coming.get();
    if (coming != nullptr && wall->drawn.closed) {
        // Counted as made, so that the other processes, which wait until all have made theirs, are
        // not held up by a closed window.
        coming->texturesMade = true; // nothing to draw them in
    } else if (coming != nullptr && !coming->texturesMade) {
        UseWindow(wall->setup.windows[wall->setup.first]);
        // One band a call, so that a pass is not held up for long: 10 MiB of textures need at
        // least three passes.
        MakeTexturesInBands(*coming, TextureBandBytes);
    }
}

void ShowComingModel(WallContext *wall, bool made) {
    WallModels &models = wall->models;
    // With nothing coming the events are left alone, so the Model event of a model that ShowModel
    // showed at once still reaches the step.
    if (models.coming == nullptr) {
        return;
    }
    Events &events = wall->pass.events;
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const Event &e) { return e.kind == EventKind::Model; }),
                 events.end());
    if (!made) {
        return;
    }
    // The old model's textures are given back before the move, which would destroy the model
    // without deleting them.
    Forget(wall->setup, models.shown);
    models.shown = std::move(models.coming);
    models.shownName = models.comingName;
    // The setting must be the new model's before the step meets the event. As the Model events
    // were removed above, the step finds exactly one, after the pass's other events.
    FrameModel(wall->setup, models.shown.get(), &wall->pass.setting);
    events.push_back(Plain(EventKind::Model));
}

WallNow NowOf(const WallContext &wall) {
    WallNow now;
    now.state = wall.pass.state;
    std::copy(std::begin(wall.views.names), std::end(wall.views.names), now.names);
    now.tour = wall.pass.setting.tour != nullptr;
    now.pass = wall.pass.number;
    now.model = wall.models.shownName;
    now.pictureWidth = PictureWidth(wall.setup.grid);
    now.pictureHeight = PictureHeight(wall.setup.grid);
    now.room = wall.setup.room != nullptr;
    now.trackerDropped = wall.setup.tracker != nullptr ? wall.setup.tracker->dropped() : 0;
    const bool lock = wall.setup.swapLock;
    const std::vector<TileHealth> &healths = wall.measures.healths;
    for (std::size_t k = 0; k < healths.size(); ++k) {
        const TileHealth &h = healths[k];
        TileLine line;
        line.tile = static_cast<int>(k) + 1;
        line.host = k < wall.setup.hosts.size() ? wall.setup.hosts[k] : "";
        line.passRate = h.passRate;
        // -1 marks a wall whose tiles do not wait for each other, where a share of 0 would read as
        // a measured one.
        line.lockShare = lock ? h.lockShare : -1;
        if (h.glError != 0) {
            char text[160];
            // Error 0x0502 in pass 120 reads "OpenGL error 0x0502 (invalid operation) in pass
            // 120"; snprintf cuts a longer text to fit the 160 bytes.
            std::snprintf(text, sizeof text, "OpenGL error 0x%04x (%s) in pass %u", h.glError,
                          reinterpret_cast<const char *>(gluErrorString(h.glError)), h.errorPass);
            line.error = text;
        }
        now.tiles.push_back(line);
    }
    return now;
}
