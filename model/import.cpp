// The importer in a child process, and the mesh handed back through a pipe.
#include "model/import.h"

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// What the child writes first: then either the error's text or the arrays.
struct Header {
    char magic[8];
    std::uint64_t vertices, indices, errorLength;
};
const char Magic[8] = "TWMESH1";
const std::size_t MaxError = 4096;

class Progress : public Assimp::ProgressHandler {
  public:
    explicit Progress(const char *path) : path_(path) {}
    bool Update(float percentage) override {
        const int now = percentage < 0 ? -1 : static_cast<int>(percentage * 100);
        if (now != shown_) {
            shown_ = now;
            if (now >= 0) {
                std::fprintf(stderr, "\rreading %s: %3d%%", path_, now);
            }
        }
        return true;
    }

  private:
    const char *path_;
    int shown_ = -2;
};

// The child's memory: 2 GiB and 256 bytes for every byte of the file, at most
// half the machine's; none under AddressSanitizer, which reserves far more
// address space than it uses. A count in a file's header that promises more
// than the file can hold then fails at once, not after minutes of paging.
rlim_t MemoryLimit(off_t fileSize) {
#if defined(__SANITIZE_ADDRESS__)
    return 0;
#else
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    const rlim_t half =
        pages > 0 && pageSize > 0 ? static_cast<rlim_t>(pages) * static_cast<rlim_t>(pageSize) / 2 : 0;
    const rlim_t wanted = (rlim_t(2) << 30) + 256 * static_cast<rlim_t>(fileSize);
    return half > 0 ? std::min(half, wanted) : wanted;
#endif
}

std::string OutOfMemory(off_t fileSize) {
    const rlim_t limit = MemoryLimit(fileSize);
    return limit > 0 ? "it is too large to read within this program's limit of " +
                           std::to_string(limit >> 20) + " MiB of memory for it"
                     : "there is not enough memory to read it";
}

std::uint8_t Byte(float c) {
    return std::isfinite(c) ? static_cast<std::uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255)) : 0;
}

// The library's reading of the file, as one mesh; in the child.
bool Import(const char *path, Mesh *mesh, std::string *error) {
    Assimp::Importer importer;
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    if (isatty(STDERR_FILENO)) {
        importer.SetProgressHandler(new Progress(path)); // the importer owns it
    }
    const aiScene *scene = importer.ReadFile(
        path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals |
                  aiProcess_SortByPType | aiProcess_PreTransformVertices | aiProcess_ValidateDataStructure);
    if (scene == nullptr) {
        *error = importer.GetErrorString();
        // What is left once points and lines are taken out.
        if (error->find("contains no faces") != std::string::npos ||
            error->find("No meshes remaining") != std::string::npos) {
            *error = "it has no triangles (only points or lines, or nothing)";
        } else if (error->find("mNumMeshes is 0") != std::string::npos) {
            *error = "the importer found nothing to draw in it";
        } else if (error->rfind("Validation failed: ", 0) == 0) {
            *error = "it is inconsistent or cut short (" + error->substr(19) + ")";
        } else if (error->empty()) {
            *error = "the importer read nothing";
        }
        return false;
    }
    // The node transforms are in the vertices now (PreTransformVertices).
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *in = scene->mMeshes[m];
        if ((in->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) == 0 || in->mNumFaces == 0) {
            continue;
        }
        aiColor4D diffuse(0.75f, 0.75f, 0.75f, 1.0f);
        if (in->mMaterialIndex < scene->mNumMaterials) {
            scene->mMaterials[in->mMaterialIndex]->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
        }
        const std::size_t base = mesh->Vertices();
        if (base + in->mNumVertices > MaxVertices) {
            *error = "it is too large: more than " + std::to_string(MaxVertices) + " vertices";
            return false;
        }
        for (unsigned v = 0; v < in->mNumVertices; ++v) {
            const aiVector3D &p = in->mVertices[v];
            mesh->positions.insert(mesh->positions.end(), {p.x, p.y, p.z});
            aiVector3D n = in->HasNormals() ? in->mNormals[v] : aiVector3D(0, 0, 1);
            if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z) || n.SquareLength() == 0) {
                n = aiVector3D(0, 0, 1); // a degenerate triangle's, say
            }
            n.Normalize();
            mesh->normals.insert(mesh->normals.end(), {n.x, n.y, n.z});
            const aiColor4D c = in->HasVertexColors(0) ? in->mColors[0][v] : diffuse;
            mesh->colours.insert(mesh->colours.end(), {Byte(c.r), Byte(c.g), Byte(c.b)});
        }
        for (unsigned f = 0; f < in->mNumFaces; ++f) {
            const aiFace &face = in->mFaces[f];
            if (face.mNumIndices != 3) {
                continue;
            }
            if (mesh->Triangles() >= MaxTriangles) {
                *error = "it is too large: more than " + std::to_string(MaxTriangles) + " triangles";
                return false;
            }
            for (int k = 0; k < 3; ++k) {
                mesh->indices.push_back(static_cast<std::uint32_t>(base + face.mIndices[k]));
            }
        }
    }
    return true;
}

bool WriteAll(int fd, const void *data, std::size_t size) {
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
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

[[noreturn]] void Child(const char *path, off_t fileSize, int out) {
    signal(SIGPIPE, SIG_IGN);
    // The library's own complaints go nowhere, but for a terminal, which
    // shows how far it has read.
    if (!isatty(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    // Past its limit the library's allocation fails, and says so, before
    // the machine runs out.
    if (const rlim_t most = MemoryLimit(fileSize)) {
        const rlimit limit{most, most};
        setrlimit(RLIMIT_AS, &limit);
    }
    Mesh mesh;
    std::string error;
    bool read = false;
    try {
        read = Import(path, &mesh, &error);
    } catch (const std::bad_alloc &) {
        error = "std::bad_alloc";
    } catch (const std::exception &e) {
        error = e.what();
    }
    // Past the limit, thrown here or caught and told by the library.
    if (!read && error.find("bad_alloc") != std::string::npos) {
        error = OutOfMemory(fileSize);
    }
    if (isatty(STDERR_FILENO)) {
        std::fputs("\r\033[K", stderr);
    }
    Header header{};
    std::memcpy(header.magic, Magic, sizeof Magic);
    if (!read) {
        error.resize(std::min(error.size(), MaxError));
        header.errorLength = error.size();
        _exit(WriteAll(out, &header, sizeof header) && WriteAll(out, error.data(), error.size()) ? 0 : 1);
    }
    header.vertices = mesh.Vertices();
    header.indices = mesh.indices.size();
    const bool written = WriteAll(out, &header, sizeof header) &&
                         WriteAll(out, mesh.positions.data(), mesh.positions.size() * sizeof(float)) &&
                         WriteAll(out, mesh.normals.data(), mesh.normals.size() * sizeof(float)) &&
                         WriteAll(out, mesh.colours.data(), mesh.colours.size()) &&
                         WriteAll(out, mesh.indices.data(), mesh.indices.size() * sizeof(std::uint32_t));
    _exit(written ? 0 : 1);
}

using Clock = std::chrono::steady_clock;

// Reads size bytes from the child by the deadline; false on its end or the deadline.
bool ReadAll(int fd, void *data, std::size_t size, Clock::time_point deadline) {
    char *p = static_cast<char *>(data);
    while (size > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(std::min<long long>(left, 1000)));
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

// Takes the child's mesh, or its error, through the pipe.
bool Receive(int in, Clock::time_point deadline, Mesh *mesh, std::string *why, bool *late) {
    Header header{};
    if (!ReadAll(in, &header, sizeof header, deadline) ||
        std::memcmp(header.magic, Magic, sizeof Magic) != 0) {
        *late = Clock::now() >= deadline;
        return false;
    }
    if (header.errorLength > 0) {
        if (header.errorLength > MaxError) {
            return false;
        }
        why->resize(header.errorLength);
        if (!ReadAll(in, &(*why)[0], why->size(), deadline)) {
            why->clear();
        }
        return false;
    }
    if (header.vertices > MaxVertices || header.indices > 3 * MaxTriangles) {
        *why = "it is too large";
        return false;
    }
    mesh->positions.resize(3 * header.vertices);
    mesh->normals.resize(3 * header.vertices);
    mesh->colours.resize(3 * header.vertices);
    mesh->indices.resize(header.indices);
    const bool read =
        ReadAll(in, mesh->positions.data(), mesh->positions.size() * sizeof(float), deadline) &&
        ReadAll(in, mesh->normals.data(), mesh->normals.size() * sizeof(float), deadline) &&
        ReadAll(in, mesh->colours.data(), mesh->colours.size(), deadline) &&
        ReadAll(in, mesh->indices.data(), mesh->indices.size() * sizeof(std::uint32_t), deadline);
    *late = !read && Clock::now() >= deadline;
    return read;
}

} // namespace

bool ReadModel(const char *path, Mesh *mesh, std::string *error) {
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

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        *error = cannot + std::strerror(errno);
        return false;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        *error = cannot + std::strerror(errno);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return false;
    }
    if (child == 0) {
        close(pipeEnds[0]);
        Child(path, about.st_size, pipeEnds[1]);
    }
    close(pipeEnds[1]);

    // 5 s, and 1 s more for every MiB of the file.
    const auto limit = std::chrono::seconds(5 + (about.st_size >> 20));
    std::string why;
    bool late = false;
    const bool received = Receive(pipeEnds[0], Clock::now() + limit, mesh, &why, &late);
    close(pipeEnds[0]);
    if (!received) {
        kill(child, SIGKILL);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!received) {
        if (late) {
            why = "the importer took more than " + std::to_string(limit.count()) + " s";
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
    return true;
}
