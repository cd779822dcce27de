// Reading a model file through the Open Asset Import Library: OBJ (with its
// .mtl colours), PLY, STL, OFF, glTF 2.0 and whatever else the library reads.
#pragma once

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/mesh.h"

// Reads every mesh of the file, with its node transforms, into one checked
// mesh: triangles only, the file's normals or smooth ones, per-vertex colours,
// else the material's diffuse colour, and each material's diffuse (base
// colour) image as its texture, with the first set of texture coordinates.
// A file of points and no faces is read as a cloud of points. The library
// runs in a program of its own, tilewall-import, with a time and memory
// limit, so that a file that makes it crash or hang ends in a message, never
// in a crash of the wall; it ends with the process that started it. When
// standard error is a terminal, a line there shows how far it has read. On
// failure returns false and error: "cannot read FILE: what is wrong".
// A file is read as what its first bytes show it is (PLY, OFF, STL, glTF,
// GLB, OBJ: MarkedKind), whatever its name, which, where it says otherwise,
// is told in warnings: "FILE is a PLY file; read as PLY". One of none of
// these marks is read by its extension, as the library chooses, if the
// library reads that extension and it is none of these formats' (but where
// the mark may be lost or late: ReadAs); else "not a model file we can read
// (...)".
// An image that cannot be shown leaves its part in the material's colour,
// and a line in warnings, if given: "FILE: texture IMAGE not shown: why";
// an OBJ's material library that is not there, "FILE: its material library
// NAME is missing: drawn without its materials". FILE, in the messages, is
// the name with its control characters escaped (ShownName).
// An image longer than textureLimit pixels on a side is scaled down to that
// side, its shape kept, and said: "FILE: texture IMAGE scaled from WxH to
// wxh pixels".
//
// The importer run is the program at importer, if given; else tilewall-import
// next to this program (in the build tree), else the one in <this program's
// folder>/../libexec/tilewall (where the package installs it).
// With stop, the import ends (false, "stopped") within a tenth of a second
// once it is set. The progress line on a terminal goes from 0 to progressShare
// percent, where the caller shows the rest (the levels of detail: ModelOf).
//
// The file is opened once, and the importer reads what was opened. Without
// folder it is the file at path (a link followed), and the model's folder is
// the one of the file it resolves to; with folder, path is a path in folder
// ("truck/truck.gltf"), whose own folder, opened beneath folder, is then the
// model's folder, and the file is opened beneath that one (links followed
// only while they stay in it). Every file that the model names (a glTF's buffers and images, an
// OBJ's material library and its images) is read only from the model's folder
// or below it, and only if it is a regular file: one that is not is refused
// at once, "it is " NotInFolder for the file itself, "it names NAME, and that
// is " NotInFolder for a file that it names (an image: a warning). Where the
// system allows it, the importer is also confined to reading that folder
// (Landlock); where not, the first of these loads says so on standard error.
bool ReadModel(const char *path, Mesh *mesh, std::string *error, const char *importer = nullptr,
               const std::atomic<bool> *stop = nullptr, std::vector<std::string> *warnings = nullptr,
               const char *folder = nullptr, std::uint32_t textureLimit = DefaultTextureLimit,
               int progressShare = 100);

// The progress line's share of the reading, in percent, where the levels of
// detail are made after it.
const int ReadingShareBeforeLevels = 50;

// Why a load may not read a file, in every message that says so.
const char NotInFolder[] = "not a regular file in the model's folder or below it";

// Opens name beneath the folder open at dir: never above it (by "..", an
// absolute name or a link that leaves it), and never waiting on a pipe;
// through no link of /proc's where openat2 resolves it, else the file a name
// leads to is opened only if its own path lies in the folder. flags as open's (O_CLOEXEC, and but
// for O_PATH O_NOCTTY and O_NONBLOCK, are added); -1 and errno on failure,
// EXDEV or ELOOP where the name leaves the folder.
inline int OpenBeneath(int dir, const char *name, int flags) {
    // (glibc has no wrapper for openat2.)
    const int more = (flags & O_PATH) != 0 ? O_CLOEXEC : O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | more);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const int fd = static_cast<int>(syscall(SYS_openat2, dir, name, &how, sizeof how));
    if (fd >= 0 || (errno != EXDEV && errno != ENOSYS) || name[0] == '/') {
        return fd;
    }
    // Which refuses every absolute link, even one to a file in the folder;
    // and a kernel before 5.6 (or valgrind) has no openat2. Then the name's
    // file is taken (O_PATH, so nothing is opened yet) and opened only if it
    // lies in the folder, by /proc's link to that very file.
    const int found = openat(dir, name, O_PATH | O_CLOEXEC);
    auto real = [](int of) {
        char path[4096];
        const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(of)).c_str(), path, sizeof path - 1);
        return n > 0 && path[0] == '/' ? std::string(path, static_cast<std::size_t>(n)) : std::string();
    };
    const std::string folder = found < 0 ? "" : real(dir), file = found < 0 ? "" : real(found);
    const bool within = !folder.empty() && file.rfind(folder == "/" ? folder : folder + "/", 0) == 0;
    int opened = -1;
    if (within && (flags & O_PATH) != 0) {
        return found;
    }
    if (within) {
        opened = open(("/proc/self/fd/" + std::to_string(found)).c_str(), flags | more);
    }
    const int failed = within ? errno : EXDEV;
    if (found >= 0) {
        close(found);
    }
    errno = opened < 0 ? failed : errno;
    return opened;
}

// Opens the model file as ReadModel opens it (path, or path beneath folder,
// with the same refusals): a descriptor, or -1 and why. For whoever must know
// which file a load will read before it reads it (the cache's key).
int OpenModelFile(const char *path, const char *folder, std::string *why);

// The importer that ReadModel would start, as "PATH SIZE MODIFIED" (its file's
// size and modification time), so that a new importer is told from an old
// one; "" if there is none.
std::string ImporterStamp();

// Kills every importer that a ReadModel of this process runs now, for a
// process about to leave at once (a lost X display) without waiting for the
// thread that reads: only a kill, so it may run where little else may.
void EndImporters();

// How long the importer may take for a file of that size, in seconds: 5, and
// 1 more for every MiB; and once it decodes the images that the file names,
// ImageSeconds more, with ImageMemory more bytes.
inline unsigned ImportLimitSeconds(unsigned long long fileBytes) {
    const unsigned long long mebibytes = fileBytes >> 20, most = 0xffffffffu - 5;
    return 5 + static_cast<unsigned>(mebibytes < most ? mebibytes : most);
}

// What ReadModel and tilewall-import share. The importer is started as
// "tilewall-import PARENT-PID FILE LIMIT SHARE" (LIMIT: the texture limit; SHARE: progressShare) with the
// pipe's write end as ImportOutput, the model file open at ImportModel and its folder at ImportFolder (FILE
// is the name that messages show); what it writes to the pipe is in import_pipe.h.
const int ImportOutput = 3, ImportModel = 4, ImportFolder = 5;
const unsigned ImageSeconds = 20;
const std::uint64_t ImageMemory = 2 * MaxTextureBytes; // the images decoded, and the library's copies
