// Encoding the wall's movie with FFmpeg's libraries, through our own writes,
// so that a full disk shows as the error it is. The only file that includes
// FFmpeg.
#include "picture/movie.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "text/names.h"

namespace {

// x264's settings. veryfast: several times medium's speed for a little
// more size at the same quality. Its lookahead, 10 frames, kept (the
// macroblock tree that spends the bits where they show needs it); the
// frames that x264 holds are the lookahead's, its 3 B-frames', its
// reference and one per thread, each some 4 times the picture's yuv420p at
// a wall's size (its half-resolution copies and motion data). At most 2
// threads: on the wall of six 1920x1080 screens 4 were no faster than 2
// and held some 95 MiB more, 1 was 1.7 times slower (docs/benchmarks.md).
const char Preset[] = "veryfast";
const int Lookahead = 10;
const unsigned MostThreads = 2;

// FFmpeg's own messages are kept, not printed: the wall says one line of
// its own, with the library's last error in it where it helps.
std::mutex LogLock;
std::string LastLibraryError;

void KeepLibraryError(void *part, int level, const char *format, va_list list) {
    if (level > AV_LOG_ERROR) {
        return;
    }
    char line[512];
    int prefix = 0;
    av_log_format_line2(part, level, format, list, line, sizeof line, &prefix);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    std::lock_guard<std::mutex> lock(LogLock);
    LastLibraryError = text;
}

std::string Why(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

struct MovieFile::Parts {
    std::string path, temporary;
    int fd = -1;
    int writeErrno = 0; // of the last write that failed
    int width = 0, height = 0;             // the picture's
    int paddedWidth = 0, paddedHeight = 0; // the movie's: even
    AVFormatContext *format = nullptr;
    AVIOContext *io = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *scale = nullptr;
    // The rows waiting to be converted: an even number is converted at a
    // time, as yuv420p's chroma takes rows in pairs.
    std::vector<unsigned char> staged;
    int stagedRows = 0;
    int frameRows = 0; // the frame's rows handed in
    int convertedRows = 0;
    long frames = 0;
    std::int64_t bytes = 0;
    bool finished = false;

    static int Write(void *opaque, std::uint8_t *data, int length);
    static std::int64_t Seek(void *opaque, std::int64_t offset, int whence);
    bool GiveUp(std::string *error, const std::string &why);
    bool LibraryFailed(std::string *error, int code);
    bool Convert(int rows, std::string *error);
    bool Drain(std::string *error);
    void Free();
};

int MovieFile::Parts::Write(void *opaque, std::uint8_t *data, int length) {
    auto *self = static_cast<Parts *>(opaque);
    int done = 0;
    while (done < length) {
        const ssize_t n = write(self->fd, data + done, static_cast<std::size_t>(length - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            self->writeErrno = n < 0 ? errno : EIO;
            return AVERROR(self->writeErrno);
        }
        done += static_cast<int>(n);
    }
    return done;
}

std::int64_t MovieFile::Parts::Seek(void *opaque, std::int64_t offset, int whence) {
    auto *self = static_cast<Parts *>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat about {};
        return fstat(self->fd, &about) == 0 ? about.st_size : AVERROR(errno);
    }
    const off_t at = lseek(self->fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

void MovieFile::Parts::Free() {
    sws_freeContext(scale);
    scale = nullptr;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format != nullptr) {
        avformat_free_context(format);
        format = nullptr;
    }
    if (io != nullptr) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
    if (!temporary.empty()) {
        unlink(temporary.c_str());
        temporary.clear();
    }
    staged.clear();
    staged.shrink_to_fit();
}

bool MovieFile::Parts::GiveUp(std::string *error, const std::string &why) {
    *error = "cannot write the movie " + ShownName(path) + ": " + why;
    Free();
    return false;
}

bool MovieFile::Parts::LibraryFailed(std::string *error, int code) {
    if (writeErrno != 0) {
        return GiveUp(error, std::strerror(writeErrno));
    }
    std::string said;
    {
        std::lock_guard<std::mutex> lock(LogLock);
        said.swap(LastLibraryError);
    }
    return GiveUp(error, Why(code) + (said.empty() ? "" : " (" + said + ")"));
}

MovieFile::MovieFile() : parts_(std::make_unique<Parts>()) {}

MovieFile::~MovieFile() {
    parts_->Free();
}

long MovieFile::frames() const {
    return parts_->frames;
}

std::int64_t MovieFile::bytes() const {
    return parts_->bytes;
}

bool MovieFile::Open(const std::string &path, int width, int height, int fps, int crf, std::string *error) {
    Parts &p = *parts_;
    p.path = path;
    p.width = width;
    p.height = height;
    p.paddedWidth = width + width % 2;
    p.paddedHeight = height + height % 2;
    av_log_set_callback(KeepLibraryError);
    struct stat about {};
    if (stat(path.c_str(), &about) == 0 && !S_ISREG(about.st_mode)) {
        // The MP4's index is written at the end, over its start: only a
        // file can take it.
        return p.GiveUp(error, S_ISDIR(about.st_mode) ? "it is a folder" : "it is no regular file");
    }
    // A name of its own beside the movie's, with the mode that the umask
    // allows of 0666, as the wall's picture has.
    for (int attempt = 0; attempt < 100 && p.fd < 0; ++attempt) {
        unsigned char random[6] = {};
        if (getrandom(random, sizeof random, 0) != sizeof random) {
            return p.GiveUp(error, std::strerror(errno));
        }
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2],
                      random[3], random[4], random[5]);
        const std::string temporary = path + suffix;
        p.fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (p.fd < 0 && errno != EEXIST) {
            return p.GiveUp(error, std::strerror(errno));
        }
        if (p.fd >= 0) {
            p.temporary = temporary;
        }
    }
    if (p.fd < 0) {
        return p.GiveUp(error, std::strerror(errno));
    }

    const AVCodec *x264 = avcodec_find_encoder_by_name("libx264");
    if (x264 == nullptr) {
        return p.GiveUp(error, "this FFmpeg has no libx264 encoder");
    }
    int code = avformat_alloc_output_context2(&p.format, nullptr, "mp4", nullptr);
    if (code < 0) {
        return p.LibraryFailed(error, code);
    }
    const int buffer = 1 << 16;
    auto *bytes = static_cast<unsigned char *>(av_malloc(buffer));
    p.io = bytes != nullptr ? avio_alloc_context(bytes, buffer, 1, &p, nullptr, Parts::Write, Parts::Seek) : nullptr;
    if (p.io == nullptr) {
        av_free(bytes);
        return p.GiveUp(error, "out of memory");
    }
    p.format->pb = p.io;
    p.format->flags |= AVFMT_FLAG_CUSTOM_IO;

    p.codec = avcodec_alloc_context3(x264);
    p.stream = avformat_new_stream(p.format, nullptr);
    p.frame = av_frame_alloc();
    p.packet = av_packet_alloc();
    if (p.codec == nullptr || p.stream == nullptr || p.frame == nullptr || p.packet == nullptr) {
        return p.GiveUp(error, "out of memory");
    }
    AVCodecContext &c = *p.codec;
    c.width = p.paddedWidth;
    c.height = p.paddedHeight;
    c.pix_fmt = AV_PIX_FMT_YUV420P;
    c.time_base = AVRational{1, fps};
    c.framerate = AVRational{fps, 1};
    c.thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, MostThreads));
    // As libswscale converts by default: BT.601, the limited range.
    c.color_range = AVCOL_RANGE_MPEG;
    c.colorspace = AVCOL_SPC_SMPTE170M;
    c.color_primaries = AVCOL_PRI_SMPTE170M;
    c.color_trc = AVCOL_TRC_SMPTE170M;
    if ((p.format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary *settings = nullptr;
    av_dict_set(&settings, "preset", Preset, 0);
    av_dict_set_int(&settings, "crf", crf, 0);
    av_dict_set_int(&settings, "rc-lookahead", Lookahead, 0);
    code = avcodec_open2(p.codec, x264, &settings);
    av_dict_free(&settings);
    if (code < 0) {
        return p.LibraryFailed(error, code);
    }
    p.stream->time_base = c.time_base;
    p.stream->avg_frame_rate = c.framerate;
    code = avcodec_parameters_from_context(p.stream->codecpar, p.codec);
    if (code >= 0) {
        code = avformat_write_header(p.format, nullptr);
    }
    if (code < 0 || p.io->error < 0) {
        return p.LibraryFailed(error, code < 0 ? code : p.io->error);
    }

    p.frame->format = AV_PIX_FMT_YUV420P;
    p.frame->width = p.paddedWidth;
    p.frame->height = p.paddedHeight;
    code = av_frame_get_buffer(p.frame, 0);
    if (code < 0) {
        return p.LibraryFailed(error, code);
    }
    p.scale = sws_getContext(p.paddedWidth, p.paddedHeight, AV_PIX_FMT_RGB24, p.paddedWidth, p.paddedHeight,
                             AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (p.scale == nullptr) {
        return p.GiveUp(error, "no conversion from RGB to yuv420p");
    }
    return true;
}

bool MovieFile::Parts::Convert(int rows, std::string *error) {
    if (convertedRows == 0 && av_frame_make_writable(frame) < 0) {
        return GiveUp(error, "out of memory");
    }
    const std::uint8_t *source[1] = {staged.data()};
    const int stride[1] = {3 * paddedWidth};
    sws_scale(scale, source, stride, convertedRows, rows, frame->data, frame->linesize);
    convertedRows += rows;
    return true;
}

bool MovieFile::Parts::Drain(std::string *error) {
    for (;;) {
        int code = avcodec_receive_packet(codec, packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
            return true;
        }
        if (code < 0) {
            return LibraryFailed(error, code);
        }
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        code = av_interleaved_write_frame(format, packet);
        if (code < 0 || io->error < 0) {
            return LibraryFailed(error, code < 0 ? code : io->error);
        }
    }
}

bool MovieFile::Rows(const unsigned char *rgb, int count, std::string *error) {
    Parts &p = *parts_;
    if (p.codec == nullptr) {
        return p.GiveUp(error, "not open");
    }
    const std::size_t row = 3 * static_cast<std::size_t>(p.width), padded = 3 * static_cast<std::size_t>(p.paddedWidth);
    count = std::min(count, p.height - p.frameRows);
    // Room for the band, a row left from the last and the black row below an
    // odd picture; the padding column stays black.
    const std::size_t need = padded * static_cast<std::size_t>(p.stagedRows + count + 1);
    if (p.staged.size() < need) {
        p.staged.resize(need, 0);
    }
    for (int k = 0; k < count; ++k) {
        std::memcpy(&p.staged[padded * static_cast<std::size_t>(p.stagedRows++)], rgb + row * k, row);
    }
    p.frameRows += count;
    const bool whole = p.frameRows == p.height;
    if (whole && p.height % 2 != 0) {
        std::memset(&p.staged[padded * static_cast<std::size_t>(p.stagedRows++)], 0, padded);
    }
    const int even = p.stagedRows - p.stagedRows % 2;
    if (even > 0) {
        if (!p.Convert(even, error)) {
            return false;
        }
        if (p.stagedRows > even) {
            std::memmove(p.staged.data(), &p.staged[padded * static_cast<std::size_t>(even)], padded);
        }
        p.stagedRows -= even;
    }
    if (!whole) {
        return true;
    }
    p.frameRows = 0;
    p.convertedRows = 0;
    p.frame->pts = p.frames;
    const int code = avcodec_send_frame(p.codec, p.frame);
    if (code < 0) {
        return p.LibraryFailed(error, code);
    }
    ++p.frames;
    return p.Drain(error);
}

bool MovieFile::Finish(std::string *error) {
    Parts &p = *parts_;
    if (p.codec == nullptr) {
        return p.GiveUp(error, "not open");
    }
    int code = avcodec_send_frame(p.codec, nullptr);
    if (code < 0) {
        return p.LibraryFailed(error, code);
    }
    if (!p.Drain(error)) {
        return false;
    }
    code = av_write_trailer(p.format);
    avio_flush(p.io);
    if (code < 0 || p.io->error < 0) {
        return p.LibraryFailed(error, code < 0 ? code : p.io->error);
    }
    struct stat about {};
    if (fsync(p.fd) != 0 || fstat(p.fd, &about) != 0) {
        return p.GiveUp(error, std::strerror(errno));
    }
    p.bytes = about.st_size;
    const int closed = close(p.fd);
    p.fd = -1;
    if (closed != 0) {
        return p.GiveUp(error, std::strerror(errno));
    }
    if (rename(p.temporary.c_str(), p.path.c_str()) != 0) {
        return p.GiveUp(error, std::strerror(errno));
    }
    p.temporary.clear();
    p.finished = true;
    p.Free();
    return true;
}
