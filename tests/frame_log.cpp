// An LD_PRELOAD library that records, for each process of the wall, what its
// frames drew and when they were shown: every glFrustum call (written as
// print_frustums writes it), the angle of every glRotatef, and the start and
// end of every buffer swap on CLOCK_MONOTONIC, which all processes on one
// machine share. Process rank r writes $FRAME_LOG/rank-r (the rank from Open
// MPI's environment), flushed after every swap.
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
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

} // namespace

extern "C" {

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

void glXSwapBuffers(Display *display, GLXDrawable drawable) {
    static auto next = Next<void (*)(Display *, GLXDrawable)>("glXSwapBuffers");
    std::fprintf(Log(), "swap begin %lld\n", Now());
    next(display, drawable);
    std::fprintf(Log(), "swap end %lld\n", Now());
    std::fflush(Log());
}
}
