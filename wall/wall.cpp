// The wall's setting and start, the models it shows, and what the console
// sees of it.
#include "wall/wall.h"

#include <GL/glu.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "camera/frustum.h"
#include "model/import.h"
#include "model/storage.h"
#include "options/options.h"
#include "screen/contexts.h"
#include "text/names.h"

void TakeModelOptions(WallSetup *setup, const Options &options) {
    setup->light = options.light;
    setup->pointSize = options.pointSize;
    setup->detail = options.detail;
    setup->up = options.up;
    setup->background = options.background;
}

void ReadTestSettings(WallSetup *setup) {
    if (const char *hold = std::getenv("TILEWALL_TEST_HOLD")) {
        setup->holdAfter = std::atol(hold);
        setup->fixedClock = true;
    }
    if (const char *rows = std::getenv("TILEWALL_TEST_BAND_ROWS")) {
        setup->bandRows = std::max(1, std::atoi(rows));
    }
}

namespace {

// The setting of the model, in the wall's light and point size, framed at
// the start's angle.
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
    setting->start = ViewState{};
    setting->start.background = setup.background;
    // Framed at the start's angle; a model too small to fill the frustum
    // beyond the near plane is made larger, so that it fills it whole.
    const double least = LeastFramedRadius(setting->start.ViewAngle, setting->grid);
    if (model->radius > 0 && model->radius < least) {
        ScaleModel(model, least / model->radius);
    }
    setting->radius = model->radius;
    setting->start.distance = FramingDistance(setting->radius, setting->start.ViewAngle, setting->grid);
}

} // namespace

void StartView(const WallSetup &setup, Model *model, PassState *pass, float spin) {
    Setting &setting = pass->setting;
    setting.grid = setup.grid;
    setting.turntable = false;
    setting.spin = spin;
    setting.start = ViewState{};
    setting.start.background = setup.background;
    if (model != nullptr) {
        FrameModel(setup, model, &setting);
    }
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
                     setup.program, shown.c_str());
    }
    return model;
}

namespace {

void Forget(const WallSetup &setup, std::unique_ptr<Model> &model) {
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
        coming->texturesMade = true; // nothing to draw them in
    } else if (coming != nullptr && !coming->texturesMade) {
        UseWindow(wall->setup.windows[wall->setup.first]);
        MakeTexturesInBands(*coming, TextureBandBytes);
    }
}

void ShowComingModel(WallContext *wall, bool made) {
    WallModels &models = wall->models;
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
    Forget(wall->setup, models.shown);
    models.shown = std::move(models.coming);
    models.shownName = models.comingName;
    FrameModel(wall->setup, models.shown.get(), &wall->pass.setting);
    events.push_back(Plain(EventKind::Model));
}

WallNow NowOf(const WallContext &wall) {
    WallNow now;
    now.state = wall.pass.state;
    now.pass = wall.pass.number;
    now.model = wall.models.shownName;
    now.pictureWidth = PictureWidth(wall.setup.grid);
    now.pictureHeight = PictureHeight(wall.setup.grid);
    const bool lock = wall.setup.swapLock;
    const std::vector<TileHealth> &healths = wall.measures.healths;
    for (std::size_t k = 0; k < healths.size(); ++k) {
        const TileHealth &h = healths[k];
        TileLine line;
        line.tile = static_cast<int>(k) + 1;
        line.host = k < wall.setup.hosts.size() ? wall.setup.hosts[k] : "";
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
