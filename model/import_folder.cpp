// The model's folder for the library, read beneath the folder only.
#include "model/import_folder.h"

#include <assimp/IOStream.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "model/import.h"
#include "text/names.h"

namespace {

// A file open for the library, read where the stream says (pread): each
// opening of a file has its own place in it.
class FileStream : public Assimp::IOStream {
  public:
    // Takes over fd, which the destructor closes. The size is the one found at opening and isn't
    // asked again.
    FileStream(int fd, std::size_t size) : fd_(fd), size_(size) {}
    ~FileStream() override { close(fd_); }
    std::size_t Read(void *buffer, std::size_t size, std::size_t count) override {
        if (size == 0 || count == 0) {
            return 0;
        }
        // Only whole elements are asked for: with 30 bytes left, 10 elements of 4 bytes come to 28
        // bytes, and 7 is returned. The inner min keeps the subtraction from wrapping below zero.
        const std::size_t wanted = std::min(size * count, size_ - std::min(at_, size_)) / size * size;
        std::size_t got = 0;
        while (got < wanted) {
            const ssize_t n =
                pread(fd_, static_cast<char *>(buffer) + got, wanted - got, static_cast<off_t>(at_ + got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // An error, or a file that has become shorter since it was opened, ends the reading
            // with what has come so far.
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
        // Compared by subtraction, since from + offset could wrap round. The end itself may be
        // sought, nothing past it, and a refused seek leaves the place as it was.
        if (origin == aiOrigin_END ? offset > size_ : offset > size_ - std::min(from, size_)) {
            return aiReturn_FAILURE;
        }
        // From the end, the offset counts backwards: 10 in a file of 100 bytes leads to 90.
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

const char NoSuchFile[] = "there is no such file";

// A name as the folder has it: "/" for "\\", without "./" before it.
std::string Relative(const std::string &name) {
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // After the backslashes are turned, so that ".\\a.png" loses its dot too; "././a.png" becomes
    // "a.png". A ".." stays, for OpenBeneath to judge.
    while (relative.rfind("./", 0) == 0) {
        relative.erase(0, 2);
    }
    return relative;
}

} // namespace

std::string FolderFiles::ModelName(const std::string &shown, ModelKind kind) {
    if (kind != ModelKind::None) {
        return std::string("model.") + KindExtension(kind);
    }
    // The folders go first, so that a dot in one of them is not taken for the extension's:
    // "v1.2/truck" gives "model".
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

bool FolderFiles::Exists(const char *file) const {
    std::string why;
    // Found out by opening, so that the rules are those of Open; a refusal met here is remembered
    // too.
    const int fd = Asked(file, &why);
    if (fd >= 0) {
        close(fd);
    }
    return fd >= 0;
}

Assimp::IOStream *FolderFiles::Open(const char *file, const char *mode) {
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
    // Only once some other file was missing: until then this name is looked for like any other, as
    // the OBJ may name it itself.
    if (file != nullptr && !missing_.empty() && Relative(file) == fallback) {
        return nullptr;
    }
    const int fd = Asked(file, &why);
    // Kept in Relative's form, so that "./a.mtl" and "a.mtl" count once. Refused names carry
    // another reason and stay out.
    if (fd < 0 && file != nullptr && why == NoSuchFile &&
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
    // The stream owns fd from here on; Close deletes it, and that closes fd.
    return new FileStream(fd, static_cast<std::size_t>(about.st_size));
}

void FolderFiles::Close(Assimp::IOStream *file) {
    delete file;
}

int FolderFiles::Opened(const std::string &name, std::string *why) const {
    const std::string relative = Relative(name);
    if (relative == model_) {
        // A duplicate, so that closing the stream leaves ImportModel open for the next opening.
        // The two share one file offset, which doesn't matter as FileStream reads by pread.
        return fcntl(ImportModel, F_DUPFD_CLOEXEC, 0);
    }
    // A drive's path, such as "C:/tex/a.png", would otherwise pass for a relative name.
    const bool drive = relative.size() > 2 && std::isalpha(static_cast<unsigned char>(relative[0])) &&
                       relative[1] == ':' && relative[2] == '/';
    // A name with a NUL inside would be cut there by c_str(), and another file opened than the one
    // named.
    const int fd = relative.empty() || relative[0] == '/' || drive || relative.find('\0') != std::string::npos
                       ? -1
                       : OpenBeneath(ImportFolder, relative.c_str(), O_RDONLY);
    struct stat about {};
    // Checked on the open descriptor, so that what was checked is what is read.
    if (fd >= 0 && fstat(fd, &about) == 0 && S_ISREG(about.st_mode)) {
        return fd;
    }
    // A name that leads out of the folder fails with EXDEV or ELOOP instead, and so counts as
    // refused, not missing.
    const bool missing = fd < 0 && !relative.empty() && relative[0] != '/' && !drive &&
                         (errno == ENOENT || errno == ENOTDIR);
    *why = missing ? NoSuchFile : std::string("it is ") + NotInFolder;
    if (fd >= 0) {
        close(fd);
    }
    return -1;
}

int FolderFiles::Asked(const char *file, std::string *why) const {
    const int fd = file != nullptr ? Opened(file, why) : -1;
    // Only the first refusal is kept, in the library's own spelling; a file that is merely missing
    // is none.
    if (fd < 0 && file != nullptr && refused_.empty() && *why != NoSuchFile) {
        refused_ = file;
    }
    return fd;
}

std::string PrintableName(const std::string &name) {
    // Cut before it is escaped, so that no escape is split; the 200 bytes are the name's, not the
    // result's.
    const std::string shown = ShownName(name.substr(0, 200));
    return name.size() > 200 ? shown + "..." : shown;
}
