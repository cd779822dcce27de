// The console's requests and answers.
#include "console/requests.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "model/import.h"

using nlohmann::json;

namespace {

bool Finite(const json &value, double low, double high, double *out) {
    if (!value.is_number()) {
        return false;
    }
    const double v = value.get<double>();
    if (!std::isfinite(v) || v < low || v > high) {
        return false;
    }
    *out = v;
    return true;
}

bool Whole(const json &value, double low, double high, double *out) {
    return Finite(value, low, high, out) && std::floor(*out) == *out;
}

bool Numbers(const json &value, std::size_t count, double low, double high, double out[]) {
    if (!value.is_array() || value.size() != count) {
        return false;
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (!Finite(value[k], low, high, &out[k])) {
            return false;
        }
    }
    return true;
}

// A drag of (dx, dy) wall pixels from the picture's centre, as the mouse sends one.
void Drag(EventKind kind, const double d[2], int width, int height, Events *events) {
    events->push_back(Plain(EventKind::Grab));
    Event drag{kind};
    drag.from[0] = static_cast<float>(width / 2.0);
    drag.from[1] = static_cast<float>(height / 2.0);
    drag.to[0] = static_cast<float>(width / 2.0 + d[0]);
    drag.to[1] = static_cast<float>(height / 2.0 + d[1]);
    events->push_back(drag);
}

// Names and messages come from files and the system: bytes that are no
// UTF-8 are shown as replacement characters.
std::string Dump(const json &value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool Fail(std::string *error, const std::string &why) {
    *error = why;
    return false;
}

} // namespace

bool ViewEvents(const std::string &body, int pictureWidth, int pictureHeight, Events *events,
                std::string *error) {
    const json view = json::parse(body, nullptr, false);
    if (view.is_discarded() || !view.is_object()) {
        return Fail(error, "the body is no JSON object");
    }
    if (view.empty()) {
        return Fail(error, "nothing to change: give angle, observer, turn, pan, closer, paused, reset, "
                           "orientation, position, distance or background");
    }
    static const char *const Known[] = {"reset", "angle", "observer", "orientation", "position",  "distance",
                                        "turn",  "pan",   "closer",   "paused",      "background"};
    for (const auto &item : view.items()) {
        if (std::find_if(std::begin(Known), std::end(Known),
                         [&](const char *k) { return item.key() == k; }) == std::end(Known)) {
            return Fail(error, "no field \"" + item.key() + "\" in a view");
        }
    }
    Events out;
    double v = 0, pair[2], q[4];
    if (view.contains("reset")) {
        if (view["reset"] != true) {
            return Fail(error, "reset: only true");
        }
        out.push_back(Plain(EventKind::Reset));
    }
    if (view.contains("angle")) {
        if (!Whole(view["angle"], 3, 178, &v)) {
            return Fail(error, "angle: a whole number of degrees from 3 to 178");
        }
        out.push_back(SetEvent(Field::ViewAngle, v));
    }
    if (view.contains("observer")) {
        if (!Finite(view["observer"], -1000, 1000, &v) || std::floor(2 * v) != 2 * v) {
            return Fail(error, "observer: a multiple of 0.5 from -1000 to 1000");
        }
        out.push_back(SetEvent(Field::ObsX, v));
    }
    if (view.contains("orientation")) {
        if (!Numbers(view["orientation"], 4, -1, 1, q) ||
            std::fabs(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) - 1) > 1e-6) {
            return Fail(error, "orientation: [w, x, y, z], a unit quaternion");
        }
        for (int k = 0; k < 4; ++k) {
            out.push_back(SetEvent(static_cast<Field>(static_cast<int>(Field::OrientationW) + k), q[k]));
        }
    }
    if (view.contains("position")) {
        if (!Numbers(view["position"], 2, -MostPan, MostPan, pair)) {
            return Fail(error, "position: [x, y] in world units, each within +-1000000");
        }
        out.push_back(SetEvent(Field::PanX, pair[0]));
        out.push_back(SetEvent(Field::PanY, pair[1]));
    }
    if (view.contains("distance")) {
        if (!Finite(view["distance"], 0, 1000, &v) || v == 0) {
            return Fail(error, "distance: world units, more than 0 and at most 1000");
        }
        out.push_back(SetEvent(Field::Distance, v));
    }
    for (const char *drag : {"turn", "pan"}) {
        if (view.contains(drag)) {
            if (!Numbers(view[drag], 2, -100000, 100000, pair)) {
                return Fail(error, std::string(drag) + ": [dx, dy] in wall pixels, each within +-100000");
            }
            Drag(drag[0] == 't' ? EventKind::Turn : EventKind::Pan, pair, pictureWidth, pictureHeight, &out);
        }
    }
    if (view.contains("closer")) {
        if (!Whole(view["closer"], -50, 50, &v)) {
            return Fail(error, "closer: whole notches from -50 to 50");
        }
        Event closer{EventKind::Closer};
        closer.notches = static_cast<std::int32_t>(v);
        out.push_back(closer);
    }
    if (view.contains("paused")) {
        if (!view["paused"].is_boolean()) {
            return Fail(error, "paused: true or false");
        }
        out.push_back(SetEvent(Field::Turning, view["paused"].get<bool>() ? 0 : 1));
    }
    if (view.contains("background")) {
        std::uint32_t rgb = 0;
        if (!view["background"].is_string() || !ReadColour(view["background"].get<std::string>(), &rgb)) {
            return Fail(error, "background: \"RRGGBB\" or \"#RRGGBB\" in hexadecimal, \"black\", \"white\" "
                               "or \"grey\"");
        }
        out.push_back(SetEvent(Field::Background, rgb));
    }
    *events = std::move(out);
    return true;
}

namespace {

// The regular file that name leads to beneath the folder open at folder,
// links followed while they stay beneath it, if the file is in that very
// folder, with what fstat says of it. (O_PATH: a pipe or a device is not
// even opened.)
bool InFolder(int folder, const char *name, struct stat *about) {
    const int file = OpenBeneath(folder, name, O_PATH);
    bool found = file >= 0 && fstat(file, about) == 0 && S_ISREG(about->st_mode);
    char real[PATH_MAX];
    const ssize_t n =
        found ? readlink(("/proc/self/fd/" + std::to_string(file)).c_str(), real, sizeof real - 1) : -1;
    if (n > 0) {
        std::string at(real, static_cast<std::size_t>(n));
        at = at.substr(0, std::max<std::size_t>(at.rfind('/'), 1));
        struct stat parent {};
        struct stat in {};
        found = stat(at.c_str(), &parent) == 0 && fstat(folder, &in) == 0 && parent.st_dev == in.st_dev &&
                parent.st_ino == in.st_ino;
    } else {
        found = false; // (where it is cannot be told: not loaded)
    }
    if (file >= 0) {
        close(file);
    }
    return found;
}

// The path's names, if it is one that the list could give: at most
// MostModelDepth folders and a file, none of them empty, "." or "..".
bool Names(const std::string &path, std::vector<std::string> *names) {
    if (path.empty() || path.size() >= PATH_MAX || path.find('\0') != std::string::npos) {
        return false;
    }
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = path.find('/', from);
        const std::string name = path.substr(from, slash == std::string::npos ? slash : slash - from);
        if (name.empty() || name == "." || name == ".." || name.size() > NAME_MAX) {
            return false;
        }
        names->push_back(name);
        if (slash == std::string::npos) {
            return names->size() <= static_cast<std::size_t>(MostModelDepth) + 1;
        }
        from = slash + 1;
    }
}

} // namespace

bool ModelInFolder(const std::string &folder, const std::string &body, std::string *path, std::string *name,
                   std::string *error) {
    const json request = json::parse(body, nullptr, false);
    if (request.is_discarded() || !request.is_object() ||
        request.size() != (request.contains("up") ? 2u : 1u) || !request.contains("name") ||
        !request["name"].is_string()) {
        return Fail(error, "the body is {\"name\": the file's path in the models' folder} (and \"up\", "
                           "its axis that points up)");
    }
    const std::string given = request["name"].get<std::string>();
    std::vector<std::string> names;
    if (!Names(given, &names)) {
        return Fail(error, "not a file's path in the models' folder (at most " +
                               std::to_string(MostModelDepth) + " folders down, no \"..\", none absolute)");
    }
    // Beneath the folder, as the load opens it: the model's own folder, then
    // the file in it (and not in another folder that a link leads to, whose
    // files the load would not look for there).
    const std::size_t slash = given.rfind('/');
    const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int in = dir < 0 ? -1
                   : slash == std::string::npos
                       ? fcntl(dir, F_DUPFD_CLOEXEC, 0)
                       : OpenBeneath(dir, given.substr(0, slash).c_str(), O_PATH | O_DIRECTORY);
    struct stat about {};
    const bool found = in >= 0 && InFolder(in, names.back().c_str(), &about);
    for (const int fd : {dir, in}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (!found) {
        return Fail(error, "no model " + given + " in the models' folder");
    }
    *path = folder + "/" + given;
    *name = given;
    return true;
}

bool ModelUp(const std::string &body, Up given, Up *up, std::string *error) {
    const json request = json::parse(body, nullptr, false);
    *up = given;
    if (request.is_object() && request.contains("up") &&
        (!request["up"].is_string() || !ReadUp(request["up"].get<std::string>(), up))) {
        return Fail(error,
                    "up: the model's axis that points up, \"y\", \"-y\", \"z\", \"-z\", \"x\" or \"-x\"");
    }
    return true;
}

const std::vector<std::string> &ModelExtensions() {
    static const std::vector<std::string> extensions = {
        "3d",  "3ds",   "3mf", "ac",      "ac3d",      "acc",     "amf",  "ase",     "ask",  "assbin",
        "b3d", "blend", "bsp", "bvh",     "cob",       "csm",     "dae",  "dxf",     "enff", "fbx",
        "glb", "gltf",  "hmp", "ifc",     "ifczip",    "iqm",     "irr",  "irrmesh", "lwo",  "lws",
        "lxo", "md2",   "md3", "md5anim", "md5camera", "md5mesh", "mdc",  "mdl",     "mesh", "mesh.xml",
        "mot", "ms3d",  "ndo", "nff",     "obj",       "off",     "ogex", "pk3",     "ply",  "pmx",
        "prj", "q3o",   "q3s", "raw",     "scn",       "sib",     "smd",  "step",    "stl",  "stp",
        "ter", "uc",    "vta", "x",       "x3d",       "x3db",    "xgl",  "xml",     "zae",  "zgl"};
    return extensions;
}

bool ModelExtension(const std::string &name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // (A name in ".mesh.xml" ends in ".xml", which the list holds too.)
    const std::vector<std::string> &all = ModelExtensions();
    return std::find(all.begin(), all.end(), extension) != all.end();
}

namespace {

// The walk of the models' folder, folder by folder.
struct Walk {
    const std::atomic<bool> *stop = nullptr;
    std::size_t looked = 0;
    ModelList list;
};

// The models of the folder open at fd (which it closes), whose path in the
// models' folder is prefix, depth folders below it; in the order of their
// paths: entries by name, a folder's as its name and "/", so that what it
// holds comes where its paths do.
void WalkFolder(int fd, const std::string &prefix, int depth, Walk *walk) {
    DIR *dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    struct Entry {
        std::string key;
        bool folder, link;
    };
    std::vector<Entry> entries;
    while (walk->looked < MostLooked) {
        const dirent *entry = readdir(dir);
        if (entry == nullptr) {
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (++walk->looked == MostLooked) {
            walk->list.cut = true;
        }
        if (name[0] == '.') {
            continue;
        }
        unsigned char type = entry->d_type;
        struct stat about {};
        if (type == DT_UNKNOWN && fstatat(dirfd(dir), name.c_str(), &about, AT_SYMLINK_NOFOLLOW) == 0) {
            type = S_ISDIR(about.st_mode)   ? DT_DIR
                   : S_ISREG(about.st_mode) ? DT_REG
                   : S_ISLNK(about.st_mode) ? DT_LNK
                                            : DT_UNKNOWN;
        }
        if (type == DT_DIR && depth < MostModelDepth) {
            entries.push_back({name + "/", true, false});
        } else if ((type == DT_REG || type == DT_LNK) && ModelExtension(name)) {
            entries.push_back({name, false, type == DT_LNK});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });
    for (const Entry &e : entries) {
        if (walk->list.files.size() > MostModels || (walk->stop != nullptr && *walk->stop)) {
            break;
        }
        if (e.folder) {
            // Not through a link: one swapped in for the folder is not followed.
            const std::string name = e.key.substr(0, e.key.size() - 1);
            const int inner = openat(dirfd(dir), name.c_str(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (inner >= 0) {
                WalkFolder(inner, prefix + e.key, depth + 1, walk);
            }
            continue;
        }
        struct stat about {};
        const bool found = e.link ? InFolder(dirfd(dir), e.key.c_str(), &about)
                                  : fstatat(dirfd(dir), e.key.c_str(), &about, AT_SYMLINK_NOFOLLOW) == 0 &&
                                        S_ISREG(about.st_mode);
        if (found) {
            // One more than are listed, to know that the list is cut.
            walk->list.files.push_back({prefix + e.key, static_cast<unsigned long long>(about.st_size)});
        }
    }
    closedir(dir);
}

} // namespace

ModelList ModelsIn(const std::string &folder, const std::atomic<bool> *stop) {
    Walk walk;
    walk.stop = stop;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        WalkFolder(fd, "", 0, &walk);
    }
    ModelList &list = walk.list;
    if (list.files.size() > MostModels) {
        list.files.resize(MostModels);
        list.cut = true;
    }
    if (stop != nullptr && *stop) {
        list.cut = true;
    }
    return list;
}

std::string StateJson(const WallNow &now) {
    const ViewState &s = now.state;
    json state = {
        {"angle", s.ViewAngle},
        {"observer", s.ObsX},
        {"paused", !s.turning},
        {"model", now.model.empty() ? json(nullptr) : json(now.model)},
        {"pass", now.pass},
        {"orientation", {s.orientation[0], s.orientation[1], s.orientation[2], s.orientation[3]}},
        {"position", {s.panX, s.panY}},
        {"distance", s.distance},
        {"background", ColourName(s.background)},
        {"picture", {now.pictureWidth, now.pictureHeight}},
    };
    return Dump(state);
}

std::string TilesJson(const std::vector<TileLine> &tiles) {
    json list = json::array();
    for (const TileLine &t : tiles) {
        list.push_back(
            {{"tile", t.tile},
             {"host", t.host},
             {"passes_per_second", std::round(t.passRate * 10) / 10},
             {"lock_share", t.lockShare < 0 ? json(nullptr) : json(std::round(t.lockShare * 1000) / 1000)},
             {"error", t.error.empty() ? json(nullptr) : json(t.error)}});
    }
    return Dump(json{{"tiles", list}});
}

std::string ModelsJson(const std::string &folder, const ModelList &files, const ModelsNow &models,
                       const std::string &shown) {
    json list = json::array();
    for (const ModelFile &f : files.files) {
        list.push_back({{"name", f.name}, {"bytes", f.bytes}});
    }
    return Dump(json{{"folder", folder.empty() ? json(nullptr) : json(folder)},
                     {"models", list},
                     {"cut", files.cut},
                     {"shown", shown.empty() ? json(nullptr) : json(shown)},
                     {"loading", models.loading.empty() ? json(nullptr) : json(models.loading)},
                     {"error", models.error.empty() ? json(nullptr) : json(models.error)},
                     {"warnings", models.warnings}});
}

std::string ErrorJson(const std::string &error) {
    return Dump(json{{"error", error}});
}

std::string LoadingJson(const std::string &name) {
    return Dump(json{{"loading", name}});
}

std::string NewToken() {
    unsigned char bytes[32];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return "";
        }
        got += static_cast<std::size_t>(n);
    }
    static const char Hex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += Hex[b >> 4];
        token += Hex[b & 15];
    }
    return token;
}

bool SameToken(const std::string &given, const std::string &token) {
    if (given.size() != token.size() || token.empty()) {
        return false;
    }
    unsigned char differ = 0;
    for (std::size_t k = 0; k < token.size(); ++k) {
        differ |= static_cast<unsigned char>(given[k] ^ token[k]);
    }
    return differ == 0;
}
