// tilewall-import PARENT-PID FILE [LIMIT]: the Open Asset Import Library's
// reading of the model open at ImportModel (FILE is its name in messages), as
// one mesh, its images scaled down to LIMIT pixels on a side where longer,
// written to the pipe at ImportOutput for ReadModel. Every other file it
// reads is in the folder open at ImportFolder or below it. A program of its
// own, started by the process that reads the model (PARENT-PID), and killed
// when that process ends.
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
#include "text/names.h"

namespace {

// The line on a terminal that shows how far the load has come, from 0 to
// the percent that the importer's part of it takes (the wall makes the levels
// of detail in the rest). The library's own measure starts again at each of
// its passes, in steps of its own: the reading, then the checks and the
// changes made of what was read, each a stage of the line, which only goes on.
class Progress : public Assimp::ProgressHandler {
  public:
    Progress(const char *path, int share) : path_(path), share_(share) {}
    // The stage that the next of the library's passes fills: from..to of the importer's part.
    void Stage(float from, float to) { from_ = from, to_ = to; }
    bool Update(float) override { return true; }
    void UpdateFileRead(int step, int steps) override { Show(steps > 0 ? float(step) / float(steps) : 1.0f); }
    void UpdatePostProcess(int step, int steps) override {
        Show(steps > 0 ? float(step) / float(steps) : 1.0f);
    }
    // The importer's part done.
    void Done() { Show(1.0f, 0.0f, 1.0f); }

  private:
    void Show(float done, float from = -1, float to = -1) {
        const float lo = from >= 0 ? from : from_, hi = to >= 0 ? to : to_;
        const float at = lo + (hi - lo) * std::clamp(done, 0.0f, 1.0f);
        const int now = static_cast<int>(at * static_cast<float>(share_));
        if (now > shown_) {
            shown_ = now;
            std::fprintf(stderr, "\rreading %s: %3d%%", path_, now);
        }
    }

    const char *path_;
    int share_, shown_ = -1;
    float from_ = 0, to_ = 1;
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

// A name from the file as a line may show it: its control characters
// escaped (a newline would make a line of its own), at most 200 bytes.
std::string Printable(const std::string &name) {
    const std::string shown = ShownName(name.substr(0, 200));
    return name.size() > 200 ? shown + "..." : shown;
}

// A file open for the library, read where the stream says (pread): each
// opening of a file has its own place in it.
class FileStream : public Assimp::IOStream {
  public:
    FileStream(int fd, std::size_t size) : fd_(fd), size_(size) {}
    ~FileStream() override { close(fd_); }
    std::size_t Read(void *buffer, std::size_t size, std::size_t count) override {
        if (size == 0 || count == 0) {
            return 0;
        }
        const std::size_t wanted = std::min(size * count, size_ - std::min(at_, size_)) / size * size;
        std::size_t got = 0;
        while (got < wanted) {
            const ssize_t n =
                pread(fd_, static_cast<char *>(buffer) + got, wanted - got, static_cast<off_t>(at_ + got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        at_ += got;
        return got / size;
    }
    std::size_t Write(const void *, std::size_t, std::size_t) override { return 0; }
    aiReturn Seek(std::size_t offset, aiOrigin origin) override {
        const std::size_t from = origin == aiOrigin_CUR ? at_ : origin == aiOrigin_END ? size_ : 0;
        if (origin == aiOrigin_END ? offset > size_ : offset > size_ - std::min(from, size_)) {
            return aiReturn_FAILURE;
        }
        at_ = origin == aiOrigin_END ? size_ - offset : from + offset;
        return aiReturn_SUCCESS;
    }
    std::size_t Tell() const override { return at_; }
    std::size_t FileSize() const override { return size_; }
    void Flush() override {}

  private:
    int fd_;
    std::size_t size_, at_ = 0;
};

// The files of the model's folder, as the library and the textures read
// them: the model by the name the library is given (ModelName), every other
// name beneath the folder, as a regular file, or not at all. What the
// library asked for and could not have is kept, to be said in place of
// whatever it made of its absence.
class FolderFiles : public Assimp::IOSystem {
  public:
    explicit FolderFiles(std::string model) : model_(std::move(model)) {}

    // The model's name for the library: "model" and the extension of its
    // kind (by which the library picks its reader), else of the file's name,
    // in a folder of no name, so that the names it makes of those the model
    // gives stay as the model gives them.
    static std::string ModelName(const std::string &shown, ModelKind kind) {
        if (kind != ModelKind::None) {
            return std::string("model.") + KindExtension(kind);
        }
        const std::size_t slash = shown.rfind('/');
        const std::string base = slash == std::string::npos ? shown : shown.substr(slash + 1);
        const std::size_t dot = base.rfind('.');
        std::string extension = dot == std::string::npos ? "" : base.substr(dot + 1);
        for (const char c : extension) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                extension.clear();
            }
        }
        return extension.empty() ? "model" : "model." + extension;
    }

    bool Exists(const char *file) const override {
        std::string why;
        const int fd = Asked(file, &why);
        if (fd >= 0) {
            close(fd);
        }
        return fd >= 0;
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream *Open(const char *file, const char *mode) override {
        std::string why;
        if (mode != nullptr && std::strpbrk(mode, "wa+") != nullptr) {
            return nullptr; // it only reads
        }
        // The OBJ reader, its material library missing, tries the model's
        // name with ".mtl": the name that the library was given, not the
        // file's, and so no file of the model's.
        const std::string fallback = model_.size() > 4 && model_.compare(model_.size() - 4, 4, ".obj") == 0
                                         ? model_.substr(0, model_.size() - 3) + "mtl"
                                         : "";
        if (file != nullptr && !missing_.empty() && Relative(file) == fallback) {
            return nullptr;
        }
        const int fd = Asked(file, &why);
        if (fd < 0 && file != nullptr && why == "there is no such file" &&
            std::find(missing_.begin(), missing_.end(), Relative(file)) == missing_.end()) {
            missing_.push_back(Relative(file));
        }
        struct stat about {};
        if (fd < 0 || fstat(fd, &about) != 0) {
            if (fd >= 0) {
                close(fd);
            }
            return nullptr;
        }
        return new FileStream(fd, static_cast<std::size_t>(about.st_size));
    }
    void Close(Assimp::IOStream *file) override { delete file; }

    // The file of that name, opened for reading: the model itself by its
    // name, anything else beneath the folder and only if a regular file;
    // else -1 and why ("there is no such file", or "it is " NotInFolder).
    int Opened(const std::string &name, std::string *why) const {
        const std::string relative = Relative(name);
        if (relative == model_) {
            return fcntl(ImportModel, F_DUPFD_CLOEXEC, 0);
        }
        const bool drive = relative.size() > 2 && std::isalpha(static_cast<unsigned char>(relative[0])) &&
                           relative[1] == ':' && relative[2] == '/';
        const int fd =
            relative.empty() || relative[0] == '/' || drive || relative.find('\0') != std::string::npos
                ? -1
                : OpenBeneath(ImportFolder, relative.c_str(), O_RDONLY);
        struct stat about {};
        if (fd >= 0 && fstat(fd, &about) == 0 && S_ISREG(about.st_mode)) {
            return fd;
        }
        const bool missing = fd < 0 && !relative.empty() && relative[0] != '/' && !drive &&
                             (errno == ENOENT || errno == ENOTDIR);
        *why = missing ? "there is no such file" : std::string("it is ") + NotInFolder;
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }

    // The first name the library asked for that it may not have, or "".
    const std::string &Refused() const { return refused_; }
    // The names that the library asked for and that are not there, each once
    // (an OBJ's material library): the model is read without them.
    const std::vector<std::string> &Missing() const { return missing_; }

  private:
    // A name as the folder has it: "/" for "\\", without "./" before it.
    static std::string Relative(const std::string &name) {
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        while (relative.rfind("./", 0) == 0) {
            relative.erase(0, 2);
        }
        return relative;
    }

    int Asked(const char *file, std::string *why) const {
        const int fd = file != nullptr ? Opened(file, why) : -1;
        if (fd < 0 && file != nullptr && refused_.empty() && *why != "there is no such file") {
            refused_ = file;
        }
        return fd;
    }

    std::string model_;
    mutable std::string refused_;
    std::vector<std::string> missing_;
};

// The images of a model's materials, as textures: each read once, from the
// file (embedded, "*N") or from a file in the model's folder or below it.
// What cannot be shown is said in a warning, and its part keeps the
// material's colour.
class Textures {
  public:
    Textures(const aiScene *scene, const FolderFiles &files, Mesh *mesh, int limit)
        : scene_(scene), files_(files), mesh_(mesh), limit_(limit) {}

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
        // Opened once, beneath the model's folder: what is read is what was checked.
        const int fd = files_.Opened(name, why);
        std::vector<std::uint8_t> bytes;
        if (fd < 0 || !ReadFile(fd, &bytes, why)) {
            return false;
        }
        return Decoded(bytes.data(), bytes.size(), texture, why);
    }

    // The bytes of the regular file open at fd, which is closed.
    static bool ReadFile(int fd, std::vector<std::uint8_t> *bytes, std::string *why) {
        struct stat about {};
        if (fstat(fd, &about) != 0) {
            *why = std::strerror(errno);
            close(fd);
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
    const FolderFiles &files_;
    Mesh *mesh_;
    std::string warnings_;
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

// Whether the file's normals are a facet's each, as an STL's are (and an
// OBJ's or a PLY's written by a CAD program or as flat faces): every mesh
// that has normals gives the corners of each face one and the same. A vertex
// shared by two faces then has their one normal, so that normals made again
// by angle differ only where faces meet at an edge. A mesh of smooth normals
// has faces whose corners differ, and is left as it is.
bool FacetNormalsOnly(const aiScene *scene) {
    bool facets = false;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *in = scene->mMeshes[m];
        if (in->mNumFaces == 0 || !in->HasNormals()) {
            continue;
        }
        for (unsigned f = 0; f < in->mNumFaces; ++f) {
            const aiFace &face = in->mFaces[f];
            for (unsigned c = 1; c < face.mNumIndices; ++c) {
                if (!(in->mNormals[face.mIndices[c]] == in->mNormals[face.mIndices[0]])) {
                    return false;
                }
            }
        }
        facets = true;
    }
    return facets;
}

// The library's reading of the file as kind, as one mesh; what it could not
// show of the model's images, and the files it names that are not there, in
// warnings.
bool Import(Assimp::Importer &importer, const char *path, ModelKind kind, int share, int textureLimit,
            Mesh *mesh, std::string *error, std::string *warnings) {
    auto *files = new FolderFiles(FolderFiles::ModelName(path, kind));
    importer.SetIOHandler(files); // the importer owns it
    // Lines are left out; points are kept, for a file that has nothing else.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_LINE);
    Progress *progress = isatty(STDERR_FILENO) ? new Progress(path, share) : nullptr;
    if (progress != nullptr) {
        importer.SetProgressHandler(progress); // the importer owns it
    }
    auto stage = [progress](float from, float to) {
        if (progress != nullptr) {
            progress->Stage(from, to);
        }
    };
    // The file as read, its indices checked, and its corners; then the rest.
    // The library reads a cloud as meshes of vertices and no faces, which
    // its check of the indices refuses (there are none to check): a cloud
    // is only placed.
    stage(0.0f, 0.7f);
    const aiScene *scene = importer.ReadFile(FolderFiles::ModelName(path, kind), 0);
    // A file it names that it may not read, whatever the library made of
    // its absence (an OBJ goes on without its materials).
    if (!files->Refused().empty()) {
        *error = "it names " + Printable(files->Refused()) + ", and that is " + NotInFolder;
        return false;
    }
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
    stage(0.7f, 0.75f);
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
    // A file without normals gets smooth ones. A file of facet normals only
    // (FacetNormalsOnly: an STL, a CAD part's export) would show every
    // triangle flat, a scan as a heap of facets: its normals are made again,
    // smooth across edges of less than 60 degrees, so that a curved surface
    // is round and a part's sharper edges stay sharp. (They are made before
    // the vertices are joined: the library smooths across vertices at one
    // place, shared or not.)
    unsigned facetNormals = 0;
    if (!cloud && FacetNormalsOnly(scene)) {
        importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 60.0f);
        facetNormals = aiProcess_ForceGenNormals;
    }
    stage(0.75f, 1.0f);
    if (!cloud) {
        scene = importer.ApplyPostProcessing(
            aiProcess_Triangulate | (colours ? 0u : unsigned(aiProcess_JoinIdenticalVertices)) |
            aiProcess_GenSmoothNormals | facetNormals | aiProcess_SortByPType | aiProcess_PreTransformVertices);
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
    Textures textures(scene, *files, mesh, textureLimit);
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
    // Said with the file's name, as ReadModel hands them on.
    std::string said = textures.Warnings();
    for (const std::string &name : files->Missing()) {
        said += kind == ModelKind::Obj
                    ? "its material library " + Printable(name) + " is missing: drawn without its materials\n"
                    : "it names " + Printable(name) + ", which is missing\n";
    }
    for (std::size_t from = 0; from < said.size();) {
        const std::size_t end = said.find('\n', from);
        *warnings += std::string(path) + ": " + said.substr(from, end + 1 - from);
        from = end + 1;
    }
    if (progress != nullptr) {
        progress->Done();
    }
    if (faces && colours) {
        JoinVertices(mesh);
    }
    // Without a texture the runs say nothing.
    if (mesh->textures.empty()) {
        mesh->parts.clear();
    }
    return true;
}

// Confines this process to reading the model's folder (and what it has open
// already): Landlock's rights on files of its first version, all handled,
// only reading allowed, beneath the folder. "" if confined, else why not.
std::string Confine() {
    landlock_ruleset_attr rules{};
    rules.handled_access_fs =
        LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
        LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
        LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
        LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
        LANDLOCK_ACCESS_FS_MAKE_SYM;
    const int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &rules, sizeof rules, 0));
    if (ruleset < 0) {
        return errno == ENOSYS       ? "this kernel has none"
               : errno == EOPNOTSUPP ? "it is not enabled in this kernel"
                                     : std::strerror(errno);
    }
    landlock_path_beneath_attr beneath{};
    beneath.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
    beneath.parent_fd = ImportFolder;
    std::string why;
    // No new privileges first: an unprivileged process may restrict itself only so.
    if (syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) != 0 ||
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) {
        why = std::strerror(errno);
    }
    close(ruleset);
    return why;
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
    // LIMIT: the longest side of an image, which a longer one is scaled down to;
    // SHARE: the percent of the progress line that the importer takes.
    const int textureLimit = argc >= 4 ? std::atoi(argv[3]) : int(DefaultTextureLimit);
    const int share = argc == 5 ? std::atoi(argv[4]) : 100;
    if (argc < 3 || argc > 5 || textureLimit < 1 || textureLimit > int(MaxTextureSide) || share < 0 ||
        share > 100) {
        std::fprintf(stderr, "usage: tilewall-import PARENT-PID FILE [LIMIT [SHARE]]\n"
                             "(started by tilewall to read the model open at descriptor 4, in the folder\n"
                             "open at 5; writes the mesh to descriptor 3)\n");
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
    const off_t fileSize = fstat(ImportModel, &about) == 0 ? about.st_size : 0;
    // The library's own complaints go nowhere, but for a terminal, which
    // shows how far it has read.
    if (!isatty(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    // Then nothing more is opened but beneath the model's folder.
    const std::string unconfined = Confine();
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
        // What the file is, by its first bytes: read as that, whatever its
        // name; a file of no mark keeps the library's choice by its name.
        Assimp::Importer importer;
        std::string head;
        const ModelKind kind = ReadHead(ImportModel, &head)
                                   ? ReadAs(head, static_cast<std::uint64_t>(fileSize), path)
                                   : ModelKind::None;
        const std::string extension = ExtensionOf(path);
        // Those of a kind with a mark are not, where the mark is not there.
        const bool known = !extension.empty() && importer.IsExtensionSupported("." + extension) &&
                           !MarkedExtension(extension);
        if (kind != ModelKind::None && !extension.empty() && extension != KindExtension(kind)) {
            warnings = std::string(path) + " is " + KindArticle(kind) + " " + KindName(kind) +
                       " file; read as " + KindName(kind) + "\n";
        }
        if (kind == ModelKind::None && !known) {
            error = "not a model file we can read (no mark of PLY, OFF, STL, glTF, GLB or OBJ, and no "
                    "extension the library reads)";
        } else {
            // A header that claims more than the file can hold is refused
            // before the library takes minutes and gigabytes to find that out.
            std::string more;
            read = CountsFit(ImportModel, kind, static_cast<std::uint64_t>(fileSize), &error) &&
                   HoldsEveryRecord(ImportModel, kind, &error) &&
                   Import(importer, path, kind, share, textureLimit, &mesh, &error, &more);
            warnings += more;
        }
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
    std::strncpy(header.unconfined, unconfined.c_str(), sizeof header.unconfined - 1);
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
