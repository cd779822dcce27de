// A system without Landlock, for the importer: preloaded, its calls to
// create a ruleset fail as on a kernel built without it (ENOSYS); every
// other system call goes through as it would.
#include <dlfcn.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdarg>

extern "C" long syscall(long number, ...) {
    if (number == SYS_landlock_create_ruleset) {
        errno = ENOSYS;
        return -1;
    }
    va_list given;
    va_start(given, number);
    long a[6];
    for (long &v : a) {
        v = va_arg(given, long);
    }
    va_end(given);
    using Real = long (*)(long, ...);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "syscall"));
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
