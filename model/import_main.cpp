// tilewall-import PARENT-PID FILE [LIMIT]: the Open Asset Import Library's
// reading of the model open at ImportModel (FILE is its name in messages), as
// one mesh, its images scaled down to LIMIT pixels on a side where longer,
// written to the pipe at ImportOutput for ReadModel. Every other file it
// reads is in the folder open at ImportFolder or below it. A program of its
// own, started by the process that reads the model (PARENT-PID), and killed
// when that process ends.
#include <assimp/Importer.hpp>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "model/import.h"
#include "model/import_confine.h"
#include "model/import_pipe.h"
#include "model/import_scene.h"
#include "model/import_words.h"
#include "model/model_counts.h"
#include "model/model_kinds.h"
#include "model/ply_reader.h"

namespace {

// "FILE is a PLY file; read as PLY", where its name says another kind.
std::string NameWarning(const char *path, ModelKind kind) {
    const std::string extension = ExtensionOf(path);
    if (kind != ModelKind::None && !extension.empty() && extension != KindExtension(kind)) {
        return std::string(path) + " is " + KindArticle(kind) + " " + KindName(kind) + " file; read as " +
               KindName(kind) + "\n";
    }
    return "";
}

// What our PLY reader reads, sent down the pipe as it goes.
// On a terminal, a line says how far: from 0 to the importer's share.
class PipeSink : public PlySink {
  public:
    PipeSink(MeshStream *stream, std::string warnings, const char *path, int share)
        : stream_(stream), warnings_(std::move(warnings)), path_(path), share_(share),
          terminal_(isatty(STDERR_FILENO) != 0) {}

    // The importer's part done.
    void Done() {
        done_ = all_;
        Show();
    }

    bool Begin(std::uint64_t vertices, std::uint64_t triangles, bool normals, bool) override {
        all_ = vertices + triangles;
        Show();
        MeshShape shape;
        shape.vertices = vertices;
        shape.normals = normals ? vertices : 0;
        shape.indices = 3 * triangles;
        const StreamNormals made = triangles == 0 ? NormalsAsSent : normals ? NormalsUnlessFacets : NormalsMade;
        return stream_->Begin(shape, made, warnings_);
    }
    bool Vertices(const float *positions, const float *normals, const std::uint8_t *colours,
                  std::size_t count) override {
        done_ += count;
        Show();
        return stream_->Places(positions, count) && (normals == nullptr || stream_->Normals(normals, count)) &&
               stream_->Colours(colours, count);
    }
    bool Triangles(const std::uint32_t *indices, std::size_t count) override {
        done_ += count;
        Show();
        return stream_->Triangles(indices, count);
    }

  private:
    void Show() {
        const int now = all_ > 0 ? static_cast<int>(double(done_) / double(all_) * share_) : 0;
        if (terminal_ && now > shown_) {
            shown_ = now;
            std::fprintf(stderr, "\rreading %s: %3d%%", path_, now);
        }
    }

    MeshStream *stream_;
    std::string warnings_;
    const char *path_;
    int share_, shown_ = -1;
    bool terminal_;
    std::uint64_t all_ = 0, done_ = 0;
};

// A PLY file that our reader takes, read and sent as it goes: 1 if it was
// sent (the mesh or why not), 0 if the pipe would not take it, -1 if it is
// the library's to read (another kind, or a PLY of what the reader leaves
// to the library; and always where TILEWALL_TEST_GENERAL_PLY is set, for
// the tests that compare the two).
int StreamPly(const char *path, off_t fileSize, int share, MeshStream *stream) {
    std::string head, why;
    const char *general = std::getenv("TILEWALL_TEST_GENERAL_PLY");
    if ((general != nullptr && general[0] != '\0') || !ReadHead(ImportModel, &head)) {
        return -1;
    }
    const ModelKind kind = ReadAs(head, static_cast<std::uint64_t>(fileSize), path);
    PlyHeader header;
    if (kind != ModelKind::Ply || !ParsePlyHeader(head, &header) || !PlyTaken(header, &why)) {
        return -1;
    }
    if (!CountsFit(ImportModel, kind, static_cast<std::uint64_t>(fileSize), &why)) {
        return stream->Fail(why) ? 1 : 0;
    }
    PipeSink sink(stream, NameWarning(path, kind), path, share);
    bool read = false, sent = true, polygons = false;
    try {
        why.clear();
        read = ReadPly(ImportModel, header, &sink, &why, &polygons);
        if (polygons) {
            return -1;
        }
        // Where the sink refused, the pipe did; else the file said why.
        if (read) {
            sink.Done();
        }
        if (isatty(STDERR_FILENO)) {
            std::fputs("\r\033[K", stderr);
        }
        sent = read ? stream->End() : !why.empty() && stream->Fail(why);
    } catch (const std::bad_alloc &) {
        sent = stream->Fail(OutOfMemory(fileSize));
    }
    return sent ? 1 : 0;
}

// The file read as what its first bytes show it is, once its header's
// counts are found to fit; false and why if not. A name that says another
// kind is told in warnings.
bool ReadModelFile(const char *path, off_t fileSize, int share, int textureLimit, Mesh *mesh,
                   std::string *error, std::string *warnings) {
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
    *warnings = NameWarning(path, kind);
    if (kind == ModelKind::None && !known) {
        *error = "not a model file we can read (no mark of PLY, OFF, STL, glTF, GLB or OBJ, and no "
                 "extension the library reads)";
        return false;
    }
    // A header that claims more than the file can hold is refused
    // before the library takes minutes and gigabytes to find that out.
    std::string more;
    const bool read = CountsFit(ImportModel, kind, static_cast<std::uint64_t>(fileSize), error) &&
                      HoldsEveryRecord(ImportModel, kind, error) &&
                      ImportAsMesh(importer, path, kind, share, textureLimit, mesh, error, &more);
    *warnings += more;
    return read;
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
    LimitResources(fileSize);

    // A PLY that our reader takes never meets the library.
    MeshStream stream(ImportOutput, unconfined);
    if (const int streamed = StreamPly(path, fileSize, share, &stream); streamed >= 0) {
        _exit(streamed == 1 ? 0 : 1);
    }

    Mesh mesh;
    std::string error, warnings;
    bool read = false;
    try {
        read = ReadModelFile(path, fileSize, share, textureLimit, &mesh, &error, &warnings);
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
    // Ended at once, the mesh not freed: the reader waits for the end.
    if (!read) {
        _exit(SendFailure(ImportOutput, unconfined, error) ? 0 : 1);
    }
    _exit(SendMesh(ImportOutput, unconfined, warnings, &mesh) ? 0 : 1);
}
