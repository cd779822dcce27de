// Writing a PNG with libpng through our own writes, so that a full disk or a
// gone reader shows as the error it is, and memory is written the same way.
#include "picture/png_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "text/names.h"

// Streams an RGB picture through libpng, either to a file descriptor or into a string. Open or
// OpenMemory picks the target and ends in StartPng, Row or Rows then feed the pixels, and Finish
// completes the PNG and gives a temporary file its real name. libpng calls back into Write for
// output and into LibpngError on failure, which jumps to the setjmp of the method then running.
// From there GiveUp builds the message and Abandon releases what is held, so a further Row reports
// "not open".
void PngFile::Write(png_structp png, png_bytep data, std::size_t length) {
    auto *self = static_cast<PngFile *>(png_get_io_ptr(png));
    if (self->inMemory_) {
        // No exception may cross libpng's frames: it is told, and jumps back.
        bool grown = true;
        try {
            self->bytes_.append(reinterpret_cast<const char *>(data), length);
        } catch (const std::bad_alloc &) {
            grown = false;
        }
        // Raised only after the handler has ended: a longjmp out of the catch block would skip the
        // exception's own cleanup.
        if (!grown) {
            png_error(png, "out of memory");
        }
        return;
    }
    while (length > 0) {
        const ssize_t n = write(self->fd_, data, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes counts as EIO, as retrying it could loop forever.
        if (n <= 0) {
            self->writeErrno_ = n < 0 ? errno : EIO;
            png_error(png, "write");
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Write buffers nothing, so there is nothing to flush; given a null function instead, libpng would
// use its default, which takes the io pointer for a FILE.
void PngFile::Flush(png_structp) {}

void PngFile::LibpngError(png_structp png, const char *message) {
    auto *self = static_cast<PngFile *>(png_get_error_ptr(png));
    self->libpngMessage_ = message;
    // libpng does not expect its error handler to return.
    std::longjmp(png_jmpbuf(png), 1);
}

bool PngFile::GiveUp(std::string *error, const std::string &why) {
    const std::string written = inMemory_ ? std::string("the picture in memory") : ShownName(path_);
    *error = "cannot write " + written + ": " + why;
    Abandon();
    return false;
}

std::string PngFile::WhyWriteFailed() const {
    // The errno comes first, since after a failed write libpng's message is just "write".
    return writeErrno_ != 0 ? std::strerror(writeErrno_) : libpngMessage_;
}

void PngFile::Abandon() {
    if (png_ != nullptr) {
        png_destroy_write_struct(&png_, &info_);
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    // A target written in place is not ours to delete; a temporary file is.
    if (!inPlace_ && !written_.empty()) {
        unlink(written_.c_str());
    }
    written_.clear();
    bytes_.clear();
    bytes_.shrink_to_fit();
    finished_ = false;
}

PngFile::~PngFile() {
    Abandon();
}

bool PngFile::Open(const std::string &path, int width, int height, std::string *error) {
    path_ = path;
    struct stat about {};
    if (stat(path.c_str(), &about) == 0 && !S_ISREG(about.st_mode)) {
        if (S_ISDIR(about.st_mode)) {
            return GiveUp(error, "it is a folder");
        }
        // In place; a FIFO opened without waiting for a reader.
        inPlace_ = true;
        fd_ = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) {
            return GiveUp(error, errno == ENXIO ? "nothing reads it" : std::strerror(errno));
        }
        const int flags = fcntl(fd_, F_GETFL);
        // Blocking again, so that a full pipe makes write wait instead of failing with EAGAIN,
        // which Write would take for an error.
        fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
        written_ = path;
    } else {
        // A name of its own beside the picture's, made with the mode that
        // the process's umask allows of 0666 (mkstemp's would be 0600, and
        // reading the umask means setting it, under other threads' feet).
        std::string temporary;
        // Only a name already taken (EEXIST) leads to another try; O_EXCL keeps an existing file
        // from being opened. "wall.png" becomes, say, "wall.png.0a1b2c3d4e5f".
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            unsigned char random[6] = {};
            if (getrandom(random, sizeof random, 0) != sizeof random) {
                return GiveUp(error, std::strerror(errno));
            }
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2],
                          random[3], random[4], random[5]);
            temporary = path + suffix;
            fd_ = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd_ < 0 && errno != EEXIST) {
                return GiveUp(error, std::strerror(errno));
            }
        }
        if (fd_ < 0) {
            return GiveUp(error, std::strerror(errno));
        }
        // Set only once the file exists, so an earlier GiveUp has no name to unlink.
        written_ = temporary;
    }
    return StartPng(width, height, error);
}

bool PngFile::OpenMemory(int width, int height, std::string *error) {
    inMemory_ = true;
    return StartPng(width, height, error);
}

std::string PngFile::Bytes() {
    if (!inMemory_ || !finished_) {
        return "";
    }
    // The bytes are handed out once; a second call gives "".
    finished_ = false;
    return std::move(bytes_);
}

bool PngFile::StartPng(int width, int height, std::string *error) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, LibpngError, nullptr);
    // A null info_ covers both failures; Abandon frees png_ if only the second one failed.
    info_ = png_ != nullptr ? png_create_info_struct(png_) : nullptr;
    if (info_ == nullptr) {
        return GiveUp(error, "out of memory");
    }
    if (setjmp(png_jmpbuf(png_))) {
        return GiveUp(error, WhyWriteFailed());
    }
    png_set_write_fn(png_, this, Write, Flush);
    png_set_IHDR(png_, info_, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Fast rather than small: a wall's picture is large, and saved while the wall runs.
    png_set_compression_level(png_, 1);
    // This already writes the signature and header, so a full disk can fail the opening.
    png_write_info(png_, info_);
    return true;
}

bool PngFile::Row(const unsigned char *rgb, std::string *error) {
    if (png_ == nullptr) {
        return GiveUp(error, "not open");
    }
    // Set anew on each call, because the frame of an earlier setjmp is gone once its method has
    // returned.
    if (setjmp(png_jmpbuf(png_))) {
        return GiveUp(error, WhyWriteFailed());
    }
    png_write_row(png_, rgb);
    return true;
}

bool PngFile::Rows(const unsigned char *rgb, int count, std::string *error) {
    // Bytes in a row: 5760 for a width of 1920. If not open it is 0, and Row reports the error.
    const std::size_t row = 3 * static_cast<std::size_t>(png_ != nullptr ? png_get_image_width(png_, info_) : 0);
    for (int k = 0; k < count; ++k) {
        if (!Row(rgb + row * k, error)) {
            return false;
        }
    }
    return true;
}

bool PngFile::Finish(std::string *error) {
    if (png_ == nullptr) {
        return GiveUp(error, "not open");
    }
    if (setjmp(png_jmpbuf(png_))) {
        return GiveUp(error, WhyWriteFailed());
    }
    png_write_end(png_, nullptr);
    png_destroy_write_struct(&png_, &info_);
    if (inMemory_) {
        finished_ = true;
        return true;
    }
    // The data must reach the disk before the rename shows it under the real name. In place there
    // is no fsync, which a FIFO would refuse.
    if (!inPlace_ && fsync(fd_) != 0) {
        return GiveUp(error, std::strerror(errno));
    }
    const int closed = close(fd_);
    // Forgotten before the result is checked, so that Abandon cannot close the descriptor twice.
    fd_ = -1;
    if (closed != 0) {
        return GiveUp(error, std::strerror(errno));
    }
    if (!inPlace_ && rename(written_.c_str(), path_.c_str()) != 0) {
        return GiveUp(error, std::strerror(errno));
    }
    written_.clear();
    return true;
}
