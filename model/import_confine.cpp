// The importer's bounds: Landlock's rules, and its memory and time.
#include "model/import_confine.h"

#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "model/import.h"

namespace {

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

} // namespace

// Landlock's rights on files of its first version, all handled, only reading
// allowed, beneath the folder.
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

void LimitResources(off_t fileSize) {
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
}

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
