// The importer started as a program of its own, and the mesh handed back
// through a pipe.
#include "model/import.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "text/names.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// The importers running now, for EndImporters: a reader holds a slot from the
// child's start to its reaping (a console's load and the start-up's model
// may overlap). Zero: a free slot.
std::atomic<pid_t> Running[4];

void Hold(pid_t child) {
    for (std::atomic<pid_t> &slot : Running) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, child)) {
            return;
        }
    }
}

// Before the child is reaped, so that its number is never killed once it is
// another process's.
void Release(pid_t child) {
    for (std::atomic<pid_t> &slot : Running) {
        pid_t held = child;
        slot.compare_exchange_strong(held, 0);
    }
}

// How long the import may go on: to the deadline, and while nobody stops it.
struct Limit {
    Clock::time_point deadline;
    const std::atomic<bool> *stop;
};

// Says once in this process, on standard error, that the importer could not
// be confined: the first wall, the reading beneath the folder, still holds.
void SayUnconfined(const char *why) {
    static std::atomic<bool> said{false};
    if (why[0] != '\0' && !said.exchange(true)) {
        std::fprintf(stderr,
                     "%s: warning: the importer cannot be confined to the model's folder (Landlock: %s)\n",
                     program_invocation_short_name, why);
    }
}

// Reads size bytes from the importer within the limit; false on its end or the limit's.
bool ReadAll(int fd, void *data, std::size_t size, const Limit &limit) {
    char *p = static_cast<char *>(data);
    while (size > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(limit.deadline - Clock::now()).count();
        if (left <= 0 || (limit.stop != nullptr && limit.stop->load())) {
            return false;
        }
        pollfd ready{fd, POLLIN, 0};
        const long long most = limit.stop != nullptr ? 100 : 1000; // (a look at stop each 0.1 s)
        const int polled = poll(&ready, 1, static_cast<int>(std::min<long long>(left, most)));
        if (polled < 0 && errno != EINTR) {
            return false;
        }
        if (polled <= 0) {
            continue;
        }
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads count elements into items, growing it a piece at a time.
template <typename T> bool Grown(int fd, std::vector<T> *items, std::uint64_t count, const Limit &limit) {
    const std::size_t piece = (std::size_t(64) << 20) / sizeof(T);
    items->clear();
    while (items->size() < count) {
        const std::size_t from = items->size();
        items->resize(static_cast<std::size_t>(std::min<std::uint64_t>(count, from + piece)));
        if (!ReadAll(fd, items->data() + from, (items->size() - from) * sizeof(T), limit)) {
            return false;
        }
    }
    return true;
}

// Takes the importer's mesh and its warnings, or its error, through the pipe.
bool Receive(int in, const Limit &limit, Mesh *mesh, std::string *why, std::string *warned, bool *late) {
    const Clock::time_point deadline = limit.deadline;
    ImportHeader header{};
    if (!ReadAll(in, &header, sizeof header, limit) ||
        std::memcmp(header.magic, ImportMagic, sizeof ImportMagic) != 0) {
        *late = Clock::now() >= deadline;
        return false;
    }
    header.unconfined[sizeof header.unconfined - 1] = '\0';
    SayUnconfined(header.unconfined);
    if (header.errorLength > 0) {
        if (header.errorLength > MaxImportError) {
            return false;
        }
        why->resize(header.errorLength);
        if (!ReadAll(in, &(*why)[0], why->size(), limit)) {
            why->clear();
        }
        return false;
    }
    // Every size is checked before anything is made of it.
    if (header.warningLength > MaxImportWarnings || header.shape.textures > MaxTextures) {
        *why = "the importer sent what it cannot have read";
        return false;
    }
    warned->resize(header.warningLength);
    std::vector<std::uint32_t> sides(2 * header.shape.textures);
    if (!ReadAll(in, &(*warned)[0], warned->size(), limit) ||
        !ReadAll(in, sides.data(), sides.size() * sizeof(std::uint32_t), limit)) {
        *late = Clock::now() >= deadline;
        return false;
    }
    if (!ShapeFits(header.shape, sides, why)) {
        return false;
    }
    // Each array grows as its bytes come, a piece at a time: what the header
    // claims is never allocated ahead of what the importer sends.
    const MeshShape &shape = header.shape;
    bool read = Grown(in, &mesh->positions, 3 * shape.vertices, limit) &&
                Grown(in, &mesh->normals, 3 * shape.normals, limit) &&
                Grown(in, &mesh->colours, 3 * shape.vertices, limit) &&
                Grown(in, &mesh->texcoords, 2 * shape.texcoords, limit) &&
                Grown(in, &mesh->indices, shape.indices, limit) &&
                Grown(in, &mesh->parts, shape.parts, limit);
    for (std::size_t t = 0; read && t < shape.textures; ++t) {
        Texture texture;
        texture.width = sides[2 * t];
        texture.height = sides[2 * t + 1];
        read = Grown(in, &texture.rgb, 3 * std::uint64_t(texture.width) * texture.height, limit);
        mesh->textures.push_back(std::move(texture));
    }
    *late = !read && Clock::now() >= deadline;
    return read;
}

// The folder of the running program, from /proc/self/exe; empty if unknown.
std::string ProgramFolder() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        return "";
    }
    const std::string path(exe, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

#ifndef TILEWALL_IMPORTER_FROM_BIN
#define TILEWALL_IMPORTER_FROM_BIN "../libexec/tilewall"
#endif

// tilewall-import next to the running program (the build tree), else where
// the package puts it beside the program's folder; empty, and where it was
// looked for in where, if in neither.
std::string FindImporter(std::string *where) {
    const std::string folder = ProgramFolder();
    if (folder.empty()) {
        *where = "this program, whose folder is unknown";
        return "";
    }
    for (const std::string &candidate :
         {folder + "/tilewall-import", folder + "/" TILEWALL_IMPORTER_FROM_BIN "/tilewall-import"}) {
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    *where = folder + " nor in " + folder + "/" TILEWALL_IMPORTER_FROM_BIN;
    return "";
}

// A descriptor of fd's file at least least, closed on exec; fd is closed.
int Above(int fd, int least) {
    if (fd < 0 || fd >= least) {
        return fd;
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, least);
    close(fd);
    return moved;
}

// Opens the model file once, and its folder: the file at path (a link
// followed) and the folder of the file it resolves to; or, with folder, the
// name path beneath folder, and folder. Both above the descriptors the
// importer gets, so that putting one in place never closes another.
bool OpenModel(const char *path, const char *folder, int *model, int *dir, std::string *why) {
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (folder != nullptr) {
        // A path in the folder ("truck/truck.gltf"): its own folder, opened
        // beneath the folder, is the model's, where what it names is read.
        const char *slash = std::strrchr(path, '/');
        const int top = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
        *dir = top < 0 || slash == nullptr
                   ? top
                   : OpenBeneath(top, std::string(path, static_cast<std::size_t>(slash - path)).c_str(),
                                 O_PATH | O_DIRECTORY);
        if (top >= 0 && *dir != top) {
            const int failed = errno;
            close(top);
            errno = failed;
        }
        *dir = Above(*dir, ImportFolder + 1);
        *model = *dir < 0 ? -1
                          : Above(OpenBeneath(*dir, slash == nullptr ? path : slash + 1, O_RDONLY),
                                  ImportFolder + 1);
    } else {
        *model = Above(open(path, flags), ImportFolder + 1);
        // The folder of what was opened, whatever links led there.
        char real[PATH_MAX];
        const std::string fd = "/proc/self/fd/" + std::to_string(*model);
        const ssize_t n = *model < 0 ? -1 : readlink(fd.c_str(), real, sizeof real - 1);
        std::string file = n > 0 && real[0] == '/' ? std::string(real, static_cast<std::size_t>(n)) : path;
        const std::size_t slash = file.rfind('/');
        const std::string in = slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
        *dir = *model < 0 ? -1 : Above(open(in.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), ImportFolder + 1);
    }
    if (*model < 0 || *dir < 0) {
        *why = errno == ENOENT                    ? "no such file"
               : errno == EXDEV || errno == ELOOP ? std::string("it is ") + NotInFolder
                                                  : std::strerror(errno);
        return false;
    }
    struct stat about {};
    if (fstat(*model, &about) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(about.st_mode)) {
        *why = "it is a directory";
        return false;
    }
    if (!S_ISREG(about.st_mode)) {
        *why = std::string("it is ") + NotInFolder;
        return false;
    }
    if (about.st_size == 0) {
        *why = "it is empty";
        return false;
    }
    return true;
}

// Starts the importer on the file with the pipe's write end as its
// ImportOutput, the model and its folder as ImportModel and ImportFolder, and
// nothing else of this process's files (its X connection, its MPI sockets):
// no fork, which Open MPI advises against.
int StartImporter(const std::string &importer, const char *path, std::uint32_t textureLimit, int share,
                  int out, int model, int dir, pid_t *child) {
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    int failed = posix_spawn_file_actions_init(&files);
    if (failed != 0) {
        return failed;
    }
    failed = posix_spawnattr_init(&attributes);
    if (failed != 0) {
        posix_spawn_file_actions_destroy(&files);
        return failed;
    }
    // Its standard input and output are nothing of the wall's (standard
    // output carries the wall's lines); standard error stays, for the
    // progress line on a terminal. dup2 onto itself, should out be
    // ImportOutput already, clears close-on-exec too.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    const std::string parent = std::to_string(getpid()), limit = std::to_string(textureLimit),
                      part = std::to_string(share);
    char *const argv[] = {
        const_cast<char *>(importer.c_str()), const_cast<char *>(parent.c_str()), const_cast<char *>(path),
        const_cast<char *>(limit.c_str()),    const_cast<char *>(part.c_str()),   nullptr};
    for (const int step :
         {posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0),
          posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0),
          posix_spawn_file_actions_adddup2(&files, out, ImportOutput),
          posix_spawn_file_actions_adddup2(&files, model, ImportModel),
          posix_spawn_file_actions_adddup2(&files, dir, ImportFolder),
          posix_spawn_file_actions_addclosefrom_np(&files, ImportFolder + 1),
          // Signals as a new program has them, whatever this process blocks or ignores.
          posix_spawnattr_setsigmask(&attributes, &none), posix_spawnattr_setsigdefault(&attributes, &all),
          posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF)}) {
        if (failed == 0) {
            failed = step;
        }
    }
    if (failed == 0) {
        failed = posix_spawn(child, importer.c_str(), &files, &attributes, argv, environ);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return failed;
}

} // namespace

void EndImporters() {
    for (std::atomic<pid_t> &slot : Running) {
        if (const pid_t child = slot.load(); child > 0) {
            kill(child, SIGKILL);
        }
    }
}

bool ReadModel(const char *path, Mesh *mesh, std::string *error, const char *importer,
               const std::atomic<bool> *stop, std::vector<std::string> *warnings, const char *folder,
               std::uint32_t textureLimit, int progressShare) {
    const std::string shown = ShownName(folder != nullptr ? std::string(folder) + "/" + path : path);
    const std::string cannot = "cannot read " + shown + ": ";
    int model = -1, dir = -1;
    std::string why;
    const bool opened = OpenModel(path, folder, &model, &dir, &why);
    struct stat about {};
    if (!opened || fstat(model, &about) != 0) {
        *error = cannot + why;
        for (const int fd : {model, dir}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        return false;
    }
    std::string program = importer != nullptr ? importer : "", where;
    if (program.empty() && (program = FindImporter(&where)).empty()) {
        *error = cannot + "the importer tilewall-import is not installed next to " + where;
        close(model);
        close(dir);
        return false;
    }

    // Both ends closed on exec: a program started meanwhile by another thread
    // holds neither, and the importer only its own end, as ImportOutput.
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *error = cannot + std::strerror(errno);
        close(model);
        close(dir);
        return false;
    }
    pipeEnds[1] = Above(pipeEnds[1], ImportFolder + 1);
    pid_t child = 0;
    const int started =
        pipeEnds[1] < 0 ? errno
                        : StartImporter(program, shown.c_str(), textureLimit,
                                        std::clamp(progressShare, 0, 100), pipeEnds[1], model, dir, &child);
    close(pipeEnds[1]);
    close(model);
    close(dir);
    if (started != 0) {
        *error = cannot + "the importer " + program + " cannot be started: " + std::strerror(started);
        close(pipeEnds[0]);
        return false;
    }
    Hold(child);

    const unsigned limit = ImportLimitSeconds(static_cast<unsigned long long>(about.st_size));
    std::string warned;
    bool late = false;
    bool received = false;
    try {
        received = Receive(pipeEnds[0], {Clock::now() + std::chrono::seconds(limit + ImageSeconds), stop},
                           mesh, &why, &warned, &late);
    } catch (const std::bad_alloc &) {
        *mesh = Mesh();
        why = "there is not enough memory here to hold it";
    }
    close(pipeEnds[0]);
    // All that is wanted of it has come, or will not: it must not hold the
    // wall up on its way out either.
    kill(child, SIGKILL);
    Release(child);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!received) {
        // Its own time limit is as long: SIGXCPU, or SIGKILL a second on.
        const bool outOfTime = WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU;
        if (stop != nullptr && stop->load()) {
            why = "stopped";
        } else if (late) {
            why = "the importer took more than " + std::to_string(limit + ImageSeconds) + " s";
        } else if (outOfTime) {
            why = "the importer took more than " + std::to_string(limit) + " s";
        } else if (why.empty() && WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL) {
            why = std::string("the importer failed (") + strsignal(WTERMSIG(status)) + ")";
        } else if (why.empty()) {
            why = "the importer failed";
        }
        *error = cannot + why;
        return false;
    }
    if (!CheckMesh(*mesh, &why)) {
        *error = cannot + why;
        return false;
    }
    for (std::size_t from = 0; warnings != nullptr && from < warned.size();) {
        const std::size_t end = std::min(warned.find('\n', from), warned.size());
        warnings->push_back(warned.substr(from, end - from));
        from = end + 1;
    }
    return true;
}
