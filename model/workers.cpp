// The worker pool.
#include "model/workers.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Shares the numbers below count among the threads through one atomic counter: each thread, the
// caller's among them, takes the next number when it is free, so jobs of uneven length spread
// themselves out.
void InParallel(std::size_t count, const std::atomic<bool> *stop, const std::function<void(std::size_t)> &job,
                const std::function<void(std::size_t done)> &tell) {
    const std::size_t cores = std::max(1u, std::min(std::thread::hardware_concurrency(), 32u));
    std::atomic<std::size_t> next{0}, done{0};
    std::exception_ptr failed;
    std::mutex failing;
    auto work = [&](bool telling) {
        for (std::size_t k; (k = next++) < count;) {
            if (stop != nullptr && *stop) {
                // Moving the counter to count ends the other threads' loops as well; jobs already
                // running still finish.
                next = count;
                break;
            }
            try {
                job(k);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failing);
                failed = std::current_exception();
                next = count;
            }
            ++done;
            if (telling && tell) {
                tell(done);
            }
        }
    };
    std::vector<std::thread> threads;
    // From 1, since the calling thread works too: 8 cores and 3 jobs start 2 threads.
    for (std::size_t t = 1; t < std::min(cores, count); ++t) {
        try {
            threads.emplace_back(work, false);
        } catch (const std::system_error &) {
            break; // no more threads to be had: those started do the work
        }
    }
    work(true);
    for (std::thread &t : threads) {
        t.join();
    }
    if (failed) {
        std::rethrow_exception(failed);
    }
}
