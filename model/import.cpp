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

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// How long the import may go on: to the deadline, and while nobody stops it.
struct Limit {
    Clock::time_point deadline;
    const std::atomic<bool> *stop;
};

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

// Starts the importer on the file with the pipe's write end as its
// ImportOutput, and nothing else of this process's files (its X connection,
// its MPI sockets): no fork, which Open MPI advises against.
int StartImporter(const std::string &importer, const char *path, std::uint32_t textureLimit, int out,
                  pid_t *child) {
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
    const std::string parent = std::to_string(getpid()), limit = std::to_string(textureLimit);
    char *const argv[] = {const_cast<char *>(importer.c_str()), const_cast<char *>(parent.c_str()),
                          const_cast<char *>(path), const_cast<char *>(limit.c_str()), nullptr};
    for (const int step :
         {posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0),
          posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0),
          posix_spawn_file_actions_adddup2(&files, out, ImportOutput),
          posix_spawn_file_actions_addclosefrom_np(&files, ImportOutput + 1),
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

bool ReadModel(const char *path, Mesh *mesh, std::string *error, const char *importer,
               const std::atomic<bool> *stop, std::vector<std::string> *warnings,
               std::uint32_t textureLimit) {
    const std::string cannot = std::string("cannot read ") + path + ": ";
    struct stat about {};
    if (stat(path, &about) != 0) {
        *error = cannot + (errno == ENOENT ? "no such file" : std::strerror(errno));
        return false;
    }
    if (S_ISDIR(about.st_mode)) {
        *error = cannot + "it is a directory";
        return false;
    }
    if (!S_ISREG(about.st_mode)) {
        *error = cannot + "it is not a regular file";
        return false;
    }
    const int probe = open(path, O_RDONLY);
    if (probe < 0) {
        *error = cannot + std::strerror(errno);
        return false;
    }
    close(probe);
    if (about.st_size == 0) {
        *error = cannot + "it is empty";
        return false;
    }
    std::string program = importer != nullptr ? importer : "", where;
    if (program.empty() && (program = FindImporter(&where)).empty()) {
        *error = cannot + "the importer tilewall-import is not installed next to " + where;
        return false;
    }

    // Both ends closed on exec: a program started meanwhile by another thread
    // holds neither, and the importer only its own end, as ImportOutput.
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *error = cannot + std::strerror(errno);
        return false;
    }
    pid_t child = 0;
    const int started = StartImporter(program, path, textureLimit, pipeEnds[1], &child);
    close(pipeEnds[1]);
    if (started != 0) {
        *error = cannot + "the importer " + program + " cannot be started: " + std::strerror(started);
        close(pipeEnds[0]);
        return false;
    }

    const unsigned limit = ImportLimitSeconds(static_cast<unsigned long long>(about.st_size));
    std::string why, warned;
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
        warnings->push_back(std::string(path) + ": " + warned.substr(from, end - from));
        from = end + 1;
    }
    return true;
}
