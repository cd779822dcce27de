// An LD_PRELOAD library that records, for each process of the wall, what its
// frames drew and when they were shown: every glFrustum call (written as
// print_frustums writes it), the angle of every glRotatef, and the start and
// end of every buffer swap on CLOCK_MONOTONIC, which all processes on one
// machine share, and before each swap the indices (of points: the vertices)
// that its window's frame drew by glDrawElements and glDrawArrays, as
// "drawn N in WINDOW" (the window's X identifier); and every clear colour
// set. Process rank r writes $FRAME_LOG/rank-r (the rank from Open
// MPI's environment), flushed after every swap. With MODEL_WATCH set, every
// file opened (by open, fopen or openat2) whose path holds it is noted, at once, in $FRAME_LOG/opens-rank-r
// (by the process and any child of it).
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

FILE *Log() {
    static FILE *log = [] {
        const char *dir = std::getenv("FRAME_LOG");
        const char *rank = std::getenv("OMPI_COMM_WORLD_RANK");
        std::string path =
            std::string(dir != nullptr ? dir : ".") + "/rank-" + (rank != nullptr ? rank : "x");
        FILE *f = std::fopen(path.c_str(), "w");
        return f != nullptr ? f : stderr;
    }();
    return log;
}

long long Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

template <typename F> F Next(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The indices drawn in each window since its last swap. (In the single
// process every window draws its frame before any swaps.)
std::map<GLXDrawable, long long> Drawn;

void CountDrawn(GLsizei count) {
    static const auto current = Next<GLXDrawable (*)()>("glXGetCurrentDrawable");
    Drawn[current()] += count;
}

using OpenFunction = int (*)(const char *, int, ...);

void NoteOpen(const char *path) {
    const char *watched = std::getenv("MODEL_WATCH");
    if (path == nullptr || watched == nullptr || std::strstr(path, watched) == nullptr) {
        return;
    }
    static const auto realOpen = Next<OpenFunction>("open");
    const char *dir = std::getenv("FRAME_LOG");
    const char *rank = std::getenv("OMPI_COMM_WORLD_RANK");
    const std::string log =
        std::string(dir != nullptr ? dir : ".") + "/opens-rank-" + (rank != nullptr ? rank : "x");
    const int fd = realOpen(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        const std::string line = std::string(path) + "\n";
        ssize_t ignored = write(fd, line.data(), line.size());
        (void)ignored;
        close(fd);
    }
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    static const auto next = Next<OpenFunction>("open");
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    NoteOpen(path);
    return next(path, flags, mode);
}

// (A model named to the console is opened beneath its folder by openat2,
// which glibc reaches only through syscall.)
long syscall(long number, ...) {
    static const auto next = Next<long (*)(long, ...)>("syscall");
    va_list args;
    va_start(args, number);
    long a[6];
    for (long &arg : a) {
        arg = va_arg(args, long);
    }
    va_end(args);
    if (number == SYS_openat2) {
        NoteOpen(reinterpret_cast<const char *>(a[1]));
    }
    return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

FILE *fopen(const char *path, const char *mode) {
    static const auto next = Next<FILE *(*)(const char *, const char *)>("fopen");
    NoteOpen(path);
    return next(path, mode);
}

FILE *fopen64(const char *path, const char *mode) {
    static const auto next = Next<FILE *(*)(const char *, const char *)>("fopen64");
    NoteOpen(path);
    return next(path, mode);
}

void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar) {
    static auto next =
        Next<void (*)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble)>("glFrustum");
    std::fprintf(
        Log(),
        "glFrustum(left = %.16g, right = %.16g, bottom = %.16g, top = %.16g, zNear = %.16g, zFar = %.16g)\n",
        left, right, bottom, top, zNear, zFar);
    next(left, right, bottom, top, zNear, zFar);
}

void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    static auto next = Next<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glRotatef");
    std::fprintf(Log(), "rotate %.9g\n", static_cast<double>(angle));
    next(angle, x, y, z);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices) {
    static auto next = Next<void (*)(GLenum, GLsizei, GLenum, const void *)>("glDrawElements");
    CountDrawn(count);
    next(mode, count, type, indices);
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    static auto next = Next<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    CountDrawn(count);
    next(mode, first, count);
}

void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
    static auto next = Next<void (*)(GLclampf, GLclampf, GLclampf, GLclampf)>("glClearColor");
    std::fprintf(Log(), "clear colour %.9g %.9g %.9g %.9g\n", static_cast<double>(red),
                 static_cast<double>(green), static_cast<double>(blue), static_cast<double>(alpha));
    next(red, green, blue, alpha);
}

void glXSwapBuffers(Display *display, GLXDrawable drawable) {
    static auto next = Next<void (*)(Display *, GLXDrawable)>("glXSwapBuffers");
    std::fprintf(Log(), "drawn %lld in %lu\n", Drawn[drawable], static_cast<unsigned long>(drawable));
    Drawn[drawable] = 0;
    std::fprintf(Log(), "swap begin %lld\n", Now());
    next(display, drawable);
    std::fprintf(Log(), "swap end %lld\n", Now());
    std::fflush(Log());
}
}
