// The pass.
#include "wall/pass.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "pass/step.h"
#include "scene/scene.h"
#include "screen/contexts.h"

namespace {

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The time of this pass: from the first pass on, by the steady clock, or
// pass n at n / 60 s with the fixed clock.
Event Clock(WallContext *wall) {
    Event clock{EventKind::Clock};
    if (wall->fixedClock) {
        clock.value = static_cast<double>(wall->passes) / 60.0;
    } else {
        const double now = SteadySeconds();
        if (wall->clockStart < 0) {
            wall->clockStart = now;
        }
        clock.value = now - wall->clockStart;
    }
    return clock;
}

bool Has(const Events &events, EventKind kind) {
    return std::any_of(events.begin(), events.end(), [kind](const Event &e) { return e.kind == kind; });
}

// Standard output took a line: flushed at once, so that whoever reads a pipe
// or a log sees each line as the key takes effect, and none is lost if the
// process is killed. Once a write fails (a pipe whose reader has gone; SIGPIPE
// is ignored) the lines stop there, said once, and the wall goes on.
bool Saying = true;

void Say(const std::string &lines) {
    errno = 0;
    if (!Saying || (std::fputs(lines.c_str(), stdout) >= 0 && std::fflush(stdout) == 0)) {
        return;
    }
    Saying = false;
    std::fprintf(stderr, "%s: cannot write to standard output: %s; the viewing angle lines stop\n",
                 program_invocation_short_name, std::strerror(errno != 0 ? errno : EIO));
}

// For the tests, which wait for the held wall to be still on every screen
// rather than judge it by pictures: under the test hold, tile 1's process
// says "held at pass N" once the state drawn in pass N is the one drawn in
// the pass before it, which every process has swapped by this exchange; once
// again after each change (a key, a drag) that the wall has come to rest from.
void SayWhenStill(WallContext *wall) {
    if (wall->holdAfter < 0 || wall->first != 1) {
        return;
    }
    // A model's turntable keeps the clock in the state, and the clock runs on
    // through the hold; nothing drawn depends on it but the turntable's turn.
    ViewState drawn = wall->state;
    drawn.time = 0.0;
    const std::uint64_t digest = Digest(drawn);
    if (wall->passes > wall->holdAfter + 1 && digest == wall->lastDigest && !wall->saidStill) {
        std::fprintf(stderr, "held at pass %ld\n", wall->passes);
        wall->saidStill = true;
    } else if (digest != wall->lastDigest) {
        wall->saidStill = false;
    }
    wall->lastDigest = digest;
}

} // namespace

bool Pass(WallContext *wall, Exchange exchange, PassTimes *times) {
    auto now = SteadySeconds;
    const double start = now();
    const std::size_t before = wall->pending.size();
    const long movesBefore = wall->moves;
    glutMainLoopEvent();
    const int keys = static_cast<int>(wall->pending.size() - before);
    const int moves = static_cast<int>(wall->moves - movesBefore);
    if (wall->first == 1) {
        // Tile 1's process speaks for the wall: first, so that it is in
        // this pass's report however many events wait.
        if (wall->desk != nullptr) {
            wall->desk->TakeEvents(&wall->pending, start);
        }
        if (wall->passes == wall->holdAfter) {
            wall->pending.insert(wall->pending.begin(), Plain(EventKind::Hold));
        }
        if (wall->snapshotFile != nullptr && wall->passes == wall->snapshotPass) {
            Event picture{EventKind::Picture};
            picture.picture = PictureFor::Snapshot;
            wall->pending.insert(wall->pending.begin(), picture);
        }
        if (wall->setting.turntable) {
            wall->pending.insert(wall->pending.begin(), Clock(wall));
        }
    }
    const bool draw = !wall->closed;
    // A coming model's share of its textures, before the frames.
    MakeComingTextures(wall);
    const double events = now();
    if (draw) {
        for (int n = wall->first; n <= wall->last; ++n) {
            DrawTile(wall, n);
        }
    }
    const double frame = now();
    if (draw) {
        for (int n = wall->first; n <= wall->last; ++n) {
            UseWindow(wall->windows[n]);
            glFinish();
            if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
                wall->health.glError = error;
                wall->health.errorPass = static_cast<std::uint32_t>(wall->passes);
            }
        }
    }
    const double finished = now();
    if (exchange != nullptr) {
        exchange(wall);
    } else {
        wall->events.swap(wall->pending);
        wall->pending.clear();
    }
    const double exchanged = now();
    SayWhenStill(wall);
    // Every tile's back buffer still holds this pass's frame. Not in a pass
    // that a closed window ends: every process of the wall takes part.
    if (!Has(wall->events, EventKind::Closed)) {
        for (const Event &event : wall->events) {
            if (event.kind == EventKind::Picture && wall->savePicture != nullptr) {
                wall->savePicture(wall, event.picture);
            } else if (event.kind == EventKind::Live && wall->takeLive != nullptr) {
                wall->takeLive(wall);
            }
        }
    }
    const double pictured = now();
    if (draw) {
        for (int n = wall->first; n <= wall->last; ++n) {
            glutSetWindow(wall->windows[n]);
            glutSwapBuffers();
        }
    }
    const double swapped = now();
    if (times != nullptr) {
        *times = {events - start,
                  frame - events,
                  finished - frame,
                  exchanged - finished,
                  pictured - exchanged,
                  swapped - pictured,
                  keys,
                  moves,
                  draw};
    }
    Measure(&wall->meter, &wall->health, swapped, exchanged - finished);
    if (exchange == nullptr) {
        wall->healths.assign(static_cast<std::size_t>(wall->last - wall->first + 1), wall->health);
    }
    // The model read for the console: every process takes it here, between
    // the pass that drew the old one and the step that frames the new one.
    if (wall->takeModel != nullptr && Has(wall->events, EventKind::Model)) {
        wall->takeModel(wall);
    }
    ShowComingModel(wall);

    // The windows' sizes of this pass, for the levels of the next.
    wall->magnified = Magnify(wall->magnified, wall->events, wall->grid);
    std::string said;
    // Tile 1's process prints the keys' lines, for the whole wall.
    const ViewState next = Step(wall->state, wall->events, wall->setting, wall->first == 1 ? &said : nullptr);
    if (!said.empty()) {
        Say(said);
    }
    if (Ends(wall->events)) {
        return true;
    }
    wall->state = next;
    ++wall->passes;
    if (wall->desk != nullptr) {
        wall->desk->Published(NowOf(*wall));
    }
    return false;
}
