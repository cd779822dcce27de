// tilewall-import PARENT-PID FILE [LIMIT]: the Open Asset Import Library's
// reading of FILE, as one mesh, its images scaled down to LIMIT pixels on a
// side where longer, written to the pipe at ImportOutput for ReadModel. A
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
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/image.h"
#include "model/import.h"
#include "model/import_words.h"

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
rlim_t MemoryLimit(off_t fileSize, std::uint64_t more = 0) {
#if defined(__SANITIZE_ADDRESS__)
    static_cast<void>(fileSize);
    static_cast<void>(more);
    return 0;
#else
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    const rlim_t half =
        pages > 0 && pageSize > 0 ? static_cast<rlim_t>(pages) * static_cast<rlim_t>(pageSize) / 2 : 0;
    const rlim_t wanted = (rlim_t(2) << 30) + 256 * static_cast<rlim_t>(fileSize) + more;
    return half > 0 ? std::min(half, wanted) : wanted;
#endif
}

// Once the file names images: the time and memory that they may take more,
// up to the hard limits set at the start.
void AllowImages() {
    for (const int which : {RLIMIT_AS, RLIMIT_CPU}) {
        rlimit limit{};
        if (getrlimit(which, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            limit.rlim_cur = which == RLIMIT_CPU && limit.rlim_max > 0 ? limit.rlim_max - 1 : limit.rlim_max;
            setrlimit(which, &limit);
        }
    }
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
    return InUserWords(importer.GetErrorString());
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

// A name as a line may show it: no control characters (a newline would make
// a line of its own), at most 200 bytes.
std::string Printable(const std::string &name) {
    std::string shown;
    for (const char c : name.substr(0, 200)) {
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    }
    return name.size() > 200 ? shown + "..." : shown;
}

// The images of a model's materials, as textures: each read once, from the
// file (embedded, "*N") or from a file in the model's folder or below it.
// What cannot be shown is said in a warning, and its part keeps the
// material's colour.
class Textures {
  public:
    Textures(const aiScene *scene, const char *modelPath, Mesh *mesh, int limit)
        : scene_(scene), mesh_(mesh), limit_(limit) {
        const std::string path = modelPath;
        const std::size_t slash = path.rfind('/');
        folder_ = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
        char *real = realpath(folder_.c_str(), nullptr);
        if (real != nullptr) {
            realFolder_ = real;
            std::free(real);
        }
    }

    // The texture of the material, or NoTexture.
    std::int32_t Of(unsigned material) {
        if (material >= scene_->mNumMaterials) {
            return NoTexture;
        }
        const aiMaterial *m = scene_->mMaterials[material];
        aiString file;
        if (m->GetTexture(aiTextureType_DIFFUSE, 0, &file) != AI_SUCCESS &&
            m->GetTexture(aiTextureType_BASE_COLOR, 0, &file) != AI_SUCCESS) {
            return NoTexture;
        }
        const std::string name = file.C_Str();
        const auto known = byName_.find(name);
        if (known != byName_.end()) {
            return known->second;
        }
        if (!allowed_) {
            AllowImages();
            allowed_ = true;
        }
        Image image;
        std::string why;
        const bool read = Read(name, &image, &why);
        const int width = image.width, height = image.height;
        if (read && ShrinkImage(&image, limit_)) {
            warnings_ += "texture " + Printable(name) + " scaled from " + std::to_string(width) + "x" +
                         std::to_string(height) + " to " + std::to_string(image.width) + "x" +
                         std::to_string(image.height) + " pixels\n";
        }
        Texture texture = Upright(std::move(image));
        std::int32_t index = NoTexture;
        if (read && bytes_ + texture.rgb.size() > MaxTextureBytes) {
            why = "the model's images together would take more than " +
                  std::to_string(MaxTextureBytes >> 20) + " MiB";
        } else if (read && mesh_->textures.size() >= MaxTextures) {
            why = "the model has more than " + std::to_string(MaxTextures) + " images";
        } else if (read) {
            bytes_ += texture.rgb.size();
            index = static_cast<std::int32_t>(mesh_->textures.size());
            mesh_->textures.push_back(std::move(texture));
        }
        if (index == NoTexture) {
            warnings_ += "texture " + Printable(name) + " not shown: " + why + "\n";
        }
        byName_[name] = index;
        return index;
    }

    const std::string &Warnings() const { return warnings_; }

  private:
    // The image's pixels, rows from the top.
    bool Read(const std::string &name, Image *texture, std::string *why) {
        if (const aiTexture *embedded = scene_->GetEmbeddedTexture(name.c_str())) {
            return FromEmbedded(*embedded, texture, why);
        }
        if (!name.empty() && name[0] == '*') {
            *why = "the model has no such image in it";
            return false;
        }
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        const bool drive = relative.size() > 2 && std::isalpha(static_cast<unsigned char>(relative[0])) &&
                           relative[1] == ':' && relative[2] == '/';
        if (relative.empty() || relative[0] == '/' || drive) {
            *why = "it is named by an absolute path; only images in the model's folder or below it are read";
            return false;
        }
        char *real = realpath((folder_ + "/" + relative).c_str(), nullptr);
        if (real == nullptr) {
            *why = errno == ENOENT ? "there is no such file" : std::strerror(errno);
            return false;
        }
        const std::string file = real;
        std::free(real);
        const std::string within = realFolder_ == "/" ? "/" : realFolder_ + "/";
        if (realFolder_.empty() || file.compare(0, within.size(), within) != 0) {
            *why = "it is outside the model's folder; only images in it or below it are read";
            return false;
        }
        std::vector<std::uint8_t> bytes;
        if (!ReadFile(file, &bytes, why)) {
            return false;
        }
        return Decoded(bytes.data(), bytes.size(), texture, why);
    }

    static bool ReadFile(const std::string &file, std::vector<std::uint8_t> *bytes, std::string *why) {
        // Not blocked by a pipe that stands in for a file: it is refused as no regular file.
        const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat about {};
        if (fd < 0 || fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) {
            *why = fd < 0 ? std::strerror(errno) : "it is not a regular file";
            if (fd >= 0) {
                close(fd);
            }
            return false;
        }
        // An image larger than the largest texture could be in any format is none.
        const off_t most = off_t(MaxTextureSide) * MaxTextureSide * 8;
        if (about.st_size > most) {
            *why = "it is larger than any image of " + std::to_string(MaxTextureSide) + " pixels on a side";
            close(fd);
            return false;
        }
        bytes->resize(static_cast<std::size_t>(about.st_size));
        std::size_t got = 0;
        while (got < bytes->size()) {
            const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        close(fd);
        bytes->resize(got);
        return true;
    }

    static bool FromEmbedded(const aiTexture &embedded, Image *texture, std::string *why) {
        if (embedded.mHeight == 0) { // a whole image file, of mWidth bytes
            return Decoded(reinterpret_cast<const std::uint8_t *>(embedded.pcData), embedded.mWidth, texture,
                           why);
        }
        // Texels as the library decoded them, rows from the top.
        if (embedded.mWidth > MaxTextureSide || embedded.mHeight > MaxTextureSide) {
            *why = "it claims " + std::to_string(embedded.mWidth) + "x" + std::to_string(embedded.mHeight) +
                   " pixels, more than " + std::to_string(MaxTextureSide) + " on a side";
            return false;
        }
        texture->width = static_cast<int>(embedded.mWidth);
        texture->height = static_cast<int>(embedded.mHeight);
        texture->rgb.resize(3 * std::size_t(embedded.mWidth) * embedded.mHeight);
        for (std::uint32_t y = 0; y < embedded.mHeight; ++y) {
            const aiTexel *row = embedded.pcData + std::size_t(y) * embedded.mWidth;
            for (std::uint32_t x = 0; x < embedded.mWidth; ++x) {
                std::uint8_t *to = &texture->rgb[3 * (std::size_t(y) * embedded.mWidth + x)];
                to[0] = row[x].r, to[1] = row[x].g, to[2] = row[x].b;
            }
        }
        return true;
    }

    static bool Decoded(const std::uint8_t *data, std::size_t size, Image *image, std::string *why) {
        return DecodeImage(data, size, image, why);
    }

    // An image's pixels as a texture, its rows turned to come from the bottom.
    static Texture Upright(Image image) {
        Texture texture;
        texture.width = static_cast<std::uint32_t>(image.width);
        texture.height = static_cast<std::uint32_t>(image.height);
        const std::size_t row = 3 * std::size_t(texture.width);
        for (std::uint32_t y = 0; y < texture.height / 2; ++y) { // in place: no second copy
            std::swap_ranges(&image.rgb[row * y], &image.rgb[row * y] + row,
                             &image.rgb[row * (texture.height - 1 - y)]);
        }
        texture.rgb = std::move(image.rgb);
        return texture;
    }

    const aiScene *scene_;
    Mesh *mesh_;
    std::string folder_, realFolder_, warnings_;
    std::map<std::string, std::int32_t> byName_;
    std::uint64_t bytes_ = 0;
    int limit_; // the longest side an image keeps (--texture-limit)
    bool allowed_ = false;
};

// Makes vertices that are the same in every array (place, normal, colour,
// texture coordinates) one, as the library's join would if it looked at
// colours too.
void JoinVertices(Mesh *mesh) {
    const bool texcoords = !mesh->texcoords.empty();
    const std::size_t vertices = mesh->Vertices();
    std::unordered_map<std::string, std::uint32_t> seen;
    seen.reserve(vertices);
    std::vector<std::uint32_t> joined(vertices);
    Mesh kept;
    kept.parts = std::move(mesh->parts);
    kept.textures = std::move(mesh->textures);
    for (std::size_t v = 0; v < vertices; ++v) {
        std::string key(reinterpret_cast<const char *>(&mesh->positions[3 * v]), 3 * sizeof(float));
        key.append(reinterpret_cast<const char *>(&mesh->normals[3 * v]), 3 * sizeof(float));
        key.append(reinterpret_cast<const char *>(&mesh->colours[3 * v]), 3);
        if (texcoords) {
            key.append(reinterpret_cast<const char *>(&mesh->texcoords[2 * v]), 2 * sizeof(float));
        }
        const auto [at, added] = seen.emplace(std::move(key), static_cast<std::uint32_t>(kept.Vertices()));
        if (added) {
            kept.positions.insert(kept.positions.end(), &mesh->positions[3 * v], &mesh->positions[3 * v + 3]);
            kept.normals.insert(kept.normals.end(), &mesh->normals[3 * v], &mesh->normals[3 * v + 3]);
            kept.colours.insert(kept.colours.end(), &mesh->colours[3 * v], &mesh->colours[3 * v + 3]);
            if (texcoords) {
                kept.texcoords.insert(kept.texcoords.end(), &mesh->texcoords[2 * v],
                                      &mesh->texcoords[2 * v + 2]);
            }
        }
        joined[v] = at->second;
    }
    kept.indices = std::move(mesh->indices);
    for (std::uint32_t &i : kept.indices) {
        i = joined[i];
    }
    *mesh = std::move(kept);
}

// The library's reading of the file, as one mesh; what it could not show of
// the model's images, in warnings.
bool Import(const char *path, int textureLimit, Mesh *mesh, std::string *error, std::string *warnings) {
    Assimp::Importer importer;
    // Lines are left out; points are kept, for a file that has nothing else.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_LINE);
    if (isatty(STDERR_FILENO)) {
        importer.SetProgressHandler(new Progress(path)); // the importer owns it
    }
    // The file as read, its indices checked, and its corners; then the rest.
    // The library reads a cloud as meshes of vertices and no faces, which
    // its check of the indices refuses (there are none to check): a cloud
    // is only placed.
    const aiScene *scene = importer.ReadFile(path, 0);
    if (scene == nullptr) {
        *error = Why(importer);
        return false;
    }
    bool cloud = scene->mNumMeshes > 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *in = scene->mMeshes[m];
        cloud =
            cloud && in != nullptr && in->mNumFaces == 0 && in->mNumVertices > 0 && in->mVertices != nullptr;
    }
    if (!cloud && (scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure)) == nullptr) {
        *error = Why(importer);
        return false;
    }
    if (!FiniteCorners(scene, error)) {
        return false;
    }
    // (The library hangs a cloud's meshes under no node: their vertices are
    // where the file puts them.)
    // The library's join of identical vertices takes no account of their
    // colours, and would run one colour into the next where two meet at one
    // place: a file with colours per vertex has its vertices joined here,
    // once read, colours and all (JoinVertices).
    bool colours = false;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        colours = colours || scene->mMeshes[m]->HasVertexColors(0);
    }
    if (!cloud) {
        scene = importer.ApplyPostProcessing(
            aiProcess_Triangulate | (colours ? 0u : unsigned(aiProcess_JoinIdenticalVertices)) |
            aiProcess_GenSmoothNormals | aiProcess_SortByPType | aiProcess_PreTransformVertices);
    }
    if (scene == nullptr) {
        *error = Why(importer);
        return false;
    }
    // The node transforms are in the vertices now (PreTransformVertices).
    // The faces, if the file has any; else its points.
    // Points: a cloud's meshes of vertices alone, or meshes of one-corner
    // faces (a glTF's POINTS, an OBJ's "p").
    auto points = [](const aiMesh *in) {
        return (in->mPrimitiveTypes & aiPrimitiveType_POINT) != 0 && in->mNumVertices > 0 &&
               in->mVertices != nullptr;
    };
    bool faces = false, pointNormals = true;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *in = scene->mMeshes[m];
        faces = faces || ((in->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) != 0 && in->mNumFaces > 0);
        pointNormals = pointNormals && (!points(in) || in->HasNormals());
    }
    Textures textures(scene, path, mesh, textureLimit);
    bool texcoords = false;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *in = scene->mMeshes[m];
        const bool wanted =
            faces ? (in->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) != 0 && in->mNumFaces > 0 : points(in);
        if (!wanted) {
            continue;
        }
        aiColor4D diffuse(0.75f, 0.75f, 0.75f, 1.0f);
        if (in->mMaterialIndex < scene->mNumMaterials) {
            const aiMaterial *material = scene->mMaterials[in->mMaterialIndex];
            material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
            // Points of no colour in a file of no materials (the library's
            // own, nameless or "DefaultMaterial", white for a PLY): grey,
            // seen unlit on the white background.
            const aiString name = material->GetName();
            if (!faces && (name.length == 0 || name == aiString(AI_DEFAULT_MATERIAL_NAME))) {
                diffuse = aiColor4D(0.6f, 0.6f, 0.6f, 1.0f);
            }
        }
        const std::int32_t texture =
            faces && in->HasTextureCoords(0) ? textures.Of(in->mMaterialIndex) : NoTexture;
        const std::size_t base = mesh->Vertices();
        if (base + in->mNumVertices > MaxVertices) {
            *error = "it is too large: more than " + std::to_string(MaxVertices) + " vertices";
            return false;
        }
        const bool normals = faces || pointNormals;
        // Texture coordinates for every vertex once any part has a texture.
        if (texture != NoTexture && !texcoords) {
            mesh->texcoords.assign(2 * base, 0.0f);
            texcoords = true;
        }
        for (unsigned v = 0; v < in->mNumVertices; ++v) {
            const aiVector3D &p = in->mVertices[v];
            mesh->positions.insert(mesh->positions.end(), {p.x, p.y, p.z});
            if (normals) {
                aiVector3D n = in->HasNormals() ? in->mNormals[v] : aiVector3D(0, 0, 1);
                if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z) ||
                    n.SquareLength() == 0) {
                    n = aiVector3D(0, 0, 1); // a degenerate triangle's, say
                }
                n.Normalize();
                mesh->normals.insert(mesh->normals.end(), {n.x, n.y, n.z});
            }
            const aiColor4D c = in->HasVertexColors(0) ? in->mColors[0][v] : diffuse;
            mesh->colours.insert(mesh->colours.end(), {Byte(c.r), Byte(c.g), Byte(c.b)});
            if (texcoords) {
                const aiVector3D uv = texture != NoTexture ? in->mTextureCoords[0][v] : aiVector3D();
                mesh->texcoords.insert(mesh->texcoords.end(), {std::isfinite(uv.x) ? uv.x : 0.0f,
                                                               std::isfinite(uv.y) ? uv.y : 0.0f});
            }
        }
        if (!faces) {
            continue;
        }
        std::uint32_t triangles = 0;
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
            ++triangles;
        }
        if (!mesh->parts.empty() && mesh->parts.back().texture == texture) {
            mesh->parts.back().triangles += triangles;
        } else {
            mesh->parts.push_back({triangles, texture});
        }
    }
    *warnings = textures.Warnings();
    if (faces && colours) {
        JoinVertices(mesh);
    }
    // Without a texture the runs say nothing.
    if (mesh->textures.empty()) {
        mesh->parts.clear();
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
    // LIMIT: the longest side of an image, which a longer one is scaled down to.
    const int textureLimit = argc == 4 ? std::atoi(argv[3]) : int(DefaultTextureLimit);
    if ((argc != 3 && argc != 4) || textureLimit < 1 || textureLimit > int(MaxTextureSide)) {
        std::fprintf(stderr, "usage: tilewall-import PARENT-PID FILE [LIMIT]\n"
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
    // The hard limits leave room for the images (AllowImages).
    if (const rlim_t most = MemoryLimit(fileSize)) {
        const rlimit limit{most, MemoryLimit(fileSize, ImageMemory)};
        setrlimit(RLIMIT_AS, &limit);
    }
    // Its time, should nothing be waiting for it: SIGXCPU at the limit,
    // SIGKILL a second later.
    const rlim_t seconds = ImportLimitSeconds(static_cast<unsigned long long>(fileSize));
    const rlimit cpu{seconds, seconds + ImageSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);

    Mesh mesh;
    std::string error, warnings;
    bool read = false;
    try {
        // A header that claims more than the file can hold is refused before
        // the library takes minutes and gigabytes to find that out.
        read = CountsFit(path, static_cast<std::uint64_t>(fileSize), &error) &&
               Import(path, textureLimit, &mesh, &error, &warnings);
    } catch (const std::bad_alloc &) {
        error = "std::bad_alloc";
    } catch (const std::exception &e) {
        error = InUserWords(e.what());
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
    warnings.resize(std::min(warnings.size(), MaxImportWarnings));
    header.shape = ShapeOf(mesh);
    header.warningLength = warnings.size();
    const std::vector<std::uint32_t> sides = TextureSides(mesh);
    bool written = WriteAll(out, &header, sizeof header) && WriteAll(out, warnings.data(), warnings.size()) &&
                   WriteAll(out, sides.data(), sides.size() * sizeof(std::uint32_t));
    for (const auto &[data, bytes] : Blocks(&mesh)) {
        written = written && WriteAll(out, data, bytes);
    }
    _exit(written ? 0 : 1);
}
