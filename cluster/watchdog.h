// The watchdog of a tile's process: a process that sees no pass completed for
// a while stops by itself, so that a tile whose peers have gone does not stay
// frozen on its screen. The message is written beforehand, as the alarm's
// handler can only write it.
#pragma once

// Seconds from start to the first completed pass (TILEWALL_TEST_START_LIMIT
// for the tests), and from one completed pass to the next.
extern unsigned StartLimit;
const unsigned PassLimit = 10;

// Sets the watchdog going; host: this host's name, for its message.
void StartWatchdog(const char *host);
// The process stops after seconds without a completed pass, saying that it
// met what for that long; rank: this process's, -1 until MPI has started.
void Watchdog(unsigned seconds, const char *what, int rank);
// Another pass completed: the same limit again, the message as it was.
void Rearm(unsigned seconds);
// No watchdog any more.
void StopWatchdog();
