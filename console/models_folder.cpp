// The models' folder: its walk, and the check of a name in it.
#include "console/models_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <nlohmann/json.hpp>

#include "model/import.h"

using nlohmann::json;

namespace {

// The regular file that name leads to beneath the folder open at folder,
// links followed while they stay beneath it, if the file is in that very
// folder, with what fstat says of it. (O_PATH: a pipe or a device is not
// even opened.)
bool RegularFileIn(int folder, const char *name, struct stat *about) {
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
bool PathNames(const std::string &path, std::vector<std::string> *names) {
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
        *error = "the body is {\"name\": the file's path in the models' folder} (and \"up\", its axis that "
                 "points up)";
        return false;
    }
    const std::string given = request["name"].get<std::string>();
    std::vector<std::string> names;
    if (!PathNames(given, &names)) {
        *error = "not a file's path in the models' folder (at most " + std::to_string(MostModelDepth) +
                 " folders down, no \"..\", none absolute)";
        return false;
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
    const bool found = in >= 0 && RegularFileIn(in, names.back().c_str(), &about);
    for (const int fd : {dir, in}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (!found) {
        *error = "no model " + given + " in the models' folder";
        return false;
    }
    *path = folder + "/" + given;
    *name = given;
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
struct FolderWalk {
    const std::atomic<bool> *stop = nullptr;
    std::size_t looked = 0;
    ModelList list;
};

// The models of the folder open at fd (which it closes), whose path in the
// models' folder is prefix, depth folders below it; in the order of their
// paths: entries by name, a folder's as its name and "/", so that what it
// holds comes where its paths do.
void WalkFolder(int fd, const std::string &prefix, int depth, FolderWalk *walk) {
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
    for (const Entry &listed : entries) {
        if (walk->list.files.size() > MostModels || (walk->stop != nullptr && *walk->stop)) {
            break;
        }
        if (listed.folder) {
            // Not through a link: one swapped in for the folder is not followed.
            const std::string name = listed.key.substr(0, listed.key.size() - 1);
            const int inner = openat(dirfd(dir), name.c_str(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (inner >= 0) {
                WalkFolder(inner, prefix + listed.key, depth + 1, walk);
            }
            continue;
        }
        struct stat about {};
        const bool found = listed.link
                               ? RegularFileIn(dirfd(dir), listed.key.c_str(), &about)
                               : fstatat(dirfd(dir), listed.key.c_str(), &about, AT_SYMLINK_NOFOLLOW) == 0 &&
                                     S_ISREG(about.st_mode);
        if (found) {
            // One more than are listed, to know that the list is cut.
            walk->list.files.push_back({prefix + listed.key, static_cast<unsigned long long>(about.st_size)});
        }
    }
    closedir(dir);
}

} // namespace

ModelList ModelsIn(const std::string &folder, const std::atomic<bool> *stop) {
    FolderWalk walk;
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
