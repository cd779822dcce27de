// An LD_PRELOAD library for the console's benchmark: the time of every
// glReadPixels call (the live picture's and the wall picture's read-back),
// on CLOCK_MONOTONIC, as "read W H BEGIN END" in $READ_LOG/reads-rank-r
// (the rank from Open MPI's environment, x for the single process).
#include <GL/gl.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

long long Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

FILE *Log() {
    static FILE *log = [] {
        const char *dir = std::getenv("READ_LOG");
        const char *rank = std::getenv("OMPI_COMM_WORLD_RANK");
        const std::string path =
            std::string(dir != nullptr ? dir : ".") + "/reads-rank-" + (rank != nullptr ? rank : "x");
        FILE *f = std::fopen(path.c_str(), "w");
        return f != nullptr ? f : stderr;
    }();
    return log;
}

} // namespace

extern "C" void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                             void *pixels) {
    static auto next = reinterpret_cast<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *)>(
        dlsym(RTLD_NEXT, "glReadPixels"));
    const long long begin = Now();
    next(x, y, width, height, format, type, pixels);
    std::fprintf(Log(), "read %d %d %lld %lld\n", width, height, begin, Now());
    std::fflush(Log());
}
