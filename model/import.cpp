// The importer started as a program of its own, and the mesh handed back
// through a pipe.
#include "model/import.h"

#include <fcntl.h>
#include <limits.h>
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
#include <cstdlib>
#include <cstring>
#include <new>

#include "model/import_pipe.h"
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
int MovedAbove(int fd, int least) {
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
        *dir = MovedAbove(*dir, ImportFolder + 1);
        *model = *dir < 0 ? -1
                          : MovedAbove(OpenBeneath(*dir, slash == nullptr ? path : slash + 1, O_RDONLY),
                                  ImportFolder + 1);
    } else {
        *model = MovedAbove(open(path, flags), ImportFolder + 1);
        // The folder of what was opened, whatever links led there.
        char real[PATH_MAX];
        const std::string fd = "/proc/self/fd/" + std::to_string(*model);
        const ssize_t n = *model < 0 ? -1 : readlink(fd.c_str(), real, sizeof real - 1);
        std::string file = n > 0 && real[0] == '/' ? std::string(real, static_cast<std::size_t>(n)) : path;
        const std::size_t slash = file.rfind('/');
        const std::string in = slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
        *dir = *model < 0 ? -1
                          : MovedAbove(open(in.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), ImportFolder + 1);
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

// Starts the importer on the model and its folder, which are closed here,
// with a pipe from it: its reading end in in. False and why if it cannot be.
bool Launched(const std::string &program, const std::string &shown, std::uint32_t textureLimit,
              int progressShare, int model, int dir, int *in, pid_t *child, std::string *why) {
    // Both ends closed on exec: a program started meanwhile by another thread
    // holds neither, and the importer only its own end, as ImportOutput.
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *why = std::strerror(errno);
        close(model);
        close(dir);
        return false;
    }
    pipeEnds[1] = MovedAbove(pipeEnds[1], ImportFolder + 1);
    const int started =
        pipeEnds[1] < 0 ? errno
                        : StartImporter(program, shown.c_str(), textureLimit,
                                        std::clamp(progressShare, 0, 100), pipeEnds[1], model, dir, child);
    close(pipeEnds[1]);
    close(model);
    close(dir);
    if (started != 0) {
        *why = "the importer " + program + " cannot be started: " + std::strerror(started);
        close(pipeEnds[0]);
        return false;
    }
    *in = pipeEnds[0];
    return true;
}

// Ends the importer and reaps it: its status. All that is wanted of it has
// come, or will not: it must not hold the wall up on its way out either.
int Ended(pid_t child) {
    kill(child, SIGKILL);
    Release(child);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Why no mesh came, from what the importer said (why, if anything), how it
// ended, and whether it was stopped or ran out of time (limit: its own, in
// seconds).
std::string WhyNotReceived(int status, const std::atomic<bool> *stop, bool late, unsigned limit,
                           const std::string &why) {
    // Its own time limit is as long: SIGXCPU, or SIGKILL a second on.
    const bool outOfTime = WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU;
    if (stop != nullptr && stop->load()) {
        return "stopped";
    }
    if (late) {
        return "the importer took more than " + std::to_string(limit + ImageSeconds) + " s";
    }
    if (outOfTime) {
        return "the importer took more than " + std::to_string(limit) + " s";
    }
    if (why.empty() && WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL) {
        return std::string("the importer failed (") + strsignal(WTERMSIG(status)) + ")";
    }
    return why.empty() ? "the importer failed" : why;
}

// For the tests: a line for each importer started, in the file that
// TILEWALL_TEST_IMPORTS names, so that a test can count them.
void NoteImport(const std::string &shown) {
    if (const char *file = std::getenv("TILEWALL_TEST_IMPORTS")) {
        if (std::FILE *out = std::fopen(file, "a")) {
            std::fprintf(out, "%s\n", shown.c_str());
            std::fclose(out);
        }
    }
}

} // namespace

int OpenModelFile(const char *path, const char *folder, std::string *why) {
    int model = -1, dir = -1;
    const bool opened = OpenModel(path, folder, &model, &dir, why);
    if (dir >= 0) {
        close(dir);
    }
    if (!opened && model >= 0) {
        close(model);
        model = -1;
    }
    return model;
}

std::string ImporterStamp() {
    std::string where;
    const std::string program = FindImporter(&where);
    struct stat about {};
    if (program.empty() || stat(program.c_str(), &about) != 0) {
        return "";
    }
    return program + " " + std::to_string(about.st_size) + " " + std::to_string(about.st_mtim.tv_sec) + "." +
           std::to_string(about.st_mtim.tv_nsec);
}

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

    int in = -1;
    pid_t child = 0;
    if (!Launched(program, shown, textureLimit, progressShare, model, dir, &in, &child, &why)) {
        *error = cannot + why;
        return false;
    }
    Hold(child);
    NoteImport(shown);

    const unsigned limit = ImportLimitSeconds(static_cast<unsigned long long>(about.st_size));
    std::string warned;
    bool late = false;
    bool received = false;
    try {
        received = ReceiveMesh(in, {Clock::now() + std::chrono::seconds(limit + ImageSeconds), stop},
                               SayUnconfined, mesh, &why, &warned, &late);
    } catch (const std::bad_alloc &) {
        *mesh = Mesh();
        why = "there is not enough memory here to hold it";
    }
    close(in);
    const int status = Ended(child);
    if (!received) {
        *error = cannot + WhyNotReceived(status, stop, late, limit, why);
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
