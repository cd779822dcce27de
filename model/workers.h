// The worker pool that makes the levels: threads over the chunks (or the
// groups), one job each. Pure: no window, no GL.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

// Runs job(k) for every k below count on the machine's cores, or on as
// many threads as can be started (the calling thread at least), until stop
// is set; the calling thread tells the progress of the jobs done, if asked.
// A job's exception is thrown again here, once the threads are joined.
void InParallel(std::size_t count, const std::atomic<bool> *stop, const std::function<void(std::size_t)> &job,
                const std::function<void(std::size_t done)> &tell = nullptr);
