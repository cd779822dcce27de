// The models of tile 1's process, shared over the carrier.
#include "wall/share.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "model/import.h"
#include "model/model_bytes.h"
#include "model/model_cache.h"
#include "text/names.h"

void ShareModel(Carrier *carrier, const WallSetup &setup, Model *model, bool pixels, const char *what) {
    if (!carrier->MovesBytes()) {
        return;
    }
    const bool sends = SpeaksForWall(setup);
    ModelHeader header = sends ? HeaderOf(*model, pixels) : ModelHeader{};
    carrier->FromFirstValue(&header);
    std::string error;
    // Tile 1's process has checked the model already: what it sends cannot
    // be wrong, unless the link is.
    if (!sends && !SizeModel(header, model, &error)) {
        std::fprintf(stderr, "%s: tile %d: the model from tile 1: %s\n", setup.program, setup.first,
                     error.c_str());
        carrier->Abort(1);
    }
    const std::vector<std::pair<void *, std::size_t>> sections = ModelSections(model, pixels);
    unsigned long long bytes = 0;
    for (const auto &section : sections) {
        bytes += section.second;
    }
    // A second at least for every 16 MiB that the slowest link carries.
    carrier->Allow(static_cast<unsigned>(bytes >> 24), what);
    for (const auto &[data, size] : sections) {
        carrier->FromFirst(data, size);
    }
    if (!sends && !ModelIsSound(*model, &error)) {
        std::fprintf(stderr, "%s: tile %d: the model from tile 1: %s\n", setup.program, setup.first,
                     error.c_str());
        carrier->Abort(1);
    }
}

namespace {

CacheKeyOptions KeyOptions(const WallSetup &setup, std::uint32_t textureLimit) {
    return {setup.detail > 0, textureLimit, setup.cache.build, ImporterStamp()};
}

// The model from the cache, as the wall's options would have made it: the
// detail and the axis up are the drawing's, not the file's.
void TakeCached(const WallSetup &setup, Model *model) {
    model->up = setup.up;
    if (!model->levels.nodes.empty()) {
        model->detail = setup.detail;
    }
}

// Writes the model to the cache, its progress on a terminal after the
// reading's and the levels'.
void KeepModel(CachedLoad *cache, const Model &model, const std::vector<std::string> &warnings,
               const std::string &shown, std::vector<std::string> *said) {
    const bool terminal = isatty(STDERR_FILENO) != 0;
    int at = -1;
    cache->Keep(model, warnings, said, [&](double done) {
        const int now = static_cast<int>(std::clamp(done, 0.0, 1.0) * 100);
        if (terminal && now > at) {
            at = now;
            std::fprintf(stderr, "\rwriting the cache of %s: %3d%%\033[K", shown.c_str(), now);
        }
    });
    if (terminal && at >= 0) {
        std::fprintf(stderr, "\r\033[K");
    }
}

} // namespace

bool StartModel(WallContext *wall, Carrier *carrier, const char *path, std::uint32_t textureLimit) {
    const WallSetup &setup = wall->setup;
    const bool reads = SpeaksForWall(setup);
    // Every process allows the import its own time limit, then the model's
    // coming: each learns the file's size from tile 1's first.
    struct stat about {};
    unsigned long long fileBytes =
        reads && stat(path, &about) == 0 ? static_cast<unsigned long long>(about.st_size) : 0;
    carrier->FromFirstValue(&fileBytes);
    carrier->Allow(ImportLimitSeconds(fileBytes), "no pass completed since start");

    Mesh mesh;
    std::string error;
    std::vector<std::string> warnings, said;
    // The cache first, in tile 1's process: a model it holds needs neither
    // the importer nor its levels made again.
    CachedLoad cache;
    cache.use = setup.cache;
    std::unique_ptr<Model> cached;
    const std::string shown = ShownName(path);
    if (reads && !setup.cache.folder.empty()) {
        std::string why;
        const int fd = OpenModelFile(path, nullptr, &why);
        cached = std::make_unique<Model>();
        if (fd < 0 ||
            !cache.Find(fd, KeyOptions(setup, textureLimit), shown, cached.get(), &warnings, &said)) {
            cached.reset();
        }
        if (fd >= 0) {
            close(fd);
        }
    }
    int read = cached != nullptr ? 1
               : reads ? ReadModel(path, &mesh, &error, nullptr, nullptr, &warnings, nullptr, textureLimit,
                                   setup.detail > 0 ? ReadingShareBeforeLevels : 100)
                       : 0;
    carrier->FromFirstValue(&read);
    for (const std::string &line : said) {
        std::fprintf(stderr, "%s: warning: %s\n", setup.program, line.c_str());
    }
    if (!read) {
        if (reads) {
            std::fprintf(stderr, "%s: %s\n", setup.program, error.c_str());
        }
        return false;
    }
    for (const std::string &warning : warnings) {
        std::fprintf(stderr, "%s: warning: %s\n", setup.program, warning.c_str());
    }
    const char *slash = std::strrchr(path, '/');
    wall->models.shownName = slash != nullptr ? slash + 1 : path;
    if (cached != nullptr) {
        TakeCached(setup, cached.get());
        wall->models.shown = std::move(cached);
    } else if (reads) {
        wall->models.shown = ModelOf(setup, std::move(mesh), path);
        if (setup.detail > 0 && wall->models.shown->levels.nodes.empty()) {
            warnings.push_back(shown + ": no levels of detail (too large for them): drawn in full");
        }
        said.clear();
        KeepModel(&cache, *wall->models.shown, warnings, shown, &said);
        for (const std::string &line : said) {
            std::fprintf(stderr, "%s: warning: %s\n", setup.program, line.c_str());
        }
    } else {
        wall->models.shown = std::make_unique<Model>();
    }
    ShareModel(carrier, setup, wall->models.shown.get(), true, "no pass completed since start");
    return true;
}

bool TakeConsoleModel(WallContext *wall, Carrier *carrier) {
    Model model;
    std::string name;
    int have = wall->desk != nullptr && wall->desk->TakeModel(&model, &name);
    carrier->FromFirstValue(&have);
    if (!have) {
        return false;
    }
    carrier->FromFirst(&name);
    // The textures' pixels follow a band a pass, while they are made.
    ShareModel(carrier, wall->setup, &model, false, "no pass completed while a model was handed on");
    if (carrier->MovesBytes()) {
        model.bands.readable = 0;
    }
    ShowModel(wall, std::move(model), name);
    carrier->AllowPass();
    return true;
}

void FeedComingPixels(WallContext *wall, Carrier *carrier) {
    if (wall->models.coming == nullptr || !carrier->MovesBytes()) {
        return;
    }
    const std::size_t band = TextureBandBytes;
    Model &model = *wall->models.coming;
    std::uint64_t &readable = model.bands.readable, before = 0;
    for (Texture &texture : model.mesh.textures) {
        const std::uint64_t size = 3 * std::uint64_t(texture.width) * texture.height;
        if (readable < before + size) {
            const std::size_t from = static_cast<std::size_t>(readable - before);
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(band, size - from));
            if (!SpeaksForWall(wall->setup)) {
                texture.rgb.reserve(static_cast<std::size_t>(size)); // untouched until it comes
                texture.rgb.resize(from + n);
            }
            carrier->FromFirst(texture.rgb.data() + from, n);
            readable += n;
            return;
        }
        before += size;
    }
}
