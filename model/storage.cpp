// The memory touched in bands, then given back to the heap for the renderer.
#include "model/storage.h"

#include <GL/gl.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Levels of fewer bytes are made at once: their faults take a few milliseconds.
const std::size_t LargeRoom = std::size_t(16) << 20;
const std::size_t TouchedACall = std::size_t(32) << 20;

void MakeRoom(int level, std::uint32_t width, std::uint32_t height) {
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 GL_RGB, GL_UNSIGNED_BYTE, nullptr);
}

// The memory being touched for a level: where, how much, how far.
struct Touching {
    int level = -1;
    std::uint32_t width = 0, height = 0;
    unsigned char *memory = nullptr;
    std::size_t bytes = 0, touched = 0;
};
Touching Now;

// Once glibc's thresholds are set by hand it adjusts them no more: they are
// left where its own adjustment takes them at most (blocks below 32 MiB from
// the heap, which gives back what is free above 64 MiB), so that buffers
// made and freed each pass are not mapped afresh each time.
void Settled() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

} // namespace

bool LevelRoomMade(int level, std::uint32_t width, std::uint32_t height) {
    // What the renderer takes at most: 4 bytes a pixel, and at level 0 a
    // third more for the smaller levels.
    const std::size_t bytes =
        4 * std::size_t(width) * height / 3 * (level == 0 ? 4 : 3) + (std::size_t(1) << 20);
    if (bytes < LargeRoom) {
        MakeRoom(level, width, height);
        return true;
    }
    if (Now.memory == nullptr || Now.level != level || Now.width != width || Now.height != height) {
        std::free(Now.memory);
        // From the heap, not a mapping of its own, which free would give
        // back to the kernel; and kept in the heap once freed.
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<std::size_t>(2 * bytes, 1u << 30)));
        Now = {level, width, height, static_cast<unsigned char *>(std::malloc(bytes)), bytes, 0};
        mallopt(M_MMAP_MAX, 65536); // mappings again, for everything else
        if (Now.memory == nullptr) {
            Settled();
            Now = Touching();
            MakeRoom(level, width, height);
            return true;
        }
    }
    if (Now.touched < Now.bytes) {
        const std::size_t n = std::min(TouchedACall, Now.bytes - Now.touched);
        std::memset(Now.memory + Now.touched, 0, n);
        Now.touched += n;
        return false;
    }
    // Given back, and taken at once by the renderer's malloc (the heap's top).
    mallopt(M_MMAP_MAX, 0);
    std::free(Now.memory);
    Now = Touching();
    MakeRoom(level, width, height);
    mallopt(M_MMAP_MAX, 65536);
    Settled();
    return true;
}

void ForgetLevelRoom() {
    if (Now.memory != nullptr) {
        std::free(Now.memory);
        Now = Touching();
        Settled();
    }
}
