// How a tile's process is doing, for the console's table of tiles: measured
// by each process over the last second and told to tile 1's with its report.
#pragma once

#include <cstdint>

struct TileHealth {
    float passRate = 0;          // passes per second
    float lockShare = 0;         // the share of those seconds spent waiting in the swap lock
    std::uint32_t glError = 0;   // the last OpenGL error the tile's frames raised, or 0
    std::uint32_t errorPass = 0; // the pass it was raised in
};
static_assert(sizeof(TileHealth) == 16, "health has no padding");

// The passes and waits of the second under way.
struct HealthMeter {
    double since = -1; // the steady clock's seconds when the second began
    long passes = 0;
    double waited = 0;
};

// One more pass, which ended at now after waiting that long in the lock;
// once a second has gone by, health holds that second's figures.
inline void Measure(HealthMeter *meter, TileHealth *health, double now, double waited) {
    if (meter->since < 0) {
        meter->since = now;
        return;
    }
    ++meter->passes;
    meter->waited += waited;
    const double elapsed = now - meter->since;
    if (elapsed >= 1.0) {
        health->passRate = static_cast<float>(meter->passes / elapsed);
        health->lockShare = static_cast<float>(meter->waited / elapsed);
        *meter = {now, 0, 0};
    }
}
