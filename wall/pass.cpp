// The pass.
#include "wall/pass.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "pass/step.h"
#include "scene/scene.h"
#include "screen/contexts.h"
#include "wall/pictures.h"
#include "wall/recording.h"
#include "wall/share.h"
#include "wall/views.h"
#include "wall/windows.h"

namespace {

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The time of this pass: from the first pass on, by the steady clock, or
// pass n at n / 60 s with the fixed clock. A movie's pass n steps to the
// time of its frame n + 1, (n + 1) / fps, so that the state pass n draws is
// the one at n / fps, the start in pass 0.
Event Clock(const WallSetup &setup, long pass, double *clockStart) {
    Event clock{EventKind::Clock};
    if (setup.movieFile != nullptr) {
        clock.value = static_cast<double>(pass + 1) / setup.movieFps;
    } else if (setup.fixedClock) {
        clock.value = static_cast<double>(pass) / 60.0;
    } else {
        const double now = SteadySeconds();
        if (*clockStart < 0) {
            *clockStart = now;
        }
        clock.value = now - *clockStart;
    }
    return clock;
}

// The tracker's pose at the pass's time, as the events that change the
// head's from the state's (after the clock, before whatever waits).
void AddPose(HeadSource *tracker, double time, const ViewState &state, Events *pending) {
    HeadPose pose;
    std::copy(std::begin(state.head), std::end(state.head), pose.position);
    std::copy(std::begin(state.headTurn), std::end(state.headTurn), pose.orientation);
    if (!tracker->PoseFor(time, &pose)) {
        return;
    }
    Events changes;
    for (int k = 0; k < 3; ++k) {
        if (pose.position[k] != state.head[k]) {
            changes.push_back(PoseEvent(static_cast<PoseValue>(static_cast<int>(PoseValue::X) + k), pose.position[k]));
        }
    }
    for (int k = 0; k < 4 && pose.turned; ++k) {
        if (pose.orientation[k] != state.headTurn[k]) {
            changes.push_back(
                PoseEvent(static_cast<PoseValue>(static_cast<int>(PoseValue::W) + k), pose.orientation[k]));
        }
    }
    pending->insert(pending->begin() + 1, changes.begin(), changes.end());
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
void SayWhenStill(const WallSetup &setup, long pass, const ViewState &state, WallMeasures *measures) {
    if (setup.holdAfter < 0 || !SpeaksForWall(setup)) {
        return;
    }
    // A model's turntable keeps the clock in the state, and the clock runs on
    // through the hold; nothing drawn depends on it but the turntable's turn.
    ViewState drawn = state;
    drawn.time = 0.0;
    const std::uint64_t digest = Digest(drawn);
    if (pass > setup.holdAfter + 1 && digest == measures->lastDigest && !measures->saidStill) {
        std::fprintf(stderr, "held at pass %ld\n", pass);
        measures->saidStill = true;
    } else if (digest != measures->lastDigest) {
        measures->saidStill = false;
    }
    measures->lastDigest = digest;
}

} // namespace

bool Pass(WallContext *wall, Carrier *carrier, PassTimes *times) {
    const WallSetup &setup = wall->setup;
    PassState &pass = wall->pass;
    WaitingInput &input = wall->input;
    WallMeasures &measures = wall->measures;
    auto now = SteadySeconds;
    const double start = now();
    const std::size_t before = input.pending.size();
    const long movesBefore = input.moves;
    glutMainLoopEvent();
    const int keys = static_cast<int>(input.pending.size() - before);
    const int moves = static_cast<int>(input.moves - movesBefore);
    // Tile 1's process speaks for the wall: first, so that it is in this
    // pass's report however many events wait.
    if (SpeaksForWall(setup) && wall->desk != nullptr) {
        std::vector<SlotName> names;
        wall->desk->TakeEvents(&input.pending, start, &names);
        NamesComing(wall, names);
    }
    if (setup.movieFile != nullptr) {
        // Nothing of a person's stops or turns the tour being recorded.
        DropPersonsInput(&input.pending);
    }
    if (SpeaksForWall(setup)) {
        if (pass.number == setup.holdAfter) {
            input.pending.insert(input.pending.begin(), Plain(EventKind::Hold));
        }
        if (setup.snapshotFile != nullptr && pass.number == setup.snapshotPass) {
            Event picture{EventKind::Picture};
            picture.picture = PictureFor::Snapshot;
            input.pending.insert(input.pending.begin(), picture);
        }
        // A clock for what goes by time: a model's turntable, the tracker's
        // path, the tour, a move to a kept view (one may start once one is
        // kept), a movie's frames.
        if (pass.setting.turntable || setup.tracker != nullptr || pass.setting.tour != nullptr ||
            pass.state.kept != 0 || setup.movieFile != nullptr) {
            const Event clock = Clock(setup, pass.number, &measures.clockStart);
            input.pending.insert(input.pending.begin(), clock);
            if (setup.tracker != nullptr) {
                AddPose(setup.tracker.get(), clock.value, pass.state, &input.pending);
            }
        }
    }
    const bool draw = !wall->drawn.closed;
    // A coming model's share of its textures, before the frames.
    FeedComingPixels(wall, carrier);
    MakeComingTextures(wall);
    const double events = now();
    if (draw) {
        Model *shown = wall->models.shown.get();
        ChooseForPass(shown, pass.state, pass.setting.grid, pass.magnified.largest, &wall->models.chosen,
                      pass.setting.room.get());
        for (int n = setup.first; n <= setup.last; ++n) {
            DrawTile(setup, pass, shown, &wall->drawn, n, &wall->models.chosen);
        }
    }
    const double frame = now();
    if (draw) {
        for (int n = setup.first; n <= setup.last; ++n) {
            UseWindow(setup.windows[n]);
            glFinish();
            if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
                measures.health.glError = error;
                measures.health.errorPass = static_cast<std::uint32_t>(pass.number);
            }
        }
    }
    const double finished = now();
    PassWord word;
    word.pass = pass.number;
    // (Only a carrier that moves bytes compares digests: one process draws one state.)
    word.digest = carrier->MovesBytes() ? Digest(pass.state) : 0;
    word.health = measures.health;
    word.made = wall->models.coming != nullptr && wall->models.coming->texturesMade;
    // The reports' room is the last pass's, taken again: no pass allocates.
    PassReports &reports = wall->reports;
    reports.events.swap(pass.events);
    carrier->Exchange(&input.pending, word, &reports);
    pass.events.swap(reports.events);
    measures.healths.swap(reports.healths);
    const double exchanged = now();
    SayWhenStill(setup, pass.number, pass.state, &measures);
    // Every tile's back buffer still holds this pass's frame. Not in a pass
    // that a closed window ends: every process of the wall takes part.
    bool lastFrame = false;
    if (!Has(pass.events, EventKind::Closed)) {
        for (const Event &event : pass.events) {
            if (event.kind == EventKind::Picture) {
                SavePicture(wall, carrier, event.picture);
            } else if (event.kind == EventKind::Live) {
                TakeLive(wall, carrier);
            }
        }
        // Pass n is the movie's frame n.
        lastFrame = setup.movieFile != nullptr && RecordFrame(wall, carrier);
    }
    const double pictured = now();
    if (draw) {
        for (int n = setup.first; n <= setup.last; ++n) {
            glutSetWindow(setup.windows[n]);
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
    Measure(&measures.meter, &measures.health, swapped, exchanged - finished);
    // The model read for the console: every process takes it here, between
    // the pass that drew the old one and the step that frames the new one.
    // One taken now is not the one whose textures the reports spoke of.
    const bool taken = Has(pass.events, EventKind::Model) && TakeConsoleModel(wall, carrier);
    ShowComingModel(wall, reports.allMade && !taken);

    // The windows' sizes of this pass, for the levels of the next.
    pass.magnified = Magnify(pass.magnified, pass.events, pass.setting.grid);
    std::string said;
    // Tile 1's process prints the keys' lines, for the whole wall.
    const ViewState next =
        Step(pass.state, pass.events, pass.setting, SpeaksForWall(setup) ? &said : nullptr);
    if (!said.empty()) {
        Say(said);
    }
    if (SpeaksForWall(setup)) {
        AfterViews(wall, pass.events, pass.state, next);
    }
    if (Ends(pass.events) || lastFrame) {
        if (setup.movieFile != nullptr) {
            EndRecording(wall, carrier);
        }
        return true;
    }
    pass.state = next;
    ++pass.number;
    if (wall->desk != nullptr) {
        wall->desk->Published(NowOf(*wall));
    }
    return false;
}
