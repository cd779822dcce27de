// The tiles' watchdog.
#include "cluster/watchdog.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

// Ends the process through SIGALRM unless the alarm is set again or cancelled in time.
// StartWatchdog comes first, as without its handler the signal kills the process with no message;
// Watchdog then prepares the text that Rearm reuses.
unsigned StartLimit = 60;

namespace {

const char *Host = "?";
char StopMessage[512]; // written by Watchdog, prepared beforehand

void OnAlarm(int) {
    ssize_t ignored = write(STDERR_FILENO, StopMessage, std::strlen(StopMessage));
    (void)ignored;
    _exit(1);
}

} // namespace

void StartWatchdog(const char *host) {
    // Only the pointer is kept, so the caller's text must outlive the watchdog.
    Host = host;
    signal(SIGALRM, OnAlarm);
}

void Watchdog(unsigned seconds, const char *what, int rank) {
    alarm(0); // not while the message is rewritten
    if (rank < 0) {
        std::snprintf(StopMessage, sizeof StopMessage,
                      "tilewall_cluster: process %d on host %s: %s for %u s, stopping\n",
                      static_cast<int>(getpid()), Host, what, seconds);
    } else {
        std::snprintf(StopMessage, sizeof StopMessage,
                      "tilewall_cluster: tile %d (rank %d) on host %s: %s for %u s, stopping\n", rank + 1,
                      rank, Host, what, seconds);
    }
    alarm(seconds);
}

void Rearm(unsigned seconds) {
    alarm(seconds);
}

void StopWatchdog() {
    alarm(0);
}
