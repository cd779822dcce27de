// The standard streams of both programs.
#include "options/streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Keeps the three standard descriptors occupied and checks that text written to standard output
// arrives. The filling relies on open giving the lowest free number, so it goes upwards from 0.
void KeepStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number, so it is fd itself.
            const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened != fd && opened >= 0) {
                close(opened);
            }
        }
    }
}

bool WriteOut(const char *program, const std::string &text) {
    // Cleared so that an older error is not reported; a failure that sets none is reported as EIO.
    errno = 0;
    const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    if (!written) {
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
                     std::strerror(errno != 0 ? errno : EIO));
    }
    return written;
}
