// tilewall-import PARENT-PID FILE: the Open Asset Import Library's reading of
// FILE, as one mesh, written to the pipe at ImportOutput for ReadModel. A
// program of its own, started by the process that reads the model (PARENT-PID),
// and killed when that process ends.
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/import.h"

namespace {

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

// The importer's memory: 2 GiB and 256 bytes for every byte of the file, at
// most half the machine's; none under AddressSanitizer, which reserves far
// more address space than it uses. A count in a file's header that promises
// more than the file can hold then fails at once, not after minutes of paging.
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

// What the library said, in the words of the wall.
std::string Why(const Assimp::Importer &importer) {
    std::string error = importer.GetErrorString();
    // What is left once points and lines are taken out.
    if (error.find("contains no faces") != std::string::npos ||
        error.find("No meshes remaining") != std::string::npos) {
        return "it has no triangles (only points or lines, or nothing)";
    }
    if (error.find("mNumMeshes is 0") != std::string::npos) {
        return "the importer found nothing to draw in it";
    }
    if (error.rfind("Validation failed: ", 0) == 0) {
        return "it is inconsistent or cut short (" + error.substr(19) + ")";
    }
    return error.empty() ? "the importer read nothing" : error;
}

// Whether every corner of a polygon is a finite point, as the file gave it:
// before corners are joined, which takes one that is not a number for another.
bool FiniteCorners(const aiScene *scene, std::string *error) {
    std::size_t base = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *in = scene->mMeshes[m];
        for (unsigned f = 0; f < in->mNumFaces; ++f) {
            const aiFace &face = in->mFaces[f];
            for (unsigned k = 0; face.mNumIndices >= 3 && k < face.mNumIndices; ++k) {
                const aiVector3D &p = in->mVertices[face.mIndices[k]];
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                    *error = "vertex " + std::to_string(base + face.mIndices[k]) +
                             " has a coordinate that is not a finite number";
                    return false;
                }
            }
        }
        base += in->mNumVertices;
    }
    return true;
}

// The library's reading of the file, as one mesh.
bool Import(const char *path, Mesh *mesh, std::string *error) {
    Assimp::Importer importer;
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    if (isatty(STDERR_FILENO)) {
        importer.SetProgressHandler(new Progress(path)); // the importer owns it
    }
    // The file as read, its indices checked, and its corners; then the rest.
    const aiScene *scene = importer.ReadFile(path, aiProcess_ValidateDataStructure);
    if (scene == nullptr) {
        *error = Why(importer);
        return false;
    }
    if (!FiniteCorners(scene, error)) {
        return false;
    }
    scene = importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                         aiProcess_GenSmoothNormals | aiProcess_SortByPType |
                                         aiProcess_PreTransformVertices);
    if (scene == nullptr) {
        *error = Why(importer);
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

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tilewall-import PARENT-PID FILE\n"
                             "(started by tilewall to read a model; writes the mesh to descriptor 3)\n");
        return 2;
    }
    // Killed when the process that started it ends; which may have happened
    // already, before this was asked for.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != static_cast<pid_t>(std::atol(argv[1]))) {
        return 1;
    }
    const char *path = argv[2];
    const int out = ImportOutput;
    signal(SIGPIPE, SIG_IGN);
    struct stat about {};
    const off_t fileSize = stat(path, &about) == 0 ? about.st_size : 0;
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
    // Its time, should nothing be waiting for it: SIGXCPU at the limit,
    // SIGKILL a second later.
    const rlim_t seconds = ImportLimitSeconds(static_cast<unsigned long long>(fileSize));
    const rlimit cpu{seconds, seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);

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
    ImportHeader header{};
    std::memcpy(header.magic, ImportMagic, sizeof ImportMagic);
    // Ended at once, the mesh not freed: the reader waits for the end.
    if (!read) {
        error.resize(std::min(error.size(), MaxImportError));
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
